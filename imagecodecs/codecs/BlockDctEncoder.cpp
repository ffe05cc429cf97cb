/*
 * Encodes a picture of four-byte pixels as one block-DCT stream: header, macroblocks, end marker,
 * zero padding, an optional alpha plane and trailing zeros. Each macroblock is converted to
 * samples, transformed, quantised and written block by block through a single bit writer. The
 * encoder state carries the DC predictors from one block to the next, so the order of the blocks
 * is part of the format and cannot be changed on its own. Running out of room is judged once,
 * after the last byte, and the header is stored last because it holds the total length.
 */
#include "imagecodecs/codecs/BlockDct.h"

#include "imagecodecs/codecs/BlockDctBits.h"
#include "imagecodecs/codecs/BlockDctEncoderCodes.h"
#include "imagecodecs/codecs/BlockDctEncoderSamples.h"
#include "imagecodecs/codecs/BlockDctForwardQuantise.h"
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

#include <emmintrin.h>  // SSE2, the x86-64 baseline

namespace {

constexpr int kBlocksPerMacroblock = 6;
constexpr int kLumaBlocks = 4;
constexpr uint32_t kScaleBits = 5;
constexpr uint32_t kMaxScaleCode = 31;
constexpr uint32_t kRunBits = 6;
constexpr int kMaxCodedLevel = 255;
// The one-byte escape form covers -127 to 127. The byte 0x80 (-128) is left out because it
// introduces the long negative form, as 0x00 does the long positive one.
constexpr int kMaxShortEscapeLevel = 127;
constexpr uint8_t kEndMarker[4] = {0x00, 0x00, 0x01, 0x34};
constexpr size_t kStreamAlignment = 16;
constexpr size_t kTrailingZeros = 16;
// The header word keeps the stream's length below this bit, so a length must stay under 1 << 20 or
// it would run into the alpha mode.
constexpr uint32_t kAlphaModeShift = 20;
constexpr uint32_t kScaleShift = 22;
constexpr uint32_t kAlphaPlaneBit = 1u << 27;

// Pixel (x, y) of the picture, the edge pixel for positions past the right or bottom edge.
const uint8_t* EdgePixel(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int64_t x, int64_t y) {
    // Only the far edges are limited, so x and y must not be negative. In a picture 5 wide, x = 7
    // reads column 4.
    return CallerRow(pixels, pitch, std::min<int64_t>(y, height - 1)) + std::min<int64_t>(x, width - 1) * 4;
}

// Eight samples widened to single precision.
inline __attribute__((always_inline)) void BlockDctWidenBytes(const int8_t* in, float* out) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
    // Pairing each byte with itself puts it in the upper half of a word, and the arithmetic shift
    // then extends its sign: 0xF0 becomes 0xF0F0, then 0xFFF0, still -16.
    const __m128i words = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
    _mm_storeu_ps(out, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16)));
    _mm_storeu_ps(out + 4, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16)));
}

// Eight chroma sums as their means (exact in single precision).
inline __attribute__((always_inline)) void BlockDctWidenSums(const int16_t* in, float* out) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Each sum is of four pixels. Scaling after the conversion keeps the fraction: a sum of 10
    // becomes 2.5, where an integer shift would lose the half.
    const __m128 quarter = _mm_set1_ps(0.25f);
    _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16)), quarter));
    _mm_storeu_ps(out + 4,
                  _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16)), quarter));
}

// A macroblock's six blocks of samples (four luma, blue, red) in single precision.
struct sBlockDctMacroblockSamples {
    alignas(32) float blocks[kBlocksPerMacroblock][64];
};

void BlockDctGatherSamples(const sBlockDctMacroblockPixels& pixels, sBlockDctMacroblockSamples* out) {
    for (int b = 0; b < kLumaBlocks; ++b) {
        // Blocks go left to right, then down: block 3 starts at column 8 of row 8.
        const int left = (b % 2) * 8, blockTop = (b / 2) * 8;
        for (int y = 0; y < 8; ++y)
            BlockDctWidenBytes(pixels.luma + (blockTop + y) * kBlockDctMacroblock + left, out->blocks[b] + y * 8);
    }
    for (int y = 0; y < 8; ++y) {
        BlockDctWidenSums(pixels.blueSum + y * kBlockDctChromaSide, out->blocks[4] + y * 8);
        BlockDctWidenSums(pixels.redSum + y * kBlockDctChromaSide, out->blocks[5] + y * 8);
    }
}

void PutCode(cBlockDctBitWriter& bits, const sBlockDctCode& code) { bits.PutFitting(code.bits, code.length); }

// Writes the escape code, the zero run in 6 bits and the level in one or two bytes. A level of 200
// goes as 0x00 0xC8 and -200 as 0x80 0x38; levels within 127 either way take the last byte alone.
// The caller limits the level to 255 either way.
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

// Inlined, as PutLevels is: one function per macroblock saves and restores its registers
// once instead of at every block.
inline __attribute__((always_inline)) void PutCoefficients(cBlockDctBitWriter& bits, const int16_t levels[64],
                                                           uint64_t nonzero) {
    // Position 0 is the DC level, coded by PutLevels, so runs count from just after it: a first
    // nonzero level at position 3 has a run of 2.
    int last = 0;
    // The mask is reordered from raster to scan order; each pass takes the lowest set bit and
    // clears it, so zeros cost no iterations.
    for (uint64_t scan = BlockDctScanFromRaster(nonzero); scan != 0; scan &= scan - 1) {
        const int position = std::countr_zero(scan);
        const int run = position - last - 1;
        last = position;
        const int32_t level = levels[kBlockDctZigZag[position]];
        // 0 cannot be mistaken for a code, since a real packed run has a nonzero length in its low
        // bits.
        const uint32_t packed = BlockDctSignedPairRun(run, level);
        if (packed != 0) [[likely]] {
            bits.PutFitting(BlockDctPackedBits(packed), BlockDctPackedLength(packed));
        } else {
            // Without the limit a level would wrap: 300 would be written as 0x00 0x2C and read as
            // 44.
            PutEscape(bits, run, std::clamp(level, -kMaxCodedLevel, kMaxCodedLevel));
        }
    }
    PutCode(bits, kBlockDctEndOfBlock);
}

// A DC difference past the table (never from 8-bit samples) is warned about and coded with
// the size of the largest difference, keeping its low bits: kept out of the inlined block
// coding.
__attribute__((noinline)) uint32_t PackedDcBitsPastTable(int32_t difference, bool luma) {
    std::fprintf(stderr, "warning:: DC value out of range (%d)\n", difference);
    // 255 needs 8 bits, so the size is 8, and a difference of 300 is written as 300 & 255 = 44.
    const uint32_t size = uint32_t(std::bit_width(uint32_t(kMaxCodedLevel)));
    return BlockDctPackDcRun(luma ? kBlockDctLumaDcSize[size] : kBlockDctChromaDcSize[size], difference, size);
}

// A DC difference's packed run, from the table for the differences it holds (all of 8-bit
// samples').
// The table holds exactly the differences the coder codes without the warning.
static_assert(kBlockDctDcTableReach == kMaxCodedLevel);
inline __attribute__((always_inline)) uint32_t PackedDcBits(int32_t difference, bool luma) {
    // One unsigned comparison checks both ends: -256 + 255 is -1, which becomes a huge value and
    // fails just as 256 does.
    if (uint32_t(difference + kBlockDctDcTableReach) < uint32_t(kBlockDctDcTableEntries)) [[likely]]
        return (luma ? kBlockDctDcRuns.luma : kBlockDctDcRuns.chroma)[difference + kBlockDctDcTableReach];
    return PackedDcBitsPastTable(difference, luma);
}

// What carries over between macroblocks of one picture. The predictors start at 0 and are not
// reset at any macroblock; the scale code, lane choice and quantiser stay fixed once set.
struct sEncoderState {
    int32_t predictor[3] = {0, 0, 0};  // luma, blue difference, red difference
    uint32_t scaleCode = 0;
    bool avx2 = false;
    sBlockDctQuantiser quantiser;
};

// A block's levels coded, nonzero marking where they are not 0 (bit i for raster index i).
inline __attribute__((always_inline)) void PutLevels(cBlockDctBitWriter& bits, sEncoderState& state,
                                                     const int16_t levels[64], uint64_t nonzero, int component) {
    // The difference is between quantised levels, not coefficients, so the decoder can repeat the
    // sum exactly. The four luma blocks share predictor 0, each predicted from the one before.
    const uint32_t dc = PackedDcBits(levels[0] - state.predictor[component], component == 0);
    state.predictor[component] = levels[0];
    // Bit 0 is masked out because the DC difference is written whether or not the DC level is 0.
    if ((nonzero & ~uint64_t(1)) == 0) {
        // Only the DC level: its bits and the end of the block in one go.
        bits.PutFitting(BlockDctPackedBits(dc) << kBlockDctEndOfBlock.length | kBlockDctEndOfBlock.bits,
                        BlockDctPackedLength(dc) + kBlockDctEndOfBlock.length);
        return;
    }
    bits.PutFitting(BlockDctPackedBits(dc), BlockDctPackedLength(dc));
    PutCoefficients(bits, levels, nonzero);
}

void PutMacroblock(cBlockDctBitWriter& bits, sEncoderState& state, const sBlockDctMacroblockPixels& pixels,
                   bool first) {
    // The scale code is sent with the picture's first macroblock only; the later ones carry just
    // their type.
    if (first) {
        bits.Put(0x1, 2);  // intra with quantiser
        bits.Put(state.scaleCode, kScaleBits);
    } else {
        bits.Put(0x3, 2);  // address increment 1, intra
    }
    static_assert(kLumaBlocks + 2 == kBlocksPerMacroblock);
    // One buffer serves all six blocks, so each block must be written out before the next is
    // quantised.
    alignas(32) int16_t levels[64];
    if (!state.avx2) {
        sBlockDctMacroblockSamples samples;
        BlockDctGatherSamples(pixels, &samples);
        alignas(32) int32_t coefficients[64];
        for (int b = 0; b < kBlocksPerMacroblock; ++b) {
            BlockDctForward(samples.blocks[b], coefficients);
            const uint64_t nonzero = BlockDctQuantise(state.quantiser, coefficients, levels);
            // Blocks 0 to 3 use the luma predictor; b - 3 turns block 4 into component 1 (blue)
            // and block 5 into 2 (red).
            PutLevels(bits, state, levels, nonzero, b < kLumaBlocks ? 0 : b - 3);
        }
        return;
    }
    // The transform widens the samples' rows itself and hands its coefficients straight
    // to the quantiser.
    for (int b = 0; b < kLumaBlocks; ++b) {
        // The offset picks the block's first sample inside the 16-wide luma square: block 3 starts
        // at 8 * 16 + 8 = 136.
        const uint64_t nonzero = BlockDctForwardQuantiseBytesAvx2(
            pixels.luma + (b / 2) * 8 * kBlockDctMacroblock + (b % 2) * 8, kBlockDctMacroblock, state.quantiser, levels);
        PutLevels(bits, state, levels, nonzero, 0);
    }
    const uint64_t blueNonzero =
        BlockDctForwardQuantiseQuarterSumsAvx2(pixels.blueSum, kBlockDctChromaSide, state.quantiser, levels);
    PutLevels(bits, state, levels, blueNonzero, 1);
    const uint64_t redNonzero =
        BlockDctForwardQuantiseQuarterSumsAvx2(pixels.redSum, kBlockDctChromaSide, state.quantiser, levels);
    PutLevels(bits, state, levels, redNonzero, 2);
}

// Column by column, each macroblock converted into a cached buffer just before its blocks
// are coded.
void PutMacroblocks(cBlockDctBitWriter& bits, sEncoderState& state, const sBlockDctSource& source, int64_t across,
                    int64_t down) {
    sBlockDctMacroblockPixels macroblock;
    // Both loops stop at an overflow, so a full output costs no further conversions;
    // BlockDctEncodeWith then refuses the result.
    for (int64_t column = 0; column < across && !bits.Overflowed(); ++column)
        for (int64_t row = 0; row < down && !bits.Overflowed(); ++row) {
            BlockDctConvertMacroblock(source, column * kBlockDctMacroblock, row * kBlockDctMacroblock, state.avx2,
                                      &macroblock);
            PutMacroblock(bits, state, macroblock, column == 0 && row == 0);
        }
}

// Writes alpha uncompressed, row by row over the padded size, with edge pixels repeated into the
// padding. The four-bit form packs two pixels to a byte, the left one in the high half: 0xAB and
// 0xCD give 0xAC.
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
    // Lower quality gives a larger code, rounded by truncation: 100 gives 1.5, so 1; 50 gives 9.5,
    // so 9; 0 gives 17.5, so 17. The limits then apply.
    const int32_t code = int32_t(float(100 - quality) * 0.16f + 1.5f);
    return uint32_t(std::clamp<int32_t>(code, kBlockDctMinScaleCode, kBlockDctMaxScaleCode));
}

BlockDctAlpha BlockDctAlphaForBits(uint32_t alphaBits) {
    // Depths of 1 to 4 bits share the four-bit plane; anything deeper takes a full byte.
    if (alphaBits == 0) return BlockDctAlpha::kNone;
    return alphaBits <= 4 ? BlockDctAlpha::kFourBit : BlockDctAlpha::kEightBit;
}

size_t BlockDctEncode(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t scaleCode,
                      BlockDctAlpha alpha, uint8_t* output, size_t capacity) {
    return BlockDctEncodeWith(pixels, width, height, pitch, scaleCode, alpha, output, capacity, BlockDctLanes::kDetect);
}

// Returns the stream's length in bytes, header included, or 0 when it refuses. After an overflow
// the output may hold part of a stream, but its header has not been written. Any lanes value but
// kDetect forces the SSE2 path.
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
    // Checked before the writer is made, because the writer starts past the header and the header
    // bytes are later stored without a bounds check.
    if (capacity < kBlockDctHeaderBytes) {
        CodecRefuse("block-DCT output of %zu bytes holds no header", capacity);
        return 0;
    }
    // Ending the writer at the smaller of the two limits lets one overflow test cover both the
    // caller's buffer and the format's maximum.
    cBlockDctBitWriter bits(output + kBlockDctHeaderBytes, output + std::min<size_t>(capacity, kBlockDctMaxStreamBytes));
    sEncoderState state;
    state.scaleCode = scaleCode;
    state.avx2 = lanes == BlockDctLanes::kDetect && platform::ProcessorHasWideVectors();
    const int64_t across = BlockDctPaddedSide(width) / kBlockDctMacroblock;
    const int64_t down = BlockDctPaddedSide(height) / kBlockDctMacroblock;
    BlockDctMakeQuantiser(scaleCode, &state.quantiser);
    PutMacroblocks(bits, state, sBlockDctSource{pixels, width, height, pitch}, across, down);
    // The marker must start on a whole byte. The zeros after it run to a multiple of 16 counted
    // from the start of the output, not from its address: at 45 bytes, three are added.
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
    // From the lowest bit: length, alpha mode at bit 20, scale code at 22 to 26, alpha flag at 27.
    // Length 0x1000 with scale code 9 and four-bit alpha gives 0x0A501000.
    const uint32_t word = length | (alpha == BlockDctAlpha::kFourBit ? 1u : 0u) << kAlphaModeShift |
                          scaleCode << kScaleShift | (alpha != BlockDctAlpha::kNone ? kAlphaPlaneBit : 0u);
    output[0] = 'G';
    output[1] = 'M';
    // The macroblock counts get one byte each, so kBlockDctMaxSide has to keep both at 255 or
    // below.
    output[2] = uint8_t(across);
    output[3] = uint8_t(down);
    // Stored lowest byte first by shifts, so the result does not depend on the machine's byte
    // order.
    for (int i = 0; i < 4; ++i) output[4 + i] = uint8_t(word >> (8 * i));
    return length;
}
