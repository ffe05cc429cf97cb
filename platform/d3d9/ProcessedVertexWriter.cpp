#include "platform/d3d9/ProcessedVertexWriter.h"

#include "platform/d3d9/D3D9PipelineConstants.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace {

// One channel as lround(clamp(v, 0, 1) * 255) gives it. Below 1 the product lies in
// 0..255, where the float minus its whole part is exact, so comparing that with one half
// rounds as lround does, even just below a half, where adding 0.5 would round up.
inline uint32_t Channel(float v) {
    if (!(v > 0.0f)) return 0;  // negative, zero or NaN
    if (v >= 1.0f) return 255;
    const float scaled = v * 255.0f;
    const auto whole = uint32_t(scaled);
    return whole + (scaled - float(whole) >= 0.5f ? 1u : 0u);
}

// Where each register the vertex stage produces lies in sKRRasterVertex, or -1.
int64_t SourceOf(const D3DVERTEXELEMENT9& e) {
    static_assert(std::is_standard_layout_v<sKRRasterVertex>, "registers are found by their offset");
    if (e.Usage == D3DDECLUSAGE_POSITIONT || e.Usage == D3DDECLUSAGE_POSITION) return offsetof(sKRRasterVertex, position);
    if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex < 2)
        return e.UsageIndex == 0 ? offsetof(sKRRasterVertex, diffuse) : offsetof(sKRRasterVertex, specular);
    if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < kKRRasterTexCoordSets)
        return int64_t(offsetof(sKRRasterVertex, tex) + sizeof(tKRVec4) * e.UsageIndex);
    return -1;
}

}  // namespace

uint32_t KRPackVertexColour(const tKRVec4& c) {
    return Channel(c[3]) << 24 | Channel(c[0]) << 16 | Channel(c[1]) << 8 | Channel(c[2]);
}

void cKRProcessedVertexWriter::Prepare(const std::vector<D3DVERTEXELEMENT9>& output) {
    mStores.clear();
    for (const D3DVERTEXELEMENT9& e : output) {
        const int64_t source = SourceOf(e);
        if (source < 0) continue;
        if (e.Type == D3DDECLTYPE_D3DCOLOR) mStores.push_back({e.Offset, uint32_t(source), 0});
        else if (e.Type <= D3DDECLTYPE_FLOAT4) mStores.push_back({e.Offset, uint32_t(source), uint32_t(e.Type) + 1});
    }
}

void cKRProcessedVertexWriter::Write(const sKRRasterVertex* vertices, uint32_t count, uint8_t* destination,
                                     uint32_t stride) const {
    static_assert(D3DDECLTYPE_FLOAT1 == 0, "a float type's number is its float count less one");
    for (uint32_t i = 0; i < count; ++i) {
        const auto* from = reinterpret_cast<const uint8_t*>(&vertices[i]);
        uint8_t* to = destination + uint64_t(i) * stride;
        for (const sStore& s : mStores) {
            if (s.floats == 0) {
                tKRVec4 colour;
                std::memcpy(colour.data(), from + s.source, sizeof colour);
                const uint32_t packed = KRPackVertexColour(colour);
                std::memcpy(to + s.offset, &packed, sizeof packed);
            } else {
                std::memcpy(to + s.offset, from + s.source, sizeof(float) * s.floats);
            }
        }
    }
}
