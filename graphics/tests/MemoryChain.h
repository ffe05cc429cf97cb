#pragma once
// Textures over plain memory for the mip, normal-map and converter tests: a chain of
// levels, each its own byte vector, that the test reads and writes directly.
#include "framework/com/KRAutoRef.h"
#include "graphics/resources/KRGraphic4MemoryTexture.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/resources/KRGraphic4Surface.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace nKRGraphic4::testing {

struct sMemoryChain {
    sMemoryChain(uint32_t code, uint32_t width, uint32_t height, uint32_t levels) : texture(new cMemoryTexture) {
        cIPixelFormat* format = PixelFormatOfCode(code);
        const uint32_t rowsPerBlock = uint32_t(std::max(format->GetBlockHeight(), 1));
        for (uint32_t level = 0; level < levels; ++level) {
            const uint32_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
            pitches.push_back(uint32_t(format->GetPitch(w)));
            sizes.push_back({w, h});
            bytes.emplace_back(size_t(pitches.back()) * ((h + rowsPerBlock - 1) / rowsPerBlock), 0);
        }
        // Attach only once every vector is in place (the texture keeps their addresses).
        for (uint32_t level = 0; level < levels; ++level) {
            if (level == 0) texture->Attach(bytes[0].data(), format, width, height, int32_t(pitches[0]));
            else texture->AddLevel(bytes[level].data(), sizes[level][0], sizes[level][1], int32_t(pitches[level]));
        }
    }

    uint32_t Width(uint32_t level) const { return sizes[level][0]; }
    uint32_t Height(uint32_t level) const { return sizes[level][1]; }
    uint32_t Pixel32(uint32_t level, uint32_t x, uint32_t y) const {
        uint32_t v;
        std::memcpy(&v, &bytes[level][size_t(y) * pitches[level] + size_t(x) * 4], 4);
        return v;
    }
    void SetPixel32(uint32_t level, uint32_t x, uint32_t y, uint32_t v) {
        std::memcpy(&bytes[level][size_t(y) * pitches[level] + size_t(x) * 4], &v, 4);
    }
    uint8_t& Byte(uint32_t level, uint32_t x, uint32_t y) { return bytes[level][size_t(y) * pitches[level] + x]; }

    std::vector<std::vector<uint8_t>> bytes;
    std::vector<uint32_t> pitches;
    std::vector<std::array<uint32_t, 2>> sizes;
    cKRAutoRef<cMemoryTexture> texture;
};

}  // namespace nKRGraphic4::testing
