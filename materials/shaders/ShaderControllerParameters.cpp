#include "materials/shaders/ShaderControllerParameters.h"

#include <cmath>

namespace {
constexpr float kShaderParametersByteScale = 256.0f;
constexpr uint32_t kShaderParametersByteMax = 255;
constexpr float kShaderParametersTwoPi = 6.28318530717958647692f;
}  // namespace

uint32_t ShaderColorByte(float component) {
    const float scaled = component * kShaderParametersByteScale;
    if (!(scaled > 0.0f)) return 0;  // negative and not-a-number
    if (scaled >= static_cast<float>(kShaderParametersByteMax)) return kShaderParametersByteMax;
    return static_cast<uint32_t>(std::lround(scaled));
}

uint32_t ShaderPackARGB(float alpha, float red, float green, float blue) {
    return ShaderColorByte(alpha) << 24 | ShaderColorByte(red) << 16 | ShaderColorByte(green) << 8 |
           ShaderColorByte(blue);
}

float ShaderWave(int32_t type, float frequency, float phase, float time) {
    const float d = frequency * time + phase;
    switch (type) {
        case 0: return d - std::floor(d);
        case 1: return std::fabs(d - std::floor(d) - 0.5f) * 2.0f;
        case 2: return (std::sin(kShaderParametersTwoPi * d) + 1.0f) * 0.5f;
        default: return 0.0f;
    }
}
