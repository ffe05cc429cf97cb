#include "imagecodecs/codecs/BlockDct.h"

#include "imagecodecs/codecs/BlockDctBits.h"
#include "imagecodecs/codecs/BlockDctQuantise.h"
#include "imagecodecs/codecs/BlockDctTables.h"
#include "imagecodecs/codecs/BlockDctTransform.h"
#include "imagecodecs/codecs/CodecSupport.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <emmintrin.h>  // SSE2, the x86-64 baseline
#include <immintrin.h>  // AVX2, taken only where the processor has it

namespace {

constexpr int kBlocksPerMacroblock = 6;
constexpr int kLumaBlocks = 4;
constexpr uint32_t kScaleBits = 5;
constexpr uint32_t kMaxScaleCode = 31;
constexpr uint32_t kRunBits = 6;
constexpr int kMaxCodedLevel = 255;
constexpr int kMaxShortEscapeLevel = 127;
constexpr uint8_t kEndMarker[4] = {0x00, 0x00, 0x01, 0x34};
constexpr size_t kStreamAlignment = 16;
constexpr size_t kTrailingZeros = 16;
constexpr uint32_t kAlphaModeShift = 20;
constexpr uint32_t kScaleShift = 22;
constexpr uint32_t kAlphaPlaneBit = 1u << 27;

// Pixel (x, y) of the picture, the edge pixel for positions past the right or bottom edge.
const uint8_t* EdgePixel(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int64_t x, int64_t y) {
    return CallerRow(pixels, pitch, std::min<int64_t>(y, height - 1)) + std::min<int64_t>(x, width - 1) * 4;
}

// The padded picture's samples, converted row by row (the caller's rows read once, in
// order) into one strip per macroblock column, so the column-by-column coding reads each
// strip straight through. Luma samples lie in -111..107 and chroma samples in -112..112,
// so a byte holds one luma sample and 16 bits the sum of a 2 x 2 chroma square.
struct sBlockDctEncoderPlanes {
    int64_t across = 0, rows = 0;       // macroblock columns; rows padded to whole macroblocks
    std::unique_ptr<int8_t[]> luma;     // per strip: rows x 16
    std::unique_ptr<int16_t[]> blueSum; // per strip: rows / 2 x 8
    std::unique_ptr<int16_t[]> redSum;

    int8_t* LumaRow(int64_t strip, int64_t y) const {
        return &luma[size_t((strip * rows + y) * kBlockDctMacroblock)];
    }
    size_t ChromaAt(int64_t strip, int64_t halfY) const { return size_t((strip * (rows / 2) + halfY) * 8); }
};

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

// BlockDctConvertFour on eight pixels, where the processor has AVX2.
struct sBlockDctPixelTermsAvx2 {
    __m256i luma, blue, red;
};

__attribute__((target("avx2"), always_inline)) inline sBlockDctPixelTermsAvx2 BlockDctConvertEightAvx2(
    const uint8_t* bgra) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra));
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(pixels, low));
    const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), low));
    const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), low));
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

// BlockDctConvertEight on a strip's whole width: sixteen pixels of two rows, their 32 luma
// samples and the eight 2 x 2 chroma sums.
__attribute__((target("avx2"))) void BlockDctConvertSixteenAvx2(const uint8_t* upper, const uint8_t* lower,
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

// The caller's row y (the last row for rows past the bottom), its last pixel repeated to
// the padded width in scratch when the width is not whole macroblocks.
const uint8_t* BlockDctPaddedRow(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int64_t y,
                                 int64_t columns, std::vector<uint8_t>& scratch) {
    const uint8_t* row = CallerRow(pixels, pitch, std::min<int64_t>(y, height - 1));
    if (columns == width) return row;
    std::memcpy(scratch.data(), row, size_t(width) * 4);
    for (int64_t x = width; x < columns; ++x) std::memcpy(&scratch[size_t(x) * 4], row + size_t(width - 1) * 4, 4);
    return scratch.data();
}

void BlockDctEncoderConvert(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, bool avx2,
                            sBlockDctEncoderPlanes* planes) {
    const int64_t columns = BlockDctPaddedSide(width);
    planes->across = columns / kBlockDctMacroblock;
    planes->rows = BlockDctPaddedSide(height);
    const size_t lumaSamples = size_t(columns * planes->rows);
    planes->luma.reset(new int8_t[lumaSamples]);
    planes->blueSum.reset(new int16_t[lumaSamples / 4]);
    planes->redSum.reset(new int16_t[lumaSamples / 4]);
    std::vector<uint8_t> upperScratch(size_t(columns) * 4), lowerScratch(size_t(columns) * 4);
    constexpr int64_t kStep = 8;
    for (int64_t y = 0; y < planes->rows; y += 2) {
        const uint8_t* upper = BlockDctPaddedRow(pixels, width, height, pitch, y, columns, upperScratch);
        const uint8_t* lower = BlockDctPaddedRow(pixels, width, height, pitch, y + 1, columns, lowerScratch);
        if (avx2) {
            // The padded width is whole strips.
            for (int64_t strip = 0; strip < planes->across; ++strip) {
                const int64_t x = strip * kBlockDctMacroblock;
                const size_t chroma = planes->ChromaAt(strip, y / 2);
                BlockDctConvertSixteenAvx2(upper + x * 4, lower + x * 4, planes->LumaRow(strip, y),
                                           planes->LumaRow(strip, y + 1), &planes->blueSum[chroma],
                                           &planes->redSum[chroma]);
            }
            continue;
        }
        for (int64_t x = 0; x < columns; x += kStep) {
            const int64_t strip = x / kBlockDctMacroblock, within = x % kBlockDctMacroblock;
            const size_t chroma = planes->ChromaAt(strip, y / 2) + size_t(within / 2);
            BlockDctConvertEight(upper + x * 4, lower + x * 4, planes->LumaRow(strip, y) + within,
                                 planes->LumaRow(strip, y + 1) + within, &planes->blueSum[chroma],
                                 &planes->redSum[chroma]);
        }
    }
}

// Eight samples widened to single precision.
inline __attribute__((always_inline)) void BlockDctWidenBytes(const int8_t* in, float* out) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
    const __m128i words = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
    _mm_storeu_ps(out, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16)));
    _mm_storeu_ps(out + 4, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16)));
}

// Eight chroma sums as their means (exact in single precision).
inline __attribute__((always_inline)) void BlockDctWidenSums(const int16_t* in, float* out) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128 quarter = _mm_set1_ps(0.25f);
    _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16)), quarter));
    _mm_storeu_ps(out + 4,
                  _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16)), quarter));
}

// A macroblock's six blocks of samples (four luma, blue, red) in single precision.
struct sBlockDctMacroblockSamples {
    alignas(32) float blocks[kBlocksPerMacroblock][64];
};

void BlockDctGatherSamples(const sBlockDctEncoderPlanes& planes, int64_t strip, int64_t top,
                           sBlockDctMacroblockSamples* out) {
    for (int b = 0; b < kLumaBlocks; ++b) {
        const int left = (b % 2) * 8, blockTop = (b / 2) * 8;
        for (int y = 0; y < 8; ++y)
            BlockDctWidenBytes(planes.LumaRow(strip, top + blockTop + y) + left, out->blocks[b] + y * 8);
    }
    for (int y = 0; y < 8; ++y) {
        BlockDctWidenSums(&planes.blueSum[planes.ChromaAt(strip, top / 2 + y)], out->blocks[4] + y * 8);
        BlockDctWidenSums(&planes.redSum[planes.ChromaAt(strip, top / 2 + y)], out->blocks[5] + y * 8);
    }
}

int SizeCategory(int32_t value) { return int(std::bit_width(uint32_t(std::abs(value)))); }

void PutCode(cBlockDctBitWriter& bits, const sBlockDctCode& code) { bits.Put(code.bits, code.length); }

void PutDc(cBlockDctBitWriter& bits, int32_t difference, bool luma) {
    int size = SizeCategory(difference);
    if (std::abs(difference) > kMaxCodedLevel) {
        std::fprintf(stderr, "warning:: DC value out of range (%d)\n", difference);
        size = SizeCategory(kMaxCodedLevel);
    }
    PutCode(bits, luma ? kBlockDctLumaDcSize[size] : kBlockDctChromaDcSize[size]);
    if (size > 0) {
        const int32_t value = difference < 0 ? difference + (1 << size) - 1 : difference;
        bits.Put(uint32_t(value), uint32_t(size));
    }
}

void PutEscape(cBlockDctBitWriter& bits, int run, int32_t level) {
    PutCode(bits, kBlockDctEscape);
    bits.Put(uint32_t(run), kRunBits);
    if (level > kMaxShortEscapeLevel) {
        bits.Put(0x00, 8);
    } else if (level < -kMaxShortEscapeLevel) {
        bits.Put(0x80, 8);
    }
    bits.Put(uint32_t(level) & 0xFF, 8);
}

void PutCoefficients(cBlockDctBitWriter& bits, const int16_t levels[64], uint64_t nonzero) {
    int last = 0;
    for (uint64_t scan = BlockDctScanFromRaster(nonzero); scan != 0; scan &= scan - 1) {
        const int position = std::countr_zero(scan);
        const int run = position - last - 1;
        last = position;
        const int32_t level = levels[kBlockDctZigZag[position]];
        const int magnitude = std::abs(level);
        const sBlockDctCode code = BlockDctCoefficientCode(run, magnitude);
        if (code.length > 0) {
            bits.Put(uint32_t(code.bits) << 1 | (level < 0 ? 1u : 0u), code.length + 1u);
        } else {
            PutEscape(bits, run, std::clamp(level, -kMaxCodedLevel, kMaxCodedLevel));
        }
    }
    PutCode(bits, kBlockDctEndOfBlock);
}

struct sEncoderState {
    int32_t predictor[3] = {0, 0, 0};  // luma, blue difference, red difference
    uint32_t scaleCode = 0;
    bool avx2 = false;
    sBlockDctQuantiser quantiser;
};

// A block's coefficients quantised and coded.
void PutLevels(cBlockDctBitWriter& bits, sEncoderState& state, const int32_t coefficients[64], int component) {
    alignas(16) int16_t levels[64];
    const uint64_t nonzero = state.avx2 ? BlockDctQuantiseAvx2(state.quantiser, coefficients, levels)
                                        : BlockDctQuantise(state.quantiser, coefficients, levels);
    PutDc(bits, levels[0] - state.predictor[component], component == 0);
    state.predictor[component] = levels[0];
    PutCoefficients(bits, levels, nonzero);
}

void PutMacroblock(cBlockDctBitWriter& bits, sEncoderState& state, const sBlockDctEncoderPlanes& planes,
                   int64_t strip, int64_t top, bool first) {
    if (first) {
        bits.Put(0x1, 2);  // intra with quantiser
        bits.Put(state.scaleCode, kScaleBits);
    } else {
        bits.Put(0x3, 2);  // address increment 1, intra
    }
    static_assert(kLumaBlocks + 2 == kBlocksPerMacroblock);
    alignas(32) int32_t coefficients[64];
    if (!state.avx2) {
        sBlockDctMacroblockSamples samples;
        BlockDctGatherSamples(planes, strip, top, &samples);
        for (int b = 0; b < kBlocksPerMacroblock; ++b) {
            BlockDctForward(samples.blocks[b], coefficients);
            PutLevels(bits, state, coefficients, b < kLumaBlocks ? 0 : b - 3);
        }
        return;
    }
    // The transform widens the planes' rows itself.
    for (int b = 0; b < kLumaBlocks; ++b) {
        BlockDctForwardBytesAvx2(planes.LumaRow(strip, top + (b / 2) * 8) + (b % 2) * 8, kBlockDctMacroblock,
                                 coefficients);
        PutLevels(bits, state, coefficients, 0);
    }
    constexpr ptrdiff_t kChromaStride = kBlockDctMacroblock / 2;
    BlockDctForwardQuarterSumsAvx2(&planes.blueSum[planes.ChromaAt(strip, top / 2)], kChromaStride, coefficients);
    PutLevels(bits, state, coefficients, 1);
    BlockDctForwardQuarterSumsAvx2(&planes.redSum[planes.ChromaAt(strip, top / 2)], kChromaStride, coefficients);
    PutLevels(bits, state, coefficients, 2);
}

void PutAlphaPlane(cBlockDctBitWriter& bits, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                   BlockDctAlpha alpha) {
    const int64_t rows = BlockDctPaddedSide(height), columns = BlockDctPaddedSide(width);
    for (int64_t y = 0; y < rows; ++y)
        for (int64_t x = 0; x < columns; x += (alpha == BlockDctAlpha::kFourBit ? 2 : 1)) {
            const uint8_t a = EdgePixel(pixels, width, height, pitch, x, y)[3];
            if (alpha == BlockDctAlpha::kEightBit) {
                bits.PutByte(a);
            } else {
                const uint8_t second = EdgePixel(pixels, width, height, pitch, x + 1, y)[3];
                bits.PutByte(uint8_t((a & 0xF0) | second >> 4));
            }
        }
}

}  // namespace

uint32_t BlockDctScaleCode(int32_t quality) {
    const int32_t code = int32_t(float(100 - quality) * 0.16f + 1.5f);
    return uint32_t(std::clamp<int32_t>(code, kBlockDctMinScaleCode, kBlockDctMaxScaleCode));
}

BlockDctAlpha BlockDctAlphaForBits(uint32_t alphaBits) {
    if (alphaBits == 0) return BlockDctAlpha::kNone;
    return alphaBits <= 4 ? BlockDctAlpha::kFourBit : BlockDctAlpha::kEightBit;
}

size_t BlockDctEncode(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t scaleCode,
                      BlockDctAlpha alpha, uint8_t* output, size_t capacity) {
    return BlockDctEncodeWith(pixels, width, height, pitch, scaleCode, alpha, output, capacity, BlockDctLanes::kDetect);
}

size_t BlockDctEncodeWith(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t scaleCode,
                          BlockDctAlpha alpha, uint8_t* output, size_t capacity, BlockDctLanes lanes) {
    if (width < 1 || height < 1 || width > kBlockDctMaxSide || height > kBlockDctMaxSide) {
        CodecRefuse("block-DCT picture of %d x %d: each side must be 1 to %d", width, height, kBlockDctMaxSide);
        return 0;
    }
    if (scaleCode < 1 || scaleCode > kMaxScaleCode) {
        CodecRefuse("block-DCT scale code %u: must be 1 to %u", scaleCode, kMaxScaleCode);
        return 0;
    }
    if (capacity < kBlockDctHeaderBytes) {
        CodecRefuse("block-DCT output of %zu bytes holds no header", capacity);
        return 0;
    }
    cBlockDctBitWriter bits(output + kBlockDctHeaderBytes, output + std::min<size_t>(capacity, kBlockDctMaxStreamBytes));
    sEncoderState state;
    state.scaleCode = scaleCode;
    state.avx2 = lanes == BlockDctLanes::kDetect && platform::ProcessorHasWideVectors();
    const int64_t across = BlockDctPaddedSide(width) / kBlockDctMacroblock;
    const int64_t down = BlockDctPaddedSide(height) / kBlockDctMacroblock;
    BlockDctMakeQuantiser(scaleCode, &state.quantiser);
    sBlockDctEncoderPlanes planes;
    BlockDctEncoderConvert(pixels, width, height, pitch, state.avx2, &planes);
    for (int64_t column = 0; column < across && !bits.Overflowed(); ++column)
        for (int64_t row = 0; row < down && !bits.Overflowed(); ++row)
            PutMacroblock(bits, state, planes, column, row * kBlockDctMacroblock, column == 0 && row == 0);
    bits.Align();
    for (uint8_t byte : kEndMarker) bits.PutByte(byte);
    while (size_t(bits.Position() - output) % kStreamAlignment != 0 && !bits.Overflowed()) bits.PutByte(0);
    if (alpha != BlockDctAlpha::kNone) PutAlphaPlane(bits, pixels, width, height, pitch, alpha);
    for (size_t i = 0; i < kTrailingZeros; ++i) bits.PutByte(0);
    if (bits.Overflowed()) {
        CodecRefuse("block-DCT stream of %d x %d does not fit %zu bytes (the format's limit is %u)", width, height,
                    capacity, kBlockDctMaxStreamBytes);
        return 0;
    }
    const uint32_t length = uint32_t(bits.Position() - output);
    const uint32_t word = length | (alpha == BlockDctAlpha::kFourBit ? 1u : 0u) << kAlphaModeShift |
                          scaleCode << kScaleShift | (alpha != BlockDctAlpha::kNone ? kAlphaPlaneBit : 0u);
    output[0] = 'G';
    output[1] = 'M';
    output[2] = uint8_t(across);
    output[3] = uint8_t(down);
    for (int i = 0; i < 4; ++i) output[4 + i] = uint8_t(word >> (8 * i));
    return length;
}
