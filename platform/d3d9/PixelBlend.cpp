#include "platform/d3d9/PixelBlend.h"

#include "platform/SystemInfo.h"
#include "platform/d3d9/ColourMath.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

namespace {

constexpr uint32_t kBothSourceAlpha = 12, kBothInverseSourceAlpha = 13;

uint32_t Factor(uint32_t kind, uint32_t channel, uint32_t source, uint32_t dest, uint32_t constant) {
    const uint32_t sa = source >> 24, da = dest >> 24;
    switch (kind) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return KRChannel(source, channel);
    case D3DBLEND_INVSRCCOLOR: return 255 - KRChannel(source, channel);
    case D3DBLEND_SRCALPHA:
    case kBothSourceAlpha: return sa;
    case D3DBLEND_INVSRCALPHA:
    case kBothInverseSourceAlpha: return 255 - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return 255 - da;
    case D3DBLEND_DESTCOLOR: return KRChannel(dest, channel);
    case D3DBLEND_INVDESTCOLOR: return 255 - KRChannel(dest, channel);
    case D3DBLEND_SRCALPHASAT: return channel == 3 ? 255 : std::min(sa, 255 - da);
    case D3DBLEND_BLENDFACTOR: return KRChannel(constant, channel);
    case D3DBLEND_INVBLENDFACTOR: return 255 - KRChannel(constant, channel);
    default: return 255;
    }
}

// 16-bit lanes: a * b / 255, rounded; (t * 257) >> 16 is (t + (t >> 8)) >> 8 for these t.
inline __m128i Mul255x8(__m128i a, __m128i b) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// How many rows ahead a blend asks for its target's rows: a small rectangle's rows are far
// apart in memory, and each would otherwise wait for its own load in turn.
constexpr uint32_t kRowsAhead = 2;

// Asks for the row kRowsAhead rows below row r (its first and last byte) unless it lies past
// the last row.
inline void PrefetchRow(const uint8_t* row, uint32_t r, uint32_t rows, uint32_t pitch, uint32_t bytes) {
    if (r + kRowsAhead >= rows) return;
    const char* ahead = reinterpret_cast<const char*>(row) + uint64_t(kRowsAhead) * pitch;
    _mm_prefetch(ahead, _MM_HINT_T0);
    _mm_prefetch(ahead + bytes - 1, _MM_HINT_T0);
}

// count copies of one pixel on each of rows rows pitch bytes apart: sixteen and then four
// at a time, and rows narrower than four (the sides of outlines) with a store per pixel
// whose number is chosen once rather than per row.
template <uint32_t kNarrow>
void FillNarrowRows(uint8_t* row, uint32_t rows, uint32_t pitch, uint32_t value) {
    for (uint32_t r = 0; r < rows; ++r, row += pitch)
        for (uint32_t i = 0; i < kNarrow; ++i) std::memcpy(row + 4 * i, &value, 4);
}

// FillRows' rows of eight pixels or more on processors with AVX2: eight at a time, half the
// stores, the last one to seven in one store overlapping pixels already written.
__attribute__((target("avx2"))) void FillRowsWide(uint8_t* row, uint32_t count, uint32_t rows, uint32_t pitch,
                                                  uint32_t value) {
    const __m256i eight = _mm256_set1_epi32(int32_t(value));
    for (uint32_t r = 0; r < rows; ++r, row += pitch) {
        auto* to = reinterpret_cast<__m256i*>(row);
        uint32_t i = 0;
        for (; i + 32 <= count; i += 32, to += 4) {
            _mm256_storeu_si256(to, eight);
            _mm256_storeu_si256(to + 1, eight);
            _mm256_storeu_si256(to + 2, eight);
            _mm256_storeu_si256(to + 3, eight);
        }
        for (; i + 8 <= count; i += 8, ++to) _mm256_storeu_si256(to, eight);
        if (i < count) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * (uint64_t(count) - 8)), eight);
    }
}

void FillRows(uint32_t* dest, uint32_t count, uint32_t rows, uint32_t pitch, uint32_t value, eKRBlendLanes lanes) {
    auto* row = reinterpret_cast<uint8_t*>(dest);
    switch (count) {
    case 0: return;
    case 1: FillNarrowRows<1>(row, rows, pitch, value); return;
    case 2: FillNarrowRows<2>(row, rows, pitch, value); return;
    case 3: FillNarrowRows<3>(row, rows, pitch, value); return;
    default: break;
    }
    if (count >= 8 && lanes == eKRBlendLanes::kWidest && platform::ProcessorHasWideVectors()) {
        FillRowsWide(row, count, rows, pitch, value);
        return;
    }
    const __m128i four = _mm_set1_epi32(int32_t(value));
    for (uint32_t r = 0; r < rows; ++r, row += pitch) {
        uint32_t* to = reinterpret_cast<uint32_t*>(row);
        auto store = [four](uint32_t* at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four); };
        uint32_t i = 0;
        for (; i + 16 <= count; i += 16) {
            store(to + i);
            store(to + i + 4);
            store(to + i + 8);
            store(to + i + 12);
        }
        for (; i + 4 <= count; i += 4) store(to + i);
        // The last one to three pixels in one store overlapping pixels already written: they
        // get the same value again, which costs less than a loop per pixel.
        if (i < count) store(to + count - 4);
    }
}

// The first n (1 to 3) pixels into the low lanes, the others 0; and back.
inline __m128i LoadPartial(const uint32_t* p, uint32_t n) {
    if (n == 1) return _mm_cvtsi32_si128(int32_t(p[0]));
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return n == 2 ? two : _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(int32_t(p[2])));
}
inline void StorePartial(uint32_t* p, __m128i v, uint32_t n) {
    if (n == 1) {
        p[0] = uint32_t(_mm_cvtsi128_si32(v));
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    if (n == 3) p[2] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}

// Rows of count pixels, pitch bytes apart, made over four at a time by four(vector of
// four pixels). Rows of four or more end with the vector of their last four pixels,
// which may overlap the one before it: it is worked out before anything on its row is
// written, so the pixels the two share are made over from what they were, and both give
// them the same value. Narrower rows take a partial vector whose width is chosen once
// for all rows.
template <uint32_t kNarrow, class tFour>
void OverNarrowRows(uint8_t* row, uint32_t rows, uint32_t pitch, tFour four) {
    for (uint32_t r = 0; r < rows; ++r, row += pitch) {
        PrefetchRow(row, r, rows, pitch, 4 * kNarrow);
        uint32_t* to = reinterpret_cast<uint32_t*>(row);
        StorePartial(to, four(LoadPartial(to, kNarrow)), kNarrow);
    }
}

template <class tFour>
void OverRows(uint32_t* dest, uint32_t count, uint32_t rows, uint32_t pitch, tFour four) {
    auto* row = reinterpret_cast<uint8_t*>(dest);
    switch (count) {
    case 0: return;
    case 1: OverNarrowRows<1>(row, rows, pitch, four); return;
    case 2: OverNarrowRows<2>(row, rows, pitch, four); return;
    case 3: OverNarrowRows<3>(row, rows, pitch, four); return;
    default: break;
    }
    const uint32_t last = count - 4;
    for (uint32_t r = 0; r < rows; ++r, row += pitch) {
        PrefetchRow(row, r, rows, pitch, 4 * count);
        uint32_t* to = reinterpret_cast<uint32_t*>(row);
        auto* lastFour = reinterpret_cast<__m128i*>(to + last);
        const __m128i end = four(_mm_loadu_si128(lastFour));
        for (uint32_t i = 0; i < last; i += 4) {
            __m128i* at = reinterpret_cast<__m128i*>(to + i);
            _mm_storeu_si128(at, four(_mm_loadu_si128(at)));
        }
        _mm_storeu_si128(lastFour, end);
    }
}

// The alpha lane of each of two pixels copied to its four lanes.
inline __m128i AlphaLanes(__m128i p) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF); }

// ---- the same arithmetic eight pixels at a time, for processors with AVX2 ----
// Each lane does what the SSE2 code's lane does; the unpacks and packs work within each
// 128-bit half, so a half holds the four pixels the SSE2 code would hold together.

__attribute__((target("avx2"))) inline __m256i Mul255x16(__m256i a, __m256i b) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

// The pixels with their alpha set when the target has none (tOpaque).
template <bool tOpaque>
__attribute__((target("avx2"))) inline __m256i OpaqueWide(__m256i v) {
    return tOpaque ? _mm256_or_si256(v, _mm256_set1_epi32(int32_t(0xFF000000u))) : v;
}

// Eight target pixels under one colour: its terms and inverse alpha in each half.
template <bool tOpaque>
__attribute__((target("avx2"))) inline __m256i SolidOverWide(__m256i d, __m256i terms, __m256i inverse) {
    const __m256i zero = _mm256_setzero_si256();
    d = OpaqueWide<tOpaque>(d);
    const __m256i lo = _mm256_adds_epu16(terms, Mul255x16(_mm256_unpacklo_epi8(d, zero), inverse));
    const __m256i hi = _mm256_adds_epu16(terms, Mul255x16(_mm256_unpackhi_epi8(d, zero), inverse));
    return OpaqueWide<tOpaque>(_mm256_packus_epi16(lo, hi));
}

// Eight source pixels over their targets, source-over (tSourceOver) or premultiplied: the
// SSE2 code's lanes, each sum saturated in bytes after the pack (both terms are at most
// 255, so that is the pack of the 16-bit sum), and 255 - alpha taken from the inverted
// source's alpha bytes in one shuffle per half.
template <bool tSourceOver, bool tOpaque>
__attribute__((target("avx2"))) inline __m256i OverEight(__m256i s, __m256i target) {
    const __m256i zero = _mm256_setzero_si256();
    // Within each 128-bit half: the alpha byte of its first two pixels, and of its last
    // two, into all four 16-bit lanes of that pixel.
    const __m256i firstPair = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3,
                                               -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i lastPair = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1,
                                              11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m256i inverse = _mm256_xor_si256(s, _mm256_set1_epi32(-1));
    const __m256i inverseLow = _mm256_shuffle_epi8(inverse, firstPair);
    const __m256i inverseHigh = _mm256_shuffle_epi8(inverse, lastPair);
    const __m256i d = OpaqueWide<tOpaque>(target);
    const __m256i kept = _mm256_packus_epi16(Mul255x16(_mm256_unpacklo_epi8(d, zero), inverseLow),
                                             Mul255x16(_mm256_unpackhi_epi8(d, zero), inverseHigh));
    __m256i terms = s;
    if (tSourceOver) {
        const __m256i alphaLow = _mm256_shuffle_epi8(s, firstPair), alphaHigh = _mm256_shuffle_epi8(s, lastPair);
        terms = _mm256_packus_epi16(Mul255x16(_mm256_unpacklo_epi8(s, zero), alphaLow),
                                    Mul255x16(_mm256_unpackhi_epi8(s, zero), alphaHigh));
    }
    return OpaqueWide<tOpaque>(_mm256_adds_epu8(terms, kept));
}

// KRBlendSpan32's source-over (tSourceOver) or premultiplied blend on eight pixels at a
// time; answers how many it blended, the rest left to the SSE2 code. The SSE2 code leaves
// a group of four transparent source-over pixels as they are, where the arithmetic would
// set an opaque target's alpha: each half keeps that rule, and the pixels past the last
// whole eight are left to it. Otherwise each pixel's result depends on that pixel alone,
// and a span ends with the eight pixels of its end, worked out before anything is written
// (the source may be the target itself), overlapping the eight before them.
template <bool tSourceOver, bool tOpaque>
__attribute__((target("avx2"))) uint32_t BlendOverWide(const uint32_t* source, uint32_t* dest, uint32_t count) {
    constexpr bool kPixelByPixel = !(tSourceOver && tOpaque);
    const __m256i zero = _mm256_setzero_si256(), alphaBits = _mm256_set1_epi32(int32_t(0xFF000000u));
    const uint32_t whole = count - count % 8;
    const bool ending = kPixelByPixel && whole != count;
    auto* endAt = reinterpret_cast<__m256i*>(dest + count - 8);
    const auto* endFrom = reinterpret_cast<const __m256i*>(source + count - 8);
    const __m256i end =
        ending ? OverEight<tSourceOver, tOpaque>(_mm256_loadu_si256(endFrom), _mm256_loadu_si256(endAt)) : zero;
    for (uint32_t i = 0; i < whole; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        auto* to = reinterpret_cast<__m256i*>(dest + i);
        const __m256i alpha = _mm256_and_si256(s, alphaBits);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaBits)) == -1) {
            _mm256_storeu_si256(to, OpaqueWide<tOpaque>(s));
            continue;
        }
        const uint32_t clear = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)));
        if (tSourceOver && clear == 0xFFFFFFFFu) continue;
        const __m256i target = _mm256_loadu_si256(to);
        __m256i out = OverEight<tSourceOver, tOpaque>(s, target);
        if (tSourceOver && tOpaque) {
            if ((clear & 0xFFFFu) == 0xFFFFu) out = _mm256_blend_epi32(out, target, 0x0F);
            if ((clear >> 16) == 0xFFFFu) out = _mm256_blend_epi32(out, target, 0xF0);
        }
        _mm256_storeu_si256(to, out);
    }
    if (!ending) return whole;
    _mm256_storeu_si256(endAt, end);
    return count;
}

uint32_t BlendOverWide(bool sourceOver, bool opaque, const uint32_t* source, uint32_t* dest, uint32_t count) {
    if (sourceOver && opaque) return BlendOverWide<true, true>(source, dest, count);
    if (sourceOver) return BlendOverWide<true, false>(source, dest, count);
    if (opaque) return BlendOverWide<false, true>(source, dest, count);
    return BlendOverWide<false, false>(source, dest, count);
}

// Whether the eight-pixel code gives what the four-pixel code gives: not when the source
// lies in the destination row a few pixels behind it (a texture drawn onto itself), where
// the four-pixel code reads pixels it has just written.
bool WideSpanAllowed(eKRBlendLanes lanes, const uint32_t* source, const uint32_t* dest, uint32_t count) {
    if (lanes != eKRBlendLanes::kWidest || !platform::ProcessorHasWideVectors()) return false;
    const auto s = reinterpret_cast<uintptr_t>(source), d = reinterpret_cast<uintptr_t>(dest);
    const uintptr_t bytes = uintptr_t(count) * 4;
    return s == d || s + bytes <= d || d + bytes <= s;
}

// OverRows' rows of eight pixels or more, for processors with AVX2: terms and inverse as
// KRBlendSolid32 works them out, for one pixel in the low half.
template <bool tOpaque>
__attribute__((target("avx2"))) void OverRowsWide(uint32_t* dest, uint32_t count, uint32_t rows, uint32_t pitch,
                                                  __m128i terms, __m128i inverse) {
    const __m256i wideTerms = _mm256_broadcastsi128_si256(terms), wideInverse = _mm256_broadcastsi128_si256(inverse);
    auto* row = reinterpret_cast<uint8_t*>(dest);
    const uint32_t last = count - 8;
    for (uint32_t r = 0; r < rows; ++r, row += pitch) {
        PrefetchRow(row, r, rows, pitch, 4 * count);
        uint32_t* to = reinterpret_cast<uint32_t*>(row);
        auto* lastEight = reinterpret_cast<__m256i*>(to + last);
        const __m256i end = SolidOverWide<tOpaque>(_mm256_loadu_si256(lastEight), wideTerms, wideInverse);
        for (uint32_t i = 0; i < last; i += 8) {
            auto* at = reinterpret_cast<__m256i*>(to + i);
            _mm256_storeu_si256(at, SolidOverWide<tOpaque>(_mm256_loadu_si256(at), wideTerms, wideInverse));
        }
        _mm256_storeu_si256(lastEight, end);
    }
}

// OverRows' rows of four to seven pixels, for processors with AVX2: two rows at a time, each
// in its own half, as the first four pixels and the last four (overlapping them), both
// worked out before either is written. A last odd row fills both halves and keeps one.
template <bool tOpaque>
__attribute__((target("avx2"))) void OverRowPairsWide(uint32_t* dest, uint32_t count, uint32_t rows, uint32_t pitch,
                                                      __m128i terms, __m128i inverse) {
    const __m256i wideTerms = _mm256_broadcastsi128_si256(terms), wideInverse = _mm256_broadcastsi128_si256(inverse);
    auto* row = reinterpret_cast<uint8_t*>(dest);
    const uint32_t last = count - 4;
    auto four = [](uint8_t* at) { return reinterpret_cast<__m128i*>(at); };
    auto tail = [last](uint8_t* at) { return reinterpret_cast<__m128i*>(at + 4 * uint64_t(last)); };
    uint32_t r = 0;
    for (; r + 2 <= rows; r += 2, row += 2 * uint64_t(pitch)) {
        PrefetchRow(row, r, rows, pitch, 4 * count);
        PrefetchRow(row + pitch, r + 1, rows, pitch, 4 * count);
        uint8_t* next = row + pitch;
        const __m256i head = SolidOverWide<tOpaque>(
            _mm256_setr_m128i(_mm_loadu_si128(four(row)), _mm_loadu_si128(four(next))), wideTerms, wideInverse);
        const __m256i end = SolidOverWide<tOpaque>(
            _mm256_setr_m128i(_mm_loadu_si128(tail(row)), _mm_loadu_si128(tail(next))), wideTerms, wideInverse);
        _mm_storeu_si128(four(row), _mm256_castsi256_si128(head));
        _mm_storeu_si128(four(next), _mm256_extracti128_si256(head, 1));
        _mm_storeu_si128(tail(row), _mm256_castsi256_si128(end));
        _mm_storeu_si128(tail(next), _mm256_extracti128_si256(end, 1));
    }
    if (r == rows) return;
    const __m256i both =
        SolidOverWide<tOpaque>(_mm256_setr_m128i(_mm_loadu_si128(four(row)), _mm_loadu_si128(tail(row))), wideTerms,
                               wideInverse);
    _mm_storeu_si128(four(row), _mm256_castsi256_si128(both));
    _mm_storeu_si128(tail(row), _mm256_extracti128_si256(both, 1));
}

}  // namespace

uint32_t KRBlendPixel(const sKRBlendState& blend, uint32_t source, uint32_t dest) {
    if (blend.opaqueTarget) dest |= 0xFF000000u;
    if (!blend.enabled) return source;
    // The "both" factors set the destination factor themselves.
    uint32_t destKind = blend.dest;
    if (blend.source == kBothSourceAlpha) destKind = D3DBLEND_INVSRCALPHA;
    if (blend.source == kBothInverseSourceAlpha) destKind = D3DBLEND_SRCALPHA;
    uint32_t result = 0;
    for (uint32_t ch = 0; ch < 4; ++ch) {
        const uint32_t s = KRChannel(source, ch), d = KRChannel(dest, ch);
        const uint32_t fs = Factor(blend.source, ch, source, dest, blend.factor);
        const uint32_t fd = Factor(destKind, ch, source, dest, blend.factor);
        const int32_t ts = int32_t(KRMul255(s, fs)), td = int32_t(KRMul255(d, fd));
        int32_t v;
        switch (blend.op) {
        case D3DBLENDOP_SUBTRACT: v = ts - td; break;
        case D3DBLENDOP_REVSUBTRACT: v = td - ts; break;
        case D3DBLENDOP_MIN: v = std::min<int32_t>(s, d); break;
        case D3DBLENDOP_MAX: v = std::max<int32_t>(s, d); break;
        default: v = ts + td; break;
        }
        result |= KRClamp255(v) << (8 * ch);
    }
    return result;
}

void KRBlendSpan32(const sKRBlendState& blend, const uint32_t* source, uint32_t* dest, uint32_t count,
                   eKRBlendLanes lanes) {
    const uint32_t opaque = blend.opaqueTarget ? 0xFF000000u : 0;
    if (!blend.enabled) {
        for (uint32_t i = 0; i < count; ++i) dest[i] = source[i] | opaque;
        return;
    }
    const bool add = blend.op == D3DBLENDOP_ADD;
    const bool sourceOver = add && blend.source == D3DBLEND_SRCALPHA && blend.dest == D3DBLEND_INVSRCALPHA;
    const bool premultipliedOver = add && blend.source == D3DBLEND_ONE && blend.dest == D3DBLEND_INVSRCALPHA;
    if (!sourceOver && !premultipliedOver) {
        for (uint32_t i = 0; i < count; ++i) dest[i] = KRBlendPixel(blend, source[i], dest[i]) | opaque;
        return;
    }
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    const __m128i opaqueAlpha = _mm_set1_epi32(int32_t(opaque)), alphaBits = _mm_set1_epi32(int32_t(0xFF000000u));
    // Four pixels at a time: what the four become, given the target's.
    auto four = [&](__m128i s, __m128i target) {
        const __m128i alpha = _mm_and_si128(s, alphaBits);
        // Opaque sources replace, transparent ones leave the target as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBits)) == 0xFFFF) return _mm_or_si128(s, opaqueAlpha);
        if (sourceOver && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) return target;
        const __m128i d = _mm_or_si128(target, opaqueAlpha);
        __m128i out[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i sh = half ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
            const __m128i dh = half ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
            const __m128i a = AlphaLanes(sh);
            const __m128i ts = sourceOver ? Mul255x8(sh, a) : sh;
            out[half] = _mm_adds_epu16(ts, Mul255x8(dh, _mm_sub_epi16(full, a)));
        }
        return _mm_or_si128(_mm_packus_epi16(out[0], out[1]), opaqueAlpha);
    };
    uint32_t i = count >= 8 && WideSpanAllowed(lanes, source, dest, count)
                     ? BlendOverWide(sourceOver, opaque != 0, source, dest, count)
                     : 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* to = reinterpret_cast<__m128i*>(dest + i);
        _mm_storeu_si128(to, four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)), _mm_loadu_si128(to)));
    }
    if (i < count) {
        const uint32_t n = count - i;
        StorePartial(dest + i, four(LoadPartial(source + i, n), LoadPartial(dest + i, n)), n);
    }
}

void KRBlendSolid32(const sKRBlendState& blend, uint32_t source, uint32_t* dest, uint32_t count, uint32_t rows,
                    uint32_t pitch, eKRBlendLanes lanes) {
    auto row = [dest, pitch](uint32_t r) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dest) + uint64_t(r) * pitch);
    };
    const uint32_t opaque = blend.opaqueTarget ? 0xFF000000u : 0;
    const bool add = blend.op == D3DBLENDOP_ADD;
    const bool sourceOver = add && blend.source == D3DBLEND_SRCALPHA && blend.dest == D3DBLEND_INVSRCALPHA;
    const bool premultipliedOver = add && blend.source == D3DBLEND_ONE && blend.dest == D3DBLEND_INVSRCALPHA;
    const uint32_t alpha = source >> 24;
    if (!blend.enabled || ((sourceOver || premultipliedOver) && alpha == 255)) {
        FillRows(dest, count, rows, pitch, source | opaque, lanes);
        return;
    }
    if (!sourceOver && !premultipliedOver) {
        for (uint32_t r = 0; r < rows; ++r) {
            uint32_t* to = row(r);
            for (uint32_t i = 0; i < count; ++i) to[i] = KRBlendPixel(blend, source, to[i]) | opaque;
        }
        return;
    }
    if (sourceOver && alpha == 0) {
        if (!opaque) return;
        for (uint32_t r = 0; r < rows; ++r) {
            uint32_t* to = row(r);
            for (uint32_t i = 0; i < count; ++i) to[i] |= opaque;
        }
        return;
    }
    // The source term of every channel, as the per-pixel code rounds it.
    const __m128i zero = _mm_setzero_si128();
    const __m128i channels = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(source)), zero);
    const __m128i terms = sourceOver ? Mul255x8(channels, _mm_set1_epi16(int16_t(alpha))) : channels;
    const __m128i inverse = _mm_set1_epi16(int16_t(255 - alpha));
    if (count >= 4 && lanes == eKRBlendLanes::kWidest && platform::ProcessorHasWideVectors()) {
        if (count >= 8) {
            if (opaque) OverRowsWide<true>(dest, count, rows, pitch, terms, inverse);
            else OverRowsWide<false>(dest, count, rows, pitch, terms, inverse);
        } else {
            if (opaque) OverRowPairsWide<true>(dest, count, rows, pitch, terms, inverse);
            else OverRowPairsWide<false>(dest, count, rows, pitch, terms, inverse);
        }
        return;
    }
    const __m128i opaqueAlpha = _mm_set1_epi32(int32_t(opaque));
    auto four = [&](__m128i d) {
        d = _mm_or_si128(d, opaqueAlpha);
        const __m128i lo = _mm_adds_epu16(terms, Mul255x8(_mm_unpacklo_epi8(d, zero), inverse));
        const __m128i hi = _mm_adds_epu16(terms, Mul255x8(_mm_unpackhi_epi8(d, zero), inverse));
        return _mm_or_si128(_mm_packus_epi16(lo, hi), opaqueAlpha);
    };
    OverRows(dest, count, rows, pitch, four);
}

void KRBlendSpanSolid32(const sKRBlendState& blend, uint32_t source, uint32_t* dest, uint32_t count, uint32_t rows,
                        uint32_t pitch, eKRBlendLanes lanes) {
    const bool sourceOver = blend.enabled && blend.op == D3DBLENDOP_ADD && blend.source == D3DBLEND_SRCALPHA &&
                            blend.dest == D3DBLEND_INVSRCALPHA;
    if (sourceOver && (source >> 24) == 0) return;
    KRBlendSolid32(blend, source, dest, count, rows, pitch, lanes);
}

void KRModulateSpan(const uint32_t* texels, uint32_t count, const sKRModulation& m, uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i m0 = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(m.multiplier0)), zero);
    const __m128i m1 = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(m.multiplier1)), zero);
    const bool second = m.multiplier1 != 0xFFFFFFFFu;
    const __m128i keep = _mm_set1_epi32(int32_t(~m.constantMask));
    const __m128i put = _mm_set1_epi32(int32_t(m.constants & m.constantMask));
    const __m128i fromAlpha = _mm_set1_epi32(int32_t(m.alphaMask));
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        if (m.alphaMask) {
            __m128i a = _mm_srli_epi32(t, 24);
            a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
            a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
            t = _mm_or_si128(_mm_andnot_si128(fromAlpha, t), _mm_and_si128(fromAlpha, a));
        }
        __m128i lo = Mul255x8(_mm_unpacklo_epi8(t, zero), m0), hi = Mul255x8(_mm_unpackhi_epi8(t, zero), m0);
        if (second) {
            lo = Mul255x8(lo, m1);
            hi = Mul255x8(hi, m1);
        }
        const __m128i r = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(lo, hi), keep), put);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
    }
    if (i < count) {
        alignas(16) uint32_t t4[4], o4[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(t4), LoadPartial(texels + i, count - i));
        KRModulateSpan(t4, 4, m, o4);
        StorePartial(out + i, _mm_load_si128(reinterpret_cast<const __m128i*>(o4)), count - i);
    }
}
