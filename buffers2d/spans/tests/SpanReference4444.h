#pragma once
// The 4-4-4-4 destination's rules, channel by channel.
#include "buffers2d/spans/tests/SpanReference.h"

#include <algorithm>

namespace spanref {

struct Argb4444 {
    uint32_t a, r, g, b;  // 0 to 15 each
};

inline Argb4444 Fields4444(uint32_t p) { return {(p >> 12) & 15, (p >> 8) & 15, (p >> 4) & 15, p & 15}; }
inline uint32_t Join4444(const Argb4444& c) { return c.a << 12 | c.r << 8 | c.g << 4 | c.b; }

// The top four bits of each 8-bit channel.
inline uint32_t Reduce4444(const Argb& c) { return Join4444({c.a >> 4, c.r >> 4, c.g >> 4, c.b >> 4}); }

// The direct reduction table.
inline uint32_t Convert4444(uint32_t mode, uint32_t t) {
    switch (mode) {
        case 0: return t & 0xFFFF;
        case 1:
        case 2: {
            const uint32_t alpha = mode == 2 || (t & 0x8000) ? 15 : 0;
            return Join4444({alpha, (t >> 11) & 15, (t >> 6) & 15, (t >> 1) & 15});
        }
        case 3: return Join4444({15, (t >> 12) & 15, (t >> 7) & 15, (t >> 1) & 15});
        case 4: return Join4444({t >> 28, (t >> 20) & 15, (t >> 12) & 15, (t >> 4) & 15});
        case 5: return Join4444({15, (t >> 20) & 15, (t >> 12) & 15, (t >> 4) & 15});
        default: return Join4444({(t & 255) >> 4, 15, 15, 15});
    }
}

// a + (a >> 3), a = alpha >> 4.
inline uint32_t Weight16(uint32_t alpha) { return (alpha >> 4) + ((alpha >> 4) >> 3); }

inline uint32_t Blend16(uint32_t d, uint32_t s, uint32_t w) {
    return uint32_t((16 * int32_t(d) + int32_t(w) * (int32_t(s) - int32_t(d)) + 8) >> 4);
}

// Red, green and blue towards source's by w; alpha towards 15 by w.
inline uint32_t BlendTowardsOpaque4444(uint32_t dest, uint32_t source, uint32_t w) {
    const Argb4444 d = Fields4444(dest), s = Fields4444(source);
    return Join4444({Blend16(d.a, 15, w), Blend16(d.r, s.r, w), Blend16(d.g, s.g, w), Blend16(d.b, s.b, w)});
}

inline uint32_t Textured4444(uint32_t operation, uint32_t mode, uint32_t dest, uint32_t texel, uint32_t colourWord) {
    const Argb c = Split(colourWord);
    const Argb m = Modulate(Expand(mode, texel), c);
    switch (operation) {
        case kTovSpanCopy: return Convert4444(mode, texel);
        case kTovSpanBlend: return BlendTowardsOpaque4444(dest, Convert4444(mode, texel), Weight16(c.a));
        case kTovSpanModulate: return Reduce4444(m);
        case kTovSpanModulateBlend: return BlendTowardsOpaque4444(dest, Reduce4444(m), Weight16(m.a));
        default: {
            const uint32_t w = Weight16(m.a);
            const Argb4444 d = Fields4444(dest), s = Fields4444(Reduce4444(m));
            auto add = [w](uint32_t dd, uint32_t ss) { return std::min(((dd * (16 - w)) >> 4) + ss, 15u); };
            return Join4444({add(d.a, s.a), add(d.r, s.r), add(d.g, s.g), add(d.b, s.b)});
        }
    }
}

// The gradient pixel at column x of a run starting at x0 on row y: green from its value
// there, blue from an accumulator of v >> 4 stepping by the column step >> 4, red and alpha
// the top byte of (v << 4 | 0xF0000000) at x0 stepping by the column step << 4.
inline uint32_t Gradient4444(const TovGradient& g, uint32_t x0, uint32_t x, uint32_t y) {
    const uint32_t blue = (g.ValueAt(kTovBlue, x0, y) >> 4) + (x - x0) * uint32_t(g.column[kTovBlue] >> 4);
    const uint32_t red = (g.ValueAt(kTovRed, x0, y) << 4 | 0xF0000000u) + (x - x0) * (uint32_t(g.column[kTovRed]) << 4);
    return (red >> 24) << 8 | ((g.ValueAt(kTovGreen, x, y) >> 20) & 15) << 4 | ((blue >> 16) & 15);
}

// Red, green and blue towards source's by w, alpha 15.
inline uint32_t PlainBlend4444(uint32_t dest, uint32_t source, uint32_t w) {
    const Argb4444 d = Fields4444(dest), s = Fields4444(source);
    return Join4444({15, Blend16(d.r, s.r, w), Blend16(d.g, s.g, w), Blend16(d.b, s.b, w)});
}

inline uint32_t SolidBlendWeight4444(uint32_t colourWord) { return ((colourWord >> 27) + 1) >> 1; }
inline uint32_t GradientBlendWeight4444(uint32_t alphaValue) { return (alphaValue * 136u) >> 27; }

}  // namespace spanref
