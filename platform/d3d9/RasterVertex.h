#pragma once
#include <array>
#include <cstdint>

// Four floats: one register of the vertex stage.
using tKRVec4 = std::array<float, 4>;

// How many texture coordinate sets and pixel-stage textures the rasterizer carries.
inline constexpr uint32_t kKRRasterTexCoordSets = 2;

// A vertex after the vertex stage, before clipping: its position in clip space (or in
// screen space with the reciprocal of w when the application transformed it), colours
// in 0..1 and the texture coordinates the pixel stages read.
struct sKRRasterVertex {
    tKRVec4 position{};
    tKRVec4 diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    tKRVec4 specular{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<tKRVec4, kKRRasterTexCoordSets> tex{};
};
