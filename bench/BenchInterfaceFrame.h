/*
 * Builds two fixed lists of shapes from seeded generators, opaque coloured rectangles and float
 * corner quads, and hands out references to them. Each list is made on its first call and then
 * kept, so a benchmark and its reference in one process draw the same shapes.
 */
#pragma once
// The interface frame the 2D-drawing benchmarks draw: 400 bordered fills and 2,000
// glyph-sized translucent quads on a 792 x 566 screen, the same every run.
#include <cstdint>
#include <random>
#include <vector>

namespace benchframe {

constexpr int32_t kWidth = 792, kHeight = 566;
constexpr int kFills = 400, kQuads = 2000;
constexpr uint32_t kBackground = 0xFF404080;
constexpr uint32_t kQuadColour = 0xC0F0F0F0;

struct Fill {
    int32_t x, y, w, h;
    uint32_t fill, line;
};

inline const std::vector<Fill>& Fills() {
    static const std::vector<Fill> fills = [] {
        std::mt19937 random(59);
        std::uniform_int_distribution<int> w(8, 120), h(8, 60), colour(0, 0xFFFFFF);
        std::vector<Fill> out;
        for (int i = 0; i < kFills; ++i) {
            const int32_t fw = w(random), fh = h(random);
            // The range depends on the width just drawn, so the fill stays on the screen: a width
            // of 120 leaves x in 0..672.
            const int32_t x = std::uniform_int_distribution<int>(0, kWidth - fw)(random);
            const int32_t y = std::uniform_int_distribution<int>(0, kHeight - fh)(random);
            // FF is set over 24 random bits, so both colours are opaque. Braces evaluate left to
            // right, so fill is drawn before line.
            out.push_back({x, y, fw, fh, 0xFF000000u | uint32_t(colour(random)), 0xFF000000u | uint32_t(colour(random))});
        }
        return out;
    }();
    return fills;
}

// Glyph-sized rectangles as {left, top, right, bottom} floats.
inline const std::vector<float>& Quads() {
    static const std::vector<float> quads = [] {
        std::mt19937 random(60);
        // The furthest quad starts at 784, 554 and ends at 791, 565, inside the screen.
        std::uniform_int_distribution<int> x(0, kWidth - 8), y(0, kHeight - 12);
        std::vector<float> out;
        for (int i = 0; i < kQuads; ++i) {
            const float left = float(x(random)), top = float(y(random));
            out.insert(out.end(), {left, top, left + 7, top + 11});
        }
        return out;
    }();
    return quads;
}

}  // namespace benchframe
