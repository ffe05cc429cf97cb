/*
 * Checks that moving four corners to the screen in one call gives the same answer and the same
 * bits as testing and transforming them singly. A small reference routine does the latter with the
 * clipper's inside test and the viewport's own transform. A table of edge cases states which sets
 * must be accepted, and both routes are held to it; a random sweep then compares the routes with
 * each other. Output vertices are compared only for accepted sets.
 */
#include "platform/d3d9/PrimitiveClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// The corners one at a time, as every other primitive goes: all inside, then each applied.
bool OneAtATime(const sKRRasterVertex* const corner[4], const sKRViewportTransform& vp, sKRRasterVertex out[4]) {
    // Every corner is tested before any is written, so a rejected set leaves out untouched.
    for (int k = 0; k < 4; ++k)
        if (!cKRPrimitiveClipper::Inside(*corner[k])) return false;
    for (int k = 0; k < 4; ++k) {
        out[k] = *corner[k];
        vp.Apply(&out[k]);
    }
    return true;
}

// Comparing bytes tells -0.0 from 0.0, which == would not, and covers every field of the vertex.
bool SameBits(const sKRRasterVertex& a, const sKRRasterVertex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PrimitiveClipper, FourCornersAtOnceMatchOneAtATimeBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const sKRViewportTransform viewports[] = {{0, 0, 792, 566, 0, 1}, {13, 7, 100.5f, 33, 0.1f, 0.7f}};
    // Positions are x, y, z, w before the divide. The table pins the limits as inclusive: x and y
    // may reach 16 times w, and z runs from 0 to w, so z 2 with w 2 is accepted while x -16.01
    // with w 1 is not. Each rejected case has a single bad corner, not always the first.
    struct Case {
        const char* what;
        float position[4][4];
        bool drawn;
    } const cases[] = {
        {"a rectangle inside", {{-0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, -0.5f, 0.5f, 1}, {-0.5f, -0.5f, 0.5f, 1}}, true},
        {"with w other than one", {{-1, 1, 0, 2}, {3, 1, 0.25f, 4}, {3, -3, 1, 4}, {-1, -3, 2, 2}}, true},
        {"on the guard band", {{-16, 16, 0, 1}, {16, 16, 0, 1}, {16, -16, 1, 1}, {-16, -16, 1, 1}}, true},
        {"just beyond it on x", {{-16.01f, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, false},
        {"just beyond it on y", {{0, 0, 0, 1}, {0, 16.01f, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, false},
        {"in front of the near plane", {{0, 0, -0.001f, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, false},
        {"behind the far plane", {{0, 0, 0, 1}, {0, 0, 1.5f, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, false},
        {"w of zero", {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 0, 1}}, false},
        {"negative w", {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, -1}}, false},
        {"a NaN", {{nan, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, false},
        {"an infinity", {{0, 0, 0, 1}, {0, inf, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, false},
        {"negative zeros", {{-0.0f, -0.0f, -0.0f, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, true},
    };
    for (const sKRViewportTransform& vp : viewports) {
        for (const Case& c : cases) {
            sKRRasterVertex v[4];
            const sKRRasterVertex* corner[4];
            for (int k = 0; k < 4; ++k) {
                for (int i = 0; i < 4; ++i) v[k].position[i] = c.position[k][i];
                // Attributes differ by corner, so a swapped or dropped corner shows up in the
                // comparison.
                v[k].diffuse = {0.1f * float(k), 0.5f, 1, 0.25f};
                v[k].tex[1] = {float(k), -float(k), 3, 4};
                corner[k] = &v[k];
            }
            sKRRasterVertex expected[4], actual[4];
            // The reference is held to the table as well, so both routes being wrong alike still
            // fails.
            ASSERT_EQ(OneAtATime(corner, vp, expected), c.drawn) << c.what;
            ASSERT_EQ(KRCornersToScreen(corner, vp, actual), c.drawn) << c.what;
            if (!c.drawn) continue;
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(SameBits(actual[k], expected[k])) << c.what << ", corner " << k;
        }
    }
}

// Many random corners, most of them inside, as the rectangles of a frame are.
TEST(PrimitiveClipper, FourCornersAtOnceMatchOneAtATimeForRandomCorners) {
    std::mt19937 random(4);
    std::uniform_real_distribution<float> coordinate(-20, 20), depth(-0.1f, 1.1f), w(-0.2f, 3);
    const sKRViewportTransform vp{3, 5, 792.5f, 566, 0.1f, 0.7f};
    int drawn = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        sKRRasterVertex v[4];
        const sKRRasterVertex* corner[4];
        for (int k = 0; k < 4; ++k) {
            const float wk = w(random);
            // Scaling by |w| / 2 keeps x / w and y / w within 10 of zero, well inside the band of
            // 16, so only depth and the sign of w reject a corner.
            v[k].position = {coordinate(random) * std::fabs(wk) / 2, coordinate(random) * std::fabs(wk) / 2,
                             depth(random) * wk, wk};
            corner[k] = &v[k];
        }
        sKRRasterVertex expected[4], actual[4];
        const bool inside = OneAtATime(corner, vp, expected);
        ASSERT_EQ(KRCornersToScreen(corner, vp, actual), inside) << trial;
        if (!inside) continue;
        ++drawn;
        for (int k = 0; k < 4; ++k) ASSERT_TRUE(SameBits(actual[k], expected[k])) << trial << ", corner " << k;
    }
    // Without enough accepted sets the bit comparison would hardly run and the test would pass
    // emptily.
    EXPECT_GT(drawn, 100);
}

}  // namespace
