#pragma once
// Surfaces and a textured-fill harness for the span filler tests.
#include "buffers2d/spans/TovSpanFiller.h"
#include "buffers2d/spans/tests/SpanReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace spantest {

// Pixels in memory as a locked buffer holds them: rows pitch bytes apart (with padding
// pixels, and bottom-up when asked, so row 0 is the last row in memory and the pitch is
// negative). Rows stay aligned to the pixel size, as in every pixel buffer.
class Surface {
public:
    Surface(uint32_t width, uint32_t height, uint32_t bytes, uint32_t padding = 3, bool bottomUp = false)
        : mWidth(width), mHeight(height), mBytes(bytes), mStride((width + padding) * bytes),
          mStorage(size_t(mStride) * height + 1, 0xA5), mBottomUp(bottomUp) {}

    uint8_t* Row(uint32_t y) {
        return mStorage.data() + size_t(mBottomUp ? mHeight - 1 - y : y) * mStride;
    }
    const uint8_t* Row(uint32_t y) const { return const_cast<Surface*>(this)->Row(y); }
    uint8_t* At(uint32_t x, uint32_t y) { return Row(y) + size_t(x) * mBytes; }
    int32_t Pitch() const { return mBottomUp ? -int32_t(mStride) : int32_t(mStride); }

    uint32_t Get(uint32_t x, uint32_t y) const {
        uint32_t v = 0;
        std::memcpy(&v, Row(y) + size_t(x) * mBytes, mBytes);
        return v;
    }
    void Set(uint32_t x, uint32_t y, uint32_t v) { std::memcpy(At(x, y), &v, mBytes); }

    // The descriptor of the whole surface, or of the part from (x, y) on, width x height.
    TovSurfaceDesc Desc(uint32_t format = 0) { return Part(0, 0, mWidth, mHeight, format); }
    TovSurfaceDesc Part(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t format = 0) {
        return {At(x, y), Pitch(), width, height, format, mBytes};
    }

    template <class Pixel>
    std::vector<Pixel> Pixels() const {
        std::vector<Pixel> out;
        for (uint32_t y = 0; y < mHeight; ++y)
            for (uint32_t x = 0; x < mWidth; ++x) out.push_back(Pixel(Get(x, y)));
        return out;
    }
    // Everything outside the pixels (padding and the guard byte) still holds its fill.
    bool PaddingUntouched() const {
        for (size_t i = 0; i < mStorage.size(); ++i) {
            const size_t inRow = i % mStride;
            const bool padding = i >= size_t(mStride) * mHeight || inRow >= size_t(mWidth) * mBytes;
            if (padding && mStorage[i] != 0xA5) return false;
        }
        return true;
    }

    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    uint32_t Bytes() const { return mBytes; }

private:
    uint32_t mWidth, mHeight, mBytes, mStride;
    std::vector<uint8_t> mStorage;
    bool mBottomUp;
};

// A surface holding a texture's texels.
inline Surface MakeTextureSurface(const spanref::Texture& texture, bool bottomUp = false, uint32_t padding = 5) {
    Surface surface(texture.width, texture.height, spanref::TexelBytes(texture.mode), padding, bottomUp);
    for (uint32_t y = 0; y < texture.height; ++y)
        for (uint32_t x = 0; x < texture.width; ++x) surface.Set(x, y, texture.At(x, y));
    return surface;
}

// Runs a textured fill as the span canvas does: prepares the source descriptor for the walk
// (moved back by the origin, the whole texture, or the tile), builds the records of the
// scaled and tiled kinds, and calls FillTextured with the entry of the walk and operation.
inline void FillTextured(cTovSpanFiller& filler, Surface& dest, const std::vector<TovSpan>& spans,
                         Surface& texture, const spanref::Walk& walk, const TovTextureParams& params,
                         uint32_t operation) {
    TovSurfaceDesc destDesc = dest.Desc();
    TovSurfaceDesc source = texture.Desc();
    const uint32_t entry = TovSpanEntry(walk.kind, operation);
    const uint32_t count = uint32_t(spans.size());
    if (walk.kind == kTovAddressDirect) {
        source.data -= ptrdiff_t(walk.originX) * ptrdiff_t(texture.Bytes()) + ptrdiff_t(walk.originY) * source.pitch;
        filler.FillTextured(spans.data(), count, destDesc, source, params, entry);
    } else if (walk.kind == kTovAddressScaled) {
        const TovScaledSpan* records =
            filler.BuildScaledSpans(spans.data(), count, destDesc, source, params, dest.Bytes());
        filler.FillTextured(records, count, destDesc, source, params, entry);
    } else {
        source = texture.Part(walk.tileX, walk.tileY, walk.tileWidth, walk.tileHeight);
        const TovTiledSpan* records =
            filler.BuildTiledSpans(spans.data(), count, destDesc, source, params, dest.Bytes());
        filler.FillTextured(records, count, destDesc, source, params, entry);
    }
}

// Random texels of a mode; with a key, about a third of them carry the key's colour bits
// under random other (alpha) bits.
inline spanref::Texture RandomTexture(std::mt19937& random, uint32_t mode, uint32_t width, uint32_t height,
                                      uint32_t key) {
    spanref::Texture texture{mode, width, height, {}};
    const uint32_t bits = spanref::TexelBytes(mode) * 8;
    const uint32_t all = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    const uint32_t mask = spanref::KeyMask(mode);
    for (uint32_t i = 0; i < width * height; ++i) {
        uint32_t t = random() & all;
        if (mask != 0 && random() % 3 == 0) t = (t & ~mask) | key;
        texture.texels.push_back(t);
    }
    return texture;
}

// Alpha bytes worth visiting often: the ends and both sides of every weight step that matters.
inline uint32_t RandomColourWord(std::mt19937& random) {
    static const uint32_t alphas[] = {0, 1, 2, 7, 8, 127, 128, 129, 247, 248, 253, 254, 255};
    uint32_t word = random();
    if (random() % 2 == 0) word = (word & 0x00FFFFFF) | alphas[random() % std::size(alphas)] << 24;
    return word;
}


// The destination and texture sizes of the random fills: every walk below keeps its texels
// inside the texture for any run inside the destination.
constexpr uint32_t kDestWidth = 40, kDestHeight = 12, kTextureWidth = 48, kTextureHeight = 16;

// One to six runs, empty ones and ones longer than a vector of pixels among them.
inline std::vector<TovSpan> RandomSpans(std::mt19937& random, uint32_t width = kDestWidth,
                                        uint32_t height = kDestHeight) {
    std::vector<TovSpan> spans;
    for (uint32_t n = 1 + random() % 6; n > 0; --n) {
        const uint32_t first = random() % width;
        spans.push_back(TovMakeSpan(random() % height, first, random() % (width - first + 1)));
    }
    return spans;
}

// A walk of the kind with its parameters: origins up to (-8, -4), scaled steps up to 1.125
// (a quarter of them 0), tiles of 1 to 9 by 1 to 5 texels with any phase.
inline spanref::Walk RandomWalk(std::mt19937& random, uint32_t kind, TovTextureParams& params) {
    spanref::Walk walk;
    walk.kind = kind;
    if (kind == kTovAddressDirect) {
        walk.originX = -int32_t(random() % 9);
        walk.originY = -int32_t(random() % 5);
    } else if (kind == kTovAddressScaled) {
        params.xStep = random() % 4 == 0 ? 0 : random() % 0x12000;
        params.yStep = random() % 0x13000;
        params.xStart = random() % 0x30000;
        params.yStart = random() % 0x20000;
    } else {
        walk.tileX = random() % 8;
        walk.tileY = random() % 4;
        walk.tileWidth = 1 + random() % 9;
        walk.tileHeight = 1 + random() % 5;
        params.xStart = random() % walk.tileWidth;
        params.yStart = random() % walk.tileHeight;
    }
    return walk;
}

// A family's per-pixel rule: the new destination pixel of an operation on a texel of a mode.
using FamilyRule = std::function<uint32_t(uint32_t operation, uint32_t mode, uint32_t dest, uint32_t texel,
                                          uint32_t colourWord)>;

// Runs every selector index and entry of a filler (the 195 entries, the alpha-only block
// through both of its indices) on random destinations, textures, keys, runs, phases and
// steps, and compares each result with the model. Reports the first mismatching pixel.
template <class Pixel>
void CheckEveryEntry(cTovSpanFiller& filler, uint32_t seed, const FamilyRule& rule, int trials = 4) {
    std::mt19937 random(seed);
    for (uint32_t index = 0; index < kTovSpanSelectorCount; ++index) {
        const uint32_t mode = index / 2;
        const bool keyed = index % 2 == 1 && mode != kTovSourceAlpha8;
        for (uint32_t entry = 0; entry < kTovSpanEntryCount; ++entry) {
            const uint32_t operation = entry % kTovSpanOperationCount;
            for (int trial = 0; trial < trials; ++trial) {
                TovTextureParams params;
                params.sourceMode = mode;
                params.keyFlag = index % 2;
                params.colorKey = random() & spanref::KeyMask(mode);
                params.color = RandomColourWord(random);
                const spanref::Walk walk = RandomWalk(random, entry / kTovSpanOperationCount, params);
                const spanref::Texture texture =
                    RandomTexture(random, mode, kTextureWidth, kTextureHeight, params.colorKey);
                Surface source = MakeTextureSurface(texture, trial % 2 == 1);
                Surface dest(kDestWidth, kDestHeight, sizeof(Pixel), 3, trial % 3 == 2);
                for (uint32_t y = 0; y < kDestHeight; ++y)
                    for (uint32_t x = 0; x < kDestWidth; ++x) dest.Set(x, y, random());
                const std::vector<TovSpan> spans = RandomSpans(random);
                std::vector<Pixel> expected = dest.Pixels<Pixel>();
                spanref::Textured(expected, kDestWidth, spans, texture, params, walk, keyed,
                                  [&](uint32_t d, uint32_t texel) { return rule(operation, mode, d, texel, params.color); });
                FillTextured(filler, dest, spans, source, walk, params, operation);
                const std::vector<Pixel> actual = dest.Pixels<Pixel>();
                for (size_t i = 0; i < actual.size(); ++i) {
                    ASSERT_EQ(actual[i], expected[i])
                        << "selector " << index << " entry " << entry << " trial " << trial << " pixel (" << i % kDestWidth
                        << ", " << i / kDestWidth << ") colour word 0x" << std::hex << params.color;
                }
                ASSERT_TRUE(dest.PaddingUntouched()) << "selector " << index << " entry " << entry;
            }
        }
    }
}

// One textured pixel: the direct-kind fill of one texel over one destination pixel of
// destBytes bytes.
inline uint32_t TexturedPixel(cTovSpanFiller& filler, uint32_t destBytes, uint32_t mode, uint32_t texel, uint32_t dest,
                              uint32_t colourWord, uint32_t operation, bool keyed = false, uint32_t key = 0) {
    spanref::Texture texture{mode, 1, 1, {texel}};
    Surface source = MakeTextureSurface(texture), target(1, 1, destBytes);
    target.Set(0, 0, dest);
    TovTextureParams params;
    params.sourceMode = mode;
    params.color = colourWord;
    params.keyFlag = keyed;
    params.colorKey = key;
    FillTextured(filler, target, {TovMakeSpan(0, 0, 1)}, source, {kTovAddressDirect}, params, operation);
    return target.Get(0, 0);
}

// The plain fills, in the order the model is told them.
enum class PlainFill { kSolid, kGradient, kSolidBlend, kGradientBlend };

// What a plain fill makes of one pixel: the old pixel d at (x, y) of a run starting at
// column x0, with the packed colour and colour word of the solid fills or the gradient.
using PlainRule = std::function<uint32_t(PlainFill fill, uint32_t d, uint32_t colour, uint32_t colourWord,
                                         const TovGradient& gradient, uint32_t x0, uint32_t x, uint32_t y)>;

// Runs the four plain fills on random destinations, runs, colours and gradients (levels that
// stay within 0 to 255 along a run, alpha well inside) and compares each with the model.
template <class Pixel>
void CheckPlainFills(cTovSpanFiller& filler, uint32_t seed, const PlainRule& rule, int trials = 80) {
    std::mt19937 random(seed);
    for (int trial = 0; trial < trials; ++trial) {
        Surface target(kDestWidth, kDestHeight, sizeof(Pixel), 3, trial % 2 == 1);
        for (uint32_t y = 0; y < target.Height(); ++y)
            for (uint32_t x = 0; x < target.Width(); ++x) target.Set(x, y, random());
        std::vector<Pixel> expected = target.Pixels<Pixel>();
        const std::vector<TovSpan> spans = RandomSpans(random);
        TovGradient gradient;
        for (uint32_t c = 0; c < 4; ++c) {
            gradient.start[c] = int32_t(0x400000 + random() % 0xA00000);
            gradient.column[c] = int32_t(random() % 0x2000) - 0x1000;
            gradient.row[c] = int32_t(random() % 0x2000) - 0x1000;
        }
        const uint32_t colour = random(), word = RandomColourWord(random);
        const PlainFill fill = PlainFill(trial % 4);
        for (const TovSpan& span : spans)
            for (uint32_t x = span.FirstColumn(); x < span.EndColumn(); ++x) {
                Pixel& d = expected[span.Row() * target.Width() + x];
                d = Pixel(rule(fill, d, colour, word, gradient, span.FirstColumn(), x, span.Row()));
            }
        const TovSurfaceDesc desc = target.Desc();
        const uint32_t count = uint32_t(spans.size());
        switch (fill) {
            case PlainFill::kSolid: filler.FillSolid(spans.data(), count, desc, colour); break;
            case PlainFill::kGradient: filler.FillGradient(spans.data(), count, desc, gradient); break;
            case PlainFill::kSolidBlend: filler.FillSolidBlend(spans.data(), count, desc, colour, word); break;
            case PlainFill::kGradientBlend: filler.FillGradientBlend(spans.data(), count, desc, gradient); break;
        }
        ASSERT_EQ(target.Pixels<Pixel>(), expected) << "fill " << int(fill) << " trial " << trial;
        ASSERT_TRUE(target.PaddingUntouched());
    }
}

}  // namespace spantest
