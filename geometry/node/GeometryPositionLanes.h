#pragma once
#include "math/KRBoundingBox.h"

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

// Positions (three floats) grown into boxes in SSE registers, as the node's build does over
// a part's indices and over a list's vertices while it fills them. Several running boxes
// keep the min and max latencies apart; combining them gives the box that growing one
// cKRBoundingBox point by point in the same order gives, bit for bit, unless two of them end
// on 0 and -0 of one axis (whose order only the sequence decides).

// Running boxes per pass: one box alone waits on each min and max before the next.
constexpr size_t kPositionBoxLanes = 4;

// x, y, z and 0, read as 8 and 4 bytes (never past the position, and straight into the
// register: a 16-byte load of smaller stores waits for them to reach the cache).
inline __m128 LoadPositionNarrow(const uint8_t* at) {
    const __m128i xy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    int32_t z = 0;
    std::memcpy(&z, at + 2 * sizeof(float), sizeof z);
    return _mm_castsi128_ps(_mm_unpacklo_epi64(xy, _mm_cvtsi32_si128(z)));
}

// x, y, z and 0 from one 16-byte read whose fourth float (four readable bytes after the
// position) is cleared: one load instead of two.
inline __m128 LoadPositionWide(const uint8_t* at) {
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const float*>(at)), xyz);
}

// min = p when p < min, max = p when max < p, per axis: _mm_min_ps(a, b) answers a only
// when a < b (b for a NaN or equal values), and _mm_max_ps(a, b) a only when a > b.
inline void GrowPositionBox(__m128& min, __m128& max, __m128 p) {
    min = _mm_min_ps(p, min);
    max = _mm_max_ps(p, max);
}

inline __m128 EmptyBoxMin() {
    const cKRBoundingBox empty = cKRBoundingBox::Empty();
    return _mm_setr_ps(empty.min.x, empty.min.y, empty.min.z, 0.0f);
}

inline __m128 EmptyBoxMax() {
    const cKRBoundingBox empty = cKRBoundingBox::Empty();
    return _mm_setr_ps(empty.max.x, empty.max.y, empty.max.z, 0.0f);
}

inline cKRBoundingBox PositionBoxOf(__m128 min, __m128 max) {
    float low[4];
    float high[4];
    _mm_storeu_ps(low, min);
    _mm_storeu_ps(high, max);
    return {{low[0], low[1], low[2]}, {high[0], high[1], high[2]}};
}

// The running boxes combined: every one met its points in sequence order, so between
// boxes the smaller (or larger) value wins; *tied when a box holds a value equal to the
// combined one with other bits (0 against -0), which only the order between boxes decides.
inline cKRBoundingBox CombinePositionBoxes(const __m128 (&mins)[kPositionBoxLanes],
                                           const __m128 (&maxes)[kPositionBoxLanes], bool* tied) {
    __m128 min = mins[0];
    __m128 max = maxes[0];
    for (size_t k = 1; k < kPositionBoxLanes; ++k) {
        min = _mm_min_ps(mins[k], min);
        max = _mm_max_ps(maxes[k], max);
    }
    const auto tie = [](const __m128 (&boxes)[kPositionBoxLanes], __m128 combined) {
        for (const __m128& box : boxes) {
            const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(box), _mm_castps_si128(combined));
            const __m128i equal = _mm_castps_si128(_mm_cmpeq_ps(box, combined));
            if (_mm_movemask_epi8(_mm_andnot_si128(same, equal)) != 0) return true;
        }
        return false;
    };
    *tied = tie(mins, min) || tie(maxes, max);
    return PositionBoxOf(min, max);
}
