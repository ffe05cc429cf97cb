#pragma once
// The copies of 32-bit textures into a 16-bit destination, against pixman's SRC conversion of
// the same texels.
#include "buffers2d/spans/TovSpanFiller.h"
#include "buffers2d/spans/tests/SpanTestSupport.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <random>

namespace spantest {

// Copies a random A8R8G8B8 texture (as source mode 4 and as mode 5) through the filler and
// through pixman SRC to destFormat, and expects equal pixels.
inline void ExpectCopiesMatchPixmanSrc(cTovSpanFiller& filler, pixman_format_code_t destFormat, uint32_t seed) {
    constexpr uint32_t kWidth = 37, kHeight = 5;
    std::mt19937 random(seed);
    for (uint32_t mode : {kTovSourceA8R8G8B8, kTovSourceX8R8G8B8}) {
        spanref::Texture texture{mode, kWidth, kHeight, {}};
        for (uint32_t i = 0; i < kWidth * kHeight; ++i) texture.texels.push_back(random());
        Surface source = MakeTextureSurface(texture, false, 0);
        Surface ours(kWidth, kHeight, 2, 1), theirs(kWidth, kHeight, 2, 1);  // pixman rows: 4-byte multiples
        std::vector<TovSpan> spans;
        for (uint32_t y = 0; y < kHeight; ++y) spans.push_back(TovMakeSpan(y, 0, kWidth));
        TovTextureParams params;
        params.sourceMode = mode;
        FillTextured(filler, ours, spans, source, {kTovAddressDirect}, params, kTovSpanCopy);

        pixman_image_t* from = pixman_image_create_bits(mode == kTovSourceA8R8G8B8 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8,
                                                        int(kWidth), int(kHeight),
                                                        reinterpret_cast<uint32_t*>(source.Row(0)), source.Pitch());
        pixman_image_t* to = pixman_image_create_bits(destFormat, int(kWidth), int(kHeight),
                                                      reinterpret_cast<uint32_t*>(theirs.Row(0)), theirs.Pitch());
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, int(kWidth), int(kHeight));
        pixman_image_unref(from);
        pixman_image_unref(to);
        EXPECT_EQ(ours.Pixels<uint16_t>(), theirs.Pixels<uint16_t>()) << "source mode " << mode;
    }
}

}  // namespace spantest
