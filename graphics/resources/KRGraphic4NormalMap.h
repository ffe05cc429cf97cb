#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace nKRGraphic4 {

class cITexture;

// The inverse-square-root table of the height-to-normal conversion, so no pixel needs a
// square root or a division: entry i approximates 1 / sqrt(c^2 + 64 i), scaled for the
// blue lane and for the (shifted) x and y lanes.
struct sNormalMapTable {
    static constexpr uint32_t kEntries = 16384;
    int32_t shift = 0;  // e: halvings that bring 8355840 / c into 16 bits
    std::vector<std::array<int16_t, 4>> entries;
};

// False for a zero, negative or non-finite amplitude (the table would divide by zero).
bool BuildNormalMapTable(float amplitude, sNormalMapTable* out);

// One level: an L8 height map into X8R8G8B8 / A8R8G8B8 normals (blue along the surface
// normal, red along x, green along y, alpha 255). Rows and columns wrap at the edges.
void ComputeNormalMapLevel(const uint8_t* heights, uint32_t heightPitch, uint32_t width, uint32_t height,
                           uint8_t* normals, uint32_t normalPitch, const sNormalMapTable& table);

// Every level of an L8 height map into the same level of an X8R8G8B8 or A8R8G8B8
// normal map of the same top size and level count, through level locks. False for other
// formats, sizes or counts, and for an amplitude BuildNormalMapTable refuses.
bool ComputeNormalMap(cITexture* heightMap, cITexture* normalMap, float amplitude);

}  // namespace nKRGraphic4
