#include "imagecodecs/codecs/BlockDct.h"

#include "imagecodecs/codecs/BlockDctBits.h"
#include "imagecodecs/codecs/BlockDctTables.h"
#include "imagecodecs/codecs/BlockDctTransform.h"
#include "imagecodecs/codecs/CodecSupport.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kScaleBits = 5;
constexpr uint32_t kRunBits = 6;
constexpr uint32_t kLookaheadBits = 16;
constexpr uint32_t kShortestValidLookahead = 16;  // below: twelve zero bits lead, no code
constexpr uint32_t kAddressBits = 11;
constexpr int32_t kCoefficientLow = -2048, kCoefficientHigh = 2047;
constexpr uint32_t kLengthMask = (1u << 20) - 1;
constexpr uint32_t kAlphaModeShift = 20;
constexpr uint32_t kAlphaPlaneBit = 1u << 27;
constexpr size_t kTrailingZeros = 16;
constexpr int kComponents = 3;

struct sDecoderState {
    int32_t predictor[kComponents] = {0, 0, 0};
    uint32_t scaleCode = kBlockDctInitialScaleCode;
};

int ReadDcSize(cBlockDctBitReader& bits, bool luma) {
    const sBlockDctCode* codes = luma ? kBlockDctLumaDcSize : kBlockDctChromaDcSize;
    for (int size = 0; size <= kBlockDctMaxDcSize; ++size)
        if (bits.Peek(codes[size].length) == codes[size].bits) {
            bits.Skip(codes[size].length);
            return size;
        }
    return 0;  // every bit pattern has a size; not reached
}

int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, kCoefficientLow, kCoefficientHigh)); }

int32_t ReadEscapeLevel(cBlockDctBitReader& bits) {
    const uint32_t first = bits.Get(8);
    if (first == 0x00) return int32_t(bits.Get(8));
    if (first == 0x80) return int32_t(bits.Get(8)) - 256;
    return first < 0x80 ? int32_t(first) : int32_t(first) - 256;
}

// Answers whether any coefficient after the DC one was read.
bool ReadBlock(cBlockDctBitReader& bits, sDecoderState& state, int component, int32_t block[64]) {
    std::fill(block, block + 64, 0);
    const int size = ReadDcSize(bits, component == 0);
    int32_t difference = 0;
    if (size > 0) {
        const int32_t raw = int32_t(bits.Get(uint32_t(size)));
        difference = raw >= (1 << (size - 1)) ? raw : raw - (1 << size) + 1;
    }
    // Kept within the coefficient range, so no stream can carry the predictor away.
    state.predictor[component] = std::clamp(state.predictor[component] + difference, kCoefficientLow / 8,
                                            kCoefficientHigh / 8);
    block[0] = state.predictor[component] * 8;
    for (int position = 0;;) {
        const uint32_t lookahead = bits.Peek(kLookaheadBits);
        if (lookahead < kShortestValidLookahead) return position > 0;
        const sBlockDctCoefficientEntry entry = BlockDctLookupCoefficient(lookahead);
        int run = 0;
        int32_t level = 0;
        if (entry.kind == sBlockDctCoefficientEntry::kEndOfBlock) {
            bits.Skip(entry.length);
            return position > 0;
        }
        if (entry.kind == sBlockDctCoefficientEntry::kEscape) {
            bits.Skip(entry.length);
            run = int(bits.Get(kRunBits));
            level = ReadEscapeLevel(bits);
        } else if (entry.kind == sBlockDctCoefficientEntry::kPair) {
            bits.Skip(entry.length);
            run = entry.run;
            level = bits.Get(1) ? -int32_t(entry.level) : int32_t(entry.level);
        } else {
            return position > 0;
        }
        position += run + 1;
        if (position > 63) return true;
        const int index = kBlockDctZigZag[position];
        const int64_t magnitude =
            (int64_t(std::abs(level)) * kBlockDctIntraMatrix[index] * int64_t(state.scaleCode)) >> 3;
        block[index] = Saturate(level < 0 ? -magnitude : magnitude);
    }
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

uint8_t Channel(int32_t v) { return uint8_t(std::clamp(v + 128, 0, 255)); }

// The colour conversion's products for every sample value the inverse transform can give
// (-256..255), and the final limiting to 0..255 for every sum they can make.
struct sBlockDctDecoderColourTables {
    static constexpr int kSamples = 512, kSampleOffset = 256;
    static constexpr int kLimits = 2048, kLimitOffset = 1024;  // sums reach -816..813
    int32_t luma[kSamples];  // 76284 y - 16 + 32768 (the rounding)
    int32_t blue[kSamples], greenCb[kSamples], greenCr[kSamples], red[kSamples];
    uint8_t limit[kLimits];  // v + 128 limited to 0..255
};

const sBlockDctDecoderColourTables& BlockDctDecoderColours() {
    static const sBlockDctDecoderColourTables tables = [] {
        sBlockDctDecoderColourTables t{};
        for (int i = 0; i < sBlockDctDecoderColourTables::kSamples; ++i) {
            const int32_t v = i - sBlockDctDecoderColourTables::kSampleOffset;
            t.luma[i] = 76284 * v - 16 + 32768;
            t.blue[i] = 132252 * v;
            t.greenCb[i] = -25625 * v;
            t.greenCr[i] = -53281 * v;
            t.red[i] = 104595 * v;
        }
        for (int i = 0; i < sBlockDctDecoderColourTables::kLimits; ++i)
            t.limit[i] = Channel(i - sBlockDctDecoderColourTables::kLimitOffset);
        return t;
    }();
    return tables;
}

// Four pixels of a row from four luma samples and the two chroma samples they share.
void BlockDctDecoderStorePixelQuad(const int32_t* luma, const int32_t* cb, const int32_t* cr, uint8_t* out) {
    using Tables = sBlockDctDecoderColourTables;
    const Tables& t = BlockDctDecoderColours();
    for (int pair = 0; pair < 2; ++pair) {
        const int u = cb[pair] + Tables::kSampleOffset, v = cr[pair] + Tables::kSampleOffset;
        const int32_t blue = t.blue[u], green = t.greenCb[u] + t.greenCr[v], red = t.red[v];
        for (int i = 0; i < 2; ++i) {
            const int32_t y = t.luma[luma[pair * 2 + i] + Tables::kSampleOffset];
            uint8_t* p = out + (pair * 2 + i) * 4;
            p[0] = t.limit[((y + blue) >> 16) + Tables::kLimitOffset];
            p[1] = t.limit[((y + green) >> 16) + Tables::kLimitOffset];
            p[2] = t.limit[((y + red) >> 16) + Tables::kLimitOffset];
            p[3] = 255;
        }
    }
}

void StoreMacroblock(const int32_t blocks[6][64], uint8_t* destination, int32_t pitch, int64_t left, int64_t top) {
    constexpr int kHalf = kBlockDctMacroblock / 2;
    constexpr int kQuad = 4;
    for (int y = 0; y < kBlockDctMacroblock; ++y) {
        uint8_t* row = CallerRow(destination, pitch, top + y) + left * 4;
        const int32_t* cb = &blocks[4][(y / 2) * kHalf];
        const int32_t* cr = &blocks[5][(y / 2) * kHalf];
        for (int half = 0; half < 2; ++half) {
            const int32_t* luma = &blocks[(y / kHalf) * 2 + half][(y % kHalf) * kHalf];
            for (int x = 0; x < kHalf; x += kQuad) {
                const int column = half * kHalf + x;
                BlockDctDecoderStorePixelQuad(luma + x, cb + column / 2, cr + column / 2, row + column * 4);
            }
        }
    }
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
    sDecoderState state;
    int32_t blocks[6][64];
    for (int64_t column = 0; column < across; ++column)
        for (int64_t row = 0; row < down; ++row) {
            if (bits.Get(1) == 0 && bits.Get(1) == 1) state.scaleCode = bits.Get(kScaleBits);
            for (int b = 0; b < 6; ++b) {
                if (ReadBlock(bits, state, b < 4 ? 0 : b - 3, blocks[b]))
                    BlockDctInverse(blocks[b]);
                else
                    BlockDctInverseDcOnly(blocks[b]);
            }
            const bool last = column == across - 1 && row == down - 1;
            if (!last && !SkipAddressIncrement(bits))
                return CodecRefuse("block-DCT macroblock %lld,%lld: no address increment code", static_cast<long long>(column),
                                   static_cast<long long>(row));
            if (bits.Overran())
                return CodecRefuse("block-DCT macroblocks run past the %u-byte stream", length);
            StoreMacroblock(blocks, destination, pitch, column * kBlockDctMacroblock, row * kBlockDctMacroblock);
        }
    if (!(word & kAlphaPlaneBit)) return true;
    return ReadAlphaPlane(stream, length, word, destination, pitch, across * kBlockDctMacroblock,
                          down * kBlockDctMacroblock, kBlockDctHeaderBytes);
}
