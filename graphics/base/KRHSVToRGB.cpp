#include "graphics/base/KRHSVToRGB.h"

#include <cmath>

namespace {

// The hue wrapped into [0, 360). Past 2^24 degrees the plain wrap leaves floats outside the
// circle, and an infinite or undefined hue has no place on it (it counts as 0): either would
// pick a channel outside rgb[0..2].
float WrappedHue(float hue) {
    if (!std::isfinite(hue)) return 0.0f;
    float h = hue - 360.0f * std::floor(hue / 360.0f);
    if (h >= 0.0f && h < 360.0f) return h;
    h = std::fmod(hue, 360.0f);
    if (h < 0.0f) h += 360.0f;
    return h < 360.0f ? h : 0.0f;
}

}  // namespace

void KRHSVToRGB(float* rgb, float hue, float saturation, float value) {
    float h = WrappedHue(hue);
    // The nearest primary (0 red, 1 green, 2 blue, 3 red again) and how far the hue
    // leans from it towards the next (t > 0) or the previous (t < 0) primary.
    int nearest = static_cast<int>(std::floor(h / 120.0f + 0.5f));
    float t = (h - 120.0f * static_cast<float>(nearest)) / 60.0f;
    int major = nearest % 3;
    int next = (nearest + 1) % 3;
    int previous = (nearest + 2) % 3;
    rgb[major] = value;
    if (t > 0.0f) {
        rgb[next] = value * (1.0f - saturation * (1.0f - t));
        rgb[previous] = value * (1.0f - saturation);
    } else {
        rgb[next] = value * (1.0f - saturation);
        rgb[previous] = value * (1.0f - saturation * (1.0f + t));
    }
}
