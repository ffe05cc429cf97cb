#include "imagecodecs/codecs/BlockDct.h"

#include "imagecodecs/codecs/BlockDctBits.h"
#include "imagecodecs/codecs/BlockDctTables.h"
#include "imagecodecs/codecs/BlockDctTransform.h"
#include "imagecodecs/codecs/CodecSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// The three components' samples of one macroblock: 16 x 16 luma, 8 x 8 of each chroma.
struct sMacroblockSamples {
    float luma[kBlockDctMacroblock * kBlockDctMacroblock];
    float blue[64];
    float red[64];
};

// Pixel (x, y) of the picture, the edge pixel for positions past the right or bottom edge.
const uint8_t* EdgePixel(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int64_t x, int64_t y) {
    return CallerRow(pixels, pitch, std::min<int64_t>(y, height - 1)) + std::min<int64_t>(x, width - 1) * 4;
}

// The padded picture's samples, converted row by row before the macroblocks are coded
// column by column: reading the caller's rows in macroblock order steps a pitch at a time
// and cost about half the encoding. Luma samples lie in -111..107 and chroma samples in
// -112..112, so a byte holds one luma sample and 16 bits the sum of a 2 x 2 chroma square.
struct sBlockDctEncoderPlanes {
    int64_t columns = 0, rows = 0;  // padded to whole macroblocks
    std::vector<int8_t> luma;       // columns x rows
    std::vector<int16_t> blueSum;   // (columns / 2) x (rows / 2)
    std::vector<int16_t> redSum;
};

void BlockDctEncoderConvert(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                            sBlockDctEncoderPlanes* planes) {
    planes->columns = BlockDctPaddedSide(width);
    planes->rows = BlockDctPaddedSide(height);
    const int64_t halfColumns = planes->columns / 2;
    planes->luma.assign(size_t(planes->columns * planes->rows), 0);
    planes->blueSum.assign(size_t(halfColumns * (planes->rows / 2)), 0);
    planes->redSum.assign(planes->blueSum.size(), 0);
    for (int64_t y = 0; y < planes->rows; ++y) {
        int8_t* luma = &planes->luma[size_t(y * planes->columns)];
        int16_t* blue = &planes->blueSum[size_t((y / 2) * halfColumns)];
        int16_t* red = &planes->redSum[size_t((y / 2) * halfColumns)];
        for (int64_t x = 0; x < planes->columns; ++x) {
            const uint8_t* p = EdgePixel(pixels, width, height, pitch, x, y);
            const float b = p[0], g = p[1], r = p[2];
            const float l = 0.299f * r + 0.587f * g + 0.114f * b;
            luma[x] = int8_t(int32_t(0.85546875f * l + 16.5f - 128.0f + 0.5f));
            blue[x / 2] = int16_t(blue[x / 2] + int32_t((b - l) * 0.5643341f * 0.875f + 0.5f));
            red[x / 2] = int16_t(red[x / 2] + int32_t((r - l) * 0.71326673f * 0.875f + 0.5f));
        }
    }
}

void ConvertMacroblock(const sBlockDctEncoderPlanes& planes, int64_t left, int64_t top, sMacroblockSamples* out) {
    for (int y = 0; y < kBlockDctMacroblock; ++y) {
        const int8_t* luma = &planes.luma[size_t((top + y) * planes.columns + left)];
        for (int x = 0; x < kBlockDctMacroblock; ++x) out->luma[y * kBlockDctMacroblock + x] = float(luma[x]);
    }
    const int64_t halfColumns = planes.columns / 2;
    for (int y = 0; y < 8; ++y) {
        const size_t at = size_t((top / 2 + y) * halfColumns + left / 2);
        for (int x = 0; x < 8; ++x) {
            out->blue[y * 8 + x] = float(planes.blueSum[at + size_t(x)]) * 0.25f;
            out->red[y * 8 + x] = float(planes.redSum[at + size_t(x)]) * 0.25f;
        }
    }
}

void LumaBlock(const sMacroblockSamples& samples, int block, float out[64]) {
    const int left = (block % 2) * 8, top = (block / 2) * 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) out[y * 8 + x] = samples.luma[(top + y) * kBlockDctMacroblock + left + x];
}

int RoundedDc(int32_t dc) { return dc >= 0 ? (dc + 4) / 8 : -((-dc + 4) / 8); }

void Quantise(const int32_t coefficients[64], uint32_t scaleCode, int32_t levels[64]) {
    levels[0] = RoundedDc(coefficients[0]);
    const int32_t m = int32_t(2 * scaleCode);
    for (int i = 1; i < 64; ++i) {
        const int32_t c = coefficients[i], w = kBlockDctIntraMatrix[i];
        const int32_t magnitude = std::min(kMaxCodedLevel, ((3 * m + 2) / 4 + (32 * std::abs(c) + w / 2) / w) / (2 * m));
        levels[i] = c < 0 ? -magnitude : magnitude;
    }
}

int SizeCategory(int32_t value) {
    int size = 0;
    for (uint32_t magnitude = uint32_t(std::abs(value)); magnitude != 0; magnitude >>= 1) ++size;
    return size;
}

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

void PutCoefficients(cBlockDctBitWriter& bits, const int32_t levels[64]) {
    int run = 0;
    for (int position = 1; position < 64; ++position) {
        const int32_t level = levels[kBlockDctZigZag[position]];
        if (level == 0) {
            ++run;
            continue;
        }
        const int magnitude = std::abs(level);
        if (magnitude > kMaxCodedLevel)
            std::fprintf(stderr, "warning:: AC value out of range (run=%d, signed_level=%d)\n", run, level);
        const sBlockDctCode code = BlockDctCoefficientCode(run, magnitude);
        if (code.length > 0) {
            PutCode(bits, code);
            bits.Put(level < 0 ? 1 : 0, 1);
        } else {
            PutEscape(bits, run, std::clamp(level, -kMaxCodedLevel, kMaxCodedLevel));
        }
        run = 0;
    }
    PutCode(bits, kBlockDctEndOfBlock);
}

struct sEncoderState {
    int32_t predictor[3] = {0, 0, 0};  // luma, blue difference, red difference
    uint32_t scaleCode = 0;
};

void PutBlock(cBlockDctBitWriter& bits, sEncoderState& state, const float samples[64], int component) {
    int32_t coefficients[64], levels[64];
    BlockDctForward(samples, coefficients);
    Quantise(coefficients, state.scaleCode, levels);
    PutDc(bits, levels[0] - state.predictor[component], component == 0);
    state.predictor[component] = levels[0];
    PutCoefficients(bits, levels);
}

void PutMacroblock(cBlockDctBitWriter& bits, sEncoderState& state, const sMacroblockSamples& samples, bool first) {
    if (first) {
        bits.Put(0x1, 2);  // intra with quantiser
        bits.Put(state.scaleCode, kScaleBits);
    } else {
        bits.Put(0x3, 2);  // address increment 1, intra
    }
    float block[64];
    for (int b = 0; b < kLumaBlocks; ++b) {
        LumaBlock(samples, b, block);
        PutBlock(bits, state, block, 0);
    }
    PutBlock(bits, state, samples.blue, 1);
    PutBlock(bits, state, samples.red, 2);
    static_assert(kLumaBlocks + 2 == kBlocksPerMacroblock);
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
    const int64_t across = BlockDctPaddedSide(width) / kBlockDctMacroblock;
    const int64_t down = BlockDctPaddedSide(height) / kBlockDctMacroblock;
    sBlockDctEncoderPlanes planes;
    BlockDctEncoderConvert(pixels, width, height, pitch, &planes);
    sMacroblockSamples samples;
    for (int64_t column = 0; column < across && !bits.Overflowed(); ++column)
        for (int64_t row = 0; row < down && !bits.Overflowed(); ++row) {
            ConvertMacroblock(planes, column * kBlockDctMacroblock, row * kBlockDctMacroblock, &samples);
            PutMacroblock(bits, state, samples, column == 0 && row == 0);
        }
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
