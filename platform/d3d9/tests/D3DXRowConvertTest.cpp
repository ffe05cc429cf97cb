// Same-size loads converted row by row give the pixels of a whole-rectangle read and
// write, and the direct A8R8G8B8 packers round as the format table does.
#include "platform/d3d9/D3D9FormatInfo.h"
#include "platform/d3d9/D3DXRowConvert.h"
#include "platform/d3d9/D3DXSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Sixteen- and eight-pixel steps and a tail of five: every path of the packers.
constexpr uint32_t kRowPixels = 16 * 17 + 8 + 5;

// Every channel byte appears in every channel; the rest random.
std::vector<uint32_t> SweepPixels(uint32_t count) {
    std::mt19937 random(7);
    std::vector<uint32_t> pixels(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = i & 0xFF;
        pixels[i] = i < 256 ? (v << 24 | (255 - v) << 16 | (v * 7 & 0xFF) << 8 | (v * 13 & 0xFF)) : random();
    }
    return pixels;
}

TEST(D3DXRowConvert, DirectPackersRoundAsTheFormatTable) {
    const std::vector<uint32_t> pixels = SweepPixels(kRowPixels);
    for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4}) {
        std::vector<uint16_t> packed(kRowPixels);
        ASSERT_TRUE(KRD3DXPackArgbRow16(format, reinterpret_cast<const uint8_t*>(pixels.data()),
                                        reinterpret_cast<uint8_t*>(packed.data()), kRowPixels));
        for (uint32_t i = 0; i < kRowPixels; ++i)
            ASSERT_EQ(packed[i], KRD3DPackColor(format, pixels[i])) << "format " << format << ", pixel " << i;
    }
    uint16_t untouched = 0x1234;
    EXPECT_FALSE(KRD3DXPackArgbRow16(D3DFMT_A8, reinterpret_cast<const uint8_t*>(pixels.data()),
                                     reinterpret_cast<uint8_t*>(&untouched), 1));
    EXPECT_EQ(untouched, 0x1234);
}

struct sImageBytes {
    std::vector<uint8_t> bytes;
    sKRD3DXImage image;
};

sImageBytes MakeImage(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint8_t fill) {
    sImageBytes made;
    const uint32_t pitch = width * bytesPerPixel + 4;  // rows padded, as locks may give them
    made.bytes.assign(uint64_t(pitch) * height, fill);
    made.image = {format, made.bytes.data(), pitch, width, height, nullptr};
    return made;
}

struct sPair {
    D3DFORMAT from;
    uint32_t fromBytes;
    D3DFORMAT to;
    uint32_t toBytes;
    uint32_t colourKey;
};

TEST(D3DXRowConvert, SameSizeLoadsEqualTheWholeRectangleConversion) {
    PALETTEENTRY palette[256];
    for (uint32_t i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), uint8_t(i * 5)};
    const sPair pairs[] = {
        {D3DFMT_A8R8G8B8, 4, D3DFMT_R5G6B5, 2, 0},     {D3DFMT_A8R8G8B8, 4, D3DFMT_A4R4G4B4, 2, 0},
        {D3DFMT_A8R8G8B8, 4, D3DFMT_A1R5G5B5, 2, 0},   {D3DFMT_A8R8G8B8, 4, D3DFMT_R5G6B5, 2, 0xFF102030},
        {D3DFMT_X8R8G8B8, 4, D3DFMT_A4R4G4B4, 2, 0},   {D3DFMT_R5G6B5, 2, D3DFMT_A8R8G8B8, 4, 0},
        {D3DFMT_A8B8G8R8, 4, D3DFMT_L8, 1, 0},         {D3DFMT_P8, 1, D3DFMT_A8L8, 2, 0},
        {D3DFMT_A2R10G10B10, 4, D3DFMT_X8R8G8B8, 4, 0}, {D3DFMT_A8R8G8B8, 4, D3DFMT_A8, 1, 0},
    };
    constexpr uint32_t kWidth = kRowPixels + 6, kHeight = 5;
    const sKRD3DXRect from{2, 1, 2 + kRowPixels, 4}, to{4, 0, 4 + kRowPixels, 3};
    for (const sPair& pair : pairs) {
        SCOPED_TRACE(testing::Message() << "from " << pair.from << " to " << pair.to << " key " << pair.colourKey);
        sImageBytes source = MakeImage(pair.from, kWidth, kHeight, pair.fromBytes, 0);
        std::mt19937 random(pair.from * 31 + pair.to);
        for (uint8_t& byte : source.bytes) byte = uint8_t(random());
        // Some texels equal to the key (its pairs read A8R8G8B8), so that the key has work to do.
        uint8_t* firstRow = source.image.bits + uint64_t(from.top) * source.image.pitch;
        for (uint32_t x : {from.left, from.left + 9, from.right - 1})
            if (pair.colourKey) std::memcpy(firstRow + uint64_t(x) * 4, &pair.colourKey, 4);
        source.image.palette = palette;
        sImageBytes loaded = MakeImage(pair.to, kWidth, kHeight, pair.toBytes, 0xA5);
        sImageBytes expected = MakeImage(pair.to, kWidth, kHeight, pair.toBytes, 0xA5);

        std::vector<uint32_t> texels(uint64_t(from.Width()) * from.Height());
        ASSERT_TRUE(KRD3DXReadRect(source.image, from, texels.data()));
        if (pair.colourKey) KRD3DXApplyColourKey(pair.colourKey, texels.data(), texels.size());
        ASSERT_TRUE(KRD3DXWriteRect(expected.image, to, texels.data()));

        ASSERT_EQ(KRD3DXLoadImage(loaded.image, to, source.image, from, pair.colourKey), D3D_OK);
        EXPECT_EQ(loaded.bytes, expected.bytes);
    }
}

TEST(D3DXRowConvert, RefusedRectanglesWriteNothing) {
    sImageBytes source = MakeImage(D3DFMT_A8R8G8B8, 8, 4, 4, 0x40);
    sImageBytes target = MakeImage(D3DFMT_R5G6B5, 8, 4, 2, 0xA5);
    const std::vector<uint8_t> before = target.bytes;
    // The last row of the destination lies past its image; the first rows would fit.
    EXPECT_FALSE(KRD3DXConvertRows(target.image, {0, 1, 8, 5}, source.image, {0, 0, 8, 4}, 0));
    EXPECT_NE(KRD3DXLoadImage(target.image, {0, 1, 8, 5}, source.image, {0, 0, 8, 4}, 0), D3D_OK);
    EXPECT_EQ(target.bytes, before);
    // Blocks are converted whole by the caller, never by rows.
    sImageBytes blocks = MakeImage(D3DFMT_DXT1, 8, 4, 1, 0);
    EXPECT_FALSE(KRD3DXConvertRows(blocks.image, {0, 0, 8, 4}, source.image, {0, 0, 8, 4}, 0));
}

}  // namespace
