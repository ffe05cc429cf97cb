#pragma once
// Random small triangles for the 2D fill benchmarks: the same list for ours and for the
// reference in one run, six floats (three x, y points) a triangle.
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<float> BenchRandomTriangles(uint32_t seed, int count, float size, int width, int height) {
    std::mt19937 random(seed);
    auto unit = [&random] { return float(random() >> 8) * (1.0f / 16777216.0f); };
    std::vector<float> out;
    out.reserve(size_t(count) * 6);
    for (int i = 0; i < count; ++i) {
        const float x = unit() * (float(width) - size), y = unit() * (float(height) - size);
        for (int k = 0; k < 3; ++k) {
            out.push_back(x + unit() * size);
            out.push_back(y + unit() * size);
        }
    }
    return out;
}
