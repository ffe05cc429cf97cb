/*
 * Checks mip generation and normal maps on whole chains of levels held in plain memory. The tests
 * fill a chain's bytes, run GenerateMipLevels or ComputeNormalMap on its texture and read the
 * results back from the same bytes. Filtered levels are compared with a floating-point tent,
 * within a tolerance for the integer rounding; copied levels and small cases must match exactly.
 * The cases cover a texture filtered in place, a larger source halved down to size, and a source
 * level that matches and is copied.
 */
#include "graphics/resources/KRGraphic4MipLevels.h"
#include "graphics/resources/KRGraphic4NormalMap.h"
#include "graphics/tests/MemoryChain.h"
#include "platform/d3d9/D3DXPixelRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace nKRGraphic4::testing {
namespace {

// Channel k (0 blue .. 3 alpha) of a 32-bit level as floats.
std::vector<double> Channel(const sMemoryChain& chain, uint32_t level, int k) {
    // The result is packed row by row without the pitch, so texel (x, y) sits at y * width + x, as
    // TentHalve expects.
    std::vector<double> out;
    for (uint32_t y = 0; y < chain.Height(level); ++y)
        for (uint32_t x = 0; x < chain.Width(level); ++x) out.push_back(double(chain.Pixel32(level, x, y) >> (8 * k) & 0xFF));
    return out;
}

// The 1-3-3-1 tent halving in floats, edges mirrored without repeating the edge sample.
std::vector<double> TentHalve(const std::vector<double>& in, uint32_t w, uint32_t h) {
    auto mirror = [](int64_t p, uint32_t n) -> uint32_t {
        if (n == 1) return 0;
        if (p < 0) return uint32_t(-p);
        if (p >= int64_t(n)) return uint32_t(2 * int64_t(n) - 2 - p);
        return uint32_t(p);
    };
    // Gives the four source positions and weights for destination i on an axis of n texels. With n
    // = 8, destination 0 reads 1, 0, 1, 2 and destination 3 reads 5, 6, 7, 6. With n = 1 all four
    // taps read the single texel, and the weights still add up to 1.
    auto taps = [&](uint32_t i, uint32_t n, uint32_t* t, double* wt) {
        if (n == 1) { t[0] = t[1] = t[2] = t[3] = 0; }
        else if (n == 2) { t[0] = t[3] = 0; t[1] = 0; t[2] = 1; }
        else for (int k = 0; k < 4; ++k) t[k] = mirror(int64_t(2 * i) - 1 + k, n);
        // For two texels the mirrored tent also comes to one half each (1/8 + 3/8); pair states
        // that directly and gives the outer taps no weight.
        const double tent[4] = {1 / 8.0, 3 / 8.0, 3 / 8.0, 1 / 8.0}, pair[4] = {0, 0.5, 0.5, 0};
        for (int k = 0; k < 4; ++k) wt[k] = n == 2 ? pair[k] : tent[k];
    };
    // An axis that has reached one texel stays there while the other goes on halving.
    const uint32_t hw = std::max(w / 2, 1u), hh = std::max(h / 2, 1u);
    std::vector<double> out(size_t(hw) * hh);
    for (uint32_t y = 0; y < hh; ++y)
        for (uint32_t x = 0; x < hw; ++x) {
            uint32_t tx[4], ty[4];
            double wx[4], wy[4];
            taps(x, w, tx, wx);
            taps(y, h, ty, wy);
            // Row and column weights multiply, and the 16 products add up to 1, so a flat area
            // keeps its value.
            double sum = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) sum += wx[i] * wy[j] * in[size_t(ty[j]) * w + tx[i]];
            out[size_t(y) * hw + x] = sum;
        }
    return out;
}

// The seed makes the noise the same on every run. Only level 0 is filled; lower levels keep the
// zeros from the constructor, so a level that was never generated stands out.
void FillNoise(sMemoryChain& chain, uint32_t seed) {
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < chain.Height(0); ++y)
        for (uint32_t x = 0; x < chain.Width(0); ++x)
            chain.SetPixel32(0, x, y, uint32_t(random()) | (x * 7 + y * 3) % 256 << 24);
}

// How far the nested rounding-up averages of one 32-bit halving may lie above the exact
// tent: 1.25 in each direction.
constexpr double kNestedBias = 2.5;

// Each level of the chain is the float tent of the level above within that bias.
void ExpectTentChain(const sMemoryChain& chain, uint32_t from, const std::vector<std::vector<double>>& top) {
    // Holds the four channels of the level above, whose size is w by h; the two must advance
    // together.
    std::vector<std::vector<double>> above = top;
    uint32_t w = chain.Width(from), h = chain.Height(from);
    for (uint32_t level = from + 1; level < chain.sizes.size(); ++level) {
        for (int k = 0; k < 4; ++k) {
            const std::vector<double> expected = TentHalve(above[k], w, h), actual = Channel(chain, level, k);
            ASSERT_EQ(expected.size(), actual.size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(actual[i], expected[i], kNestedBias) << "level " << level << " channel " << k << " texel " << i;
            // The next level is judged against what this one really holds, not against the float
            // result. Rounding therefore does not pile up down the chain, and one tolerance fits
            // every level.
            above[k] = actual;
        }
        // Changed only after all four channels are done, because each of them is halved from the
        // old size.
        w = chain.Width(level), h = chain.Height(level);
    }
}

TEST(MipLevelsTest, RegeneratingATextureFiltersEachLevelFromTheOneAbove) {
    sMemoryChain chain(D3DFMT_A8R8G8B8, 16, 8, 5);
    FillNoise(chain, 1);
    // Source and destination are the same texture. The sizes run 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x
    // 1, so the last step halves the width alone.
    ASSERT_TRUE(GenerateMipLevels(chain.texture, chain.texture, true));
    std::vector<std::vector<double>> top;
    for (int k = 0; k < 4; ++k) top.push_back(Channel(chain, 0, k));
    ExpectTentChain(chain, 0, top);
}

TEST(MipLevelsTest, ALargerSingleLevelSourceIsStagedDownToTheDestination) {
    sMemoryChain source(D3DFMT_X8R8G8B8, 256, 256, 1);
    sMemoryChain destination(D3DFMT_X8R8G8B8, 64, 64, 7);
    FillNoise(source, 2);
    ASSERT_TRUE(GenerateMipLevels(source.texture, destination.texture, true));
    // Two halvings reach the top level (within two nested roundings), then one per level.
    for (int k = 0; k < 3; ++k) {
        // Neither texture has a 128 x 128 level, so the reference computes it. It stays in floats
        // through both halvings while the filter rounds in each, hence the doubled tolerance of 5.
        // The unused top byte is left out of this comparison.
        const std::vector<double> half = TentHalve(Channel(source, 0, k), 256, 256);
        const std::vector<double> quarter = TentHalve(half, 128, 128), actual = Channel(destination, 0, k);
        for (size_t i = 0; i < quarter.size(); ++i) ASSERT_NEAR(actual[i], quarter[i], 2 * kNestedBias) << k << " " << i;
    }
    // From here on the destination's own top level is the reference, so a single halving's
    // tolerance is enough again.
    std::vector<std::vector<double>> top;
    for (int k = 0; k < 4; ++k) top.push_back(Channel(destination, 0, k));
    ExpectTentChain(destination, 0, top);
}

TEST(MipLevelsTest, SizesThatAreNotPowersOfTwoOrTooSmallFail) {
    // 48 would halve evenly to 24, but it is not a power of two and is refused.
    sMemoryChain fortyEight(D3DFMT_A8R8G8B8, 48, 48, 2);
    EXPECT_FALSE(GenerateMipLevels(fortyEight.texture, fortyEight.texture, true));
    sMemoryChain small(D3DFMT_A8R8G8B8, 8, 8, 1), large(D3DFMT_A8R8G8B8, 32, 32, 2);
    // Levels are only ever reduced: an 8 x 8 source cannot supply a 32 x 32 top level.
    EXPECT_FALSE(GenerateMipLevels(small.texture, large.texture, true));
    // The width of 64 would reach 16 in two halvings, but the height of 8 is below 16 from the
    // start.
    sMemoryChain wide(D3DFMT_A8R8G8B8, 64, 8, 1), square(D3DFMT_A8R8G8B8, 16, 16, 1);
    EXPECT_FALSE(GenerateMipLevels(wide.texture, square.texture, true));  // height falls below first
}

TEST(MipLevelsTest, AMatchingLevelIsCopiedAndTheRestCopiedOrGenerated) {
    sMemoryChain source(D3DFMT_A8R8G8B8, 16, 16, 5);
    // Level, row and column go into separate bytes, so a copy taken from the wrong level or place
    // cannot match.
    for (uint32_t level = 0; level < 5; ++level)
        for (uint32_t y = 0; y < source.Height(level); ++y)
            for (uint32_t x = 0; x < source.Width(level); ++x) source.SetPixel32(level, x, y, 0xFF000000u | level << 16 | y << 8 | x);
    // Enough levels from level 1 on: every level copied unchanged.
    sMemoryChain copied(D3DFMT_A8R8G8B8, 8, 8, 4);
    ASSERT_TRUE(GenerateMipLevels(source.texture, copied.texture, true));
    for (uint32_t level = 0; level < 4; ++level) EXPECT_EQ(copied.bytes[level], source.bytes[level + 1]) << level;
    // Too few levels from the matched one on: level 0 copied, the rest generated from it.
    sMemoryChain partly(D3DFMT_A8R8G8B8, 2, 2, 2);
    // Its level 1 matches the 2 x 2 destination but is also its last, leaving the destination's 1
    // x 1 level to be generated.
    sMemoryChain shortSource(D3DFMT_A8R8G8B8, 4, 4, 2);
    shortSource.SetPixel32(1, 0, 0, 0xFF102030u);
    shortSource.SetPixel32(1, 1, 0, 0xFF102032u);
    shortSource.SetPixel32(1, 0, 1, 0xFF102034u);
    shortSource.SetPixel32(1, 1, 1, 0xFF102036u);
    ASSERT_TRUE(GenerateMipLevels(shortSource.texture, partly.texture, true));
    EXPECT_EQ(partly.bytes[0], shortSource.bytes[1]);
    // In blue, 0x30 and 0x32 give 0x31, 0x34 and 0x36 give 0x35, and those two give 0x33.
    EXPECT_EQ(partly.Pixel32(1, 0, 0), 0xFF102033u);  // 2 x 2 -> 1: plain averages, rounding up
    // 24-bit RGB widens into 32 bits only with enough levels; other pairs fail.
    sMemoryChain rgb(D3DFMT_R8G8B8, 2, 1, 2), argb(D3DFMT_A8R8G8B8, 2, 1, 2);
    // The bytes of a texel lie in the order blue, green, red, so 1, 2, 3 becomes 0x030201 with an
    // alpha of 255 added.
    const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(rgb.bytes[0].data(), pixels, 6);
    ASSERT_TRUE(GenerateMipLevels(rgb.texture, argb.texture, true));
    EXPECT_EQ(argb.Pixel32(0, 0, 0), 0xFF030201u);
    EXPECT_EQ(argb.Pixel32(0, 1, 0), 0xFF060504u);
    sMemoryChain deeper(D3DFMT_A8R8G8B8, 2, 1, 3);
    sMemoryChain rgbShort(D3DFMT_R8G8B8, 2, 1, 1);
    EXPECT_FALSE(GenerateMipLevels(rgbShort.texture, deeper.texture, true));
    sMemoryChain luminance(D3DFMT_L8, 2, 1, 2);
    EXPECT_FALSE(GenerateMipLevels(luminance.texture, argb.texture, true));
}

TEST(MipLevelsTest, OneByteLevelsAndTheBoxFilter) {
    sMemoryChain chain(D3DFMT_L8, 4, 2, 3);
    // Two rows of four: 10, 11, 20, 30 above 12, 13, 40, 50.
    const uint8_t top[8] = {10, 11, 20, 30, 12, 13, 40, 50};
    for (int i = 0; i < 8; ++i) chain.Byte(0, i % 4, i / 4) = top[i];
    // The last argument picks the filter: false is the box, while the other mip tests pass true
    // for the tent.
    ASSERT_TRUE(GenerateMipLevels(chain.texture, chain.texture, false));
    // Box: rows averaged pairwise, then the two rows, each rounding up.
    EXPECT_EQ(chain.Byte(1, 0, 0), ((11 + 13 + 1) >> 1));
    // The right-hand block: 20 and 30 give 25, 40 and 50 give 45, and these give 35.
    EXPECT_EQ(chain.Byte(1, 1, 0), ((25 + 45 + 1) >> 1));
    // 12 and 35 average to 23.5, which rounds up to 24.
    EXPECT_EQ(chain.Byte(2, 0, 0), (12 + 35 + 1) >> 1);
}

// DXT levels are decoded, filtered in 32 bits and encoded again.
TEST(MipLevelsTest, CompressedLevelsGoThroughThirtyTwoBitStaging) {
    for (uint32_t code : {uint32_t(D3DFMT_DXT1), uint32_t(D3DFMT_DXT3), uint32_t(D3DFMT_DXT5)}) {
        sMemoryChain chain(code, 16, 16, 5);
        // A vertical green ramp: every block a line of colours, which encodes closely.
        std::vector<uint32_t> texels(256);
        // Green is 16 times the row, from 0 to 240, and alpha is 255 throughout.
        for (uint32_t i = 0; i < 256; ++i) texels[i] = 0xFF800040u | (i / 16) * 16 << 8;
        const sKRD3DXImage image{D3DFORMAT(code), chain.bytes[0].data(), chain.pitches[0], 16, 16, nullptr};
        ASSERT_TRUE(KRD3DXWriteRect(image, {0, 0, 16, 16}, texels.data()));
        // The reference starts from the decoded texels rather than those written, so the loss in
        // encoding level 0 is not counted against the filter.
        std::vector<uint32_t> decodedTop(256);
        ASSERT_TRUE(KRD3DXReadRect(image, {0, 0, 16, 16}, decodedTop.data()));
        ASSERT_TRUE(GenerateMipLevels(chain.texture, chain.texture, true)) << code;
        std::vector<double> green(256);
        for (int i = 0; i < 256; ++i) green[i] = double(decodedTop[i] >> 8 & 0xFF);
        const std::vector<double> expected = TentHalve(green, 16, 16);
        const sKRD3DXImage level1{D3DFORMAT(code), chain.bytes[1].data(), chain.pitches[1], 8, 8, nullptr};
        std::vector<uint32_t> decoded(64);
        ASSERT_TRUE(KRD3DXReadRect(level1, {0, 0, 8, 8}, decoded.data()));
        for (int i = 0; i < 64; ++i) {
            // The tolerance of 8 leaves room for the filter's rounding and for encoding level 1
            // again.
            EXPECT_NEAR(double(decoded[i] >> 8 & 0xFF), expected[i], 8.0) << code << " " << i;
            // Averages of 255 are 255, so opaque texels must stay opaque through filtering and
            // encoding.
            EXPECT_EQ(decoded[i] >> 24, 0xFFu);
        }
        // A 1 x 1 level is still stored as a whole 4 x 4 block, of which only the first texel is
        // read.
        const sKRD3DXImage last{D3DFORMAT(code), chain.bytes[4].data(), chain.pitches[4], 1, 1, nullptr};
        uint32_t one = 0;
        ASSERT_TRUE(KRD3DXReadRect(last, {0, 0, 1, 1}, &one));
        EXPECT_NEAR(double(one >> 8 & 0xFF), 120.0, 12.0) << code;  // the mean of the ramp
    }
}

TEST(MipLevelsTest, NormalMapsOfWholeTexturesNeedMatchingShapesAndFormats) {
    sMemoryChain heights(D3DFMT_L8, 8, 8, 4), normals(D3DFMT_X8R8G8B8, 8, 8, 4);
    // Equal heights have no slope, so each normal points straight out: red and green sit at 128,
    // the zero of a signed component, and blue lies above it. All four levels are filled because
    // all four are checked.
    for (auto& level : heights.bytes) std::fill(level.begin(), level.end(), 77);
    ASSERT_TRUE(ComputeNormalMap(heights.texture, normals.texture, 1.0f));
    for (uint32_t level = 0; level < 4; ++level)
        for (uint32_t y = 0; y < normals.Height(level); ++y)
            for (uint32_t x = 0; x < normals.Width(level); ++x) {
                const uint32_t p = normals.Pixel32(level, x, y);
                ASSERT_EQ(p >> 16 & 0xFF, 128u) << level;
                ASSERT_EQ(p >> 8 & 0xFF, 128u) << level;
                ASSERT_EQ(p >> 24, 255u);
                ASSERT_GT(p & 0xFF, 128u);
            }
    // Each differs from the working pair in one respect: three levels instead of four, a 16-bit
    // destination, and a source that holds alpha only.
    sMemoryChain fewer(D3DFMT_X8R8G8B8, 8, 8, 3), rgb(D3DFMT_R5G6B5, 8, 8, 4), notHeights(D3DFMT_A8, 8, 8, 4);
    EXPECT_FALSE(ComputeNormalMap(heights.texture, fewer.texture, 1.0f));
    EXPECT_FALSE(ComputeNormalMap(heights.texture, rgb.texture, 1.0f));
    EXPECT_FALSE(ComputeNormalMap(notHeights.texture, normals.texture, 1.0f));
    // The amplitude has to be finite and above zero. NAN needs its own check, as it compares false
    // with everything and would pass a plain test for amplitude <= 0.
    for (float amplitude : {0.0f, -1.0f, NAN, INFINITY}) EXPECT_FALSE(ComputeNormalMap(heights.texture, normals.texture, amplitude));
}

}  // namespace
}  // namespace nKRGraphic4::testing
