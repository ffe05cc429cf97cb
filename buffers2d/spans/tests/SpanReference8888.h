#pragma once
// The 32-bit destination's rules, channel by channel.
#include "buffers2d/spans/tests/SpanReference.h"

#include <algorithm>

namespace spanref {

// W(a) = (a >> 1) + (a >> 7), 0 to 128.
inline uint32_t Weight128(uint32_t a) { return (a >> 1) + (a >> 7); }

// d + floor(((t - d) x w + 64) / 128).
inline uint32_t Blend128(uint32_t t, uint32_t d, uint32_t w) {
    return uint32_t(int32_t(d) + FloorDiv((int32_t(t) - int32_t(d)) * int32_t(w) + 64, 128));
}

inline Argb Blend128(const Argb& t, const Argb& d, uint32_t w) {
    return {Blend128(t.a, d.a, w), Blend128(t.r, d.r, w), Blend128(t.g, d.g, w), Blend128(t.b, d.b, w)};
}

inline uint32_t AddOver128(uint32_t d, uint32_t m, uint32_t w) {
    return std::min<uint32_t>(255, d - (d * w + 64) / 128 + m);
}

// The new destination pixel of a textured operation.
inline uint32_t Textured8888(uint32_t operation, uint32_t mode, uint32_t dest, uint32_t texel, uint32_t colourWord) {
    const Argb s = Expand(mode, texel), d = Split(dest), c = Split(colourWord);
    switch (operation) {
        case kTovSpanCopy: return Word(s);
        case kTovSpanBlend: {
            Argb t = s;
            t.a = 255;
            return Word(Blend128(t, d, Weight128(c.a)));
        }
        case kTovSpanModulate: return Word(Modulate(s, c));
        case kTovSpanModulateBlend: {
            Argb t = Modulate(s, c);
            const uint32_t w = Weight128(t.a);
            t.a = 255;
            return Word(Blend128(t, d, w));
        }
        default: {
            const Argb m = Modulate(s, c);
            const uint32_t w = Weight128(m.a);
            return Word({AddOver128(d.a, m.a, w), AddOver128(d.r, m.r, w), AddOver128(d.g, m.g, w),
                         AddOver128(d.b, m.b, w)});
        }
    }
}

// d + floor(((c - d) x w + 128) / 256) for red, green and blue; alpha 0xFF.
inline uint32_t BlendOpaque256(uint32_t colour, uint32_t dest, uint32_t w) {
    const Argb c = Split(colour), d = Split(dest);
    auto blend = [w](uint32_t cc, uint32_t dd) {
        return uint32_t(int32_t(dd) + FloorDiv((int32_t(cc) - int32_t(dd)) * int32_t(w) + 128, 256));
    };
    return Word({255, blend(c.r, d.r), blend(c.g, d.g), blend(c.b, d.b)});
}

inline uint32_t Level(uint32_t value) { return (value >> 16) & 0xFF; }

// The gradient pixel at column x of a run starting at x0 on row y: blue and green levels,
// and the red value (ORed with 0xFF000000 at the run's first pixel) as red and alpha.
inline uint32_t Gradient8888(const TovGradient& g, uint32_t x0, uint32_t x, uint32_t y) {
    const uint32_t red = (g.ValueAt(kTovRed, x0, y) | 0xFF000000u) + (x - x0) * uint32_t(g.column[kTovRed]);
    return (red & 0xFFFF0000u) | Level(g.ValueAt(kTovGreen, x, y)) << 8 | Level(g.ValueAt(kTovBlue, x, y));
}

inline uint32_t GradientBlend8888(const TovGradient& g, uint32_t dest, uint32_t x, uint32_t y) {
    const uint32_t colour = Level(g.ValueAt(kTovRed, x, y)) << 16 | Level(g.ValueAt(kTovGreen, x, y)) << 8 |
                            Level(g.ValueAt(kTovBlue, x, y));
    return BlendOpaque256(colour, dest, Level(g.ValueAt(kTovAlpha, x, y)));
}

}  // namespace spanref
