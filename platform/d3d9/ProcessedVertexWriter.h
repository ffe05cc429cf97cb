#pragma once
#include "platform/d3d9/D3D9Device.h"
#include "platform/d3d9/RasterVertex.h"

#include <cstdint>
#include <vector>

// Writes processed vertices as an output layout lays them out: the layout is read once
// into a list of stores, so a block of vertices needs no decision per element beyond
// its kind. Elements the vertex stage does not produce, and types that cannot hold them,
// are left as they are; later elements overwrite earlier ones where they overlap.
class cKRProcessedVertexWriter {
public:
    void Prepare(const std::vector<D3DVERTEXELEMENT9>& output);
    // Vertex i of vertices into destination + i * stride.
    void Write(const sKRRasterVertex* vertices, uint32_t count, uint8_t* destination, uint32_t stride) const;

private:
    struct sStore {
        uint32_t offset;  // in the output vertex
        uint32_t source;  // byte offset of the register in sKRRasterVertex
        uint32_t floats;  // floats copied; 0 packs a colour
    };
    // One store for count vertices.
    static void WriteStore(const sStore& s, const sKRRasterVertex* vertices, uint32_t count, uint8_t* destination,
                           uint32_t stride);

    std::vector<sStore> mStores;
    uint32_t mExtent = 0;  // the bytes of a vertex the stores reach
    // The layout the stores were made from.
    std::vector<D3DVERTEXELEMENT9> mLayout;
};

// A colour register as a packed A8R8G8B8 colour: each channel clamped to 0..1, times 255,
// rounded half away from zero (NaN reads 0), without a library call.
uint32_t KRPackVertexColour(const tKRVec4& c);
