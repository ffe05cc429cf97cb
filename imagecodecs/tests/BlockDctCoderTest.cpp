#include "imagecodecs/codecs/BlockDct.h"
#include "imagecodecs/codecs/BlockDctBits.h"
#include "imagecodecs/codecs/BlockDctDequantise.h"
#include "imagecodecs/codecs/BlockDctFastCodes.h"
#include "imagecodecs/codecs/BlockDctInverseCorner.h"
#include "imagecodecs/codecs/BlockDctQuantise.h"
#include "imagecodecs/codecs/BlockDctTables.h"
#include "imagecodecs/codecs/BlockDctTransform.h"
#include "imagecodecs/tests/ImageTestSupport.h"
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>

namespace {

// A smooth picture with edges and a little noise, blue, green, red, alpha.
std::vector<uint8_t> GmTestPicture(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const int noise = int(random() % 6) - 3;
            p[0] = uint8_t(std::clamp(int(120 + 90 * std::sin(double(x) / 7.0)) + noise, 0, 255));
            p[1] = uint8_t(std::clamp(x * 2 + y * 2 + noise, 0, 255));
            p[2] = uint8_t(((x / 16 + y / 16) % 2) ? 200 : 60);
            p[3] = uint8_t((x * 16 + y * 5) % 256);
        }
    return out;
}

std::vector<uint8_t> GmEncode(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, uint32_t scaleCode,
                              BlockDctAlpha alpha = BlockDctAlpha::kNone) {
    std::vector<uint8_t> out(pixels.size() * 4 + 1024);
    out.resize(BlockDctEncode(pixels.data(), width, height, width * 4, scaleCode, alpha, out.data(), out.size()));
    return out;
}

// The padded picture the decoder writes; empty when it refuses.
std::vector<uint8_t> GmDecode(const std::vector<uint8_t>& stream, int32_t width, int32_t height) {
    const int64_t paddedWidth = BlockDctPaddedSide(width);
    std::vector<uint8_t> out(size_t(paddedWidth * BlockDctPaddedSide(height) * 4));
    if (!BlockDctDecode(out.data(), int32_t(paddedWidth * 4), stream.data(), stream.size(), width, height)) return {};
    return out;
}

// PSNR over the colour channels of the visible part.
double GmPsnr(const std::vector<uint8_t>& original, const std::vector<uint8_t>& padded, int32_t width,
              int32_t height) {
    const int64_t paddedWidth = BlockDctPaddedSide(width);
    double sum = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(original[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)]) -
                                 double(padded[size_t((y * paddedWidth + x) * 4 + c)]);
                sum += d * d;
            }
    const double mse = sum / (double(width) * height * 3);
    return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

std::vector<uint8_t> GmHexBytes(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size() && text[i] != '\n'; i += 2)
        out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// A string of '0' and '1' as bytes, zero bits completing the last one.
std::vector<uint8_t> GmBitString(const std::string& bits) {
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') out[i / 8] = uint8_t(out[i / 8] | 0x80 >> (i % 8));
    return out;
}

uint32_t GmWord(const std::vector<uint8_t>& stream) {
    return uint32_t(stream[4]) | uint32_t(stream[5]) << 8 | uint32_t(stream[6]) << 16 | uint32_t(stream[7]) << 24;
}

}  // namespace

TEST(BlockDctCoder, QualityGivesTheScaleCode) {
    const std::pair<int32_t, uint32_t> cases[] = {{100, 1}, {75, 5}, {50, 9}, {0, 17}, {120, 1}, {-40, 17}};
    for (const auto& [quality, code] : cases) EXPECT_EQ(BlockDctScaleCode(quality), code) << quality;
    EXPECT_EQ(BlockDctAlphaForBits(0), BlockDctAlpha::kNone);
    EXPECT_EQ(BlockDctAlphaForBits(4), BlockDctAlpha::kFourBit);
    EXPECT_EQ(BlockDctAlphaForBits(5), BlockDctAlpha::kEightBit);
}

// Uniform grey 16 x 32: the whole stream bit for bit. Luma samples are -1 (DC -1), chroma 0;
// the first macroblock carries the scale code, the second codes every DC difference as 0.
TEST(BlockDctCoder, UniformGreyStreamBitForBit) {
    std::vector<uint8_t> grey(16 * 32 * 4, 128);
    for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;  // the decoder answers alpha 255
    const std::vector<uint8_t> stream = GmEncode(grey, 16, 32, BlockDctScaleCode(100));
    ASSERT_GE(stream.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 4), (std::vector<uint8_t>{'G', 'M', 1, 2}));
    EXPECT_EQ(GmWord(stream), uint32_t(stream.size()) | 1u << 22);
    EXPECT_EQ(stream.size() % 16, 0u);
    const std::string first = "01" "00001" "00" "0" "10" "10010" "10010" "10010" "0010" "0010";
    const std::string second = "11" "10010" "10010" "10010" "10010" "0010" "0010";
    std::vector<uint8_t> expected = GmBitString(first + second);
    expected.insert(expected.end(), {0x00, 0x00, 0x01, 0x34});
    ASSERT_GE(stream.size(), 8 + expected.size() + 16);
    EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 8, stream.begin() + 8 + long(expected.size())), expected);
    EXPECT_TRUE(std::all_of(stream.begin() + 8 + long(expected.size()), stream.end(), [](uint8_t b) { return b == 0; }));
    const std::vector<uint8_t> decoded = GmDecode(stream, 16, 32);
    ASSERT_FALSE(decoded.empty());
    EXPECT_LE(MaxChannelDifference(decoded, grey), 3);
}

// Width 17 codes two macroblock columns and decodes into 32-pixel rows; the encoder reads
// only the caller's 17 x 17 pixels (the sanitizer would see more).
TEST(BlockDctCoder, OddSizesRepeatEdgePixelsAndFillTheirPaddedRows) {
    const std::vector<uint8_t> picture = GmTestPicture(17, 17, 1);
    const std::vector<uint8_t> stream = GmEncode(picture, 17, 17, 1);
    ASSERT_GE(stream.size(), 8u);
    EXPECT_EQ(stream[2], 2);
    EXPECT_EQ(stream[3], 2);
    const std::vector<uint8_t> decoded = GmDecode(stream, 17, 17);
    ASSERT_EQ(decoded.size(), 32u * 32 * 4);
    // Past the edge the pixels repeat the edge: column 31 of row 5 is near column 16's.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(decoded[(5 * 32 + 31) * 4 + c], picture[(5 * 17 + 16) * 4 + c], 12) << c;
    EXPECT_GT(GmPsnr(picture, decoded, 17, 17), 35.0);
    // The header must match the caller's size.
    EXPECT_TRUE(GmDecode(stream, 16, 17).empty());
    EXPECT_TRUE(GmDecode(stream, 17, 33).empty());
}

TEST(BlockDctCoder, QualityFloors) {
    const std::vector<uint8_t> picture = GmTestPicture(64, 48, 2);
    struct sCase {
        int32_t quality;
        double floor;
    };
    for (const sCase& c : {sCase{100, 35.0}, sCase{90, 28.0}, sCase{75, 28.0}}) {
        const std::vector<uint8_t> decoded = GmDecode(GmEncode(picture, 64, 48, BlockDctScaleCode(c.quality)), 64, 48);
        ASSERT_FALSE(decoded.empty());
        EXPECT_GE(GmPsnr(picture, decoded, 64, 48), c.floor) << c.quality;
    }
}

TEST(BlockDctCoder, AlphaPlanesOfFourAndEightBits) {
    const std::vector<uint8_t> picture = GmTestPicture(20, 10, 3);
    struct sCase {
        BlockDctAlpha alpha;
        uint32_t planeBytes;
        uint32_t modeBits;
    };
    for (const sCase& c : {sCase{BlockDctAlpha::kFourBit, 32 * 16 / 2, 1}, sCase{BlockDctAlpha::kEightBit, 32 * 16, 0}}) {
        const std::vector<uint8_t> plain = GmEncode(picture, 20, 10, 5);
        const std::vector<uint8_t> stream = GmEncode(picture, 20, 10, 5, c.alpha);
        ASSERT_EQ(stream.size(), plain.size() + c.planeBytes);
        EXPECT_EQ(GmWord(stream) >> 20, c.modeBits | 5u << 2 | 1u << 7);
        const std::vector<uint8_t> decoded = GmDecode(stream, 20, 10);
        ASSERT_FALSE(decoded.empty());
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const uint8_t a = picture[size_t(y * 20 + x) * 4 + 3];
                const uint8_t expected = c.alpha == BlockDctAlpha::kFourBit ? uint8_t((a >> 4) * 17) : a;
                ASSERT_EQ(decoded[size_t(y * 32 + x) * 4 + 3], expected) << x << "," << y;
            }
        EXPECT_EQ(GmDecode(plain, 20, 10)[3], 255);
    }
}

TEST(BlockDctCoder, RefusesWhatTheHeaderCannotHoldAndStreamsThatRunShort) {
    std::vector<uint8_t> pixels(4 * 4081, 0);
    std::vector<uint8_t> out(1 << 16);
    EXPECT_EQ(BlockDctEncode(pixels.data(), 4081, 1, 4081 * 4, 1, BlockDctAlpha::kNone, out.data(), out.size()), 0u);
    // Noise at quality 100 reaches 1 MiB: the 20-bit length would wrap.
    constexpr int32_t kNoiseSide = 840;
    std::vector<uint8_t> noise(size_t(kNoiseSide) * kNoiseSide * 4);
    std::mt19937 random(5);
    for (uint8_t& b : noise) b = uint8_t(random());
    std::vector<uint8_t> big(noise.size() + 1024);
    EXPECT_EQ(BlockDctEncode(noise.data(), kNoiseSide, kNoiseSide, kNoiseSide * 4, 1, BlockDctAlpha::kNone, big.data(),
                             big.size()),
              0u);
    // A stream cut anywhere, or with its length field past the data, is refused.
    const std::vector<uint8_t> stream = GmEncode(GmTestPicture(32, 32, 4), 32, 32, 1);
    for (size_t keep : {size_t(3), size_t(8), stream.size() / 2, stream.size() - 1}) {
        std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(keep));
        EXPECT_TRUE(GmDecode(cut, 32, 32).empty()) << keep;
    }
}

TEST(BlockDctCoder, ForwardTransformMatchesADoublePrecisionDct) {
    std::mt19937 random(6);
    std::ostringstream samples;
    std::vector<float> ours;
    for (int block = 0; block < 4; ++block) {
        float in[64], out[64];
        for (float& v : in) v = float(int(random() % 256) - 128), samples << v << ' ';
        BlockDctForwardExact(in, out);
        ours.insert(ours.end(), out, out + 64);
    }
    const std::string script =
        "import sys, numpy as np\n"
        "v = np.array(sys.argv[1].split(), dtype=float).reshape(-1, 8, 8)\n"
        "k = np.arange(8)\n"
        "c = np.sqrt(2 / 8) * np.cos((2 * k[None, :] + 1) * k[:, None] * np.pi / 16); c[0] /= np.sqrt(2)\n"
        "print(' '.join('%.6f' % x for b in v for x in (c @ b @ c.T).ravel()))\n";
    const ProgramRun run = RunProgram({"/usr/bin/python3", "-c", script, samples.str()});
    ASSERT_EQ(run.status, 0);
    std::istringstream in(run.out);
    for (float value : ours) {
        double reference = 0;
        ASSERT_TRUE(in >> reference);
        EXPECT_NEAR(value, reference, 0.5);
    }
}

// The rounded transforms the encoder uses (four lanes at a time, and eight where the
// processor has AVX2, from bytes or from quarters of 16-bit sums) give each coefficient of
// the plain one, rounded as x + 0.5 cut toward zero, for noise, flat blocks and extremes.
TEST(BlockDctCoder, RoundedForwardTransformEqualsThePlainOne) {
    const bool avx2 = platform::ProcessorHasWideVectors();
    std::mt19937 random(8);
    for (int block = 0; block < 200; ++block) {
        alignas(16) float in[64];
        float exact[64];
        for (int i = 0; i < 64; ++i) {
            const int kind = block % 4;
            in[i] = kind == 0   ? float(int(random() % 224) - 112)
                    : kind == 1 ? float(block % 2 ? 107 : -111)
                    : kind == 2 ? float(((i % 8) + (i / 8)) % 2 ? 112 : -112)
                                : float(int(random() % 897) - 448) * 0.25f;
        }
        BlockDctForwardExact(in, exact);
        int32_t rounded[64];
        BlockDctForward(in, rounded);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(rounded[i], int32_t(exact[i] + 0.5f)) << block << "," << i;
        if (!avx2) continue;
        // Whole samples as bytes, quarters as their 16-bit sums, eight to a row of ten.
        constexpr ptrdiff_t kStride = 10;
        int8_t bytes[8 * kStride] = {};
        int16_t sums[8 * kStride] = {};
        for (int i = 0; i < 64; ++i) bytes[i / 8 * kStride + i % 8] = int8_t(in[i]);
        for (int i = 0; i < 64; ++i) sums[i / 8 * kStride + i % 8] = int16_t(in[i] * 4);
        if (block % 4 == 3)
            BlockDctForwardQuarterSumsAvx2(sums, kStride, rounded);
        else
            BlockDctForwardBytesAvx2(bytes, kStride, rounded);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(rounded[i], int32_t(exact[i] + 0.5f)) << "AVX2 " << block << "," << i;
    }
}

// The quantiser's products with reciprocals give the integer divisions' levels for every
// scale code, every matrix weight and every magnitude up to its bound, of either sign; so
// does the eight-lane form where the processor has AVX2. Both answer the nonzero levels'
// positions.
TEST(BlockDctCoder, QuantiserEqualsIntegerDivision) {
    std::vector<uint64_t (*)(const sBlockDctQuantiser&, const int32_t*, int16_t*)> forms = {&BlockDctQuantise};
    if (platform::ProcessorHasWideVectors()) forms.push_back(&BlockDctQuantiseAvx2);
    for (auto quantise : forms) {
        for (uint32_t scaleCode = 1; scaleCode <= 31; ++scaleCode) {
            sBlockDctQuantiser quantiser;
            BlockDctMakeQuantiser(scaleCode, &quantiser);
            const int32_t m = int32_t(2 * scaleCode);
            for (int32_t base = -kBlockDctQuantiseMaxMagnitude; base <= kBlockDctQuantiseMaxMagnitude; base += 64) {
                alignas(16) int32_t coefficients[64];
                alignas(16) int16_t levels[64];
                // Each coefficient position takes its own magnitude, so every weight meets them all.
                for (int i = 0; i < 64; ++i) coefficients[i] = std::clamp(base + i, -kBlockDctQuantiseMaxMagnitude,
                                                                          kBlockDctQuantiseMaxMagnitude);
                for (int shift = 0; shift < 64; ++shift) {
                    std::rotate(coefficients, coefficients + 1, coefficients + 64);
                    const uint64_t nonzero = quantise(quantiser, coefficients, levels);
                    for (int i = 0; i < 64; ++i) ASSERT_EQ((nonzero >> i) & 1, levels[i] != 0 ? 1u : 0u) << i;
                    const int32_t dc = coefficients[0];
                    ASSERT_EQ(levels[0], dc >= 0 ? (dc + 4) / 8 : -((-dc + 4) / 8)) << dc;
                    for (int i = 1; i < 64; ++i) {
                        const int32_t c = coefficients[i], w = kBlockDctIntraMatrix[i];
                        const int32_t magnitude = std::min(255, ((3 * m + 2) / 4 + (32 * std::abs(c) + w / 2) / w) / (2 * m));
                        ASSERT_EQ(levels[i], c < 0 ? -magnitude : magnitude) << scaleCode << " c " << c << " w " << w;
                    }
                }
            }
        }
    }
}

// Blocks with one group of sixteen coefficients at a common magnitude and the rest zero,
// the magnitude stepping over every position's first nonzero level: the eight-lane form,
// which takes quotients only for groups with nonzero levels, gives the integer divisions'
// levels and their positions, as the four-lane form does.
TEST(BlockDctCoder, SparseBlocksQuantiseAsTheIntegerDivision) {
    std::vector<uint64_t (*)(const sBlockDctQuantiser&, const int32_t*, int16_t*)> forms = {&BlockDctQuantise};
    if (platform::ProcessorHasWideVectors()) forms.push_back(&BlockDctQuantiseAvx2);
    constexpr int32_t kHighestFirstLevel = 256;  // above every scale code's smallest nonzero magnitude
    for (auto quantise : forms)
        for (uint32_t scaleCode = 1; scaleCode <= 31; ++scaleCode) {
            sBlockDctQuantiser quantiser;
            BlockDctMakeQuantiser(scaleCode, &quantiser);
            const int32_t m = int32_t(2 * scaleCode);
            for (int group = 0; group < 64; group += 16)
                for (int32_t magnitude = 0; magnitude <= kHighestFirstLevel; ++magnitude) {
                    alignas(32) int32_t coefficients[64] = {};
                    alignas(32) int16_t levels[64];
                    for (int i = group; i < group + 16; ++i) coefficients[i] = i % 2 ? -magnitude : magnitude;
                    const uint64_t nonzero = quantise(quantiser, coefficients, levels);
                    for (int i = 1; i < 64; ++i) {
                        const int32_t c = coefficients[i], w = kBlockDctIntraMatrix[i];
                        const int32_t level = std::min(255, ((3 * m + 2) / 4 + (32 * std::abs(c) + w / 2) / w) / (2 * m));
                        ASSERT_EQ(levels[i], c < 0 ? -level : level) << scaleCode << " c " << c << " at " << i;
                        ASSERT_EQ((nonzero >> i) & 1, level != 0 ? 1u : 0u) << scaleCode << " c " << c << " at " << i;
                    }
                }
        }
}

// The writer puts each value's low count bits, most significant first, for every count
// from 0 to 32 at every bit offset across whole words: the masked form drops the bits above
// the count, the unmasked form takes values that fit.
TEST(BlockDctCoder, WriterPutsTheLowBitsOfEachValue) {
    std::mt19937 random(31);
    std::vector<uint8_t> written(4096);
    cBlockDctBitWriter bits(written.data(), written.data() + written.size());
    std::string expected;
    for (int i = 0; i < 1500; ++i) {
        const uint32_t count = uint32_t(random() % 33);
        const uint32_t value = count == 32 ? uint32_t(random()) : uint32_t(random()) & ((1u << count) - 1);
        for (uint32_t bit = count; bit-- > 0;) expected += (value >> bit) & 1 ? '1' : '0';
        if (i % 2)
            bits.PutFitting(value, count);
        else
            bits.Put(value | (count < 32 ? ~0u << count : 0u), count);
    }
    bits.Align();
    ASSERT_FALSE(bits.Overflowed());
    written.resize(size_t(bits.Position() - written.data()));
    EXPECT_EQ(written, GmBitString(expected));
}

// The encoder's scan mask from a raster mask has the zig-zag scan's position of every
// raster bit after the DC one: single bits, sparse and dense masks, all bits.
TEST(BlockDctCoder, ScanFromRasterFollowsTheZigZagScan) {
    std::mt19937_64 random(16);
    std::vector<uint64_t> rasters = {0, 1, ~uint64_t(0)};
    for (int i = 0; i < 64; ++i) rasters.push_back(uint64_t(1) << i);
    for (int i = 0; i < 2000; ++i) rasters.push_back(random() & random() & (i % 2 ? random() : ~uint64_t(0)));
    for (uint64_t raster : rasters) {
        uint64_t expected = 0;
        for (int position = 1; position < kBlockDctCoefficients; ++position)
            if ((raster >> kBlockDctZigZag[position]) & 1) expected |= uint64_t(1) << position;
        ASSERT_EQ(BlockDctScanFromRaster(raster), expected) << std::hex << raster;
    }
}

// The decoder's two look-up tables answer every 16-bit lookahead with the one code it
// starts with, found here by trying each code in turn.
TEST(BlockDctCoder, CoefficientLookupFindsTheCodeEachLookaheadStartsWith) {
    using Entry = sBlockDctCoefficientEntry;
    auto starts = [](uint32_t lookahead, const sBlockDctCode& code) {
        return code.length > 0 && lookahead >> (16 - code.length) == code.bits;
    };
    std::vector<std::pair<sBlockDctCode, Entry>> codes = {
        {kBlockDctEndOfBlock, {Entry::kEndOfBlock, kBlockDctEndOfBlock.length, 0, 0}},
        {kBlockDctEscape, {Entry::kEscape, kBlockDctEscape.length, 0, 0}}};
    for (int run = 0; run <= kBlockDctMaxRun; ++run)
        for (int level = 1; level <= kBlockDctMaxLevel; ++level) {
            const sBlockDctCode code = BlockDctCoefficientCode(run, level);
            if (code.length > 0) codes.push_back({code, {Entry::kPair, code.length, uint8_t(run), uint8_t(level)}});
        }
    int found[4] = {};
    for (uint32_t lookahead = 0; lookahead < (1u << 16); ++lookahead) {
        Entry expected{Entry::kInvalid, 0, 0, 0};
        for (const auto& [code, entry] : codes)
            if (starts(lookahead, code)) expected = entry;
        const Entry entry = BlockDctLookupCoefficient(lookahead);
        ASSERT_EQ(entry.kind, expected.kind) << lookahead;
        ASSERT_EQ(entry.length, expected.length) << lookahead;
        ASSERT_EQ(entry.run, expected.run) << lookahead;
        ASSERT_EQ(entry.level, expected.level) << lookahead;
        ++found[entry.kind];
    }
    // Only lookaheads of twelve leading zeros start with no code.
    EXPECT_EQ(found[Entry::kInvalid], 16);
}

// The decoder's table of short codes agrees with the full look-up for every lookahead: the
// same run, level and length (with the sign bit, which it reads), or the end of the block;
// the codes it leaves out are longer than its bits. Most of the short codes are in it.
TEST(BlockDctCoder, FastCodesAgreeWithTheFullLookup) {
    constexpr uint32_t kLookaheadBits = 16, kShift = kLookaheadBits - kBlockDctFastCodeBits;
    int inTable = 0;
    for (uint32_t lookahead = 16; lookahead < (1u << kLookaheadBits); ++lookahead) {
        const sBlockDctCoefficientEntry entry = BlockDctLookupCoefficient(lookahead);
        const sBlockDctFastCode fast = kBlockDctFastCodes.codes[lookahead >> kShift];
        const bool shortPair = entry.kind == sBlockDctCoefficientEntry::kPair && entry.length + 1u <= kBlockDctFastCodeBits;
        if (entry.kind == sBlockDctCoefficientEntry::kEndOfBlock) {
            ASSERT_EQ(fast.length, entry.length) << lookahead;
            ASSERT_EQ(fast.negativeOrEnd, kBlockDctFastEndOfBlock) << lookahead;
            ASSERT_EQ(fast.run, kBlockDctFastEndRun) << lookahead;
        } else if (shortPair) {
            ASSERT_EQ(fast.length, entry.length + 1u) << lookahead;
            ASSERT_EQ(fast.run, entry.run) << lookahead;
            ASSERT_EQ(fast.level, entry.level) << lookahead;
            ASSERT_LT(fast.level, kBlockDctFastLevels) << lookahead;
            ASSERT_EQ(fast.negativeOrEnd, (lookahead >> (kLookaheadBits - entry.length - 1)) & 1) << lookahead;
            ++inTable;
        } else {
            ASSERT_EQ(fast.length, 0) << lookahead;
        }
    }
    EXPECT_GT(inTable, (1 << kLookaheadBits) / 2);
}

// The short codes' coefficients worked out ahead equal the plain formula, the level times
// the weight and scale code over 8, limited to 2047 (2048 for negative levels), at every
// scale code a stream can set, position, level and sign; so do the steps.
TEST(BlockDctCoder, ShortValuesEqualThePlainDequantisation) {
    constexpr uint32_t kScaleCodes = 32;  // five bits
    sBlockDctSteps steps;
    for (uint32_t scaleCode = 0; scaleCode < kScaleCodes; ++scaleCode) {
        BlockDctSetSteps(steps, scaleCode);
        for (int position = 0; position < kBlockDctCoefficients; ++position) {
            const int32_t step = int32_t(kBlockDctIntraMatrix[kBlockDctZigZag[position]] * scaleCode);
            ASSERT_EQ(steps.step[position], step) << scaleCode << " " << position;
            for (int32_t level = 0; level < kBlockDctFastLevels; ++level) {
                const int32_t magnitude = level * step / 8;
                ASSERT_EQ(steps.shortValue[position][level][0], std::min(magnitude, 2047))
                    << scaleCode << " " << position << " " << level;
                ASSERT_EQ(steps.shortValue[position][level][1], -std::min(magnitude, 2048))
                    << scaleCode << " " << position << " " << level;
            }
        }
    }
}

// The eight-lane inverse transform (and its 256-bit form where the processor has AVX2)
// gives the 64-bit passes' results: sparse and dense blocks, single coefficients at the
// range's ends, and extreme blocks whose row results pass 16 bits (which take the 64-bit
// passes).
TEST(BlockDctCoder, InverseTransformEqualsTheWidePasses) {
    std::vector<void (*)(int32_t*)> forms = {&BlockDctInverse};
    if (platform::ProcessorHasWideVectors()) forms.push_back(&BlockDctInverseAvx2);
    std::mt19937 random(9);
    auto draw = [&](int32_t limit) { return int32_t(random() % uint32_t(2 * limit + 1)) - limit; };
    struct sCase {
        const char* name;
        int blocks;
        std::function<int32_t(int block, int i)> coefficient;
    };
    const sCase cases[] = {
        {"sparse", 300, [&](int, int i) { return i == 0 ? draw(2048) : (random() % 8 == 0 ? draw(400) : 0); }},
        {"dense", 300, [&](int, int) { return draw(300); }},
        {"full range", 300, [&](int, int) { return draw(2048); }},
        {"one at an end", 128, [](int block, int i) { return i == block / 2 ? (block % 2 ? 2047 : -2048) : 0; }},
        {"checkerboard", 2, [](int block, int i) { return ((i + i / 8) % 2 == block) ? 2047 : -2048; }},
    };
    int clipped = 0;
    for (const sCase& c : cases)
        for (int block = 0; block < c.blocks; ++block) {
            int32_t coefficients[64], wide[64];
            for (int i = 0; i < 64; ++i) coefficients[i] = wide[i] = c.coefficient(block, i);
            BlockDctInverseWide(wide);
            for (size_t form = 0; form < forms.size(); ++form) {
                int32_t fast[64];
                std::copy(coefficients, coefficients + 64, fast);
                forms[form](fast);
                ASSERT_TRUE(std::equal(fast, fast + 64, wide)) << c.name << " " << block << " form " << form;
            }
            clipped += std::any_of(wide, wide + 64, [](int32_t v) { return v == 255 || v == -256; });
        }
    EXPECT_GT(clipped, 0);  // the extremes reached the clipping
}

// The decoder's shortcut for blocks without AC coefficients gives what the full inverse
// transform gives, for every DC value (the clipped ends included).
TEST(BlockDctCoder, DcOnlyInverseEqualsTheFullInverse) {
    for (int32_t dc = -2048; dc <= 2047; ++dc) {
        int32_t full[64] = {dc}, wide[64] = {dc}, shortcut[64] = {dc};
        BlockDctInverse(full);
        BlockDctInverseWide(wide);
        BlockDctInverseDcOnly(shortcut);
        ASSERT_TRUE(std::equal(full, full + 64, shortcut)) << dc;
        ASSERT_TRUE(std::equal(wide, wide + 64, shortcut)) << dc;
    }
}

// The shortcut for blocks coded only in the top-left two by two corner gives the 64-bit
// passes' results: every mix of the range's ends and small values, and random blocks.
__attribute__((target("avx2"))) void BlockDctTestCornerTerms(int32_t v, int32_t terms[8]) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(terms), BlockDctCornerTerms(v));
}

// The corner shortcut's lane terms of every value a coefficient can take equal the
// products and half-root roundings taken apart in 64 bits.
TEST(BlockDctCoder, CornerTermsEqualTheSeparateProducts) {
    if (!platform::ProcessorHasWideVectors()) GTEST_SKIP() << "the processor has no AVX2";
    auto halfRoot = [](int64_t s) { return int32_t((kBlockDctHalfRoot * s + 128) >> 8); };
    for (int32_t v = -2048; v <= 2047; ++v) {
        const int64_t p = int64_t(kBlockDctW1) * v, q = int64_t(kBlockDctW7) * v;
        const int32_t t[4] = {int32_t(p), halfRoot(p + q), halfRoot(p - q), int32_t(q)};
        int32_t terms[8];
        BlockDctTestCornerTerms(v, terms);
        for (int lane = 0; lane < 4; ++lane) {
            ASSERT_EQ(terms[lane], t[lane]) << v << " " << lane;
            ASSERT_EQ(terms[7 - lane], -t[lane]) << v << " " << lane;
        }
    }
}

// The corner shortcut leaves out the clip where rows 0 and 7 fit its range: that holds
// only while every row's term lies between row 0's and its negative, for the terms of every
// coefficient 8 alone and for the column terms of every second row value (|next| below
// 40000 for coefficients in -2048..2047).
TEST(BlockDctCoder, CornerTermsLieBetweenTheFirstAndItsNegative) {
    if (!platform::ProcessorHasWideVectors()) GTEST_SKIP() << "the processor has no AVX2";
    for (int32_t v = -2048; v <= 2047; ++v) {
        int32_t terms[8];
        BlockDctTestCornerTerms(v, terms);
        for (int row = 1; row < 7; ++row) ASSERT_LE(std::abs(terms[row]), std::abs(terms[0])) << v << " " << row;
        ASSERT_EQ(terms[7], -terms[0]) << v;
    }
    auto halfRoot = [](int64_t s) { return (kBlockDctHalfRoot * s + 128) >> 8; };
    for (int64_t next = -40000; next <= 40000; ++next) {
        const int64_t a = (kBlockDctW1 * next + 4) >> 3, b = (kBlockDctW7 * next + 4) >> 3;
        for (int64_t t : {halfRoot(a + b), halfRoot(a - b), b}) ASSERT_LE(std::abs(t), std::abs(a)) << next;
    }
}

TEST(BlockDctCoder, CornerInverseEqualsTheWidePasses) {
    if (!platform::ProcessorHasWideVectors()) GTEST_SKIP() << "the processor has no AVX2";
    // Values around 2040 and -2048 put samples at the clip's ends.
    const int32_t values[] = {-2048, -2047, -2041, -1000, -9, -1, 0, 1, 8, 77, 2039, 2040, 2047};
    const int corner[4] = {0, 1, 8, 9};
    std::vector<std::array<int32_t, 4>> blocks;
    for (int32_t a : values)
        for (int32_t b : values)
            for (int32_t c : values)
                for (int32_t d : values) blocks.push_back({a, b, c, d});
    std::mt19937 random(21);
    for (int i = 0; i < 20000; ++i) {
        std::array<int32_t, 4> block;
        for (int32_t& v : block) v = int32_t(random() % 4096) - 2048;
        blocks.push_back(block);
    }
    for (const std::array<int32_t, 4>& coefficients : blocks) {
        int32_t wide[64] = {}, read[64] = {}, shortcut[64];
        for (int k = 0; k < 4; ++k) wide[corner[k]] = read[corner[k]] = coefficients[size_t(k)];
        BlockDctInverseWide(wide);
        BlockDctInverseCornerAvx2(read, shortcut);
        ASSERT_TRUE(std::equal(wide, wide + 64, shortcut))
            << coefficients[0] << " " << coefficients[1] << " " << coefficients[2] << " " << coefficients[3];
    }
}

namespace {

// The padded picture ffmpeg's MPEG-1 decoder makes of the stream's macroblock layer,
// wrapped as one intra picture, its planes turned into pixels by the coder's colour
// formula; empty when the script fails.
std::vector<uint8_t> GmDecodeThroughMpeg1(const std::vector<uint8_t>& stream) {
    TempFolder dir;
    WriteHostFile(dir.HostPath("p.gm"), stream);
    const ProgramRun run = RunProgram(
        {"/usr/bin/python3", std::string(KR_SOURCE_DIR) + "/imagecodecs/tests/gm_mpeg1.py", dir.HostPath("p.gm")});
    EXPECT_EQ(run.status, 0) << run.out;
    return run.status == 0 ? GmHexBytes(run.out) : std::vector<uint8_t>{};
}

}  // namespace

// ffmpeg's MPEG-1 decoder reads the macroblock layer wrapped as one intra picture; its
// planes, turned into pixels by the coder's colour formula, match this decoder within 4.
TEST(BlockDctCoder, MacroblocksDecodeThroughAnMpeg1Decoder) {
    for (int32_t quality : {75, 100}) {
        const std::vector<uint8_t> picture = GmTestPicture(40, 36, 7);
        const std::vector<uint8_t> stream = GmEncode(picture, 40, 36, BlockDctScaleCode(quality));
        const std::vector<uint8_t> theirs = GmDecodeThroughMpeg1(stream);
        ASSERT_FALSE(theirs.empty());
        const std::vector<uint8_t> ours = GmDecode(stream, 40, 36);
        EXPECT_LE(MaxChannelDifference(theirs, ours), 4) << quality;
        EXPECT_GT(GmPsnr(picture, theirs, 40, 36), 28.0) << quality;
    }
}

// A long code where the bits of a fill run out: the macroblock header (7 bits) and block
// 0 (a DC of size 8 and the end of the block, 17 bits) leave 32 of the first 56 bits, so
// block 1 starts without a fill; its DC of size 8 takes 15 more and the escape that
// follows needs 28 of the 17 left, which only its own fill gives it. Blocks 2 to 5 code
// DC differences of 0.
TEST(BlockDctCoder, LongCodeAtTheEndOfAFillDecodesAsThroughAnMpeg1Decoder) {
    constexpr uint32_t kScaleCode = 1;
    const std::string header = "01" "00001";
    const std::string dcOfSize8 = "1111110";
    const std::string block0 = dcOfSize8 + "11001000" + "10";  // +200, end
    const std::string escape = "000001" "000000" "00000000" "11001000";  // run 0, level +200 in 16 bits
    const std::string block1 = dcOfSize8 + "00110111" + escape + "10";  // -200, the escape, end
    const std::string lumaZero = "100" "10", chromaZero = "00" "10";
    std::vector<uint8_t> stream = {'G', 'M', 1, 1, 0, 0, 0, 0};
    const std::vector<uint8_t> macroblock =
        GmBitString(header + block0 + block1 + lumaZero + lumaZero + chromaZero + chromaZero);
    stream.insert(stream.end(), macroblock.begin(), macroblock.end());
    stream.insert(stream.end(), {0x00, 0x00, 0x01, 0x34});
    stream.resize((stream.size() + 15) / 16 * 16 + 16, 0);  // aligned, then the trailing zeros
    const uint32_t word = uint32_t(stream.size()) | kScaleCode << 22;
    for (int i = 0; i < 4; ++i) stream[size_t(4 + i)] = uint8_t(word >> (8 * i));
    const std::vector<uint8_t> ours = GmDecode(stream, 16, 16);
    ASSERT_FALSE(ours.empty()) << "the stream is refused";
    const std::vector<uint8_t> theirs = GmDecodeThroughMpeg1(stream);
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_LE(MaxChannelDifference(theirs, ours), 4);
}


namespace {

std::vector<uint8_t> GmEncodeWith(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                                  uint32_t scaleCode, BlockDctAlpha alpha, BlockDctLanes lanes) {
    std::vector<uint8_t> out(pixels.size() * 4 + 1024);
    out.resize(BlockDctEncodeWith(pixels.data(), width, height, width * 4, scaleCode, alpha, out.data(), out.size(),
                                  lanes));
    return out;
}

// The padded picture (its starting bytes 0x5A) and the decoder's answer.
std::pair<bool, std::vector<uint8_t>> GmDecodeWith(const std::vector<uint8_t>& stream, int32_t width,
                                                   int32_t height, BlockDctLanes lanes) {
    const int64_t paddedWidth = BlockDctPaddedSide(width);
    std::vector<uint8_t> out(size_t(paddedWidth * BlockDctPaddedSide(height) * 4), 0x5A);
    const bool decoded = BlockDctDecodeWith(out.data(), int32_t(paddedWidth * 4), stream.data(), stream.size(), width,
                                            height, lanes);
    return {decoded, out};
}

}  // namespace

// The coder with its AVX2 forms writes the four-lane coder's streams bit for bit, and
// decodes every stream, whole or damaged, to the same pixels with the same answer:
// pictures of smooth areas, noise and full-range extremes, odd sizes, every alpha mode,
// the scale codes' ends.
TEST(BlockDctCoder, EightLaneCoderEqualsTheFourLaneOne) {
    if (!platform::ProcessorHasWideVectors()) GTEST_SKIP() << "the processor has no AVX2";
    std::mt19937 random(14);
    const std::function<std::vector<uint8_t>(int32_t, int32_t)> kinds[] = {
        [](int32_t w, int32_t h) { return GmTestPicture(w, h, 3); },
        [&](int32_t w, int32_t h) {
            std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
            for (uint8_t& v : p) v = uint8_t(random());
            return p;
        },
        [&](int32_t w, int32_t h) {
            std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
            for (uint8_t& v : p) v = random() % 2 ? 255 : 0;
            return p;
        },
    };
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {17, 9}, {48, 32}, {70, 41}};
    const BlockDctAlpha alphas[] = {BlockDctAlpha::kNone, BlockDctAlpha::kFourBit, BlockDctAlpha::kEightBit};
    int damaged = 0, refused = 0;
    for (const auto& kind : kinds)
        for (const auto& [width, height] : sizes)
            for (uint32_t scaleCode : {1u, 6u, 17u, 31u}) {
                const std::vector<uint8_t> picture = kind(width, height);
                const BlockDctAlpha alpha = alphas[scaleCode % 3];
                const std::vector<uint8_t> stream =
                    GmEncodeWith(picture, width, height, scaleCode, alpha, BlockDctLanes::kDetect);
                ASSERT_EQ(stream, GmEncodeWith(picture, width, height, scaleCode, alpha, BlockDctLanes::kFour))
                    << width << "x" << height << " scale " << scaleCode;
                ASSERT_FALSE(stream.empty());
                ASSERT_EQ(GmDecodeWith(stream, width, height, BlockDctLanes::kDetect),
                          GmDecodeWith(stream, width, height, BlockDctLanes::kFour))
                    << width << "x" << height << " scale " << scaleCode;
                // Damaged copies: a few bytes past the header replaced.
                for (int copy = 0; copy < 8; ++copy) {
                    std::vector<uint8_t> bad = stream;
                    for (int change = 0; change <= copy % 4; ++change)
                        bad[kBlockDctHeaderBytes + random() % (bad.size() - kBlockDctHeaderBytes)] = uint8_t(random());
                    const auto eight = GmDecodeWith(bad, width, height, BlockDctLanes::kDetect);
                    ASSERT_EQ(eight, GmDecodeWith(bad, width, height, BlockDctLanes::kFour))
                        << width << "x" << height << " scale " << scaleCode << " copy " << copy;
                    ++damaged;
                    refused += !eight.first;
                }
            }
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, damaged);
}

// The encoder reads the caller's rows at the pitch and repeats the edge pixels past the
// right and bottom edges: a picture inside a wider buffer (other bytes in the rest of each
// row) codes as its copy padded to whole macroblocks by hand, in either lane form, for
// sizes inside one macroblock, across several and on their bounds.
TEST(BlockDctCoder, PitchAndEdgesCodeAsThePaddedCopy) {
    std::mt19937 random(21);
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {15, 17}, {16, 16}, {33, 7}, {40, 48}, {70, 41}};
    for (const auto& [width, height] : sizes)
        for (BlockDctLanes lanes : {BlockDctLanes::kDetect, BlockDctLanes::kFour}) {
            const int32_t pitch = (width + 5) * 4;
            std::vector<uint8_t> wide(size_t(pitch) * size_t(height));
            for (uint8_t& v : wide) v = uint8_t(random());
            const int32_t paddedWidth = int32_t(BlockDctPaddedSide(width)), paddedHeight = int32_t(BlockDctPaddedSide(height));
            std::vector<uint8_t> padded(size_t(paddedWidth) * size_t(paddedHeight) * 4);
            for (int32_t y = 0; y < paddedHeight; ++y)
                for (int32_t x = 0; x < paddedWidth; ++x)
                    std::memcpy(&padded[(size_t(y) * size_t(paddedWidth) + size_t(x)) * 4],
                                &wide[size_t(std::min(y, height - 1)) * size_t(pitch) + size_t(std::min(x, width - 1)) * 4], 4);
            const BlockDctAlpha alpha = width % 2 ? BlockDctAlpha::kEightBit : BlockDctAlpha::kFourBit;
            std::vector<uint8_t> fromWide(padded.size() * 4 + 1024), fromPadded(fromWide.size());
            fromWide.resize(BlockDctEncodeWith(wide.data(), width, height, pitch, 5, alpha, fromWide.data(),
                                               fromWide.size(), lanes));
            fromPadded.resize(BlockDctEncodeWith(padded.data(), paddedWidth, paddedHeight, paddedWidth * 4, 5, alpha,
                                                 fromPadded.data(), fromPadded.size(), lanes));
            ASSERT_FALSE(fromWide.empty());
            ASSERT_EQ(fromWide, fromPadded) << width << "x" << height << " lanes " << int(lanes);
        }
}
