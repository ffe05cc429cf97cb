#include "geometry/node/GeometryIndexBounds.h"

#include "geometry/node/GeometryPositionLanes.h"
#include "platform/SystemInfo.h"

#include <immintrin.h>  // AVX2 where the processor has it

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kIndicesPerVector = 8;
constexpr size_t kLanes = kPositionBoxLanes;
constexpr uint16_t kSignBias = 0x8000;  // unsigned 16-bit order through signed compares

// The same box one index after another: the order decides between 0 and -0.
cKRBoundingBox OrderedBox(const uint16_t* indices, size_t count, uint32_t smallest, const uint8_t* firstPosition,
                          uint32_t stride) {
    __m128 min = EmptyBoxMin();
    __m128 max = EmptyBoxMax();
    for (size_t i = 0; i < count; ++i)
        GrowPositionBox(min, max, LoadPositionNarrow(firstPosition + uint64_t(indices[i] - smallest) * stride));
    return PositionBoxOf(min, max);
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
    const __m128 emptyMin = EmptyBoxMin();
    const __m128 emptyMax = EmptyBoxMax();
    // Four boxes in named registers (an array of them stays in memory).
    __m128 min0 = emptyMin, min1 = emptyMin, min2 = emptyMin, min3 = emptyMin;
    __m128 max0 = emptyMax, max1 = emptyMax, max2 = emptyMax, max3 = emptyMax;
    const auto at = [&](size_t i) {
        const uint8_t* position = firstPosition + uint64_t(relatives[i]) * stride;
        if constexpr (tWide) return LoadPositionWide(position);
        else return LoadPositionNarrow(position);
    };
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        GrowPositionBox(min0, max0, at(i));
        GrowPositionBox(min1, max1, at(i + 1));
        GrowPositionBox(min2, max2, at(i + 2));
        GrowPositionBox(min3, max3, at(i + 3));
    }
    for (; i < count; ++i) GrowPositionBox(min0, max0, at(i));
    const __m128 mins[kLanes] = {min0, min1, min2, min3};
    const __m128 maxes[kLanes] = {max0, max1, max2, max3};
    return CombinePositionBoxes(mins, maxes, tied);
}

// The indices from i on, one by one, into the range and order of those before.
sIndexRange IndexRangeFinish(const uint16_t* indices, size_t count, size_t i, sIndexRange range, bool inOrder,
                             uint32_t largestMet) {
    for (; i < count; ++i) {
        range.smallest = std::min(range.smallest, indices[i]);
        range.largest = std::max(range.largest, indices[i]);
        inOrder = inOrder && indices[i] <= largestMet + 1;
        largestMet = std::max<uint32_t>(largestMet, indices[i]);
    }
    range.firstUseOrder = inOrder && indices[0] == range.smallest;
    return range;
}

// Eight lanes shifted up by lanes (1, 2 or 4), the lanes below filled with the smallest
// biased value, so a max with them leaves a lane as it is.
template <int tLanes>
__m128i IndexRangeShiftUp(__m128i v) {
    const __m128i below = _mm_srli_si128(_mm_set1_epi16(int16_t(kSignBias)), 2 * (kIndicesPerVector - tLanes));
    return _mm_or_si128(_mm_slli_si128(v, 2 * tLanes), below);
}

// The range and, with tOrder, the first-use order: lane i of a vector must not pass by more
// than one the largest index before it (a running maximum carried between vectors, and
// inside one by a prefix maximum in three shifts).
template <bool tOrder>
sIndexRange IndexRangeOf(const uint16_t* indices, size_t count) {
    const __m128i bias = _mm_set1_epi16(int16_t(kSignBias));
    const __m128i one = _mm_set1_epi16(1);
    __m128i low = _mm_set1_epi16(INT16_MAX);
    __m128i high = _mm_set1_epi16(INT16_MIN);
    // The largest index before the vector in every lane (biased); the first index counts
    // as met.
    __m128i seen = _mm_set1_epi16(int16_t(indices[0] ^ kSignBias));
    __m128i jumps = _mm_setzero_si128();
    size_t i = 0;
    for (; i + kIndicesPerVector <= count; i += kIndicesPerVector) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i)), bias);
        low = _mm_min_epi16(low, v);
        high = _mm_max_epi16(high, v);
        if constexpr (tOrder) {
            __m128i upTo = _mm_max_epi16(v, IndexRangeShiftUp<1>(v));
            upTo = _mm_max_epi16(upTo, IndexRangeShiftUp<2>(upTo));
            upTo = _mm_max_epi16(upTo, IndexRangeShiftUp<4>(upTo));
            const __m128i before = _mm_max_epi16(IndexRangeShiftUp<1>(upTo), seen);
            // A saturated 0xFFFF + 1 stays above every index.
            jumps = _mm_or_si128(jumps, _mm_cmpgt_epi16(v, _mm_adds_epi16(before, one)));
            const __m128i last = _mm_shufflehi_epi16(upTo, 0xFF);
            seen = _mm_max_epi16(seen, _mm_unpackhi_epi64(last, last));
        }
    }
    uint16_t lanes[2][kIndicesPerVector];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[0]), _mm_xor_si128(low, bias));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[1]), _mm_xor_si128(high, bias));
    sIndexRange range{*std::min_element(lanes[0], lanes[0] + kIndicesPerVector),
                      *std::max_element(lanes[1], lanes[1] + kIndicesPerVector)};
    const bool inOrder = tOrder && _mm_movemask_epi8(jumps) == 0;
    return IndexRangeFinish(indices, count, i, range, inOrder, uint16_t(_mm_extract_epi16(seen, 0) ^ kSignBias));
}

constexpr size_t kWideIndices = 16;

// What the AVX2 loop leaves: its lanes' smallest indices and most passed, and the largest.
struct sIndexWideLanes {
    uint16_t low[kWideIndices];
    uint16_t worst[kWideIndices];
    uint16_t largest = 0;
};

// The range and first-use order of the indices, sixteen at a time, as IndexRangeOf<true>
// does eight at a time; answers how many it took. It hands its results back through
// memory and returns plainly: the compiler clears the upper register halves (which every
// SSE instruction after it would wait on) only on a plain return.
__attribute__((target("avx2"), noinline)) size_t IndexRangeWideLoop(const uint16_t* indices, size_t count,
                                                                    sIndexWideLanes& out) {
    // pshufb: word 7 of each 128-bit half into every word of that half.
    const __m256i lastOfHalf = _mm256_set1_epi16(0x0F0E);
    __m256i low = _mm256_set1_epi16(-1);
    // The largest index before the vector in every lane; the first index counts as met.
    __m256i seen = _mm256_set1_epi16(int16_t(indices[0]));
    // The most any index passes the largest before it (saturated at 0).
    __m256i worst = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + kWideIndices <= count; i += kWideIndices) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices + i));
        low = _mm256_min_epu16(low, v);
        // The largest up to each lane: in each half by three shifts (zeros come in,
        // the smallest unsigned value), then the low half's largest into the high half.
        __m256i upTo = _mm256_max_epu16(v, _mm256_slli_si256(v, 2));
        upTo = _mm256_max_epu16(upTo, _mm256_slli_si256(upTo, 4));
        upTo = _mm256_max_epu16(upTo, _mm256_slli_si256(upTo, 8));
        const __m256i halfLast = _mm256_shuffle_epi8(upTo, lastOfHalf);
        upTo = _mm256_max_epu16(upTo, _mm256_permute2x128_si256(halfLast, halfLast, 0x08));
        // The largest before each lane: shifted up one word across the halves.
        const __m256i before =
            _mm256_max_epu16(_mm256_alignr_epi8(upTo, _mm256_permute2x128_si256(upTo, upTo, 0x08), 14), seen);
        worst = _mm256_max_epu16(worst, _mm256_subs_epu16(v, before));
        seen = _mm256_max_epu16(seen, _mm256_permute4x64_epi64(_mm256_shuffle_epi8(upTo, lastOfHalf), 0xFF));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.low), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.worst), worst);
    out.largest = uint16_t(_mm256_extract_epi16(seen, 0));
    return i;
}

}  // namespace

sIndexRange FindIndexRange(const uint16_t* indices, size_t count, bool checkOrder) {
    if (!checkOrder) return IndexRangeOf<false>(indices, count);
    return platform::ProcessorHasWideVectors() ? FindIndexRangeAndOrderAVX2(indices, count)
                                               : FindIndexRangeAndOrderSSE2(indices, count);
}

sIndexRange FindIndexRangeAndOrderSSE2(const uint16_t* indices, size_t count) {
    return IndexRangeOf<true>(indices, count);
}

sIndexRange FindIndexRangeAndOrderAVX2(const uint16_t* indices, size_t count) {
    sIndexWideLanes lanes;
    const size_t i = IndexRangeWideLoop(indices, count, lanes);
    sIndexRange range{*std::min_element(lanes.low, lanes.low + kWideIndices), i ? lanes.largest : indices[0]};
    const bool inOrder = *std::max_element(lanes.worst, lanes.worst + kWideIndices) <= 1;
    return IndexRangeFinish(indices, count, i, range, inOrder, lanes.largest);
}

void WriteIndicesFrom(const uint16_t* indices, size_t count, uint32_t smallest, uint16_t* out) {
    IndexBoundsWriteRelative(indices, count, smallest, out);
}

cKRBoundingBox WriteRelativeIndices(const uint16_t* indices, size_t count, uint32_t smallest, uint16_t* out,
                                    const uint8_t* firstPosition, uint32_t stride, bool wideReads) {
    IndexBoundsWriteRelative(indices, count, smallest, out);
    bool tied = false;
    const cKRBoundingBox box = wideReads ? IndexBoundsGatherBox<true>(out, count, firstPosition, stride, &tied)
                                         : IndexBoundsGatherBox<false>(out, count, firstPosition, stride, &tied);
    return tied ? OrderedBox(indices, count, smallest, firstPosition, stride) : box;
}
