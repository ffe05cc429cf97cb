#include "imagecodecs/codecs/BlockDctEncoderSamples.h"

#include "imagecodecs/codecs/CodecSupport.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <immintrin.h>  // AVX2, taken only where the processor has it

namespace {

// The colour formula's factors, shared by the four- and eight-lane forms: luma weights,
// luma's scale and offset, the chroma differences' scales, and the chroma samples' 7/8.
constexpr float kLumaFromRed = 0.299f, kLumaFromGreen = 0.587f, kLumaFromBlue = 0.114f;
constexpr float kLumaScale = 0.85546875f, kLumaOffset = 16.5f, kSampleCentre = 128.0f;
constexpr float kBlueScale = 0.5643341f, kRedScale = 0.71326673f, kChromaEighths = 0.875f;

// Four pixels' luma samples and chroma terms, in the single-precision steps of the
// colour formula.
struct sBlockDctPixelTerms {
    __m128i luma, blue, red;
};

inline __attribute__((always_inline)) sBlockDctPixelTerms BlockDctConvertFour(const uint8_t* bgra) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra));
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(pixels, low));
    const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 8), low));
    const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(pixels, 16), low));
    const __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(kLumaFromRed), r), _mm_mul_ps(_mm_set1_ps(kLumaFromGreen), g)),
                                _mm_mul_ps(_mm_set1_ps(kLumaFromBlue), b));
    const __m128 half = _mm_set1_ps(0.5f), eighths = _mm_set1_ps(kChromaEighths);
    sBlockDctPixelTerms out;
    out.luma = _mm_cvttps_epi32(_mm_add_ps(
        _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(kLumaScale), l), _mm_set1_ps(kLumaOffset)), _mm_set1_ps(kSampleCentre)),
        half));
    out.blue = _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(b, l), _mm_set1_ps(kBlueScale)), eighths), half));
    out.red = _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(r, l), _mm_set1_ps(kRedScale)), eighths), half));
    return out;
}

// Eight pixels of two rows: sixteen luma samples, and the four 2 x 2 chroma sums.
void BlockDctConvertEight(const uint8_t* upper, const uint8_t* lower, int8_t* lumaUpper, int8_t* lumaLower,
                          int16_t* blue, int16_t* red) {
    const sBlockDctPixelTerms a = BlockDctConvertFour(upper), b = BlockDctConvertFour(upper + 16);
    const sBlockDctPixelTerms c = BlockDctConvertFour(lower), d = BlockDctConvertFour(lower + 16);
    const __m128i luma = _mm_packs_epi16(_mm_packs_epi32(a.luma, b.luma), _mm_packs_epi32(c.luma, d.luma));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lumaUpper), luma);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lumaLower), _mm_unpackhi_epi64(luma, luma));
    const __m128i ones = _mm_set1_epi16(1);
    auto squares = [&](__m128i au, __m128i bu, __m128i cl, __m128i dl) {
        const __m128i pairs = _mm_add_epi32(_mm_madd_epi16(_mm_packs_epi32(au, bu), ones),
                                            _mm_madd_epi16(_mm_packs_epi32(cl, dl), ones));
        return _mm_packs_epi32(pairs, pairs);
    };
    _mm_storel_epi64(reinterpret_cast<__m128i*>(blue), squares(a.blue, b.blue, c.blue, d.blue));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(red), squares(a.red, b.red, c.red, d.red));
}

// One channel of eight pixels (its byte within each pixel) in single precision: the byte
// moved to the bottom of its pixel's lane, the rest cleared (a mask byte with its top bit
// set clears).
constexpr char kBlueByte = 0, kGreenByte = 1, kRedByte = 2;

__attribute__((target("avx2"), always_inline)) inline __m256 BlockDctChannelAvx2(__m256i pixels, char at) {
    constexpr char kClear = char(0x80);
    const __m256i bytes = _mm256_setr_epi8(at, kClear, kClear, kClear, char(at + 4), kClear, kClear, kClear,
                                           char(at + 8), kClear, kClear, kClear, char(at + 12), kClear, kClear, kClear,
                                           at, kClear, kClear, kClear, char(at + 4), kClear, kClear, kClear,
                                           char(at + 8), kClear, kClear, kClear, char(at + 12), kClear, kClear, kClear);
    return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(pixels, bytes));
}

// BlockDctConvertFour on eight pixels, where the processor has AVX2.
struct sBlockDctPixelTermsAvx2 {
    __m256i luma, blue, red;
};

__attribute__((target("avx2"), always_inline)) inline sBlockDctPixelTermsAvx2 BlockDctConvertEightAvx2(
    const uint8_t* bgra) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra));
    const __m256 b = BlockDctChannelAvx2(pixels, kBlueByte), g = BlockDctChannelAvx2(pixels, kGreenByte);
    const __m256 r = BlockDctChannelAvx2(pixels, kRedByte);
    const __m256 l =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kLumaFromRed), r), _mm256_mul_ps(_mm256_set1_ps(kLumaFromGreen), g)),
                      _mm256_mul_ps(_mm256_set1_ps(kLumaFromBlue), b));
    const __m256 half = _mm256_set1_ps(0.5f), eighths = _mm256_set1_ps(kChromaEighths);
    sBlockDctPixelTermsAvx2 out;
    out.luma = _mm256_cvttps_epi32(_mm256_add_ps(
        _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kLumaScale), l), _mm256_set1_ps(kLumaOffset)),
                      _mm256_set1_ps(kSampleCentre)),
        half));
    out.blue = _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(b, l), _mm256_set1_ps(kBlueScale)), eighths), half));
    out.red = _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(r, l), _mm256_set1_ps(kRedScale)), eighths), half));
    return out;
}

// The eight 2 x 2 sums of sixteen pixels' chroma terms in two rows (upper and lower
// columns 0..7 and 8..15), as 16-bit values in order.
__attribute__((target("avx2"), always_inline)) inline __m128i BlockDctChromaSumsAvx2(__m256i upperLeft,
                                                                                   __m256i upperRight,
                                                                                   __m256i lowerLeft,
                                                                                   __m256i lowerRight) {
    // The in-half pair sums come out as (left 0..3, right 0..3 | left 4..7, right 4..7).
    const __m256i pairs = _mm256_hadd_epi32(_mm256_add_epi32(upperLeft, lowerLeft), _mm256_add_epi32(upperRight, lowerRight));
    const __m256i ordered = _mm256_permute4x64_epi64(pairs, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_packs_epi32(_mm256_castsi256_si128(ordered), _mm256_extracti128_si256(ordered, 1));
}

// BlockDctConvertEight on a macroblock's whole width: sixteen pixels of two rows, their 32 luma
// samples and the eight 2 x 2 chroma sums.
__attribute__((target("avx2"), always_inline)) inline void BlockDctConvertSixteenAvx2(const uint8_t* upper, const uint8_t* lower,
                                                                int8_t* lumaUpper, int8_t* lumaLower, int16_t* blue,
                                                                int16_t* red) {
    const sBlockDctPixelTermsAvx2 a = BlockDctConvertEightAvx2(upper), b = BlockDctConvertEightAvx2(upper + 32);
    const sBlockDctPixelTermsAvx2 c = BlockDctConvertEightAvx2(lower), d = BlockDctConvertEightAvx2(lower + 32);
    // The packs work within halves: four-sample groups a0 b0 c0 d0 | a1 b1 c1 d1, put in order.
    const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(a.luma, b.luma), _mm256_packs_epi32(c.luma, d.luma));
    const __m256i luma = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaUpper), _mm256_castsi256_si128(luma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaLower), _mm256_extracti128_si256(luma, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blue), BlockDctChromaSumsAvx2(a.blue, b.blue, c.blue, d.blue));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(red), BlockDctChromaSumsAvx2(a.red, b.red, c.red, d.red));
}

constexpr int64_t kMacroblockBytes = int64_t(kBlockDctMacroblock) * 4;

// A macroblock at the right or bottom edge copied whole, 16 rows of 16 pixels: the last
// row repeated for rows past the bottom, the last pixel for columns past the right edge.
struct sBlockDctEdgeMacroblock {
    alignas(32) uint8_t rows[kBlockDctMacroblock][kMacroblockBytes];
};

void BlockDctCopyEdge(const sBlockDctSource& source, int64_t left, int64_t top, sBlockDctEdgeMacroblock* out) {
    const int64_t inside = std::min<int64_t>(source.width - left, kBlockDctMacroblock);
    for (int y = 0; y < kBlockDctMacroblock; ++y) {
        const uint8_t* row =
            CallerRow(source.pixels, source.pitch, std::min<int64_t>(top + y, source.height - 1)) + left * 4;
        uint8_t* padded = out->rows[y];
        std::memcpy(padded, row, size_t(inside) * 4);
        for (int64_t x = inside; x < kBlockDctMacroblock; ++x) std::memcpy(padded + x * 4, row + (inside - 1) * 4, 4);
    }
}

// The macroblock's samples from its first row on, its rows at the pitch (in bytes).
__attribute__((target("avx2"))) void BlockDctConvertRowsAvx2(const uint8_t* row, intptr_t pitch,
                                                             sBlockDctMacroblockPixels* out) {
#pragma GCC unroll 2
    for (int y = 0; y < kBlockDctMacroblock; y += 2, row += 2 * pitch) {
        int8_t* luma = out->luma + y * kBlockDctMacroblock;
        const int chroma = y / 2 * kBlockDctChromaSide;
        BlockDctConvertSixteenAvx2(row, row + pitch, luma, luma + kBlockDctMacroblock, out->blueSum + chroma,
                                   out->redSum + chroma);
    }
}

void BlockDctConvertRows(const uint8_t* row, intptr_t pitch, sBlockDctMacroblockPixels* out) {
    constexpr int kHalf = kBlockDctMacroblock / 2;
    for (int y = 0; y < kBlockDctMacroblock; y += 2, row += 2 * pitch) {
        int8_t* luma = out->luma + y * kBlockDctMacroblock;
        const int chroma = y / 2 * kBlockDctChromaSide;
        for (int x = 0; x < kBlockDctMacroblock; x += kHalf)
            BlockDctConvertEight(row + x * 4, row + pitch + x * 4, luma + x, luma + kBlockDctMacroblock + x,
                                 out->blueSum + chroma + x / 2, out->redSum + chroma + x / 2);
    }
}

}  // namespace

void BlockDctConvertMacroblock(const sBlockDctSource& source, int64_t left, int64_t top, bool avx2,
                               sBlockDctMacroblockPixels* out) {
    sBlockDctEdgeMacroblock edge;  // written only at the edges
    const uint8_t* first = nullptr;
    intptr_t pitch = source.pitch;
    if (left + kBlockDctMacroblock <= source.width && top + kBlockDctMacroblock <= source.height) {
        first = CallerRow(source.pixels, source.pitch, top) + left * 4;
    } else {
        BlockDctCopyEdge(source, left, top, &edge);
        first = edge.rows[0];
        pitch = kMacroblockBytes;
    }
    if (avx2)
        BlockDctConvertRowsAvx2(first, pitch, out);
    else
        BlockDctConvertRows(first, pitch, out);
}
