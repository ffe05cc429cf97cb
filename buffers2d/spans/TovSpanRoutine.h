#pragma once
// The span routine generator. One routine per (pixel operation, address kind, key use): the
// template walks the runs and records of its address kind, fetches texels, applies the key
// test and hands each texel to the operation, whose code is fixed at compile time. A filler
// class describes its operations as a family (see TovMakeSpanTable) and gets its 195-entry
// table from it; the operations themselves are written once over the destination format
// (TovSpanOperation.h).
//
// A pixel operation is a type with:
//   using Pixel = uint16_t, uint32_t or uint8_t;     the destination pixel
//   using Source = TovSource<mode>;                  the texel layout
//   explicit Op(const TovTextureParams&);            per-call constants, made once per call
//   Pixel operator()(Pixel dest, uint32_t texel) const;
//   static constexpr bool kReadsTexel;   false: the result does not depend on the texel
//   static constexpr bool kRawCopy;      true: the pixel is the texel's bits (same size)
//   static constexpr bool kWide;         true (32-bit pixels only): also
//       __m128i Apply4(__m128i dest4, __m128i texel4) const;  four pixels at once
#include "buffers2d/spans/TovSpan.h"
#include "buffers2d/spans/TovSpanFiller.h"
#include "buffers2d/spans/TovSpanSource.h"
#include "buffers2d/spans/TovSpanTable.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <utility>

template <class Pixel>
inline Pixel TovLoadPixel(const uint8_t* p) {
    Pixel v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class Pixel>
inline void TovStorePixel(uint8_t* p, Pixel v) {
    std::memcpy(p, &v, sizeof v);
}

template <uint32_t Bytes>
inline uint32_t TovLoadTexel(const uint8_t* p) {
    if constexpr (Bytes == 1) return *p;
    else if constexpr (Bytes == 2) return TovLoadPixel<uint16_t>(p);
    else return TovLoadPixel<uint32_t>(p);
}

// Four texels of one row, zero-extended to 32-bit lanes.
template <uint32_t Bytes>
inline __m128i TovLoadTexels4(const uint8_t* p) {
    const __m128i zero = _mm_setzero_si128();
    if constexpr (Bytes == 4) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else if constexpr (Bytes == 2) {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    } else {
        const __m128i bytes = _mm_cvtsi32_si128(int32_t(TovLoadPixel<uint32_t>(p)));
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
    }
}

// Texel walks, one per address kind. Next reads the texel under the cursor and advances.
template <uint32_t Bytes>
struct TovDirectCursor {
    const uint8_t* p;
    uint32_t Next() {
        const uint32_t v = TovLoadTexel<Bytes>(p);
        p += Bytes;
        return v;
    }
    __m128i Next4() {
        const __m128i v = TovLoadTexels4<Bytes>(p);
        p += 4 * Bytes;
        return v;
    }
    void Skip(uint32_t n) { p += size_t(n) * Bytes; }
    void CopyTo(uint8_t* d, uint32_t n) { std::memmove(d, p, size_t(n) * Bytes); }
};

template <uint32_t Bytes>
struct TovScaledCursor {
    const uint8_t* row;
    uint32_t x;  // unsigned 16.16
    uint32_t step;
    uint32_t Next() {
        const uint32_t v = TovLoadTexel<Bytes>(row + size_t(x >> 16) * Bytes);
        x += step;
        return v;
    }
    __m128i Next4() {
        const uint32_t a = Next(), b = Next(), c = Next(), d = Next();
        return _mm_setr_epi32(int32_t(a), int32_t(b), int32_t(c), int32_t(d));
    }
    void Skip(uint32_t n) { x += n * step; }
    void CopyTo(uint8_t* d, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i, d += Bytes) std::memcpy(d, row + size_t((x + i * step) >> 16) * Bytes, Bytes);
    }
};

template <uint32_t Bytes>
struct TovTiledCursor {
    const uint8_t* row;
    uint32_t column;
    uint32_t width;
    uint32_t Next() {
        const uint32_t v = TovLoadTexel<Bytes>(row + size_t(column) * Bytes);
        if (++column == width) column = 0;
        return v;
    }
    __m128i Next4() {
        const uint32_t a = Next(), b = Next(), c = Next(), d = Next();
        return _mm_setr_epi32(int32_t(a), int32_t(b), int32_t(c), int32_t(d));
    }
    void Skip(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (++column == width) column = 0;
    }
    // Whole pieces up to each wrap.
    void CopyTo(uint8_t* d, uint32_t n) {
        while (n > 0) {
            const uint32_t piece = std::min(n, width - column);
            std::memmove(d, row + size_t(column) * Bytes, size_t(piece) * Bytes);
            d += size_t(piece) * Bytes;
            n -= piece;
            column = 0;
        }
    }
};

// Calls run(first pixel address, span) for every span of a plain fill or of the direct kind,
// skipping (after a failed assertion) any that leaves the destination in checked builds.
template <class Pixel, class Run>
inline void TovForEachSpan(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, Run&& run) {
    for (uint32_t i = 0; i < count; ++i) {
        const TovSpan span = spans[i];
        if constexpr (kTovSpanChecks) {
            const bool inside = TovSpanInside(span, dest);
            KR_ASSERT(inside);
            if (!inside) continue;
        }
        run(dest.data + ptrdiff_t(span.Row()) * dest.pitch + size_t(span.FirstColumn()) * sizeof(Pixel), span);
    }
}

// One run of n pixels from d.
template <class Op, bool Keyed, class Cursor>
inline void TovSpanRun(const Op& op, uint32_t key, uint8_t* d, Cursor cursor, uint32_t n) {
    using Pixel = typename Op::Pixel;
    constexpr uint32_t kKeyMask = Op::Source::kKeyMask;
    if constexpr (Op::kRawCopy && !Keyed) {
        cursor.CopyTo(d, n);
        return;
    }
    uint32_t i = 0;
    if constexpr (Op::kWide) {
        static_assert(sizeof(Pixel) == 4, "four pixels fill one vector");
        const __m128i keyLanes = _mm_set1_epi32(int32_t(key)), maskLanes = _mm_set1_epi32(int32_t(kKeyMask));
        for (; i + 4 <= n; i += 4, d += 16) {
            __m128i texels = _mm_setzero_si128();
            if constexpr (Op::kReadsTexel || Keyed) texels = cursor.Next4();
            else cursor.Skip(4);
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            __m128i out = op.Apply4(old, texels);
            if constexpr (Keyed) {
                const __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(texels, maskLanes), keyLanes);
                out = _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, out));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
        }
    }
    for (; i < n; ++i, d += sizeof(Pixel)) {
        uint32_t texel = 0;
        if constexpr (Op::kReadsTexel || Keyed) texel = cursor.Next();
        else cursor.Skip(1);
        if constexpr (Keyed) {
            if ((texel & kKeyMask) == key) continue;
        }
        TovStorePixel<Pixel>(d, op(TovLoadPixel<Pixel>(d), texel));
    }
}

// The routine of one table entry.
template <class Op, uint32_t Kind, bool Keyed>
void TovSpanRoutine(const void* first, uint32_t count, TovSurfaceDesc dest, TovSurfaceDesc source,
                    TovTextureParams params) {
    using Pixel = typename Op::Pixel;
    constexpr uint32_t kBytes = Op::Source::kBytes;
    const Op op(params);
    const uint32_t key = params.colorKey;
    if constexpr (Kind == kTovAddressDirect) {
        TovForEachSpan<Pixel>(static_cast<const TovSpan*>(first), count, dest, [&](uint8_t* d, const TovSpan& span) {
            const uint8_t* s =
                source.data + ptrdiff_t(span.Row()) * source.pitch + size_t(span.FirstColumn()) * kBytes;
            TovSpanRun<Op, Keyed>(op, key, d, TovDirectCursor<kBytes>{s}, span.Count());
        });
    } else if constexpr (Kind == kTovAddressScaled) {
        const TovScaledSpan* records = static_cast<const TovScaledSpan*>(first);
        for (uint32_t i = 0; i < count; ++i) {
            const TovScaledSpan& r = records[i];
            TovSpanRun<Op, Keyed>(op, key, r.dest, TovScaledCursor<kBytes>{r.sourceRow, r.sourceX, params.xStep},
                                  r.count);
        }
    } else {
        static_assert(Kind == kTovAddressTiled);
        const TovTiledSpan* records = static_cast<const TovTiledSpan*>(first);
        for (uint32_t i = 0; i < count; ++i) {
            const TovTiledSpan& r = records[i];
            TovSpanRun<Op, Keyed>(op, key, r.dest, TovTiledCursor<kBytes>{r.sourceRow, r.sourceColumn, source.width},
                                  r.count);
        }
    }
}

// The copy that moves 16-bit texels unchanged into a 16-bit destination of the same layout.
// The 16-bit filler classes share its three routines (one per address kind) for their own
// format's unkeyed copy.
struct TovSameFormatCopy16 {
    using Pixel = uint16_t;
    struct Source {
        static constexpr uint32_t kBytes = 2, kKeyMask = 0xFFFF;
    };
    static constexpr bool kReadsTexel = true, kRawCopy = true, kWide = false;
    explicit TovSameFormatCopy16(const TovTextureParams&) {}
    Pixel operator()(Pixel, uint32_t texel) const { return Pixel(texel); }
};

// A family describes a class's table as
//   template <uint32_t Mode, bool Keyed, uint32_t Operation> using Op = <pixel operation>;
// Entries whose results cannot differ may name the same operation type (and so the same
// routine) through that alias.
template <class Family, uint32_t Block, uint32_t Entry>
constexpr tTovSpanRoutine TovMakeSpanRoutine() {
    constexpr uint32_t mode = TovBlockMode(Block);
    constexpr bool keyed = TovBlockKeyed(Block);
    using Op = typename Family::template Op<mode, keyed, Entry % kTovSpanOperationCount>;
    return &TovSpanRoutine<Op, Entry / kTovSpanOperationCount, keyed>;
}

template <class Family, uint32_t Block, size_t... Entries>
constexpr std::array<tTovSpanRoutine, kTovSpanEntryCount> TovMakeSpanBlock(std::index_sequence<Entries...>) {
    return {TovMakeSpanRoutine<Family, Block, uint32_t(Entries)>()...};
}

template <class Family, size_t... Blocks>
constexpr TovSpanTable TovMakeSpanTable(std::index_sequence<Blocks...>) {
    return {{TovMakeSpanBlock<Family, uint32_t(Blocks)>(std::make_index_sequence<kTovSpanEntryCount>())...},
            kTovSpanSelector};
}

// The 195-entry table of a family.
template <class Family>
constexpr TovSpanTable TovMakeSpanTable() {
    return TovMakeSpanTable<Family>(std::make_index_sequence<kTovSpanBlockCount>());
}
