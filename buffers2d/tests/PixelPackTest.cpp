/*
 * Checks packing of 8-bit channels into a pixel value and unpacking back, first against tables
 * worked out by hand and then as a round trip. Packing keeps the top bits of each channel;
 * unpacking fills the lost low bits again. Formats without a layout pack to 0 and refuse to
 * unpack.
 */
#include "buffers2d/TovBufferFormat.h"
#include "buffers2d/TovPixelPack.h"

#include <gtest/gtest.h>


namespace {

struct PackCase {
    uint32_t format;
    uint8_t r, g, b, a;
    uint32_t rgb;   // PackRGB(r, g, b)
    uint32_t rgba;  // PackRGBA(r, g, b, a)
};

TEST(PixelPack, PacksEachFormatByItsLayout) {
    // PackRGB behaves as if alpha were 255. In format 6, 0x80, 0x40 and 0x20 become 16, 8 and 4,
    // giving 0x4104; full alpha adds 0x8000, while 0x7f does not because its top bit is clear.
    // Format 4 treats its top bit the same way.
    const PackCase cases[] = {
        {4, 255, 255, 255, 0, 0xffff, 0x7fff},
        {6, 255, 255, 255, 255, 0xffff, 0xffff},
        {6, 0x80, 0x40, 0x20, 0x7f, 0xc104, 0x4104},
        {5, 255, 255, 255, 0, 0xffff, 0xffff},
        {5, 0x80, 0x40, 0x20, 0, 0x8204, 0x8204},
        {7, 255, 255, 255, 0x30, 0xffff, 0x3fff},
        {7, 0x80, 0x40, 0x20, 0xe0, 0xf842, 0xe842},
        {8, 255, 255, 255, 0, 0xffffffff, 0x00ffffff},
        {9, 0x12, 0x34, 0x56, 0x78, 0xff123456, 0x78123456},
        {2, 255, 255, 255, 255, 0, 0},
        {3, 255, 255, 255, 255, 0, 0},
        {10, 255, 255, 255, 255, 0, 0},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        EXPECT_EQ(TovPackRGB(c.format, c.r, c.g, c.b), c.rgb);
        EXPECT_EQ(TovPackRGBA(c.format, c.r, c.g, c.b, c.a), c.rgba);
    }
    // Arguments are cut to their low byte.
    EXPECT_EQ(TovPackRGB(9, 0x1ff, 0x100, 0x2ff), 0xffff00ffu);
}

struct UnpackCase {
    uint32_t format;
    uint32_t value;
    uint8_t r, g, b, a;
};

TEST(PixelPack, UnpacksByRepeatingTopBits) {
    // Five bits 10000 become 10000100, or 132, and six bits 100000 become 130. The alpha of format
    // 7 follows another rule: e gives 224 and 1 gives 16, with only f raised to 255. Format 5
    // stores no alpha and answers 255.
    const UnpackCase cases[] = {
        {6, 0x7fff, 255, 255, 255, 0},   {6, 0x8000, 0, 0, 0, 255},      {4, 0x8000, 0, 0, 0, 255},
        {4, 0x4210, 132, 132, 132, 0},   {5, 0xffff, 255, 255, 255, 255}, {5, 0x0410, 0, 130, 132, 255},
        {7, 0xe000, 0, 0, 0, 224},       {7, 0xf000, 0, 0, 0, 255},      {7, 0x1abc, 0xaa, 0xbb, 0xcc, 16},
        {8, 0x00123456, 0x12, 0x34, 0x56, 0}, {9, 0x80ff8040, 0xff, 0x80, 0x40, 0x80},
    };
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " value " << std::hex << c.value);
        // No row expects a 1, so an output left unwritten shows up as a failure.
        uint8_t r = 1, g = 1, b = 1, a = 1;
        ASSERT_TRUE(TovUnpackRGBA(c.format, c.value, &r, &g, &b, &a));
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(a, c.a);
        ASSERT_TRUE(TovUnpackRGB(c.format, c.value, &r, &g, &b));
        EXPECT_EQ(r, c.r);
    }
    uint8_t r, g, b, a;
    EXPECT_FALSE(TovUnpackRGB(2, 0, &r, &g, &b));
    EXPECT_FALSE(TovUnpackRGBA(1, 0, &r, &g, &b, &a));
}

TEST(PixelPack, PackThenUnpackKeepsTheTopBitsOfEveryByte) {
    for (uint32_t format = 4; format <= 9; ++format) {
        for (uint32_t v = 0; v < 256; v += 5) {
            uint8_t r, g, b;
            ASSERT_TRUE(TovUnpackRGB(format, TovPackRGB(format, v, v, v), &r, &g, &b));
            const uint32_t bits = format == 7 ? 4 : format >= 8 ? 8 : 5;
            // Masks the bits that survive. For 205 (0xcd) in a 5-bit channel the round trip gives
            // 0xce, and both sides agree on 0xc8 under the mask 0xf8.
            const uint32_t top = 0xffu << (8 - bits) & 0xff;
            EXPECT_EQ(r & top, v & top) << "format " << format << " value " << v;
            EXPECT_EQ(b & top, v & top) << "format " << format << " value " << v;
        }
    }
}

}  // namespace
