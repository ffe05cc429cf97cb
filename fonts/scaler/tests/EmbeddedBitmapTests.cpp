// Embedded bitmaps: strike choice, index and image formats, grey levels, composites and
// scaling, on location and data tables built here.
#include "fonts/scaler/EmbeddedBitmaps.h"
#include "fonts/scaler/tests/SfntBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace nKRScaler;
using namespace scalertest;

namespace {

// Builds small location and data tables in memory, opens them through the scaler, and checks which
// strike answers a size and which pixels come back. Build turns a list of strikes into one byte
// array; the fixture parses the location part once and reaches the images through a stream kept
// open for the whole test. Load finds the strike and fills an image, and Pixels copies the result
// out and releases it. A loaded image has to be released, because TearDown expects no live blocks.
// A test that provokes a raised error clears the handler itself, so that TearDown does nothing.
struct Strike {
    uint8_t ppem;
    uint8_t bitDepth;
    std::vector<uint16_t> imageFormats;  // per glyph from glyph 1 on
    std::vector<Bytes> images;
};

// One location table and one data table back to back: the data table starts at
// the returned offset.
struct BitmapFont {
    Bytes bytes;
    uint32_t dataOffset = 0;
    uint32_t locationLength = 0;
};

// Three writers grow side by side because the parts point into each other: size tables hold array
// offsets counted from the start of the location table, and index subtables hold image offsets
// counted from the start of the data table. They are joined only when all sizes are known.
BitmapFont Build(const std::vector<Strike>& strikes) {
    BigEndianWriter data;
    // The version word counts in the image offsets, so the first image lies at offset 4.
    data.U32(0x00020000);
    BigEndianWriter location;
    location.U32(0x00020000).U32(uint32_t(strikes.size()));
    BigEndianWriter tables;  // index subtable arrays and subtables, after the size tables
    // The header takes 8 bytes and each size table 48, so two strikes put the first array at 104.
    // If the first strike has one glyph, its 8-byte entry and 16-byte subtable put the second
    // array at 128.
    const uint32_t tablesStart = 8 + 48 * uint32_t(strikes.size());
    for (const Strike& s : strikes) {
        const uint32_t arrayOffset = tablesStart + uint32_t(tables.bytes.size());
        const uint16_t count = uint16_t(s.images.size());
        // Line metrics: ascender 10, descender -3, width max 8, caret 1/0.
        const Bytes metrics{10, 0xFD, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        location.U32(arrayOffset).U32(0).U32(count).U32(0).Raw(metrics).Raw(metrics).U16(1).U16(count)
            .U8(s.ppem).U8(s.ppem).U8(s.bitDepth).U8(1);
        // One index subtable (format 1) per glyph, so that each has its own image format.
        for (uint16_t g = 1; g <= count; ++g) tables.U16(g).U16(g).U32(8 * count + 16 * (g - 1));
        // The subtables must follow in glyph order at 16 bytes each, as the array entries assume:
        // with two glyphs, the second subtable lies 8 * 2 + 16 = 32 bytes after the array start.
        // The image offset is taken before the image is appended, so it names the image's first
        // byte.
        for (uint16_t g = 1; g <= count; ++g) {
            const Bytes& image = s.images[g - 1];
            tables.U16(1).U16(s.imageFormats.at(g - 1)).U32(uint32_t(data.bytes.size()));
            // Two offsets bound the image, relative to the image offset just written: it runs from
            // 0 to its length.
            tables.U32(0).U32(uint32_t(image.size()));
            data.Raw(image);
        }
    }
    BitmapFont font;
    font.bytes = location.Raw(tables.bytes).bytes;
    font.locationLength = uint32_t(font.bytes.size());
    font.dataOffset = font.locationLength;
    font.bytes.insert(font.bytes.end(), data.bytes.begin(), data.bytes.end());
    return font;
}

// Format 1 (small metrics, byte-aligned rows): height, width, bearings 0/h, advance w.
Bytes SmallImage(uint8_t height, uint8_t width, const Bytes& rows) {
    Bytes b{height, width, 0, height, width};
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// Format 8: small metrics, pad, components {glyph, x, y}.
Bytes Composite(uint8_t height, uint8_t width, const std::vector<std::array<int, 3>>& parts) {
    BigEndianWriter w;
    w.U8(height).U8(width).U8(0).U8(height).U8(width).U8(0).U16(uint32_t(parts.size()));
    for (const auto& p : parts) w.U16(uint32_t(p[0])).U8(uint32_t(p[1])).U8(uint32_t(p[2]));
    return w.bytes;
}

struct BitmapTest : ::testing::Test {
    void Open(const BitmapFont& built, bool nearest, const Bytes& scalingTable = {}) {
        // Callers pass temporaries, so the fixture keeps its own copy and the address given to the
        // stream stays valid until TearDown.
        font = built;
        int32_t error = 0;
        handler = CreateMemoryHandler(&error);
        stream = OpenMemoryStream(handler, font.bytes.data(), int64_t(font.bytes.size()), &error);
        ASSERT_TRUE(ScalerCallVoid(handler, &error, [&] {
            // Limits the reader to the location table; the data table begins right after this
            // range. The parsed table is used long after this sub-stream is closed.
            InputStream* s = OpenSubStream(handler, stream, 0, font.locationLength, false);
            location = ReadBitmapLocationTable(handler, nearest, s);
            CloseStream(s);
            // Without scaling bytes the member stays null, and the lookups get that null.
            if (!scalingTable.empty()) {
                int32_t e = 0;
                InputStream* t = OpenMemoryStream(handler, scalingTable.data(), int64_t(scalingTable.size()), &e);
                scaling = ReadBitmapScalingTable(handler, t);
                CloseStream(t);
            }
        }));
        ASSERT_NE(location, nullptr);
    }
    void TearDown() override {
        if (!handler) return;
        ReleaseBitmapLocationTable(location);
        ReleaseBitmapScalingTable(scaling);
        CloseStream(stream);
        EXPECT_EQ(handler->liveBlocks, 0);
        DestroyMemoryHandler(handler);
    }
    // Locates and loads glyph at ppem; false when either fails.
    bool Load(uint16_t glyph, int32_t ppem, bool grey, BitmapGlyphImage* image) {
        *image = {};
        int32_t error = 0;
        bool loaded = false;
        // A raised error fails the test here, while a missing strike or glyph only returns false,
        // so tests can expect that case.
        EXPECT_TRUE(ScalerCallVoid(handler, &error, [&] {
            // Loading relies on what the lookup stored in the image, so it runs only when the
            // lookup succeeds.
            loaded = LocateBitmapGlyph(location, scaling, stream, glyph, ppem, ppem, image) &&
                     LoadBitmapGlyphImage(location, scaling, image, stream, font.dataOffset, grey, 0, 255);
        })) << error;
        return loaded;
    }
    std::vector<int> Pixels(BitmapGlyphImage* image) {
        // The pixels are copied before the release, so an image can be read this way only once.
        std::vector<int> v(image->image, image->image + image->imageSize);
        ReleaseBitmapGlyphImage(handler, image);
        return v;
    }
    BitmapFont font;
    MemoryHandler* handler = nullptr;
    InputStream* stream = nullptr;
    BitmapLocationTable* location = nullptr;
    BitmapScalingTable* scaling = nullptr;
};

std::vector<Strike> TwelveAndFourteen() {
    // The strikes carry opposite halves of the row, so a loaded byte tells which one was used:
    // 0xF0 for 12 and 0x0F for 14.
    return {{12, 1, {1}, {SmallImage(1, 8, {0xF0})}}, {14, 1, {1}, {SmallImage(1, 8, {0x0F})}}};
}

TEST_F(BitmapTest, StrikeChoice) {
    Open(Build(TwelveAndFourteen()), true);
    struct Case {
        int32_t ppem;
        // At 13 both strikes are one step away and the larger must win. Sizes outside the range go
        // to the nearest end, however far: 4 gives 12 and 200 gives 14.
        int used;
    } cases[] = {{12, 12}, {14, 14}, {13, 14}, {11, 12}, {16, 14}, {4, 12}, {200, 14}};
    for (const Case& c : cases) {
        BitmapGlyphImage image{};
        const BitmapStrike* strike = FindBitmapStrike(location, scaling, &image, c.ppem, c.ppem);
        ASSERT_NE(strike, nullptr) << c.ppem;
        EXPECT_EQ(image.usedPpemX, c.used) << c.ppem;
        EXPECT_EQ(image.requestedPpemX, c.ppem) << c.ppem;
    }
}

TEST_F(BitmapTest, WithoutNearestSizeOnlyExactStrikesAnswer) {
    Open(Build(TwelveAndFourteen()), false);
    BitmapGlyphImage image{};
    EXPECT_EQ(FindBitmapStrike(location, scaling, &image, 13, 13), nullptr);
    EXPECT_FALSE(Load(1, 13, false, &image));
    ASSERT_TRUE(Load(1, 14, false, &image));
    EXPECT_EQ(Pixels(&image), (std::vector<int>{0x0F}));
}

TEST_F(BitmapTest, ScalingTableSubstitutesAndTheImageIsScaled) {
    // 11 ppem is drawn from the 12 ppem strike.
    BigEndianWriter scalingTable;
    // One record: two 12-byte line metrics left at zero, then the size it serves (11 by 11) and
    // the strike to take instead (12 by 12).
    scalingTable.U32(0x00020000).U32(1).Raw(Bytes(24, 0)).U8(11).U8(11).U8(12).U8(12);
    // With nearest choice off, only the scaling table can answer 11. Rows of 12 pixels fill two
    // bytes each, hence 24 bytes for 12 rows.
    Open(Build({{12, 1, {1}, {SmallImage(12, 12, Bytes(24, 0xFF))}}}), false, scalingTable.bytes);
    BitmapGlyphImage image{};
    ASSERT_TRUE(Load(1, 11, true, &image));
    EXPECT_EQ(image.usedPpemY, 12);
    EXPECT_EQ(image.width, 11);
    EXPECT_EQ(image.height, 11);
    EXPECT_EQ(image.horiAdvance, 11);
    const std::vector<int> pixels = Pixels(&image);
    // All 11 * 11 pixels must stay full black: scaling a solid image may not lighten its edges.
    EXPECT_EQ(pixels, std::vector<int>(121, 255));
    BitmapLineMetrics h{}, v{};
    ASSERT_TRUE(GetBitmapLineMetrics(location, scaling, 11, 11, &h, &v));
    EXPECT_EQ(h.ascender, 9);    // (10 * 11 + 6) / 12
    EXPECT_EQ(h.descender, -2);  // (-3 * 11 + 6) / 12, toward zero
    // The strike stores 1, which comes back shifted left by 14 bits. A slope has no size, so the
    // 11 / 12 ratio does not apply.
    EXPECT_EQ(h.caretSlopeNumerator, 0x4000);
}

TEST_F(BitmapTest, GreyLevelsAndOneBitOutputOfDeeperImages) {
    // A 2-bit row 0 1 2 3 and a 4-bit row 0 5 10 15.
    Open(Build({{10, 2, {1}, {SmallImage(1, 4, {0x1B})}}, {11, 4, {1}, {SmallImage(1, 4, {0x05, 0xAF})}}}), false);
    BitmapGlyphImage image{};
    ASSERT_TRUE(Load(1, 10, true, &image));
    EXPECT_EQ(Pixels(&image), (std::vector<int>{0, 85, 170, 255}));
    ASSERT_TRUE(Load(1, 10, false, &image));
    // The threshold for 2 bits is 3 / 2 = 1, so values 1, 2 and 3 are set: 0111 0000.
    EXPECT_EQ(Pixels(&image), (std::vector<int>{0x70}));
    ASSERT_TRUE(Load(1, 11, true, &image));
    EXPECT_EQ(Pixels(&image), (std::vector<int>{0, 85, 170, 255}));
    ASSERT_TRUE(Load(1, 11, false, &image));
    EXPECT_EQ(Pixels(&image), (std::vector<int>{0x30}));  // at least 15 / 2 = 7
}

TEST_F(BitmapTest, BitStreamImagesHaveNoRowPadding) {
    // Format 2: a 3 x 3 cross as the bits 010 111 010.
    Open(Build({{9, 1, {2}, {Bytes{3, 3, 0, 3, 3, 0x5D, 0x00}}}}), false);
    BitmapGlyphImage image{};
    ASSERT_TRUE(Load(1, 9, true, &image));
    // The nine bits run on across rows, so 0x5D holds the first eight and the top bit of the next
    // byte the last.
    EXPECT_EQ(Pixels(&image), (std::vector<int>{0, 255, 0, 255, 255, 255, 0, 255, 0}));
}

TEST_F(BitmapTest, CompositesCombineAndSelfReferenceStops) {
    Open(Build({{12, 1, {8, 8, 8, 8},
                 {Composite(1, 8, {{2, 0, 0}}),                  // glyph 1 = glyph 2
                  Composite(1, 8, {{3, 0, 0}, {3, 4, 0}}),       // glyph 2 = glyph 3 twice
                  Composite(1, 4, {{4, 0, 0}}),                  // glyph 3 = glyph 4
                  Composite(1, 8, {{4, 0, 0}})}}}), false);      // glyph 4 = itself
    BitmapGlyphImage image{};
    // The self-reference must end in a blank image and a successful load, not in an error. Glyph 1
    // reaches the same loop through glyphs 2 and 3.
    ASSERT_TRUE(Load(4, 12, false, &image));
    EXPECT_EQ(Pixels(&image), (std::vector<int>{0}));
    ASSERT_TRUE(Load(1, 12, false, &image));
    EXPECT_EQ(Pixels(&image), (std::vector<int>{0}));
}

TEST_F(BitmapTest, CompositeComponentsAreOredAndClipped) {
    // Glyph 1: 1100 0000 and glyph 2: 0011 0000 over two rows; glyph 3 places glyph 1 at
    // (0, 0) and (4, 1) and glyph 2 at (5, 0), clipped to 8 x 2.
    Open(Build({{12, 1, {1, 1, 8},
                 {SmallImage(2, 4, {0xC0, 0xC0}), SmallImage(1, 4, {0x30}),
                  Composite(2, 8, {{1, 0, 0}, {1, 4, 1}, {2, 5, 0}})}}}), false);
    BitmapGlyphImage image{};
    ASSERT_TRUE(Load(3, 12, false, &image));
    // Row 0 is 1100 0000 with glyph 2's bits at columns 7 and 8; column 8 is cut off, leaving
    // 0xC1. Row 1 joins glyph 1's second row with its first row moved 4 to the right: 0xC0 | 0x0C
    // = 0xCC.
    EXPECT_EQ(Pixels(&image), (std::vector<int>{0xC1, 0xCC}));
    ASSERT_TRUE(Load(3, 12, true, &image));
    EXPECT_EQ(Pixels(&image), (std::vector<int>{255, 255, 0, 0, 0, 0, 0, 255,
                                                255, 255, 0, 0, 255, 255, 0, 0}));
}

TEST_F(BitmapTest, DamagedTablesAreRefused) {
    BitmapFont built = Build(TwelveAndFourteen());
    // This is the low byte of the big-endian strike count. 200 size tables would need 8 + 200 * 48
    // = 9608 bytes, far more than the 168 present.
    built.bytes[7] = 200;  // 200 strikes announced
    int32_t error = 0;
    handler = CreateMemoryHandler(&error);
    stream = OpenMemoryStream(handler, built.bytes.data(), int64_t(built.bytes.size()), &error);
    EXPECT_FALSE(ScalerCallVoid(handler, &error, [&] { ReadBitmapLocationTable(handler, true, stream); }));
    EXPECT_EQ(error, kErrBadFontData);
    // TearDown returns at once on null, so neither the release calls nor the block count run after
    // the raised error.
    handler = nullptr;
}

}  // namespace
