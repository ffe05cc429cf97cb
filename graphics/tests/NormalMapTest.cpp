/*
 * Tests how a table built for one amplitude turns 8-bit heights into normals stored as blue,
 * green, red and alpha bytes. The table has to be built before a level is computed, so the tests
 * that compute one first assert that the build succeeded. A flat map has known bytes, while random
 * heights are compared with a double-precision calculation that wraps around at the edges.
 */
#include "graphics/resources/KRGraphic4NormalMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace nKRGraphic4 {
namespace {

TEST(NormalMapTest, AFlatHeightMapPointsStraightUp) {
    sNormalMapTable table;
    ASSERT_TRUE(BuildNormalMapTable(1.0f, &table));
    const std::vector<uint8_t> heights(8 * 8, 77);
    std::vector<uint8_t> normals(8 * 8 * 4);
    // The 32 is the length of a row of normals in bytes: 8 pixels of 4 bytes each.
    ComputeNormalMapLevel(heights.data(), 8, 8, 8, normals.data(), 32, table);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_GT(normals[4 * i], 128);      // blue
        EXPECT_EQ(normals[4 * i + 1], 128);  // green
        EXPECT_EQ(normals[4 * i + 2], 128);  // red
        EXPECT_EQ(normals[4 * i + 3], 255);
    }
}

TEST(NormalMapTest, AmplitudesThatWouldDivideByZeroAreRefused) {
    sNormalMapTable table;
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(BuildNormalMapTable(bad, &table)) << bad;
}

// 128 + 127.5 x the unit vector (dx, dy, c) / |(dx, dy, c)|, within the table's and the
// 16-bit lanes' roundings.
TEST(NormalMapTest, NormalsMatchTheFloatReference) {
    for (float amplitude : {0.5f, 1.0f, 4.0f}) {
        sNormalMapTable table;
        ASSERT_TRUE(BuildNormalMapTable(amplitude, &table));
        std::mt19937 random(9);
        constexpr uint32_t kSize = 16;
        std::vector<uint8_t> heights(kSize * kSize);
        // Heights run from 96 to 159, so dx and dy stay within 126 either way.
        for (uint8_t& h : heights) h = uint8_t(random() % 64 + 96);
        std::vector<uint8_t> normals(kSize * kSize * 4);
        ComputeNormalMapLevel(heights.data(), kSize, kSize, kSize, normals.data(), kSize * 4, table);
        const double c = 1020.0 / amplitude;
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                // At x = 0 the argument x - 1 is already 4294967295 when it is widened to int64_t.
                // Adding 16 and taking the remainder gives 15, the opposite edge; this relies on
                // kSize being a power of two.
                auto at = [&](int64_t xx, int64_t yy) {
                    return double(heights[((yy + kSize) % kSize) * kSize + (xx + kSize) % kSize]);
                };
                // Only the four diagonal neighbours count: the left pair minus the right pair
                // here, the upper pair minus the lower one for dy.
                const double dx = (at(x - 1, y - 1) + at(x - 1, y + 1)) - (at(x + 1, y - 1) + at(x + 1, y + 1));
                const double dy = (at(x - 1, y - 1) + at(x + 1, y - 1)) - (at(x - 1, y + 1) + at(x + 1, y + 1));
                const double length = std::sqrt(dx * dx + dy * dy + c * c);
                const uint8_t* p = &normals[(y * kSize + x) * 4];
                EXPECT_NEAR(p[2], 128 + 127.5 * dx / length, 2.0) << amplitude << " " << x << "," << y;
                EXPECT_NEAR(p[1], 128 + 127.5 * dy / length, 2.0);
                EXPECT_NEAR(p[0], 128 + 127.5 * c / length, 2.0);
            }
        }
    }
}

}  // namespace
}  // namespace nKRGraphic4
