#include "imagecodecs/codecs/BlockDct.h"

#include "imagecodecs/codecs/BlockDctBits.h"
#include "imagecodecs/codecs/BlockDctColourLanes.h"
#include "imagecodecs/codecs/BlockDctDequantise.h"
#include "imagecodecs/codecs/BlockDctFastCodes.h"
#include "imagecodecs/codecs/BlockDctInverseCorner.h"
#include "imagecodecs/codecs/BlockDctTables.h"
#include "imagecodecs/codecs/BlockDctTransform.h"
#include "imagecodecs/codecs/CodecSupport.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <immintrin.h>  // AVX2, taken only where the processor has it

namespace {

constexpr uint32_t kScaleBits = 5;
constexpr uint32_t kRunBits = 6;
constexpr uint32_t kAddressBits = 11;
constexpr int32_t kCoefficientLow = -2048, kCoefficientHigh = kBlockDctCoefficientHigh;
constexpr uint32_t kLengthMask = (1u << 20) - 1;
constexpr uint32_t kAlphaModeShift = 20;
constexpr uint32_t kAlphaPlaneBit = 1u << 27;
constexpr size_t kTrailingZeros = 16;
constexpr int kComponents = 3;

struct sDecoderState {
    int32_t predictor[kComponents] = {0, 0, 0};
    uint32_t scaleCode = 0;
    sBlockDctSteps steps;  // all zeros, as scale code 0 gives

    void SetScaleCode(uint32_t code) {
        if (code == scaleCode) return;  // the steps stand
        scaleCode = code;
        BlockDctSetSteps(steps, code);
    }
};

// The size of the DC size code each lookahead of kDcSizeBits starts with (every pattern
// starts with one) and the bits the code and the difference take together, side by side
// so one load takes both.
constexpr uint32_t kDcSizeBits = 10;
struct sBlockDctDcSize {
    uint8_t size;
    uint8_t codeAndDifference;
};
struct sBlockDctDcSizeTable {
    sBlockDctDcSize entries[1u << kDcSizeBits];
};

constexpr sBlockDctDcSizeTable BlockDctMakeDcSizeTable(const sBlockDctCode* codes) {
    sBlockDctDcSizeTable table{};
    for (int size = kBlockDctMaxDcSize; size >= 0; --size) {
        const uint32_t shift = kDcSizeBits - codes[size].length;
        for (uint32_t low = 0; low < (1u << shift); ++low)
            table.entries[(uint32_t(codes[size].bits) << shift) | low] = {uint8_t(size), uint8_t(codes[size].length + size)};
    }
    return table;
}

constinit const sBlockDctDcSizeTable kBlockDctLumaDcSizes = BlockDctMakeDcSizeTable(kBlockDctLumaDcSize);
constinit const sBlockDctDcSizeTable kBlockDctChromaDcSizes = BlockDctMakeDcSizeTable(kBlockDctChromaDcSize);

// After a Fill: the size code and the difference's bits, at most 10 + 11 bits, taken in
// one step. No branch on the size: a size of 0 masks the bits to 0 and its half is 0, so
// the same arithmetic answers 0; a difference below half its range is raw - (2^size - 1).
inline __attribute__((always_inline)) int32_t ReadDcDifference(cBlockDctBitReader& bits, bool luma) {
    const sBlockDctDcSizeTable& table = luma ? kBlockDctLumaDcSizes : kBlockDctChromaDcSizes;
    const sBlockDctDcSize entry = table.entries[bits.PeekFilled(kDcSizeBits)];
    const uint32_t size = entry.size;
    const uint32_t range = (1u << size) - 1;
    const uint32_t raw = bits.GetFilled(entry.codeAndDifference) & range;
    const uint32_t half = (1u << size) >> 1;
    return int32_t(raw) - int32_t(range & (0u - uint32_t(raw < half)));
}

// After a Fill: with the escape code and the run, at most 6 + 6 + 16 bits.
int32_t ReadEscapeLevel(cBlockDctBitReader& bits) {
    const uint32_t first = bits.GetFilled(8);
    if (first == 0x00) return int32_t(bits.GetFilled(8));
    if (first == 0x80) return int32_t(bits.GetFilled(8)) - 256;
    return first < 0x80 ? int32_t(first) : int32_t(first) - 256;
}

// A coefficient after the DC one: its run, its level's magnitude and sign; the run is
// kBlockDctFastEndRun at the end of the block, which passes every position.
struct sCoefficient {
    int32_t run;
    int32_t magnitude;
    uint32_t negative;
};
constexpr sCoefficient kEndOfBlock = {kBlockDctFastEndRun, 0, 0};

// A coefficient code the fast table leaves out, after a Fill. The end of the block, or
// kEndOfBlock where no code starts.
sCoefficient ReadLongCode(cBlockDctBitReader& bits) {
    const uint32_t lookahead = bits.PeekFilled(kBlockDctCoefficientLookaheadBits);
    if (lookahead < kBlockDctShortestCoefficientLookahead) return kEndOfBlock;
    const sBlockDctCoefficientEntry entry = BlockDctLookupCoefficient(lookahead);
    if (entry.kind == sBlockDctCoefficientEntry::kPair) {
        // The code and its sign bit in one step.
        const uint32_t negative = bits.GetFilled(entry.length + 1u) & 1;
        return {entry.run, entry.level, negative};
    }
    if (entry.kind == sBlockDctCoefficientEntry::kEscape) {
        bits.SkipFilled(entry.length);
        const int32_t run = int32_t(bits.GetFilled(kRunBits));
        const int32_t level = ReadEscapeLevel(bits);
        return {run, std::abs(level), uint32_t(level < 0)};
    }
    if (entry.kind == sBlockDctCoefficientEntry::kEndOfBlock) bits.SkipFilled(entry.length);
    return kEndOfBlock;
}

// Each scan position's raster bit (bit kBlockDctZigZag[p] for position p): one load where a
// shift would take three instructions.
struct sRasterBits {
    uint64_t bits[kBlockDctCoefficients];
};
constexpr sRasterBits MakeRasterBits() {
    sRasterBits table{};
    for (int position = 0; position < kBlockDctCoefficients; ++position)
        table.bits[position] = uint64_t(1) << kBlockDctZigZag[position];
    return table;
}
constinit const sRasterBits kRasterBits = MakeRasterBits();

// Reads a block's coefficients into a block of zeros. Answers the raster indices (bit i for
// index i) of the coefficients read after the DC one; all bits when a run passed the
// block's end.
constexpr uint64_t kRanPastTheEnd = ~uint64_t(0);
constexpr int kLastPosition = kBlockDctCoefficients - 1;
inline __attribute__((always_inline)) uint64_t ReadBlock(cBlockDctBitReader& bits, sDecoderState& state, int component,
                                                         int32_t block[64]) {
    bits.Fill();
    const int32_t difference = ReadDcDifference(bits, component == 0);
    // Kept within the coefficient range, so no stream can carry the predictor away.
    state.predictor[component] = std::clamp(state.predictor[component] + difference, kCoefficientLow / 8,
                                            kCoefficientHigh / 8);
    block[0] = state.predictor[component] * 8;
    uint64_t coded = 0;
    int position = 0;
    // Steps to a coefficient's position: false where the block ends or a run passes its end
    // (one test for both: the end of the block's run passes every position).
    auto advance = [&](int32_t run) __attribute__((always_inline)) {
        position += run + 1;
        if (position <= kLastPosition) return true;
        if (run != kBlockDctFastEndRun) coded = kRanPastTheEnd;
        return false;
    };
    auto put = [&](int32_t value) __attribute__((always_inline)) {
        block[kBlockDctZigZag[position]] = value;
        coded |= kRasterBits.bits[position];
    };
    // The Fill before each code comes at the end of the one before: the DC bits leave at
    // least kFilledBits - 21 bits of the first Fill, enough for the short codes' look-up,
    // so the first code needs none of its own unless it is a long one.
    static_assert(cBlockDctBitReader::kFilledBits - kDcSizeBits - kBlockDctMaxDcSize >= kBlockDctFastCodeBits);
    for (;; bits.Fill()) {
        // The short codes' fields go straight to their use; the long codes take their own
        // copy of the steps, so the two need not meet in one set of registers.
        const sBlockDctFastCode fast = kBlockDctFastCodes.codes[bits.PeekFilled(kBlockDctFastCodeBits)];
        if (fast.length != 0) {
            bits.SkipFilled(fast.length);
            if (!advance(fast.run)) return coded;
            put(state.steps.shortValue[position][fast.level][fast.negativeOrEnd]);
        } else {
            // A long code fits one Fill: a pair's code and sign take at most 16 + 1 bits,
            // an escape 6 + 6 + 16. Through a copy, as with every reading call not inlined:
            // the loop's reader then never has its address taken and its fields stay in
            // registers.
            bits.Fill();
            cBlockDctBitReader aside = bits;
            const sCoefficient coefficient = ReadLongCode(aside);
            bits = aside;
            if (!advance(coefficient.run)) return coded;
            put(BlockDctDequantise(coefficient.magnitude, state.steps.step[position], coefficient.negative));
        }
    }
}

// Turns a block's coefficients (coded: ReadBlock's answer) into samples, through the
// shortcut that fits, and sets back to zero only the coefficients that were read.
inline __attribute__((always_inline)) bool InverseDcOnly(int32_t coefficients[64], uint64_t coded,
                                                         int32_t samples[64]) {
    if (coded != 0) return false;
    samples[0] = coefficients[0];
    coefficients[0] = 0;
    BlockDctInverseDcOnly(samples);
    return true;
}

inline __attribute__((always_inline)) void ClearCoded(int32_t coefficients[64], uint64_t coded) {
    coefficients[0] = 0;
    for (uint64_t rest = coded; rest != 0; rest &= rest - 1) coefficients[__builtin_ctzll(rest)] = 0;
}

void InverseBlock(int32_t coefficients[64], uint64_t coded, int32_t samples[64]) {
    if (InverseDcOnly(coefficients, coded, samples)) return;
    std::memcpy(samples, coefficients, sizeof(int32_t) * kBlockDctCoefficients);
    ClearCoded(coefficients, coded);
    BlockDctInverse(samples);
}

// Kept out of line: six inlined copies, one per block of the macroblock, take fewer
// instructions but run slower (more code and registers spilled around the block reading).
__attribute__((target("avx2"), noinline)) void InverseBlockAvx2(int32_t coefficients[64], uint64_t coded,
                                                                int32_t samples[64]) {
    if (coded == 0) {
        const __m256i value = _mm256_set1_epi32(BlockDctDcOnlyValue(coefficients[0]));
        for (int row = 0; row < 8; ++row) _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + row * 8), value);
        coefficients[0] = 0;
        return;
    }
    if ((coded & ~kBlockDctCornerRaster) == 0) {
        BlockDctInverseCornerLanes(coefficients, samples);
        coefficients[0] = coefficients[1] = coefficients[8] = coefficients[9] = 0;
        return;
    }
    std::memcpy(samples, coefficients, sizeof(int32_t) * kBlockDctCoefficients);
    ClearCoded(coefficients, coded);
    BlockDctInverseAvx2(samples);
}

// The address increment between macroblocks: its value is not needed, only its bits.
bool SkipAddressIncrement(cBlockDctBitReader& bits) {
    for (;;) {
        const uint32_t lookahead = bits.Peek(kAddressBits);
        if (lookahead == kBlockDctAddressStuffing.bits || lookahead == kBlockDctAddressEscape.bits) {
            bits.Skip(kAddressBits);
            if (bits.Overran()) return false;
            continue;
        }
        for (const sBlockDctCode& code : kBlockDctAddressIncrement)
            if (lookahead >> (kAddressBits - code.length) == code.bits) {
                bits.Skip(code.length);
                return true;
            }
        return false;
    }
}

// The colour formula (BlockDctColourLanes.h), limited to 0..255, four lanes at a time.
// Samples lie in -256..255, so every product is a 16-bit product plus a shift: each factor
// is split into a power of two and a 16-bit rest. The chroma terms of four chroma samples
// serve eight pixels of two rows.
constexpr int32_t kBlueFromCbRest = kBlockDctBlueFromCb - (1 << 17);    // 1180
constexpr int32_t kGreenFromCrRest = kBlockDctGreenFromCr + (1 << 16);  // 12255
constexpr int32_t kRedFromCrRest = kBlockDctRedFromCr - (1 << 17);      // -26477
constexpr int32_t kLumaFactorRest = kBlockDctLumaFactor - (1 << 16);    // 10748
struct sBlockDctChromaTerms {
    __m128i blue, green, red;
};

inline __attribute__((always_inline)) sBlockDctChromaTerms BlockDctDecoderChromaTerms(const int32_t* cb,
                                                                                       const int32_t* cr) {
    const __m128i cbWords = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb)), _mm_setzero_si128());
    const __m128i crWords = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr)), _mm_setzero_si128());
    const __m128i chroma = _mm_unpacklo_epi16(cbWords, crWords);  // cb, cr pairs
    const __m128i cb32 = _mm_srai_epi32(_mm_unpacklo_epi16(cbWords, cbWords), 16);
    const __m128i cr32 = _mm_srai_epi32(_mm_unpacklo_epi16(crWords, crWords), 16);
    sBlockDctChromaTerms terms;
    terms.blue = _mm_add_epi32(_mm_madd_epi16(chroma, _mm_set1_epi32(kBlueFromCbRest)), _mm_slli_epi32(cb32, 17));
    terms.green = _mm_sub_epi32(_mm_madd_epi16(chroma, _mm_set1_epi32(int32_t(uint32_t(kGreenFromCrRest) << 16 |
                                                                               uint16_t(kBlockDctGreenFromCb)))),
                                _mm_slli_epi32(cr32, 16));
    terms.red = _mm_add_epi32(
        _mm_madd_epi16(chroma, _mm_set1_epi32(int32_t(uint32_t(uint16_t(kRedFromCrRest)) << 16))),
        _mm_slli_epi32(cr32, 17));
    return terms;
}

// Eight pixels of a row from eight luma samples and the terms of the four chroma samples
// they share.
inline __attribute__((always_inline)) void BlockDctDecoderStoreEight(const int32_t* luma,
                                                                     const sBlockDctChromaTerms& terms, uint8_t* out) {
    const __m128i lumaWords = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 4)));
    // The rounding rides along as a product with 1.
    const __m128i lumaFactor = _mm_set1_epi32(int32_t(uint32_t(kBlockDctColourRounding) << 16 | kLumaFactorRest));
    const __m128i ones = _mm_set1_epi16(1);
    __m128i y[2];
    y[0] = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(lumaWords, ones), lumaFactor),
                         _mm_slli_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lumaWords, lumaWords), 16), 16));
    y[1] = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(lumaWords, ones), lumaFactor),
                         _mm_slli_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(lumaWords, lumaWords), 16), 16));
    auto channel = [&](__m128i chroma) {
        // Each chroma term serves two neighbouring pixels.
        const __m128i low = _mm_srai_epi32(_mm_add_epi32(y[0], _mm_shuffle_epi32(chroma, _MM_SHUFFLE(1, 1, 0, 0))), 16);
        const __m128i high = _mm_srai_epi32(_mm_add_epi32(y[1], _mm_shuffle_epi32(chroma, _MM_SHUFFLE(3, 3, 2, 2))), 16);
        const __m128i words = _mm_add_epi16(_mm_packs_epi32(low, high), _mm_set1_epi16(128));
        return _mm_packus_epi16(words, words);
    };
    const __m128i blueGreen = _mm_unpacklo_epi8(channel(terms.blue), channel(terms.green));
    const __m128i redAlpha = _mm_unpacklo_epi8(channel(terms.red), _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(blueGreen, redAlpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(blueGreen, redAlpha));
}

void StoreMacroblock(const int32_t blocks[6][64], uint8_t* destination, int32_t pitch, int64_t left, int64_t top) {
    constexpr int kHalf = kBlockDctMacroblock / 2;
    for (int y = 0; y < kBlockDctMacroblock; y += 2) {
        for (int half = 0; half < 2; ++half) {
            const sBlockDctChromaTerms terms =
                BlockDctDecoderChromaTerms(&blocks[4][(y / 2) * kHalf + half * 4], &blocks[5][(y / 2) * kHalf + half * 4]);
            for (int pair = 0; pair < 2; ++pair) {
                const int row = y + pair;
                const int32_t* luma = &blocks[(row / kHalf) * 2 + half][(row % kHalf) * kHalf];
                BlockDctDecoderStoreEight(luma, terms, CallerRow(destination, pitch, top + row) + (left + half * kHalf) * 4);
            }
        }
    }
}

// The same formula on a macroblock's whole width where the processor has AVX2. Every
// product of a sample in -256..255 fits 32 bits, so AVX2's 32-bit products take them whole.
// A row's sixteen pixels go as two sets of eight lanes, the even pixels and the odd ones:
// pixels 2k and 2k + 1 share chroma sample k, so both sets add the same chroma terms and
// no term is spread over two lanes. The lanes hold chroma samples 0, 1, 4, 5 | 2, 3, 6, 7
// (and so pixels 0..3, 8..11 | 4..7, 12..15 once the sets are interleaved), the order the
// final unpacks turn into pixel order.
struct sBlockDctChromaTermsAvx2 {
    __m256i blue, green, red;
};

__attribute__((target("avx2"), always_inline)) inline __m256i ColourLanes(const int32_t (&lanes)[8]) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

// A chroma row in the lanes' order: its 64-bit quarters 0, 2 | 1, 3.
constexpr int kChromaQuarterOrder = _MM_SHUFFLE(3, 1, 2, 0);

__attribute__((target("avx2"), always_inline)) inline sBlockDctChromaTermsAvx2 BlockDctDecoderChromaTermsAvx2(
    const int32_t* cbRow, const int32_t* crRow) {
    const __m256i cb = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cbRow)),
                                                kChromaQuarterOrder);
    const __m256i cr = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(crRow)),
                                                kChromaQuarterOrder);
    sBlockDctChromaTermsAvx2 terms;
    terms.blue = _mm256_mullo_epi32(cb, ColourLanes(kBlockDctColourLanes.blueFromCb));
    terms.green = _mm256_add_epi32(_mm256_mullo_epi32(cb, ColourLanes(kBlockDctColourLanes.greenFromCb)),
                                   _mm256_mullo_epi32(cr, ColourLanes(kBlockDctColourLanes.greenFromCr)));
    terms.red = _mm256_mullo_epi32(cr, ColourLanes(kBlockDctColourLanes.redFromCr));
    return terms;
}

// Eight luma samples' part of the formula, the luma factor times y plus the rounding, with
// the final 128 added ahead as 128 << 16: adding a whole multiple of 2^16 before the shift
// adds exactly 128 after it, and no sum comes near the 32-bit or 16-bit limits.
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctDecoderLumaAvx2(__m256i samples) {
    return _mm256_add_epi32(_mm256_mullo_epi32(samples, ColourLanes(kBlockDctColourLanes.luma)),
                            ColourLanes(kBlockDctColourLanes.lumaRoundingAndOffset));
}

// Of the left and right luma blocks' rows, the pixels of one parity in the lanes' order:
// left 0, 2, right 0, 2 | left 4, 6, right 4, 6 (even) or the next ones (odd).
constexpr int kEvenPixels = _MM_SHUFFLE(2, 0, 2, 0), kOddPixels = _MM_SHUFFLE(3, 1, 3, 1);
template <int kParity>
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctDecoderPixelsAvx2(const int32_t* left,
                                                                                       const int32_t* right) {
    const __m256 l = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(left)));
    const __m256 r = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(right)));
    return _mm256_castps_si256(_mm256_shuffle_ps(l, r, kParity));
}

// One channel of sixteen pixels as 16-bit values, pixels (0..3, 8..11 | 4..7, 12..15). The
// sums shifted down fit 16 bits (well inside -1024..1023), so each sum's high half is its
// value: the even pixels' halves shifted down and the odd ones' left in place interleave
// them.
constexpr int kOddWords = 0xAA;
__attribute__((target("avx2"), always_inline)) inline __m256i BlockDctDecoderChannelAvx2(__m256i yEven, __m256i yOdd,
                                                                                        __m256i chroma) {
    const __m256i even = _mm256_srli_epi32(_mm256_add_epi32(yEven, chroma), 16);
    return _mm256_blend_epi16(even, _mm256_add_epi32(yOdd, chroma), kOddWords);
}

// Sixteen pixels of a row from the left and right luma blocks' rows.
__attribute__((target("avx2"), always_inline)) inline void BlockDctDecoderStoreSixteenAvx2(
    const int32_t* left, const int32_t* right, const sBlockDctChromaTermsAvx2& terms, uint8_t* out) {
    const __m256i yEven = BlockDctDecoderLumaAvx2(BlockDctDecoderPixelsAvx2<kEvenPixels>(left, right));
    const __m256i yOdd = BlockDctDecoderLumaAvx2(BlockDctDecoderPixelsAvx2<kOddPixels>(left, right));
    const __m256i blueRed = _mm256_packus_epi16(BlockDctDecoderChannelAvx2(yEven, yOdd, terms.blue),
                                                BlockDctDecoderChannelAvx2(yEven, yOdd, terms.red));
    const __m256i greenAlpha =
        _mm256_packus_epi16(BlockDctDecoderChannelAvx2(yEven, yOdd, terms.green),
                            _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockDctColourLanes.opaque)));
    const __m256i blueGreen = _mm256_unpacklo_epi8(blueRed, greenAlpha);
    const __m256i redAlpha = _mm256_unpackhi_epi8(blueRed, greenAlpha);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi16(blueGreen, redAlpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_unpackhi_epi16(blueGreen, redAlpha));
}

// The top and then the bottom pair of luma blocks, each with its half of the chroma rows;
// pointers step along, so no row's addresses are worked out afresh.
__attribute__((target("avx2"), always_inline)) inline void StoreMacroblockAvx2(const int32_t blocks[6][64],
                                                                               uint8_t* destination, int32_t pitch,
                                                                               int64_t left, int64_t top) {
    constexpr int kHalf = kBlockDctMacroblock / 2;
    uint8_t* out = CallerRow(destination, pitch, top) + left * 4;
    for (int half = 0; half < 2; ++half) {
        const int32_t* luma = blocks[half * 2];
        const int32_t* cb = &blocks[4][half * kHalf * kHalf / 2];
        const int32_t* cr = &blocks[5][half * kHalf * kHalf / 2];
#pragma GCC unroll 4
        for (int pair = 0; pair < kHalf / 2; ++pair) {
            const sBlockDctChromaTermsAvx2 terms = BlockDctDecoderChromaTermsAvx2(cb, cr);
            BlockDctDecoderStoreSixteenAvx2(luma, luma + 64, terms, out);
            BlockDctDecoderStoreSixteenAvx2(luma + kHalf, luma + 64 + kHalf, terms, out + pitch);
            luma += 2 * kHalf, cb += kHalf, cr += kHalf, out += 2 * intptr_t(pitch);
        }
    }
}

// Nearly every increment is 1, coded as a single 1 bit (no other code, stuffing or escape
// starts with one): taken here before the full search.
constexpr uint32_t kAddressIncrementOne = 1;
inline __attribute__((always_inline)) bool SkipNextAddress(cBlockDctBitReader& bits) {
    bits.Fill();
    if (bits.PeekFilled(1) == kAddressIncrementOne) {
        bits.SkipFilled(1);
        return true;
    }
    cBlockDctBitReader aside = bits;  // a copy, as for the long codes
    const bool found = SkipAddressIncrement(aside);
    bits = aside;
    return found;
}

// The picture's macroblocks, column by column.
struct sMacroblocks {
    uint8_t* destination;
    int32_t pitch;
    uint32_t length;  // the stream's, for the refusal
    int64_t across, down;
};

// Before a macroblock's blocks: a new scale code, where one comes.
inline __attribute__((always_inline)) void ReadMacroblockHeader(cBlockDctBitReader& bits, sDecoderState& state) {
    bits.Fill();  // one check for the header's at most 7 bits
    if (bits.GetFilled(1) == 0 && bits.GetFilled(1) == 1) state.SetScaleCode(bits.GetFilled(kScaleBits));
}

// After a macroblock's blocks: the address increment to the next one, and whether the
// stream still holds all bits taken.
inline __attribute__((always_inline)) bool EndMacroblock(cBlockDctBitReader& bits, const sMacroblocks& picture,
                                                         int64_t column, int64_t row) {
    const bool last = column == picture.across - 1 && row == picture.down - 1;
    if (!last && !SkipNextAddress(bits))
        return CodecRefuse("block-DCT macroblock %lld,%lld: no address increment code", static_cast<long long>(column),
                           static_cast<long long>(row));
    if (bits.Overran()) return CodecRefuse("block-DCT macroblocks run past the %u-byte stream", picture.length);
    return true;
}

bool DecodeMacroblocks(const sMacroblocks& picture, const cBlockDctBitReader& source) {
    cBlockDctBitReader bits = source;  // a local of its own, kept in registers
    sDecoderState state;
    state.SetScaleCode(kBlockDctInitialScaleCode);
    alignas(32) int32_t coefficients[64] = {};  // zeros between blocks
    alignas(32) int32_t blocks[6][64];
    for (int64_t column = 0; column < picture.across; ++column)
        for (int64_t row = 0; row < picture.down; ++row) {
            ReadMacroblockHeader(bits, state);
            // Unrolled: each block's component is then fixed, so its predictor and table are too.
#pragma GCC unroll 6
            for (int b = 0; b < 6; ++b)
                InverseBlock(coefficients, ReadBlock(bits, state, b < 4 ? 0 : b - 3, coefficients), blocks[b]);
            if (!EndMacroblock(bits, picture, column, row)) return false;
            StoreMacroblock(blocks, picture.destination, picture.pitch, column * kBlockDctMacroblock,
                            row * kBlockDctMacroblock);
        }
    return true;
}

// The same with the AVX2 steps inlined, so their constants are set up once per picture.
__attribute__((target("avx2"))) bool DecodeMacroblocksAvx2(const sMacroblocks& picture, const cBlockDctBitReader& source) {
    cBlockDctBitReader bits = source;  // a local of its own, kept in registers
    sDecoderState state;
    state.SetScaleCode(kBlockDctInitialScaleCode);
    alignas(32) int32_t coefficients[64] = {};  // zeros between blocks
    alignas(32) int32_t blocks[6][64];
    for (int64_t column = 0; column < picture.across; ++column)
        for (int64_t row = 0; row < picture.down; ++row) {
            ReadMacroblockHeader(bits, state);
#pragma GCC unroll 6
            for (int b = 0; b < 6; ++b)
                InverseBlockAvx2(coefficients, ReadBlock(bits, state, b < 4 ? 0 : b - 3, coefficients), blocks[b]);
            if (!EndMacroblock(bits, picture, column, row)) return false;
            StoreMacroblockAvx2(blocks, picture.destination, picture.pitch, column * kBlockDctMacroblock,
                                row * kBlockDctMacroblock);
        }
    return true;
}

bool ReadAlphaPlane(const uint8_t* stream, uint32_t length, uint32_t word, uint8_t* destination, int32_t pitch,
                    int64_t columns, int64_t rows, uint64_t dataEnd) {
    const bool fourBit = ((word >> kAlphaModeShift) & 3) == 1;
    const uint64_t rowBytes = fourBit ? uint64_t(columns) / 2 : uint64_t(columns);
    const uint64_t planeBytes = rowBytes * uint64_t(rows);
    if (planeBytes + kTrailingZeros > length || length - kTrailingZeros - planeBytes < dataEnd)
        return CodecRefuse("block-DCT alpha plane of %llu bytes does not fit the %u-byte stream",
                           static_cast<unsigned long long>(planeBytes), length);
    const uint8_t* plane = stream + (length - kTrailingZeros - planeBytes);
    for (int64_t y = 0; y < rows; ++y) {
        uint8_t* row = CallerRow(destination, pitch, y);
        const uint8_t* source = plane + uint64_t(y) * rowBytes;
        for (int64_t x = 0; x < columns; ++x) {
            const uint8_t byte = source[fourBit ? x / 2 : x];
            row[x * 4 + 3] = fourBit ? uint8_t(((x % 2) ? byte & 0x0F : byte >> 4) * 17) : byte;
        }
    }
    return true;
}

}  // namespace

bool BlockDctDecode(uint8_t* destination, int32_t pitch, const uint8_t* stream, size_t size, int32_t width,
                    int32_t height) {
    return BlockDctDecodeWith(destination, pitch, stream, size, width, height, BlockDctLanes::kDetect);
}

bool BlockDctDecodeWith(uint8_t* destination, int32_t pitch, const uint8_t* stream, size_t size, int32_t width,
                        int32_t height, BlockDctLanes lanes) {
    if (width < 1 || height < 1 || width > kBlockDctMaxSide || height > kBlockDctMaxSide)
        return CodecRefuse("block-DCT picture of %d x %d: each side must be 1 to %d", width, height, kBlockDctMaxSide);
    if (!stream || size < kBlockDctHeaderBytes || stream[0] != 'G' || stream[1] != 'M')
        return CodecRefuse("block-DCT stream of %zu bytes has no \"GM\" header", stream ? size : 0);
    const int64_t across = BlockDctPaddedSide(width) / kBlockDctMacroblock;
    const int64_t down = BlockDctPaddedSide(height) / kBlockDctMacroblock;
    if (stream[2] != across || stream[3] != down)
        return CodecRefuse("block-DCT header counts %u x %u macroblocks, the picture of %d x %d needs %lld x %lld",
                           stream[2], stream[3], width, height, static_cast<long long>(across),
                           static_cast<long long>(down));
    const uint32_t word = uint32_t(stream[4]) | uint32_t(stream[5]) << 8 | uint32_t(stream[6]) << 16 |
                          uint32_t(stream[7]) << 24;
    const uint32_t length = word & kLengthMask;
    if (length < kBlockDctHeaderBytes || length > size)
        return CodecRefuse("block-DCT length %u: the data holds %zu bytes", length, size);
    cBlockDctBitReader bits(stream + kBlockDctHeaderBytes, length - kBlockDctHeaderBytes);
    const bool avx2 = lanes == BlockDctLanes::kDetect && platform::ProcessorHasWideVectors();
    const sMacroblocks macroblocks{destination, pitch, length, across, down};
    if (!(avx2 ? DecodeMacroblocksAvx2(macroblocks, bits) : DecodeMacroblocks(macroblocks, bits))) return false;
    if (!(word & kAlphaPlaneBit)) return true;
    return ReadAlphaPlane(stream, length, word, destination, pitch, across * kBlockDctMacroblock,
                          down * kBlockDctMacroblock, kBlockDctHeaderBytes);
}
