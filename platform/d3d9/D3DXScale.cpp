/*
 * Resizes an image in two passes, first across and then down. AxisTaps works out, once per axis,
 * which source texels feed each destination column or row and with what weight, so the pixel loops
 * only multiply and add. The across pass leaves sourceHeight rows of the new width in floats, and
 * the down pass blends those rows and rounds once at the end.
 */
#include "platform/d3d9/D3DXScale.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kChannels = 4;

struct sTap {
    uint32_t index;
    float weight;
};

// Position p of a line of n texels, mirrored at both ends without repeating the edge.
uint32_t Mirror(int64_t p, uint32_t n) {
    // One texel gives a period of 0, which the modulo below could not divide by.
    if (n == 1) return 0;
    const int64_t period = 2 * int64_t(n) - 2;
    int64_t m = p % period;
    // The remainder keeps the sign of p: with n = 4 the period is 6, so p = -1 gives 5 and then
    // index 6 - 5 = 1.
    if (m < 0) m += period;
    return uint32_t(m < n ? m : period - m);
}

// The normalised taps of every destination position along one axis.
std::vector<std::vector<sTap>> AxisTaps(uint32_t sourceSize, uint32_t size) {
    std::vector<std::vector<sTap>> taps(size);
    const double step = double(sourceSize) / double(size);
    // Enlarging keeps a radius of 1, which blends at most two neighbours; shrinking widens it so
    // that no source texel is skipped.
    const double radius = std::max(1.0, step);
    for (uint32_t i = 0; i < size; ++i) {
        const double centre = (i + 0.5) * step - 0.5;
        // The positions strictly inside the tent: 4 texels to 2 gives centre 0.5 and radius 2 for
        // i = 0, so p runs from -1 to 2 with weights 0.25, 0.75, 0.75, 0.25.
        const int64_t first = int64_t(std::floor(centre - radius)) + 1, last = int64_t(std::ceil(centre + radius)) - 1;
        double total = 0;
        for (int64_t p = first; p <= last; ++p) {
            const double w = 1.0 - std::abs(double(p) - centre) / radius;
            if (w <= 0) continue;
            taps[i].push_back({Mirror(p, sourceSize), float(w)});
            total += w;
        }
        // Dividing by the total makes the weights sum to 1, so a flat colour keeps its brightness.
        for (sTap& t : taps[i]) t.weight = float(t.weight / total);
    }
    return taps;
}

uint32_t Round(float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

std::vector<uint32_t> KRD3DXScaleTriangle(const uint32_t* source, uint32_t sourceWidth, uint32_t sourceHeight,
                                          uint32_t width, uint32_t height) {
    if (sourceWidth == width && sourceHeight == height)
        return std::vector<uint32_t>(source, source + uint64_t(width) * height);
    const auto across = AxisTaps(sourceWidth, width), down = AxisTaps(sourceHeight, height);
    // Horizontal pass into floats, then vertical pass with rounding.
    std::vector<float> rows(uint64_t(sourceHeight) * width * kChannels);
    for (uint32_t y = 0; y < sourceHeight; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            float* out = &rows[(uint64_t(y) * width + x) * kChannels];
            for (const sTap& t : across[x]) {
                const uint32_t c = source[uint64_t(y) * sourceWidth + t.index];
                for (int k = 0; k < kChannels; ++k) out[k] += t.weight * float(c >> (8 * k) & 0xFF);
            }
        }
    }
    std::vector<uint32_t> result(uint64_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            float sum[kChannels] = {};
            for (const sTap& t : down[y]) {
                const float* in = &rows[(uint64_t(t.index) * width + x) * kChannels];
                for (int k = 0; k < kChannels; ++k) sum[k] += t.weight * in[k];
            }
            uint32_t c = 0;
            // Round's clamp keeps each channel within its own 8 bits; a 256 would spill into the
            // next one.
            for (int k = 0; k < kChannels; ++k) c |= Round(sum[k]) << (8 * k);
            result[uint64_t(y) * width + x] = c;
        }
    }
    return result;
}
