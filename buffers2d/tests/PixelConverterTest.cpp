/*
 * Tests the converter that works from channel masks instead of format codes, and so also takes
 * layouts such as 24-bit colour. Init prepares it for a pair of layouts, after which ConvertRect
 * can run; the local Convert wraps both for a single row of pixels. Without a known pixel size on
 * both sides nothing is written.
 */
#include "buffers2d/KRPixelConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(PixelConverter, MasksOfTheBufferFormats) {
    cKRPixelFormatMasks masks;
    masks.SetFromFormat(6);
    EXPECT_EQ(masks.bitsPerPixel, 16u);
    EXPECT_EQ(masks.alpha, 0x8000u);
    EXPECT_EQ(masks.green, 0x03e0u);
    masks.SetFromFormat(9);
    EXPECT_EQ(masks.alpha, 0xff000000u);
    masks.SetFromFormat(3);
    // Format 3 has a depth of 16 elsewhere, but no channels, so its masks and size are all zero.
    EXPECT_EQ(masks.bitsPerPixel, 0u);
    EXPECT_EQ(masks.red, 0u);
    // A zero mask has no lowest bit and answers 0, so a caller has to tell an absent channel by
    // the mask itself.
    EXPECT_EQ(KRLowestSetBit(0), 0u);
    EXPECT_EQ(KRLowestSetBit(0x07e0), 5u);
    EXPECT_EQ(KRLowestSetBit(0x80000000), 31u);
}

// Runs a converter over a few pixels of 2 to 4 bytes.
std::vector<uint32_t> Convert(const cKRPixelFormatMasks& dest, const cKRPixelFormatMasks& source,
                              const std::vector<uint32_t>& pixels) {
    cKRPixelConverter converter;
    converter.Init(dest, source);
    const uint32_t sBytes = source.bitsPerPixel / 8, dBytes = dest.bitsPerPixel / 8;
    std::vector<uint8_t> in(pixels.size() * sBytes), out(pixels.size() * dBytes);
    // Copies byte by byte because 3-byte pixels are not aligned for wider reads.
    for (size_t i = 0; i < pixels.size(); ++i) std::memcpy(&in[i * sBytes], &pixels[i], sBytes);
    // With one row, the whole vector size serves as the stride.
    converter.ConvertRect(out.data(), int32_t(out.size()), in.data(), int32_t(in.size()), uint32_t(pixels.size()), 1);
    std::vector<uint32_t> result(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) std::memcpy(&result[i], &out[i * dBytes], dBytes);
    return result;
}

TEST(PixelConverter, ScalesChannelsAndFillsMissingAlpha) {
    cKRPixelFormatMasks f5, f9, f7, rgb24;
    f5.SetFromFormat(5);
    f9.SetFromFormat(9);
    f7.SetFromFormat(7);
    rgb24 = {24, 0, 0xff0000, 0xff00, 0xff};
    // 5-6-5 to 8-8-8-8: every output opaque; full channels stay full.
    const auto wide = Convert(f9, f5, {0x0000, 0xffff, 0xf800, 0x001f});
    EXPECT_EQ(wide[0], 0xff000000u);
    EXPECT_EQ(wide[1], 0xffffffffu);
    EXPECT_EQ(wide[2], 0xffff0000u);
    EXPECT_EQ(wide[3], 0xff0000ffu);
    // Three-byte pixels in, 4-4-4-4 out: alpha full, channels cut to their top bits.
    const auto narrow = Convert(f7, rgb24, {0x000000, 0xffffff, 0x80c0e0});
    EXPECT_EQ(narrow[0], 0xf000u);
    EXPECT_EQ(narrow[1], 0xffffu);
    // Each channel keeps its top four bits, so 0x80, 0xc0 and 0xe0 become 8, c and e behind a full
    // alpha of f.
    EXPECT_EQ(narrow[2], 0xf8ceu);
    // The green of 5-6-5 spans two source bytes and is converted in two parts.
    cKRPixelConverter converter;
    converter.Init(f9, f5);
    EXPECT_EQ(converter.GetSourceBytes(), 2u);
    EXPECT_EQ(converter.GetDestBytes(), 4u);
    // Entries are looked up by source byte and its value. The opaque alpha that 5-6-5 lacks sits
    // in the entries of byte 0 only, so it is contributed once a pixel.
    EXPECT_EQ(converter.GetEntry(0, 0) & 0xff000000u, 0xff000000u) << "the constant rides on byte 0";
    EXPECT_EQ(converter.GetEntry(1, 0), 0u);
    // Unknown sizes convert nothing.
    cKRPixelFormatMasks none;
    // When both sides have alpha it is carried over, not filled: 0x12 stays 0x12.
    EXPECT_EQ(Convert(f9, f9, {0x12345678})[0], 0x12345678u);
    cKRPixelConverter idle;
    idle.Init(f9, none);
    uint32_t out = 7, in = 1;
    idle.ConvertRect(&out, 4, &in, 4, 1, 1);
    EXPECT_EQ(out, 7u);
}

}  // namespace
