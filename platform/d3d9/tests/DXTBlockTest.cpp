/*
 * Checks the DXT decoder against libsquish on random blocks and against values worked by hand for
 * its colour and alpha palettes. The random test also holds the whole-block decoder and the
 * single-texel one to identical results.
 */
#include "platform/d3d9/DXTBlock.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <array>
#include <cstdlib>
#include <random>

namespace {

// Returns the largest difference of the four channels, so one bound covers the whole texel.
int ChannelDistance(uint32_t ours, const uint8_t* rgba) {
    const int r = int(ours >> 16 & 0xFF), g = int(ours >> 8 & 0xFF), b = int(ours & 0xFF), a = int(ours >> 24);
    return std::max({std::abs(r - rgba[0]), std::abs(g - rgba[1]), std::abs(b - rgba[2]), std::abs(a - rgba[3])});
}

struct sFormatCase {
    D3DFORMAT format;
    int squishFlag;
    uint32_t bytes;
};

// libsquish truncates its thirds and fifths/sevenths; ours rounds, so they differ by at most 1.
TEST(DXTBlockTest, RandomBlocksMatchLibsquishWithinOne) {
    const sFormatCase cases[] = {{D3DFMT_DXT1, squish::kDxt1, 8},
                                 {D3DFMT_DXT3, squish::kDxt3, 16},
                                 {D3DFMT_DXT5, squish::kDxt5, 16}};
    std::mt19937 random(57);
    for (const sFormatCase& c : cases) {
        for (int trial = 0; trial < 2000; ++trial) {
            // Sized for the largest block; DXT1 reads only the first 8 bytes.
            std::array<uint8_t, 16> block;
            for (uint8_t& b : block) b = uint8_t(random());
            uint32_t ours[kKRD3DBlockTexels];
            KRD3DDecodeDXTBlock(c.format, block.data(), ours);
            uint8_t theirs[64];
            squish::Decompress(theirs, block.data(), c.squishFlag);
            for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
                ASSERT_LE(ChannelDistance(ours[t], theirs + 4 * t), 1) << "format " << c.format << " trial " << trial;
                // Texels are numbered row by row, so t % 4 is the column and t / 4 the row.
                EXPECT_EQ(ours[t], KRD3DDecodeBlockTexel(c.format, block.data(), c.bytes, t % 4, t / 4));
            }
        }
    }
}

TEST(DXTBlockTest, ThreeColourDXT1DecodesIndexThreeAsTransparentBlack) {
    // c0 = 0x0000 <= c1 = 0xFFFF; indices 0, 1, 2, 3 in the first row.
    const uint8_t block[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0x00, 0x00, 0x00};
    // 0xE4 is 11 10 01 00 in binary, and the lowest pair belongs to the first texel.
    uint32_t texels[kKRD3DBlockTexels];
    KRD3DDecodeDXTBlock(D3DFMT_DXT1, block, texels);
    EXPECT_EQ(texels[0], 0xFF000000u);
    EXPECT_EQ(texels[1], 0xFFFFFFFFu);
    EXPECT_EQ(texels[2], 0xFF808080u);  // (0 + 255 + 1) >> 1
    EXPECT_EQ(texels[3], 0x00000000u);
}

TEST(DXTBlockTest, FourColourMixesRoundWithWeights171And85) {
    uint32_t palette[4];
    // Red 31 and 0: (171 x 255 + 128) >> 8 = 170, (85 x 255 + 128) >> 8 = 85.
    KRD3DDXTColourPalette(0xF800, 0x0000, true, palette);
    EXPECT_EQ(palette[2], 0xFFAA0000u);
    EXPECT_EQ(palette[3], 0xFF550000u);
    // DXT3 and DXT5 use four colours even when c0 <= c1.
    KRD3DDXTColourPalette(0x0000, 0xF800, false, palette);
    // Entry 2 leans towards the first colour, here black, so red gets the weight 85 and becomes
    // 0x55.
    EXPECT_EQ(palette[2], 0xFF550000u);
}

TEST(DXTBlockTest, AlphaPaletteStepsInFixedPointWithAHalf) {
    uint32_t alphas[8];
    KRD3DDXTAlphaPalette(255, 0, alphas);
    // With the first end larger there are six mixes: entry 2 is 6/7 of 255, 218.6, rounded to 219.
    const uint32_t six[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(alphas[i], six[i]) << i;
    KRD3DDXTAlphaPalette(0, 255, alphas);
    // Otherwise there are four mixes, 51 apart here, and the last two entries are fixed at 0 and
    // 255.
    const uint32_t four[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(alphas[i], four[i]) << i;
}

}  // namespace
