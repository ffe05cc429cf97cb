#pragma once
// A plain per-channel model of the span fillers, written from the rules rather than from the
// fillers' code: texels found by their coordinates in the texture (not by the prepared
// descriptors and records), expanded channel by channel, keyed, then handed to a family's
// per-pixel rule. The differential tests run every table entry against it.
#include "buffers2d/spans/TovSourceMode.h"
#include "buffers2d/spans/TovSpan.h"
#include "buffers2d/spans/TovSpanTable.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace spanref {

struct Argb {
    uint32_t a, r, g, b;
};

inline uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

// The source-mode table: each texel as 8-bit alpha, red, green, blue.
inline Argb Expand(uint32_t mode, uint32_t t) {
    switch (mode) {
        case 0: return {((t >> 12) & 15) * 17, ((t >> 8) & 15) * 17, ((t >> 4) & 15) * 17, (t & 15) * 17};
        case 1:
        case 2: {
            const uint32_t alpha = mode == 2 ? 255 : (t & 0x8000) ? 255 : 0;
            return {alpha, Widen5((t >> 10) & 31), Widen5((t >> 5) & 31), Widen5(t & 31)};
        }
        case 3: return {255, Widen5((t >> 11) & 31), Widen6((t >> 5) & 63), Widen5(t & 31)};
        case 4: return {t >> 24, (t >> 16) & 255, (t >> 8) & 255, t & 255};
        case 5: return {255, (t >> 16) & 255, (t >> 8) & 255, t & 255};
        default: return {t & 255, 255, 255, 255};
    }
}

inline uint32_t Word(const Argb& c) { return c.a << 24 | c.r << 16 | c.g << 8 | c.b; }
inline Argb Split(uint32_t w) { return {w >> 24, (w >> 16) & 255, (w >> 8) & 255, w & 255}; }

inline uint32_t KeyMask(uint32_t mode) {
    static const uint32_t masks[7] = {0xFFF, 0x7FFF, 0x7FFF, 0xFFFF, 0xFFFFFF, 0xFFFFFF, 0};
    return masks[mode];
}
inline uint32_t TexelBytes(uint32_t mode) { return mode <= 3 ? 2 : mode <= 5 ? 4 : 1; }

// (s x c + 128) >> 8 per channel.
inline Argb Modulate(const Argb& s, const Argb& c) {
    auto m = [](uint32_t x, uint32_t y) { return (x * y + 128) >> 8; };
    return {m(s.a, c.a), m(s.r, c.r), m(s.g, c.g), m(s.b, c.b)};
}

// Floor division by a power of two, for negative numerators too.
inline int32_t FloorDiv(int32_t n, int32_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// A texture as the test holds it: texels in rows, any mode.
struct Texture {
    uint32_t mode = 0, width = 0, height = 0;
    std::vector<uint32_t> texels;  // row-major
    uint32_t At(uint32_t x, uint32_t y) const { return texels.at(size_t(y) * width + x); }
};

// What the texture walk hands the rule for one pixel: its texel.
using PixelRule = std::function<uint32_t(uint32_t dest, uint32_t texel)>;

// How a textured fill finds texels, by the coordinates of the texture:
//   direct: texel (x - originX, y - originY);
//   scaled: row (y x yStep + yStart) >> 16, column u >> 16, u = xStart + x0 x xStep + i x xStep;
//   tiled: the tile at (tileX, tileY) of tileWidth x tileHeight, row tileY + (yStart + y) mod
//   tileHeight, column tileX + (xStart + x0 + i) mod tileWidth.
struct Walk {
    uint32_t kind = kTovAddressDirect;
    int32_t originX = 0, originY = 0;
    uint32_t tileX = 0, tileY = 0, tileWidth = 1, tileHeight = 1;
};

// Writes the reference result of a textured fill into dest (pixels row-major, width wide),
// leaving keyed-out pixels alone.
template <class Pixel>
void Textured(std::vector<Pixel>& dest, uint32_t width, const std::vector<TovSpan>& spans, const Texture& texture,
              const TovTextureParams& params, const Walk& walk, bool keyed, const PixelRule& rule) {
    for (const TovSpan& span : spans) {
        const uint32_t y = span.Row(), x0 = span.FirstColumn();
        for (uint32_t i = 0; i < span.Count(); ++i) {
            const uint32_t x = x0 + i;
            uint32_t tx = 0, ty = 0;
            if (walk.kind == kTovAddressDirect) {
                tx = uint32_t(int32_t(x) - walk.originX);
                ty = uint32_t(int32_t(y) - walk.originY);
            } else if (walk.kind == kTovAddressScaled) {
                ty = (y * params.yStep + params.yStart) >> 16;
                tx = (params.xStart + x0 * params.xStep + i * params.xStep) >> 16;
            } else {
                ty = walk.tileY + (params.yStart + y) % walk.tileHeight;
                tx = walk.tileX + (params.xStart + x) % walk.tileWidth;
            }
            const uint32_t texel = texture.At(tx, ty);
            if (keyed && (texel & KeyMask(texture.mode)) == params.colorKey) continue;
            Pixel& d = dest.at(size_t(y) * width + x);
            d = Pixel(rule(d, texel));
        }
    }
}

}  // namespace spanref
