#include "imagecodecs/codecs/BlockDct.h"
#include "imagecodecs/codecs/S3TCEncoder.h"
#include "imagecodecs/codecs/S3TCImage.h"
#include "imagecodecs/codecs/ShapeEncodingChoice.h"
#include "imagecodecs/codecs/ShapeMorton.h"
#include "imagecodecs/codecs/ShapePalette.h"
#include "imagecodecs/codecs/ShapePixelDecode.h"
#include "imagecodecs/codecs/ShapePixelPack.h"
#include "imagecodecs/codecs/ShapePixelUnpack.h"
#include "imagecodecs/codecs/ShapeYuv.h"
#include "imagecodecs/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

namespace {

constexpr uint8_t kUntouched = 0xCD;

std::string Hex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) b = uint8_t(random());
    return out;
}

// Decodes through the dispatch into tightly packed caller rows; empty when refused.
std::vector<uint8_t> Decode(uint32_t typeByte, const std::vector<uint8_t>& data, int32_t width, int32_t height,
                            uint32_t flags = 0) {
    const ShapePixelCode* code = ShapePixelCodeFind(typeByte);
    const uint32_t px = code ? ShapeCallerBytesPerPixel(*code) : 4;
    std::vector<uint8_t> out(size_t(width) * size_t(height) * px, kUntouched);
    ShapeDecodeRequest request;
    request.typeByte = typeByte;
    request.blockFlags = flags;
    request.data = data.data();
    request.size = data.size();
    request.width = width;
    request.height = height;
    request.destination = out.data();
    request.pitch = width * int32_t(px);
    return ShapeDecodePixels(request) ? out : std::vector<uint8_t>{};
}

// The model beside the tests answers one line per case.
std::vector<std::string> RunModel(const std::string& cases) {
    TempFolder dir;
    const std::string text(cases);
    WriteHostFile(dir.HostPath("cases.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    const ProgramRun run = RunProgram({"/usr/bin/python3", std::string(KR_SOURCE_DIR) + "/imagecodecs/tests/shape_encodings_model.py",
                                       dir.HostPath("cases.txt")});
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<uint8_t> Bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return {b, g, r, a}; }

ShapePalette ReadPalette(uint32_t type, uint32_t flags, const std::vector<uint8_t>& entries, uint32_t count) {
    ShapePalette palette;
    EXPECT_TRUE(ShapeReadPalette(type, flags, entries.data(), entries.size(), count, &palette));
    return palette;
}

// Every image code but the S3TC ones (their coder has its own model) decodes a generated
// block exactly as the model does, in row order and, for the per-pixel codes, swizzled
// too; odd sides exercise the sub-byte rows, the 4:2:2 pairing and the 4:2:0 edges.
TEST(ShapeEncodings, EveryImageCodeDecodesAsTheModel) {
    uint32_t count = 0;
    const ShapePixelCode* codes = ShapePixelCodes(&count);
    struct Case {
        uint32_t code, width, height;
        std::vector<uint8_t> data, ours;
    };
    std::vector<Case> cases;
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        const ShapePixelCode& code = codes[i];
        if (code.form == ShapePixelForm::kS3TC) continue;
        for (auto [w, h] : {std::pair{7, 5}, std::pair{8, 4}, std::pair{1, 3}}) {
            Case c{code.code, uint32_t(w), uint32_t(h), RandomBytes(ShapeLevelBytes(code, w, h), code.code * 31 + w), {}};
            c.ours = Decode(code.code, c.data, w, h);
            text += "image " + std::to_string(c.code) + " 0 " + std::to_string(w) + " " + std::to_string(h) + " d:" +
                    Hex(c.data.data(), c.data.size()) + "\n";
            cases.push_back(std::move(c));
        }
    }
    const std::vector<std::string> expected = RunModel(text);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (c.code == 26) {  // nothing is unpacked: the destination stays as it was
            EXPECT_EQ(expected[i], "");
            EXPECT_EQ(c.ours, std::vector<uint8_t>(c.ours.size(), kUntouched));
            continue;
        }
        EXPECT_EQ(Hex(c.ours.data(), c.ours.size()), expected[i]) << "code " << c.code << " " << c.width << "x" << c.height;
    }
}

// The 16-bit codes unpack eight pixels a step and a row's last ones singly: every width
// up to a few steps, in rows wider than the pixels, gives each pixel its own unpacking and
// leaves the bytes past the row alone.
TEST(ShapeEncodings, SixteenBitRowsOfEveryWidth) {
    const struct {
        uint32_t code;
        void (*unpack)(uint32_t, uint8_t[4]);
    } codes[] = {{120, ShapeUnpack565}, {126, ShapeUnpack1555}};
    constexpr int32_t kHeight = 3, kSlack = 8;
    for (const auto& c : codes) {
        for (int32_t width = 1; width <= 35; ++width) {
            const std::vector<uint8_t> data = RandomBytes(size_t(width) * kHeight * 2, c.code + uint32_t(width));
            const int32_t pitch = width * 4 + kSlack;
            std::vector<uint8_t> out(size_t(pitch) * kHeight, kUntouched);
            ShapeDecodeRequest request;
            request.typeByte = c.code;
            request.data = data.data();
            request.size = data.size();
            request.width = width;
            request.height = kHeight;
            request.destination = out.data();
            request.pitch = pitch;
            ASSERT_TRUE(ShapeDecodePixels(request));
            std::vector<uint8_t> want(out.size(), kUntouched);
            for (size_t y = 0; y < size_t(kHeight); ++y)
                for (size_t x = 0; x < size_t(width); ++x) {
                    const uint8_t* in = &data[(y * size_t(width) + x) * 2];
                    c.unpack(uint32_t(in[0]) | uint32_t(in[1]) << 8, &want[y * size_t(pitch) + x * 4]);
                }
            EXPECT_EQ(out, want) << "code " << c.code << ", width " << width;
        }
    }
}

// Every palette type, full and partial, with and without the swap flag, and with entries
// cut off by the block's end, reads as the model reads it.
TEST(ShapeEncodings, EveryPaletteTypeDecodesAsTheModel) {
    uint32_t count = 0;
    const uint8_t* types = ShapePaletteTypes(&count);
    ASSERT_EQ(count, 18u);  // seventeen encodings, two codes sharing the zero one
    struct Case {
        uint32_t type, flags, count;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases;
    std::string text;
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t entries : {256u, 40u})
            for (uint32_t flags : {0u, kShapePaletteSwapFlag}) {
                std::vector<uint8_t> data = RandomBytes(size_t(ShapePaletteEntryBytes(types[i], entries)), types[i] + entries);
                if (flags) data.resize(data.size() * 3 / 4);  // the block ends early
                text += "palette " + std::to_string(types[i]) + " " + std::to_string(flags) + " " + std::to_string(entries) +
                        " d:" + Hex(data.data(), data.size()) + "\n";
                cases.push_back({types[i], flags, entries, std::move(data)});
            }
    const std::vector<std::string> expected = RunModel(text);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const ShapePalette p = ReadPalette(c.type, c.flags, c.data, c.count);
        const uint8_t bits[4] = {uint8_t(p.bits.alpha), uint8_t(p.bits.red), uint8_t(p.bits.green), uint8_t(p.bits.blue)};
        EXPECT_EQ(Hex(&p.entries[0][0], size_t(p.count) * 4) + " " + Hex(bits, 4), expected[i])
            << "type " << c.type << " count " << c.count << " flags " << c.flags;
    }
}

// The nibble order, the one-bit order and the wide layouts, on pixels chosen by hand.
TEST(ShapeEncodings, PixelLayouts) {
    for (uint32_t code : {1u, 64u, 121u}) EXPECT_EQ(Decode(code, {0x21, 0x43}, 3, 1), (std::vector<uint8_t>{1, 2, 3})) << code;
    for (uint32_t code : {16u, 24u, 88u, 122u})
        EXPECT_EQ(Decode(code, {0x21, 0x43}, 3, 1), (std::vector<uint8_t>{2, 1, 4})) << code;
    EXPECT_EQ(Decode(68, {0xA0, 0x80}, 9, 1), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 1}));
    struct Case {
        uint32_t code;
        std::vector<uint8_t> stored, pixel;
    };
    const Case cases[] = {
        // 102: alpha 63, red 1, green 62, blue 0 in 24 bits, little-endian.
        {102, {0x80, 0x1F, 0xFC}, Bgra(0, 251, 4, 255)},
        // 106: alpha 1 (85), red 1023, green 0, blue 512 (128).
        {106, {0x00, 0x02, 0xF0, 0x7F}, Bgra(128, 0, 255, 85)},
        // RGB5A3 with bit 15: red 31, green 0, blue 16; without: alpha 3, red 15, green 8, blue 0.
        {21, {0xFC, 0x10}, Bgra(132, 0, 255, 255)},
        {21, {0x3F, 0x80}, Bgra(0, 136, 255, 109)},
        // IA88, big-endian: alpha 0x40, grey 0x90.
        {19, {0x40, 0x90}, Bgra(0x90, 0x90, 0x90, 0x40)},
        // STP555: 0 is transparent black, 0x8000 black at alpha 128, 0x001F red.
        {66, {0x00, 0x00}, Bgra(0, 0, 0, 0)},
        {66, {0x00, 0x80}, Bgra(0, 0, 0, 128)},
        {66, {0x1F, 0x00}, Bgra(0, 0, 255, 255)},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.code, c.stored, 1, 1), c.pixel) << c.code;
}

TEST(ShapeEncodings, ShortDataIsRefusedAndNothingPastItIsRead) {
    const ShapePixelCode& code = *ShapePixelCodeFind(120);
    EXPECT_EQ(ShapeLevelBytes(code, 3, 2), 12u);
    EXPECT_TRUE(Decode(120, std::vector<uint8_t>(11), 3, 2).empty());
    EXPECT_FALSE(Decode(120, std::vector<uint8_t>(12), 3, 2).empty());
    EXPECT_TRUE(Decode(104, std::vector<uint8_t>(15), 3, 2).empty());  // 4:2:2 rows round up to pairs
    EXPECT_TRUE(Decode(108, std::vector<uint8_t>(7), 3, 2).empty());   // 6 luma + 1 + 1 chroma
    EXPECT_TRUE(Decode(200, std::vector<uint8_t>(64), 2, 2).empty());  // 200 & 127 = 72: no encoding
    // A height and width whose rows pass 32 bits are refused before anything is read.
    ShapeDecodeRequest huge;
    huge.typeByte = 125;
    huge.width = 1 << 30;
    huge.height = 1 << 30;
    uint8_t small[16] = {};
    huge.data = small;
    huge.size = sizeof small;
    huge.destination = small;
    huge.pitch = 4;
    EXPECT_FALSE(ShapeDecodePixels(huge));
}

// S3TC blocks (raw or wrapped) and block-DCT streams go through their own coders; a
// stream whose header does not describe the picture is refused before anything is sized.
TEST(ShapeEncodings, StreamFormsGoThroughTheirCoders) {
    constexpr int32_t kW = 20, kH = 12;
    std::vector<uint8_t> picture = RandomBytes(size_t(kW * kH) * 4, 5);
    for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    std::vector<uint8_t> wrapped(size_t(S3TCEncodedBytes(kW, kH, 0)));
    wrapped.resize(S3TCEncodeImage(picture.data(), kW, kH, kW * 4, 0, S3TCEncoderKind::kFast, wrapped.data(), wrapped.size()));
    std::vector<uint8_t> expected(picture.size());
    ASSERT_TRUE(S3TCDecodeWrapped(wrapped.data(), wrapped.size(), kW, kH, expected.data(), kW * 4));
    const std::vector<uint8_t> raw(wrapped.begin() + kS3TCWrapperBytes, wrapped.end());
    EXPECT_EQ(raw.size(), ShapeLevelBytes(*ShapePixelCodeFind(96), kW, kH));
    EXPECT_EQ(Decode(96, raw, kW, kH), expected);
    std::vector<uint8_t> out(picture.size());
    ShapeDecodeRequest request;
    request.typeByte = 125;
    request.compression = kShapeCompressionS3TC;
    request.data = wrapped.data();
    request.size = wrapped.size();
    request.width = kW;
    request.height = kH;
    request.destination = out.data();
    request.pitch = kW * 4;
    ASSERT_TRUE(ShapeDecodePixels(request));
    EXPECT_EQ(out, expected);

    std::vector<uint8_t> stream(picture.size() + 1024);
    stream.resize(BlockDctEncode(picture.data(), kW, kH, kW * 4, 5, BlockDctAlpha::kNone, stream.data(), stream.size()));
    ASSERT_FALSE(stream.empty());
    const int32_t paddedPitch = int32_t(BlockDctPaddedSide(kW)) * 4;
    std::vector<uint8_t> padded(size_t(paddedPitch) * size_t(BlockDctPaddedSide(kH)));
    ASSERT_TRUE(BlockDctDecode(padded.data(), paddedPitch, stream.data(), stream.size(), kW, kH));
    request.compression = kShapeCompressionBlockDct;
    request.data = stream.data();
    request.size = stream.size();
    ASSERT_TRUE(ShapeDecodePixels(request));
    for (int32_t y = 0; y < kH; ++y)
        ASSERT_EQ(std::memcmp(out.data() + size_t(y) * kW * 4, padded.data() + size_t(y) * size_t(paddedPitch), size_t(kW) * 4), 0) << y;
    request.width = 40;  // three macroblocks across, the header says two
    EXPECT_FALSE(ShapeDecodePixels(request));
    // Streams write 32-bit pixels: a code of index rows refuses them.
    request.width = kW;
    for (uint32_t compression : {kShapeCompressionS3TC, kShapeCompressionBlockDct}) {
        request.typeByte = 122;
        request.compression = compression;
        request.data = compression == kShapeCompressionS3TC ? wrapped.data() : stream.data();
        request.size = compression == kShapeCompressionS3TC ? wrapped.size() : stream.size();
        EXPECT_FALSE(ShapeDecodePixels(request)) << compression;
    }
}

TEST(ShapeEncodings, PaletteTransparencyOrderAndSplitLayout) {
    std::vector<uint8_t> rgb(256 * 3, 0x40);
    rgb[765] = rgb[766] = rgb[767] = 0;
    for (uint32_t type : {34u, 36u}) {
        const ShapePalette full = ReadPalette(type, 0, rgb, 256);
        EXPECT_EQ(full.entries[255][3], 0) << type;
        EXPECT_EQ(full.entries[254][3], 255) << type;
        EXPECT_EQ(full.bits.alpha, 1u) << type;
        const ShapePalette partial = ReadPalette(type, 0, rgb, 255);
        EXPECT_EQ(partial.bits.alpha, 0u) << type;
        for (uint32_t i = 0; i < 255; ++i) ASSERT_EQ(partial.entries[i][3], 255) << type;
    }
    // Split layout: (alpha, red) pairs, then from 2 x count rounded up to 32 the (green, blue) pairs.
    std::vector<uint8_t> split(32 + 6, 0);
    const uint8_t first[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    const uint8_t second[6] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    std::copy(first, first + 6, split.begin());
    std::copy(second, second + 6, split.begin() + 32);
    const ShapePalette p = ReadPalette(51, 0, split, 3);
    EXPECT_EQ(std::vector<uint8_t>(p.entries[1], p.entries[1] + 4), Bgra(0xD4, 0xC3, 0x44, 0x33));
    // Swapped order: stored position 8 belongs to index 16 and the other way round.
    std::vector<uint8_t> rgba(64 * 4);
    for (size_t i = 0; i < 64; ++i) rgba[i * 4] = uint8_t(i);
    for (uint32_t type : {32u, 33u}) {
        std::vector<uint8_t> data = type == 33 ? rgba : std::vector<uint8_t>(64 * 2);
        if (type == 32)
            for (size_t i = 0; i < 64; ++i) data[i * 2] = uint8_t(i & 31);
        const ShapePalette swapped = ReadPalette(type, kShapePaletteSwapFlag, data, 64);
        const ShapePalette plain = ReadPalette(type, 0, data, 64);
        for (uint32_t i = 0; i < 64; ++i) {
            const uint32_t from = (i % 32 >= 8 && i % 32 <= 23) ? i ^ 24 : i;
            ASSERT_EQ(std::vector<uint8_t>(swapped.entries[i], swapped.entries[i] + 4),
                      std::vector<uint8_t>(plain.entries[from], plain.entries[from] + 4))
                << type << " " << i;
        }
    }
    // Entry counts: 0 and negatives mean 2^b, above 256 is cut, above 2^b is 2^b.
    EXPECT_EQ(ShapePaletteEntryCount(0, 8), 256u);
    EXPECT_EQ(ShapePaletteEntryCount(-3, 4), 16u);
    EXPECT_EQ(ShapePaletteEntryCount(300, 8), 256u);
    EXPECT_EQ(ShapePaletteEntryCount(20, 4), 16u);
    EXPECT_EQ(ShapePaletteEntryCount(20, 8), 20u);
}

TEST(ShapeEncodings, GeneratedPalettes) {
    struct Case {
        uint32_t code, bits, index;
        std::vector<uint8_t> entry;
        ShapeChannelBits reported;
        uint32_t count;
    };
    const Case cases[] = {
        {16, 4, 5, Bgra(85, 85, 85, 255), {0, 4, 0, 0}, 16},
        {17, 8, 77, Bgra(77, 77, 77, 255), {0, 8, 0, 0}, 256},
        {18, 8, 0x35, Bgra(85, 85, 85, 51), {4, 4, 0, 0}, 256},
        {100, 8, 9, Bgra(255, 255, 255, 9), {8, 0, 0, 0}, 256},
        {68, 1, 1, Bgra(255, 255, 255, 255), {0, 8, 8, 8}, 2},
        {121, 4, 3, Bgra(51, 51, 51, 255), {0, 8, 8, 8}, 16},
    };
    for (const Case& c : cases) {
        ShapePalette p;
        ShapeGeneratedPalette(c.code, c.bits, &p);
        EXPECT_EQ(p.count, c.count) << c.code;
        EXPECT_EQ(std::vector<uint8_t>(p.entries[c.index], p.entries[c.index] + 4), c.entry) << c.code;
        EXPECT_EQ(p.bits, c.reported) << c.code;
    }
}

TEST(ShapeEncodings, ChannelBitsPerCode) {
    struct Case {
        uint32_t code, compression;
        uint8_t wrapper;
        ShapeChannelBits bits;
    };
    const Case cases[] = {
        {126, 0, 0, {1, 5, 5, 5}}, {108, 0, 0, {0, 2, 8, 2}},  {109, 0, 0, {4, 4, 4, 4}},   {103, 0, 0, {0, 6, 5, 5}},
        {101, 0, 0, {8, 8, 0, 0}}, {104, 0, 0, {0, 4, 8, 4}},  {120, 0, 0, {0, 5, 6, 5}},   {102, 0, 0, {6, 6, 6, 6}},
        {106, 0, 0, {2, 10, 10, 10}}, {127, 0, 0, {0, 8, 8, 8}}, {125, 0, 0, {8, 8, 8, 8}}, {97, 0, 0, {4, 5, 6, 5}},
        {98, 0, 0, {3, 5, 6, 5}},  {96, 0, 0, {1, 5, 6, 5}},   {125, 3, 0x1A, {4, 5, 6, 5}}, {125, 3, 0x1C, {3, 5, 6, 5}},
        {120, 3, 0x18, {1, 5, 6, 5}}, {123, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShapeImageChannelBits(*ShapePixelCodeFind(c.code), c.compression, c.wrapper), c.bits) << c.code;
}

TEST(ShapeEncodings, WriterChoosesTheCode) {
    struct Case {
        uint32_t fileBits;
        ShapeChannelBits bits;
        uint32_t compression;
        bool extended, keepWrapped;
        uint32_t code;
        ShapeS3TCChoice s3tc;
    };
    using S = ShapeS3TCChoice;
    const Case cases[] = {
        {16, {1, 5, 6, 5}, 0, false, false, 120, S::kNone},  {16, {1, 5, 5, 5}, 0, false, false, 126, S::kNone},
        {12, {0, 2, 8, 2}, 0, false, false, 108, S::kNone},  {16, {0, 4, 8, 4}, 0, false, false, 104, S::kNone},
        {32, {8, 8, 0, 0}, 0, false, false, 101, S::kNone},  {32, {8, 0, 0, 0}, 2, false, false, 100, S::kNone},
        {32, {8, 8, 8, 0}, 0, false, false, 125, S::kNone},  {16, {4, 4, 4, 4}, 0, false, false, 109, S::kNone},
        {16, {0, 6, 5, 5}, 0, false, false, 103, S::kNone},  {24, {0, 8, 8, 8}, 0, false, false, 127, S::kNone},
        {24, {6, 6, 6, 6}, 0, true, false, 102, S::kNone},   {32, {2, 10, 10, 10}, 0, true, false, 106, S::kNone},
        {32, {2, 10, 10, 10}, 0, false, false, 125, S::kNone}, {4, {0, 8, 8, 8}, 0, false, false, 121, S::kNone},
        {8, {0, 8, 8, 8}, 0, false, false, 123, S::kNone},   {32, {8, 8, 8, 8}, 3, false, false, 97, S::kDXT3},
        {32, {3, 8, 8, 8}, 5, false, false, 98, S::kDXT5},   {32, {0, 8, 8, 8}, 3, false, false, 96, S::kDXT1},
        {32, {8, 8, 8, 8}, 3, false, true, 120, S::kDXT3},   {32, {8, 8, 8, 8}, 4, false, false, 125, S::kNone},
        {32, {0, 5, 5, 5}, 4, false, false, 126, S::kNone}, {32, {0, 6, 6, 6}, 4, false, false, 127, S::kNone},
    };
    for (const Case& c : cases) {
        ShapeWriteDescription d;
        d.fileBits = c.fileBits;
        d.bits = c.bits;
        d.compression = c.compression;
        d.extendedFormats = c.extended;
        d.keepWrapped = c.keepWrapped;
        const ShapeEncodingChoice choice = ShapeChooseEncoding(d);
        EXPECT_EQ(choice.code, c.code) << c.fileBits << " " << c.bits.alpha << c.bits.red << c.bits.green << c.bits.blue;
        EXPECT_EQ(choice.s3tc, c.s3tc) << c.code;
        EXPECT_EQ(choice.s3tcWrapped, c.keepWrapped) << c.code;
    }
}

TEST(ShapeEncodings, WriterSwizzlesOnlyPowersOfTwo) {
    ShapeWriteDescription d;
    d.fileBits = 32;
    d.bits = {8, 8, 8, 8};
    d.swizzleAsked = true;
    struct Case {
        int32_t width, height;
        uint32_t fileBits;
        bool swizzled;
    };
    const Case cases[] = {{8, 4, 32, true}, {4, 8, 8, true}, {6, 8, 32, false}, {8, 12, 32, false}, {8, 8, 24, false},
                          {8, 8, 4, false}};
    for (const Case& c : cases) {
        d.width = c.width;
        d.height = c.height;
        d.fileBits = c.fileBits;
        d.bits = c.fileBits == 32 ? ShapeChannelBits{8, 8, 8, 8} : ShapeChannelBits{0, 8, 8, 8};
        EXPECT_EQ(ShapeChooseEncoding(d).swizzled, c.swizzled) << c.width << "x" << c.height << " " << c.fileBits;
    }
    d.width = d.height = 8;
    d.bits = {0, 4, 8, 4};
    d.fileBits = 16;
    EXPECT_FALSE(ShapeChooseEncoding(d).swizzled);  // 4:2:2 pairs stay in rows
    // Packing refuses a swizzle the order cannot hold.
    const std::vector<uint8_t> pixels(6 * 8 * 4);
    ShapePackSource source;
    source.pixels = pixels.data();
    source.width = 6;
    source.height = 8;
    source.pitch = 24;
    std::vector<uint8_t> out(6 * 8 * 4);
    EXPECT_FALSE(ShapePackRows(125, source, true, out.data(), out.size()));
    EXPECT_TRUE(ShapePackRows(125, source, false, out.data(), out.size()));
}

TEST(ShapeEncodings, WriterChoosesThePaletteType) {
    struct Case {
        ShapeChannelBits bits;
        bool extended;
        uint32_t type;
    };
    const Case cases[] = {
        {{0, 5, 5, 5}, false, 45}, {{1, 5, 6, 5}, false, 41}, {{0, 8, 8, 8}, false, 36}, {{1, 8, 8, 8}, false, 42},
        {{0, 5, 7, 5}, false, 36}, {{8, 5, 5, 5}, false, 42}, {{0, 9, 8, 8}, false, 42}, {{2, 5, 5, 5}, true, 45},
        {{0, 5, 6, 5}, true, 41},  {{0, 6, 6, 6}, true, 34},  {{0, 8, 8, 8}, true, 36},  {{8, 8, 8, 8}, true, 42},
        {{8, 5, 5, 5}, true, 46},  {{8, 5, 6, 5}, true, 44},  {{8, 5, 8, 5}, true, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShapeChoosePaletteType(c.bits, c.extended), c.type)
            << c.bits.alpha << c.bits.red << c.bits.green << c.bits.blue << " " << c.extended;
    // Written entries read back through their own types.
    const uint8_t entries[2][4] = {{0x18, 0x80, 0xF8, 0xC0}, {0x00, 0x04, 0x08, 0x10}};
    for (uint32_t type : {45u, 41u, 36u, 42u, 34u, 44u, 46u}) {
        const uint32_t size = ShapePaletteEntrySize(type);
        std::vector<uint8_t> stored(2 * size);
        ShapeWritePalette(type, entries, 2, stored.data());
        const ShapePalette back = ReadPalette(type, 0, stored, 2);
        std::vector<uint8_t> again(2 * size);
        ShapeWritePalette(type, back.entries, 2, again.data());
        EXPECT_EQ(again, stored) << type;
    }
}

// Morton order for 8 x 4 and 4 x 8: the stored index of every pixel, row by row.
TEST(ShapeEncodings, MortonGoldens) {
    const auto order = [](int32_t w, int32_t h) {
        const ShapeMortonTables t = ShapeMortonMake(w, h);
        std::vector<uint64_t> out;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) out.push_back(t.column[size_t(x)] + t.row[size_t(y)]);
        return out;
    };
    EXPECT_EQ(order(8, 4), (std::vector<uint64_t>{0,  1,  4,  5,  16, 17, 20, 21, 2,  3,  6,  7,  18, 19, 22, 23,
                                                  8,  9,  12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31}));
    EXPECT_EQ(order(4, 8), (std::vector<uint64_t>{0,  1,  4,  5,  2,  3,  6,  7,  8,  9,  12, 13, 10, 11, 14, 15,
                                                  16, 17, 20, 21, 18, 19, 22, 23, 24, 25, 28, 29, 26, 27, 30, 31}));
    // Decoding swizzled 8-bit indices puts stored pixel k where the order says.
    std::vector<uint8_t> stored(32);
    for (size_t k = 0; k < 32; ++k) stored[k] = uint8_t(k);
    const std::vector<uint8_t> rows = Decode(123, stored, 8, 4, kShapeBlockSwizzled);
    const std::vector<uint64_t> golden = order(8, 4);
    EXPECT_EQ(std::vector<uint64_t>(rows.begin(), rows.end()), golden);
}

// Swizzled 32-bit pixels come back tile by tile where both sides are powers of two and
// the picture is at least 16 x 4, pixel by pixel elsewhere: both agree with the order's
// tables, and the bytes past a row's pixels are zero.
TEST(ShapeEncodings, Unswizzled32BitPixelsFollowTheOrder) {
    const std::pair<int32_t, int32_t> sides[] = {{16, 4}, {32, 8}, {16, 16}, {64, 4}, {16, 128}, {256, 64},
                                                 {8, 8},  {4, 16}, {16, 2}, {12, 8}, {16, 6}};
    for (const auto& [width, height] : sides) {
        for (const uint64_t slack : {uint64_t(0), uint64_t(12)}) {
            ShapeMortonLayout layout;
            layout.width = width;
            layout.height = height;
            layout.bitsPerPixel = 32;
            layout.rowBytes = uint64_t(width) * 4 + slack;
            const size_t bytes = size_t(layout.rowBytes) * size_t(height);
            const std::vector<uint8_t> stored = RandomBytes(bytes, uint32_t(width * 1000 + height));
            std::vector<uint8_t> rows(bytes, kUntouched);
            ShapeUnswizzle(layout, stored.data(), rows.data());
            const ShapeMortonTables t = ShapeMortonMake(width, height);
            std::vector<uint8_t> want(bytes, 0);
            const uint64_t total = uint64_t(width) * uint64_t(height);
            for (size_t y = 0; y < size_t(height); ++y)
                for (size_t x = 0; x < size_t(width); ++x) {
                    const uint64_t k = t.column[x] + t.row[y];
                    if (k >= total) continue;
                    std::memcpy(&want[y * layout.rowBytes + x * 4],
                                &stored[(k / uint64_t(width)) * layout.rowBytes + (k % uint64_t(width)) * 4], 4);
                }
            EXPECT_EQ(rows, want) << width << " x " << height << ", slack " << slack;
        }
    }
}

std::vector<uint8_t> RandomPixels(int32_t width, int32_t height, uint32_t seed) { return RandomBytes(size_t(width * height) * 4, seed); }

std::vector<uint8_t> Pack(uint32_t code, const std::vector<uint8_t>& pixels, int32_t width, int32_t height, bool swizzle,
                          bool indexed = false) {
    ShapePackSource source;
    source.pixels = pixels.data();
    source.width = width;
    source.height = height;
    source.indexed = indexed;
    source.pitch = width * (indexed ? 1 : 4);
    source.bits = {8, 8, 0, 0};
    std::vector<uint8_t> out(size_t(ShapePackedBytes(code, width, height)));
    EXPECT_TRUE(ShapePackRows(code, source, swizzle, out.data(), out.size())) << code;
    return out;
}

// Every code the writer packs is stable: pack, unpack and pack again give the same bytes,
// in row order and swizzled; the YUV forms come back within their bound.
TEST(ShapeEncodings, WrittenCodesAreStable) {
    constexpr int32_t kW = 8, kH = 4;
    for (uint32_t code : {100u, 101u, 102u, 103u, 106u, 109u, 120u, 125u, 126u, 127u})
        for (bool swizzle : {false, true}) {
            const std::vector<uint8_t> packed = Pack(code, RandomPixels(kW, kH, code), kW, kH, swizzle);
            const uint32_t flags = swizzle ? kShapeBlockSwizzled : 0;
            std::vector<uint8_t> unpacked = Decode(code, packed, kW, kH, flags);
            ASSERT_FALSE(unpacked.empty()) << code;
            bool indexed = code == 100;
            if (indexed) {  // alpha-only indices go back through their generated palette
                ShapePalette p;
                ShapeGeneratedPalette(100, 8, &p);
                std::vector<uint8_t> wide;
                for (uint8_t i : unpacked) wide.insert(wide.end(), p.entries[i], p.entries[i] + 4);
                unpacked = wide;
            }
            EXPECT_EQ(Pack(code, unpacked, kW, kH, swizzle), packed) << code << " swizzled " << swizzle;
        }
    for (uint32_t code : {121u, 123u})
        for (int32_t w : {8, 3})
            for (bool swizzle : {false, w == 8}) {
                std::vector<uint8_t> indices = RandomBytes(size_t(w * kH), code);
                for (uint8_t& i : indices) i &= code == 121 ? 15 : 255;
                const std::vector<uint8_t> packed = Pack(code, indices, w, kH, swizzle, true);
                const std::vector<uint8_t> back = Decode(code, packed, w, kH, swizzle ? kShapeBlockSwizzled : 0);
                EXPECT_EQ(back, indices) << code << " " << w;
            }
    // YUV: a smooth picture survives 4:2:2 within 3 per channel and 4:2:0 (whose writer
    // and reader use different luma ranges) within 24.
    std::vector<uint8_t> smooth(size_t(kW * kH) * 4);
    for (int32_t i = 0; i < kW * kH; ++i) {
        smooth[size_t(i) * 4 + 0] = uint8_t(100 + i);
        smooth[size_t(i) * 4 + 1] = uint8_t(120);
        smooth[size_t(i) * 4 + 2] = uint8_t(140 - i);
        smooth[size_t(i) * 4 + 3] = 255;
    }
    for (auto [code, bound] : {std::pair{104u, 3}, std::pair{108u, 24}})
        for (bool swizzle : {false, code == 108u}) {
            const std::vector<uint8_t> back = Decode(code, Pack(code, smooth, kW, kH, swizzle), kW, kH, swizzle ? kShapeBlockSwizzled : 0);
            ASSERT_EQ(back.size(), smooth.size());
            for (size_t i = 0; i < smooth.size(); ++i) ASSERT_LE(std::abs(int(back[i]) - int(smooth[i])), bound) << code << " " << i;
        }
}

TEST(ShapeEncodings, YuvEdges) {
    // Y 16 with neutral chroma is black in both forms.
    EXPECT_EQ(Decode(104, {16, 128, 16, 128}, 2, 1), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255}));
    EXPECT_EQ(Decode(108, {16, 16, 16, 16, 128, 128}, 2, 2), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    // An odd 4:2:2 width pairs the last pixel with itself: its pair stores its own Y twice
    // and its own chroma; reading gives back three pixels.
    const std::vector<uint8_t> three = {10, 200, 30, 255, 10, 200, 30, 255, 250, 20, 90, 255};
    const std::vector<uint8_t> packed = Pack(104, three, 3, 1, false);
    ASSERT_EQ(packed.size(), 8u);
    const std::vector<uint8_t> single = Pack(104, {250, 20, 90, 255, 250, 20, 90, 255}, 2, 1, false);
    EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 4, packed.end()), std::vector<uint8_t>(single.begin(), single.begin() + 4));
    EXPECT_EQ(packed[4], packed[6]);
    EXPECT_EQ(Decode(104, packed, 3, 1).size(), 12u);
    // Four black pixels keep neutral chroma, so black reads back black.
    const std::vector<uint8_t> black = Pack(108, std::vector<uint8_t>(16, 0), 2, 2, false);
    EXPECT_EQ(black[4], 128);
    EXPECT_EQ(black[5], 128);
}

// ffmpeg's BT.601 conversions, an independent implementation of the same formulas, agree
// within 2 with the 4:2:2 reader and writer.
TEST(ShapeEncodings, Yuv422AgreesWithFfmpeg) {
    if (access("/usr/bin/ffmpeg", X_OK) != 0) GTEST_SKIP() << "ffmpeg is not installed";
    constexpr int32_t kW = 16, kH = 64;
    TempFolder dir;
    std::vector<uint8_t> rgb(size_t(kW * kH) * 3), bgra(size_t(kW * kH) * 4);
    for (int32_t i = 0; i < kW * kH; ++i) {
        // Rows of one colour keep chroma subsampling and its interpolation out of the
        // comparison.
        const int32_t j = i / kW;
        const uint8_t r = uint8_t(j * 37 % 256), g = uint8_t(j * 91 % 256), b = uint8_t(j * 53 % 256);
        rgb[size_t(i) * 3] = r, rgb[size_t(i) * 3 + 1] = g, rgb[size_t(i) * 3 + 2] = b;
        bgra[size_t(i) * 4] = b, bgra[size_t(i) * 4 + 1] = g, bgra[size_t(i) * 4 + 2] = r, bgra[size_t(i) * 4 + 3] = 255;
    }
    WriteHostFile(dir.HostPath("in.rgb"), rgb);
    const auto convert = [&](const char* from, const char* to, const std::string& in, const std::string& out) {
        return RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", from, "-s", "16x64", "-i", in,
                           "-sws_flags", "accurate_rnd+full_chroma_int", "-f", "rawvideo", "-pix_fmt", to, out})
            .status;
    };
    ASSERT_EQ(convert("rgb24", "yuyv422", dir.HostPath("in.rgb"), dir.HostPath("ref.yuv")), 0);
    const std::vector<uint8_t> reference = ReadHostFile(dir.HostPath("ref.yuv"));
    const std::vector<uint8_t> ours = Pack(104, bgra, kW, kH, false);
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_LE(std::abs(int(ours[i]) - int(reference[i])), 2) << i;
    WriteHostFile(dir.HostPath("ours.yuv"), ours);
    ASSERT_EQ(convert("yuyv422", "rgb24", dir.HostPath("ours.yuv"), dir.HostPath("back.rgb")), 0);
    const std::vector<uint8_t> back = ReadHostFile(dir.HostPath("back.rgb"));
    const std::vector<uint8_t> decoded = Decode(104, ours, kW, kH);
    ASSERT_EQ(back.size(), rgb.size());
    for (int32_t i = 0; i < kW * kH; ++i)
        for (int32_t c = 0; c < 3; ++c)
            ASSERT_LE(std::abs(int(decoded[size_t(i) * 4 + size_t(2 - c)]) - int(back[size_t(i) * 3 + size_t(c)])), 2) << i;
}

}  // namespace
