#include "platform/d3d9/ProcessedVertexWriter.h"

#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/VertexInput.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

namespace {

// The four channels (red, green, blue, alpha lanes) packed as lround(clamp(v, 0, 1) * 255)
// gives each. Below 1 the product lies in 0..255, where the float minus its whole part is
// exact, so comparing that with one half rounds as lround does, even just below a half,
// where adding 0.5 would round up.
inline uint32_t PackLanes(__m128 rgba) {
    __m128 v = _mm_shuffle_ps(rgba, rgba, _MM_SHUFFLE(3, 0, 1, 2));  // the packed colour's byte order
    // maxps answers its second operand for NaN, so NaN reads 0 as lround's answer does.
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128 scaled = _mm_mul_ps(v, _mm_set1_ps(255.0f));
    const __m128i whole = _mm_cvttps_epi32(scaled);
    const __m128 fraction = _mm_sub_ps(scaled, _mm_cvtepi32_ps(whole));
    const __m128i up = _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))), _mm_set1_epi32(1));
    const __m128i channels = _mm_add_epi32(whole, up);
    const __m128i words = _mm_packs_epi32(channels, channels);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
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

uint32_t KRPackVertexColour(const tKRVec4& c) { return PackLanes(_mm_loadu_ps(c.data())); }

void cKRProcessedVertexWriter::Prepare(const std::vector<D3DVERTEXELEMENT9>& output) {
    // A run of calls with one layout reads it once.
    if (KRSameVertexElements(output, mLayout)) return;
    mLayout = output;
    mStores.clear();
    mExtent = 0;
    for (const D3DVERTEXELEMENT9& e : output) {
        const int64_t source = SourceOf(e);
        if (source < 0) continue;
        if (e.Type == D3DDECLTYPE_D3DCOLOR) mStores.push_back({e.Offset, uint32_t(source), 0});
        else if (e.Type <= D3DDECLTYPE_FLOAT4) mStores.push_back({e.Offset, uint32_t(source), uint32_t(e.Type) + 1});
        else continue;
        const uint32_t bytes = mStores.back().floats == 0 ? 4 : 4 * mStores.back().floats;
        mExtent = std::max(mExtent, uint32_t(e.Offset) + bytes);
    }
}

void cKRProcessedVertexWriter::Write(const sKRRasterVertex* vertices, uint32_t count, uint8_t* destination,
                                     uint32_t stride) const {
    // Store by store over the block, so that the kind is decided once per store, unless a
    // store reaches into the next vertex, where the vertex order decides what stays.
    if (stride >= mExtent) {
        for (const sStore& s : mStores) WriteStore(s, vertices, count, destination, stride);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        for (const sStore& s : mStores) WriteStore(s, vertices + i, 1, destination + uint64_t(i) * stride, stride);
}

void cKRProcessedVertexWriter::WriteStore(const sStore& s, const sKRRasterVertex* vertices, uint32_t count,
                                          uint8_t* destination, uint32_t stride) {
    static_assert(D3DDECLTYPE_FLOAT1 == 0, "a float type's number is its float count less one");
    const auto* from = reinterpret_cast<const uint8_t*>(vertices) + s.source;
    uint8_t* to = destination + s.offset;
    // Copies of a size known here, so that none is a library call.
    auto copy = [&](auto bytes) {
        for (uint32_t i = 0; i < count; ++i, from += sizeof(sKRRasterVertex), to += stride)
            std::memcpy(to, from, decltype(bytes)::value);
    };
    switch (s.floats) {
    case 0:
        for (uint32_t i = 0; i < count; ++i, from += sizeof(sKRRasterVertex), to += stride) {
            const uint32_t packed = PackLanes(_mm_loadu_ps(reinterpret_cast<const float*>(from)));
            std::memcpy(to, &packed, sizeof packed);
        }
        break;
    case 1: copy(std::integral_constant<size_t, 4>{}); break;
    case 2: copy(std::integral_constant<size_t, 8>{}); break;
    case 3: copy(std::integral_constant<size_t, 12>{}); break;
    default: copy(std::integral_constant<size_t, 16>{}); break;
    }
}
