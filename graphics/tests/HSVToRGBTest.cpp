#include "graphics/base/KRHSVToRGB.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

// A grid of hues from -60 to 720 degrees against Python's colorsys
// (tests/data/make_hsv_fixture.py writes the fixture).
TEST(HSVToRGB, MatchesAnIndependentConversion) {
    std::ifstream fixture(std::string(KR_TEST_DATA_DIR) + "/hsv_fixture.txt");
    ASSERT_TRUE(fixture) << "missing fixture";
    std::string line;
    int checked = 0;
    while (std::getline(fixture, line)) {
        std::istringstream fields(line);
        float h, s, v, r, g, b;
        fields >> h >> s >> v >> r >> g >> b;
        ASSERT_FALSE(fields.fail()) << line;
        float rgb[3];
        KRHSVToRGB(rgb, h, s, v);
        EXPECT_NEAR(rgb[0], r, 1e-5) << line;
        EXPECT_NEAR(rgb[1], g, 1e-5) << line;
        EXPECT_NEAR(rgb[2], b, 1e-5) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 53 * 12);
}

TEST(HSVToRGB, PrimariesAndTheLastSextant) {
    struct Case {
        float hue, r, g, b;
    };
    const Case cases[] = {{0, 1, 0, 0}, {120, 0, 1, 0}, {240, 0, 0, 1}, {60, 1, 1, 0}, {-60, 1, 0, 1}, {420, 1, 1, 0}};
    for (const Case& c : cases) {
        float rgb[3];
        KRHSVToRGB(rgb, c.hue, 1, 1);
        EXPECT_FLOAT_EQ(rgb[0], c.r) << c.hue;
        EXPECT_FLOAT_EQ(rgb[1], c.g) << c.hue;
        EXPECT_FLOAT_EQ(rgb[2], c.b) << c.hue;
    }
    // Between 300 and 360 red stays at the value and blue falls towards v(1 - s).
    float last = 2;
    for (float hue = 300; hue < 360; hue += 5) {
        float rgb[3];
        KRHSVToRGB(rgb, hue, 0.5f, 0.8f);
        EXPECT_FLOAT_EQ(rgb[0], 0.8f) << hue;
        EXPECT_FLOAT_EQ(rgb[1], 0.4f) << hue;
        EXPECT_LT(rgb[2], last) << hue;
        EXPECT_LE(rgb[2], 0.8f) << hue;
        last = rgb[2];
    }
}

// Hues far off the circle or not on it at all still write the three channels only, each a
// mix of the value and v(1 - s).
TEST(HSVToRGB, HuesOffTheCircleWriteOnlyTheirChannels) {
    const float hues[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 16777217.0f * 360.0f,
                          -1e-7f, std::numeric_limits<float>::max()};
    for (float hue : hues) {
        float rgb[5] = {-1, -1, -1, -1, -1};
        KRHSVToRGB(rgb + 1, hue, 0.5f, 0.8f);
        EXPECT_EQ(rgb[0], -1) << hue;
        EXPECT_EQ(rgb[4], -1) << hue;
        for (int i = 1; i <= 3; ++i) {
            EXPECT_GE(rgb[i], 0.4f) << hue;
            EXPECT_LE(rgb[i], 0.8f) << hue;
        }
    }
}

}  // namespace
