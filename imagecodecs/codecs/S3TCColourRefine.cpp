#include "imagecodecs/codecs/S3TCColourRefine.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kRefineChannels = 3;  // red, green, blue
constexpr int kRefineMaxRounds = 16;
// Per channel of a 5-6-5 code, red first: lowest bit and grid top.
constexpr int kRefineShift[kRefineChannels] = {11, 5, 0};
constexpr int kRefineTop[kRefineChannels] = {31, 63, 31};

// The code with one channel moved by `step`, or -1 past the grid.
int RefineMoved(uint16_t code, int channel, int step) {
    const int value = (code >> kRefineShift[channel]) & kRefineTop[channel];
    const int moved = value + step;
    if (moved < 0 || moved > kRefineTop[channel]) return -1;
    return (code & ~(kRefineTop[channel] << kRefineShift[channel])) | moved << kRefineShift[channel];
}

// Integer weights in the ratio of the metric's squares (0.09 : 0.16 : 0.09), so errors are
// exact and ordered as the metric orders them. A pixel's error (at most 34 x 255^2) is a
// whole number below 2^24, exact in a float, the form that fills vectors on every x86-64
// processor; the block's sum (far below 2^31) is taken in integers.
constexpr float kRefineWeight[kRefineChannels] = {9, 16, 9};
static_assert(kRefineWeight[0] * 16 == kRefineWeight[1] * 9);

// A block's pixels by channel, red first, and 1 for a taking-part pixel (0 leaves it out).
struct sRefinePixels {
    float value[kRefineChannels][kS3TCBlockPixels];
    int32_t taking[kS3TCBlockPixels];
};

sRefinePixels RefinePixelsOf(const uint8_t pixels[kS3TCBlockPixels * 4], const bool taking[kS3TCBlockPixels]) {
    sRefinePixels out;
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        for (int c = 0; c < kRefineChannels; ++c) out.value[c][p] = float(pixels[p * 4 + 2 - c]);
        out.taking[p] = taking[p] ? 1 : 0;
    }
    return out;
}

int32_t RefineError(const sRefinePixels& pixels, bool threeColour, uint16_t c0, uint16_t c1) {
    // The mode's order: c0 > c1 for four colours, c0 <= c1 for three.
    const uint16_t high = std::max(c0, c1), low = std::min(c0, c1);
    uint8_t palette[4][4];
    if (threeColour)
        S3TCColourPalette(low, high, false, palette);
    else
        S3TCColourPalette(high, low, false, palette);
    const int entries = threeColour ? 3 : 4;
    float best[kS3TCBlockPixels];
    for (int e = 0; e < entries; ++e) {
        const float r = palette[e][2], g = palette[e][1], b = palette[e][0];
        for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
            const float dr = pixels.value[0][p] - r, dg = pixels.value[1][p] - g, db = pixels.value[2][p] - b;
            const float error = kRefineWeight[0] * dr * dr + kRefineWeight[1] * dg * dg + kRefineWeight[2] * db * db;
            best[p] = e == 0 ? error : std::min(best[p], error);
        }
    }
    int32_t total = 0;
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) total += int32_t(best[p]) * pixels.taking[p];
    return total;
}

}  // namespace

int32_t S3TCColourBlockError(const uint8_t pixels[kS3TCBlockPixels * 4], const bool taking[kS3TCBlockPixels],
                             bool threeColour, uint16_t c0, uint16_t c1) {
    return RefineError(RefinePixelsOf(pixels, taking), threeColour, c0, c1);
}

void S3TCRefineEndpoints(const uint8_t pixels[kS3TCBlockPixels * 4], const bool taking[kS3TCBlockPixels],
                         bool threeColour, uint16_t* c0, uint16_t* c1) {
    if (*c0 == *c1) return;
    const sRefinePixels prepared = RefinePixelsOf(pixels, taking);
    int32_t error = RefineError(prepared, threeColour, *c0, *c1);
    for (int round = 0; round < kRefineMaxRounds; ++round) {
        uint16_t bestC0 = *c0, bestC1 = *c1;
        int32_t bestError = error;
        for (int end = 0; end < 2; ++end)
            for (int c = 0; c < kRefineChannels; ++c)
                for (int step : {-1, 1}) {
                    const int moved = RefineMoved(end == 0 ? *c0 : *c1, c, step);
                    if (moved < 0) continue;
                    const uint16_t a = end == 0 ? uint16_t(moved) : *c0, b = end == 0 ? *c1 : uint16_t(moved);
                    if (a == b) continue;
                    const int32_t candidate = RefineError(prepared, threeColour, a, b);
                    if (candidate < bestError) bestError = candidate, bestC0 = a, bestC1 = b;
                }
        if (bestError >= error) return;
        error = bestError, *c0 = bestC0, *c1 = bestC1;
    }
}
