#pragma once
// The 5-6-5 destination's rules, channel by channel.
#include "buffers2d/spans/tests/SpanReference.h"

#include <algorithm>

namespace spanref {

struct Rgb565 {
    uint32_t r, g, b;
};

inline Rgb565 Fields(uint32_t p) { return {(p >> 11) & 31, (p >> 5) & 63, p & 31}; }
inline uint32_t Join(const Rgb565& c) { return c.r << 11 | c.g << 5 | c.b; }

// Truncating pack of 8-bit channels.
inline uint32_t Pack565(const Argb& c) { return Join({c.r >> 3, c.g >> 2, c.b >> 3}); }

// The direct conversion table.
inline uint32_t Convert565(uint32_t mode, uint32_t t) {
    switch (mode) {
        case 0: {
            const uint32_t r = (t >> 8) & 15, g = (t >> 4) & 15, b = t & 15;
            return Join({(r << 1) | (r >> 3), (g << 2) | (g >> 2), (b << 1) | (b >> 3)});
        }
        case 1:
        case 2: {
            const uint32_t g = (t >> 5) & 31;
            return Join({(t >> 10) & 31, (g << 1) | (g >> 4), t & 31});
        }
        case 3: return t & 0xFFFF;
        case 4:
        case 5: return Pack565(Split(t));
        default: return 0xFFFF;
    }
}

// a5 + (a5 >> 4), a5 = alpha >> 3.
inline uint32_t Weight32(uint32_t alpha) { return (alpha >> 3) + (alpha >> 7); }

// ((32 - k) x d + k x s + 16) >> 5 per field.
inline uint32_t Blend565(uint32_t dest, uint32_t source, uint32_t k) {
    const Rgb565 d = Fields(dest), s = Fields(source);
    auto blend = [k](uint32_t dd, uint32_t ss) { return ((32 - k) * dd + k * ss + 16) >> 5; };
    return Join({blend(d.r, s.r), blend(d.g, s.g), blend(d.b, s.b)});
}

// min(s + ((32 - k) x d) >> 5, field maximum).
inline uint32_t Add565(uint32_t dest, uint32_t source, uint32_t k) {
    const Rgb565 d = Fields(dest), s = Fields(source);
    auto add = [k](uint32_t dd, uint32_t ss, uint32_t most) { return std::min(ss + (((32 - k) * dd) >> 5), most); };
    return Join({add(d.r, s.r, 31), add(d.g, s.g, 63), add(d.b, s.b, 31)});
}

inline uint32_t Textured565(uint32_t operation, uint32_t mode, uint32_t dest, uint32_t texel, uint32_t colourWord) {
    const Argb c = Split(colourWord);
    switch (operation) {
        case kTovSpanCopy: return Convert565(mode, texel);
        case kTovSpanBlend: return Blend565(dest, Convert565(mode, texel), Weight32(c.a));
        case kTovSpanModulate: return Pack565(Modulate(Expand(mode, texel), c));
        case kTovSpanModulateBlend: {
            const Argb m = Modulate(Expand(mode, texel), c);
            return Blend565(dest, Pack565(m), Weight32(m.a));
        }
        default: {
            const Argb m = Modulate(Expand(mode, texel), c);
            return Add565(dest, Pack565(m), Weight32(m.a));
        }
    }
}

// The gradient pixel at column x of a run starting at x0 on row y: red and green from the
// channel values there, blue from an accumulator of v >> 3 stepping by the column step >> 3.
inline uint32_t Gradient565(const TovGradient& g, uint32_t x0, uint32_t x, uint32_t y) {
    const uint32_t blue = (g.ValueAt(kTovBlue, x0, y) >> 3) + (x - x0) * uint32_t(g.column[kTovBlue] >> 3);
    return Join({(g.ValueAt(kTovRed, x, y) >> 19) & 31, (g.ValueAt(kTovGreen, x, y) >> 18) & 63, (blue >> 16) & 31});
}

inline uint32_t SolidBlendWeight565(uint32_t alpha) { return (alpha * 8487296u) >> 26; }
inline uint32_t GradientBlendWeight565(uint32_t alphaValue) { return (alphaValue * 132u) >> 26; }

}  // namespace spanref
