/*
 * Pins down the rounding of the filters that halve an image: the packed average, the box and the
 * 1-3-3-1 tent. The expected values are exact, because the order of the passes and the rounding of
 * each step are part of the result. Sources one or two texels across are checked apart, as the
 * full tent has too few neighbours there.
 */
#include "graphics/resources/KRGraphic4MipFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace nKRGraphic4 {
namespace {

TEST(MipFiltersTest, AveragesRoundUpInEveryLane) {
    // In each byte 10 and 11 average to 10.5, which rounds up to 11.
    EXPECT_EQ(AveragePacked(0x0A0A0A0A, 0x0B0B0B0B, eMipLanes::k8888), 0x0B0B0B0Bu);
    EXPECT_EQ(AveragePacked(0xFF00FF00, 0x00FF00FF, eMipLanes::k8888), 0x80808080u);
    // 2-10-10-10: alpha 3 and 0 give 2; each 10-bit lane 1023 and 0 gives 512.
    EXPECT_EQ(AveragePacked(0xFFFFFFFF, 0x00000000, eMipLanes::k2101010), 2u << 30 | 512u << 20 | 512u << 10 | 512u);
    const uint8_t row[2] = {10, 11};
    uint8_t out = 0;
    HalveBox8(row, 2, 2, 1, &out, 1);
    EXPECT_EQ(out, 11);
}

// Each destination texel weighs source positions 2x - 1 .. 2x + 2 by 1, 3, 3, 1; the
// first column reads columns 1, 0, 1, 2.
TEST(MipFiltersTest, TentWeighsOneThreeThreeOneWithMirroredEdges) {
    std::mt19937 random(3);
    constexpr uint32_t kSize = 8;
    std::vector<uint8_t> source(kSize * kSize);
    for (uint8_t& b : source) b = uint8_t(random());
    std::vector<uint8_t> out(4 * 4);
    HalveTent8(source.data(), kSize, kSize, kSize, out.data(), 4);
    // With 8 columns, -1 maps to 1 and 8 maps to 14 - 8 = 6, so the edge texel is not repeated.
    auto mirror = [](int p) { return p < 0 ? -p : p >= int(kSize) ? 2 * int(kSize) - 2 - p : p; };
    const int weights[4] = {1, 3, 3, 1};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Horizontal first (exact in eighths), then vertical, each rounding as the filter does.
            uint32_t rows[4];
            for (int j = 0; j < 4; ++j) {
                // Starting at 4, half the divisor, makes the shift by 3 round to nearest.
                uint32_t sum = 4;
                for (int i = 0; i < 4; ++i) sum += weights[i] * source[mirror(2 * y - 1 + j) * kSize + mirror(2 * x - 1 + i)];
                rows[j] = sum >> 3;
            }
            const uint32_t expected = (rows[0] + 3 * rows[1] + 3 * rows[2] + rows[3] + 4) >> 3;
            ASSERT_EQ(out[y * 4 + x], expected) << x << "," << y;
        }
    }
    // The 32-bit form nests rounding-up averages: avg(m, avg(m, o)).
    const uint32_t row[4] = {0xFF000000, 0xFF505050, 0xFFA0A0A0, 0xFFF0F0F0};
    uint32_t halved[2];
    HalveTent32(reinterpret_cast<const uint8_t*>(row), 16, 4, 1, reinterpret_cast<uint8_t*>(halved), 8, eMipLanes::k8888);
    // Mirroring turns column -1 into column 1, so o pairs columns 1 and 2. In the colour lanes m
    // is 40 and o is 120; their average is 80, and averaging with m again gives 60, the exact tent
    // (80 + 3 * 0 + 3 * 80 + 160) / 8.
    const uint32_t m = AveragePacked(row[0], row[1], eMipLanes::k8888), o = AveragePacked(row[1], row[2], eMipLanes::k8888);
    EXPECT_EQ(halved[0], AveragePacked(m, AveragePacked(m, o, eMipLanes::k8888), eMipLanes::k8888));
}

TEST(MipFiltersTest, ThinSourcesCopyAcrossTheirSingleTexel) {
    const uint8_t column[4] = {0, 100, 200, 255};
    uint8_t out[2] = {};
    HalveBox8(column, 1, 1, 4, out, 1);
    // The width of 1 stays and only rows are paired: 0 and 100 give 50, 200 and 255 give 227.5,
    // rounded up.
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[1], 228);
    const uint8_t pair[2] = {0, 255};
    uint8_t one = 0;
    HalveTent8(pair, 2, 2, 1, &one, 1);  // 2 -> 1 is the plain average
    EXPECT_EQ(one, 128);
}

}  // namespace
}  // namespace nKRGraphic4
