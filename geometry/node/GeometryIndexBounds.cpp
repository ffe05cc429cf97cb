#include "geometry/node/GeometryIndexBounds.h"

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kIndicesPerVector = 8;
// Independent running boxes: one box alone waits on each min and max before the next.
constexpr size_t kLanes = 4;
constexpr uint16_t kSignBias = 0x8000;  // unsigned 16-bit order through signed compares

// x, y, z and 0, read as 8 and 4 bytes (never past the position, and straight into the
// register: a 16-byte load of smaller stores waits for them to reach the cache).
__m128 LoadPosition(const uint8_t* at) {
    const __m128i xy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    int32_t z = 0;
    std::memcpy(&z, at + 2 * sizeof(float), sizeof z);
    return _mm_castsi128_ps(_mm_unpacklo_epi64(xy, _mm_cvtsi32_si128(z)));
}

// min = p when p < min, max = p when max < p, per axis: _mm_min_ps(a, b) answers a only
// when a < b (b for a NaN or equal values), and _mm_max_ps(a, b) a only when a > b.
void Grow(__m128& min, __m128& max, __m128 p) {
    min = _mm_min_ps(p, min);
    max = _mm_max_ps(p, max);
}

// Whether a lane of some running box equals the combined value with other bits: 0 and -0,
// whose order the boxes lose (the first one met stays).
bool SignedZeroTie(const __m128 (&boxes)[kLanes], __m128 combined) {
    for (const __m128& box : boxes) {
        const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(box), _mm_castps_si128(combined));
        const __m128i equal = _mm_castps_si128(_mm_cmpeq_ps(box, combined));
        if (_mm_movemask_epi8(_mm_andnot_si128(same, equal)) != 0) return true;
    }
    return false;
}

cKRBoundingBox BoxOf(__m128 min, __m128 max) {
    float low[4];
    float high[4];
    _mm_storeu_ps(low, min);
    _mm_storeu_ps(high, max);
    return {{low[0], low[1], low[2]}, {high[0], high[1], high[2]}};
}

// The same box one index after another: the order decides between 0 and -0.
cKRBoundingBox OrderedBox(const uint16_t* indices, size_t count, uint32_t smallest, const uint8_t* firstPosition,
                          uint32_t stride) {
    const cKRBoundingBox empty = cKRBoundingBox::Empty();
    __m128 min = _mm_setr_ps(empty.min.x, empty.min.y, empty.min.z, 0.0f);
    __m128 max = _mm_setr_ps(empty.max.x, empty.max.y, empty.max.z, 0.0f);
    for (size_t i = 0; i < count; ++i)
        Grow(min, max, LoadPosition(firstPosition + uint64_t(indices[i] - smallest) * stride));
    return BoxOf(min, max);
}

// x, y, z and 0 from one 16-byte read whose fourth float (the bytes after the position in
// its vertex) is cleared: one load instead of two.
__m128 LoadPositionWide(const uint8_t* at) {
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const float*>(at)), xyz);
}

// out[i] = indices[i] - smallest, eight at a time.
void IndexBoundsWriteRelative(const uint16_t* indices, size_t count, uint32_t smallest, uint16_t* out) {
    const __m128i base = _mm_set1_epi16(int16_t(uint16_t(smallest)));
    size_t i = 0;
    for (; i + kIndicesPerVector <= count; i += kIndicesPerVector) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi16(v, base));
    }
    for (; i < count; ++i) out[i] = uint16_t(indices[i] - smallest);
}

// The box of the positions the relative indices reach, grown in four running boxes; *tied
// when two of them end on 0 and -0 of one axis, which only the index order decides.
template <bool tWide>
cKRBoundingBox IndexBoundsGatherBox(const uint16_t* relatives, size_t count, const uint8_t* firstPosition,
                                    uint32_t stride, bool* tied) {
    const cKRBoundingBox empty = cKRBoundingBox::Empty();
    const __m128 emptyMin = _mm_setr_ps(empty.min.x, empty.min.y, empty.min.z, 0.0f);
    const __m128 emptyMax = _mm_setr_ps(empty.max.x, empty.max.y, empty.max.z, 0.0f);
    // Four boxes in named registers (an array of them stays in memory).
    __m128 min0 = emptyMin, min1 = emptyMin, min2 = emptyMin, min3 = emptyMin;
    __m128 max0 = emptyMax, max1 = emptyMax, max2 = emptyMax, max3 = emptyMax;
    const auto at = [&](size_t i) {
        const uint8_t* position = firstPosition + uint64_t(relatives[i]) * stride;
        if constexpr (tWide) return LoadPositionWide(position);
        else return LoadPosition(position);
    };
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Grow(min0, max0, at(i));
        Grow(min1, max1, at(i + 1));
        Grow(min2, max2, at(i + 2));
        Grow(min3, max3, at(i + 3));
    }
    for (; i < count; ++i) Grow(min0, max0, at(i));
    const __m128 mins[kLanes] = {min0, min1, min2, min3};
    const __m128 maxes[kLanes] = {max0, max1, max2, max3};
    // Every running box met its points in index order; between boxes the smaller (or
    // larger) value wins, and only equal values of other bits need the order back.
    __m128 min = mins[0];
    __m128 max = maxes[0];
    for (size_t k = 1; k < kLanes; ++k) {
        min = _mm_min_ps(mins[k], min);
        max = _mm_max_ps(maxes[k], max);
    }
    *tied = SignedZeroTie(mins, min) || SignedZeroTie(maxes, max);
    return BoxOf(min, max);
}

}  // namespace

sIndexRange FindIndexRange(const uint16_t* indices, size_t count) {
    const __m128i bias = _mm_set1_epi16(int16_t(kSignBias));
    __m128i low = _mm_set1_epi16(INT16_MAX);
    __m128i high = _mm_set1_epi16(INT16_MIN);
    size_t i = 0;
    for (; i + kIndicesPerVector <= count; i += kIndicesPerVector) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), bias);
        low = _mm_min_epi16(low, v);
        high = _mm_max_epi16(high, v);
    }
    uint16_t lanes[2][kIndicesPerVector];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[0]), _mm_xor_si128(low, bias));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[1]), _mm_xor_si128(high, bias));
    sIndexRange range{*std::min_element(lanes[0], lanes[0] + kIndicesPerVector),
                      *std::max_element(lanes[1], lanes[1] + kIndicesPerVector)};
    for (; i < count; ++i) {
        range.smallest = std::min(range.smallest, indices[i]);
        range.largest = std::max(range.largest, indices[i]);
    }
    return range;
}

cKRBoundingBox WriteRelativeIndices(const uint16_t* indices, size_t count, uint32_t smallest, uint16_t* out,
                                    const uint8_t* firstPosition, uint32_t stride, bool wideReads) {
    IndexBoundsWriteRelative(indices, count, smallest, out);
    bool tied = false;
    const cKRBoundingBox box = wideReads ? IndexBoundsGatherBox<true>(out, count, firstPosition, stride, &tied)
                                         : IndexBoundsGatherBox<false>(out, count, firstPosition, stride, &tied);
    return tied ? OrderedBox(indices, count, smallest, firstPosition, stride) : box;
}
