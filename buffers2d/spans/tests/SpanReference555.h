#pragma once
// The 1-5-5-5 destination's rules, channel by channel.
#include "buffers2d/spans/tests/SpanReference.h"
#include "buffers2d/spans/tests/SpanReference565.h"

#include <algorithm>

namespace spanref {

struct Argb555 {
    uint32_t a, r, g, b;  // a 0 or 1, the others 0 to 31
};

inline Argb555 Fields555(uint32_t p) { return {(p >> 15) & 1, (p >> 10) & 31, (p >> 5) & 31, p & 31}; }
inline uint32_t Join555(const Argb555& c) { return c.a << 15 | c.r << 10 | c.g << 5 | c.b; }

// Alpha's top bit and the top five bits of each colour channel.
inline uint32_t Pack555(const Argb& c) { return Join555({c.a >> 7, c.r >> 3, c.g >> 3, c.b >> 3}); }

// The conversion table.
inline uint32_t Convert555(uint32_t mode, uint32_t t) {
    auto widen4 = [](uint32_t n) { return (n << 1) | (n >> 3); };
    switch (mode) {
        case 0: return Join555({(t >> 15) & 1, widen4((t >> 8) & 15), widen4((t >> 4) & 15), widen4(t & 15)});
        case 1: return t & 0xFFFF;
        case 2: return (t & 0xFFFF) | 0x8000;
        case 3: return Join555({1, (t >> 11) & 31, ((t >> 5) & 63) >> 1, t & 31});
        case 4: return Join555({t >> 31, ((t >> 16) & 255) >> 3, ((t >> 8) & 255) >> 3, (t & 255) >> 3});
        case 5: return Join555({1, ((t >> 16) & 255) >> 3, ((t >> 8) & 255) >> 3, (t & 255) >> 3});
        default: return (t & 255) >= 128 ? 0xFFFF : 0x7FFF;
    }
}

// ((32 - k) x d + k x s + 16) >> 5 for red, green and blue, with the given alpha bit.
inline uint32_t Blend555(uint32_t dest, uint32_t source, uint32_t k, uint32_t alphaBit) {
    const Argb555 d = Fields555(dest), s = Fields555(source);
    auto blend = [k](uint32_t dd, uint32_t ss) { return ((32 - k) * dd + k * ss + 16) >> 5; };
    return Join555({alphaBit, blend(d.r, s.r), blend(d.g, s.g), blend(d.b, s.b)});
}

// The alpha bit after a textured blend: kept when set, set from weight 16 on.
inline uint32_t BlendedAlphaBit(uint32_t dest, uint32_t k) { return ((dest >> 15) & 1) | (k >= 16 ? 1 : 0); }

inline uint32_t Textured555(uint32_t operation, uint32_t mode, uint32_t dest, uint32_t texel, uint32_t colourWord) {
    const Argb c = Split(colourWord);
    const Argb m = Modulate(Expand(mode, texel), c);
    switch (operation) {
        case kTovSpanCopy: return Convert555(mode, texel);
        case kTovSpanBlend: {
            const uint32_t k = Weight32(c.a);
            return Blend555(dest, Convert555(mode, texel), k, BlendedAlphaBit(dest, k));
        }
        case kTovSpanModulate: return Pack555(m);
        case kTovSpanModulateBlend: {
            const uint32_t k = Weight32(m.a);
            return Blend555(dest, Pack555(m), k, BlendedAlphaBit(dest, k));
        }
        default: {
            const uint32_t k = Weight32(m.a);
            const Argb555 d = Fields555(dest), s = Fields555(Pack555(m));
            auto add = [k](uint32_t dd, uint32_t ss, uint32_t most) { return std::min(ss + (((32 - k) * dd) >> 5), most); };
            return Join555({add(d.a, s.a, 1), add(d.r, s.r, 31), add(d.g, s.g, 31), add(d.b, s.b, 31)});
        }
    }
}

// Red, green and blue of the gradient at column x of a run starting at x0 on row y: red and
// green the top five bits of their levels there, blue from an accumulator of v >> 3 stepping
// by the column step >> 3. The alpha bit clear.
inline uint32_t GradientColour555(const TovGradient& g, uint32_t x0, uint32_t x, uint32_t y) {
    const uint32_t blue = (g.ValueAt(kTovBlue, x0, y) >> 3) + (x - x0) * uint32_t(g.column[kTovBlue] >> 3);
    return Join555({0, (g.ValueAt(kTovRed, x, y) >> 19) & 31, (g.ValueAt(kTovGreen, x, y) >> 19) & 31, (blue >> 16) & 31});
}

}  // namespace spanref
