// The scaler record: transforms, scale descriptors, composites, and DejaVu glyphs drawn
// against FreeType's unhinted mono and grey rendering.
#include "fonts/scaler/ScalerRecord.h"
#include "fonts/scaler/tests/TrueTypeFixtures.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace nKRScaler;
using namespace scalertest;

namespace {

// Draws glyphs through the scaler's public operations and checks them two ways: against FreeType's
// unhinted output for DejaVu fonts, and against hand-worked numbers for tiny fonts built in
// memory. A Scaler object opens handler, stream, font and scaler in that order; a size must be set
// before a glyph is rendered, and Pixels then reads the bitmap that the last render left in the
// scaler record. Both pixel readers return the same absolute positions, so their results compare
// directly. A failed sizing or rendering call takes the memory handler with it, so the handler
// pointer is cleared and that object must not be used again.
const char* const kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

// A file that cannot be opened gives an empty byte vector rather than an error, because the stream
// iterator then starts at its end.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A font opened through the public operations, with one scaler.
struct Scaler {
    // Copies the bytes first, because the stream is opened on a pointer into data; the caller's
    // vector may be a temporary that dies right after construction.
    explicit Scaler(const Bytes& bytes) : data(bytes) {
        handler = CreateMemoryHandler(&error);
        stream = OpenMemoryStream(handler, data.data(), int64_t(data.size()), &error);
        font = OpenScalerFont(handler, kFormatTrueType, 0, stream, &error);
        if (error) {
            // A null handler tells the destructor that there is nothing left to release.
            handler = nullptr;
            return;
        }
        scaler = CreateScaler(handler, font, &error);
        if (error) handler = nullptr;
    }
    // Releases in the reverse of the opening order, since each object was made from the one before
    // it. After a failed step the remaining ones are skipped.
    ~Scaler() {
        if (!handler) return;
        int32_t e = 0;
        DestroyScaler(scaler, &e);
        if (!e) CloseScalerFont(font, &e);
        if (!e) CloseStream(stream);
        if (!e) DestroyMemoryHandler(handler);
    }
    // Sets ppem pixels per em at 72 dots per inch; false on an error (the handler is gone).
    bool SetSize(int32_t ppem, bool allowBitmaps = false) {
        // The matrix is in 16.16 with the size on its diagonal, so 20 pixels per em is stored as
        // 1310720 (20 * 65536). At 72 dots per inch a point is one pixel, so no further factor
        // comes in.
        const int32_t m[4] = {ppem << 16, 0, 0, ppem << 16};
        SetScalerTransform(scaler, false, 72, 72, m, allowBitmaps, &error);
        if (error) handler = nullptr;
        return !error;
    }
    // Kind 0 gives one bit per pixel and kind 1 grey bytes. With the default flags the number is a
    // glyph index; a caller that leaves out kRenderGlyphIndex passes a character code instead.
    bool Render(uint32_t glyph, int32_t kind, uint32_t flags = kRenderBitmap | kRenderGlyphIndex) {
        ScalerRenderGlyph(scaler, glyph, 0, 0, kind, flags, &error);
        if (error) handler = nullptr;
        return !error;
    }
    // Absolute pixel positions (x right, y up, row 0 just above the baseline) to coverage.
    std::vector<std::pair<std::pair<int, int>, int>> Pixels(bool grey) const {
        std::vector<std::pair<std::pair<int, int>, int>> out;
        // The record keeps the bitmap's origin in 1/64 pixel, so a bitmapTop of 128 means 2
        // pixels. The division is exact only because these origins fall on whole pixels.
        const int left = scaler->bitmapLeft / 64, top = scaler->bitmapTop / 64;
        for (int j = 0; j < scaler->bitmapHeight; ++j)
            for (int i = 0; i < scaler->bitmapWidth; ++i) {
                const uint8_t* row = scaler->bitmap + size_t(j) * size_t(scaler->bytesPerRow);
                // Mono rows are packed with the leftmost pixel in the high bit: pixel 10 is in
                // byte 1, shifted down by 5. Grey rows hold one byte per pixel.
                const int v = grey ? row[i] : ((row[i >> 3] >> (7 - (i & 7))) & 1);
                // The top is the upper edge of the first row, so row j has y = top - 1 - j; with a
                // top of 2, the two rows are y = 1 and y = 0.
                if (v) out.push_back({{left + i, top - 1 - j}, v});
            }
        return out;
    }
    // Has to outlive the stream that was opened on it, which holds because the destructor body
    // closes the stream before members are destroyed.
    Bytes data;
    int32_t error = 0;
    MemoryHandler* handler = nullptr;
    InputStream* stream = nullptr;
    ScalerFontRecord* font = nullptr;
    ScalerRecord* scaler = nullptr;
};

// Lists FreeType's current glyph bitmap in the same form as Scaler::Pixels. The bitmap belongs to
// the face's glyph slot, so it must be read before the next glyph is loaded.
std::vector<std::pair<std::pair<int, int>, int>> FreeTypePixels(FT_Face face, bool grey) {
    std::vector<std::pair<std::pair<int, int>, int>> out;
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned j = 0; j < b.rows; ++j)
        for (unsigned i = 0; i < b.width; ++i) {
            // The pitch is signed in FreeType; converting j to int keeps the product signed, where
            // an unsigned one would wrap for a negative pitch.
            const unsigned char* row = b.buffer + int(j) * b.pitch;
            const int v = grey ? row[i] : ((row[i >> 3] >> (7 - (i & 7))) & 1);
            // FreeType gives bitmap_left and bitmap_top in whole pixels already, so there is no
            // division by 64 here.
            if (v) out.push_back({{face->glyph->bitmap_left + int(i), face->glyph->bitmap_top - 1 - int(j)}, v});
        }
    return out;
}

// Owns one library and at most one face. The face is released first, because it belongs to the
// library.
struct FreeType {
    FreeType() { FT_Init_FreeType(&library); }
    ~FreeType() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // Call it once per object: a second call would overwrite the face pointer without releasing
    // the first face.
    bool Open(const std::string& path) { return FT_New_Face(library, path.c_str(), 0, &face) == 0; }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Characters that cover straight stems, curves, diagonals, thin serifs and composites.
std::u32string SampleText() {
    std::u32string text;
    // Codes 33 to 126 are the 94 printable ASCII characters without the space, which has no ink to
    // compare. With the seven accented or special letters added below, the sample has 101
    // characters.
    for (char32_t c = 33; c < 127; ++c) text += c;
    text += U"\u00C5\u00E9\u00F1\u00FC\u0107\u0141\u00DF";
    return text;
}

// Compares sets of lit pixel positions, glyph by glyph. Two fonts, eight sizes and 101 characters
// make 1616 comparisons when no assertion stops the run.
TEST(ScalerRecord, DejaVuMonoMatchesFreeTypeUnhinted) {
    int glyphs = 0, exact = 0, worst = 0;
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
        const std::string path = std::string(kDejaVuDir) + name;
        Scaler ours(ReadFile(path));
        ASSERT_EQ(ours.error, 0) << name;
        FreeType ft;
        ASSERT_TRUE(ft.Open(path));
        for (int ppem : {9, 11, 13, 16, 20, 24, 32, 48}) {
            ASSERT_TRUE(ours.SetSize(ppem));
            FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
            for (char32_t c : SampleText()) {
                // FreeType's character map picks the glyph for both sides, so a difference in
                // character mapping cannot show up as a difference in drawing.
                const FT_UInt glyph = FT_Get_Char_Index(ft.face, c);
                ASSERT_EQ(FT_Load_Glyph(ft.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO), 0);
                ASSERT_EQ(FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_MONO), 0);
                ASSERT_TRUE(ours.Render(glyph, 0)) << name << " glyph " << glyph;
                std::set<std::pair<int, int>> a, b;
                for (auto& p : ours.Pixels(false)) a.insert(p.first);
                for (auto& p : FreeTypePixels(ft.face, false)) b.insert(p.first);
                int differing = 0;
                // Together with the next loop this counts pixels lit on one side only, so a single
                // pixel moved by one place counts as two.
                for (auto& p : a) differing += !b.count(p);
                for (auto& p : b) differing += !a.count(p);
                // Both fill pixel centres inside the outline; they differ only where an
                // edge passes within rounding of a centre, and in dropout choices.
                // Edges passing exactly through pixel centres and the dropout pixels of thin
                // diagonals are where the two rules part: at most about one edge row and
                // one edge column of the glyph.
                const FT_Bitmap& fb = ft.face->glyph->bitmap;
                // The allowance grows with the glyph's width plus height, not its area: a FreeType
                // bitmap 5 wide and 7 high allows 14 differing pixels.
                const int bound = 2 + int(fb.width + fb.rows);
                EXPECT_LE(differing, bound) << name << " U+" << std::hex << uint32_t(c) << std::dec << " at " << ppem;
                ++glyphs;
                exact += differing == 0;
                worst = std::max(worst, differing);
            }
        }
    }
    // The summary is only printed; the bound inside the loop is what can fail the test.
    std::printf("mono: %d of %d glyphs match FreeType exactly (%.1f%%), worst %d pixels\n", exact, glyphs,
                100.0 * exact / glyphs, worst);
}

// Compares the sum of coverage per glyph, called ink here, instead of single pixels, so the same
// ink spread differently over neighbouring pixels still passes.
TEST(ScalerRecord, DejaVuGreyInkMatchesFreeTypeUnhinted) {
    const std::string path = std::string(kDejaVuDir) + "DejaVuSans.ttf";
    Scaler ours(ReadFile(path));
    ASSERT_EQ(ours.error, 0);
    // Must be set before rendering. It stretches coverage so that a full pixel reads 255, the same
    // range as FreeType's grey bitmaps; without it the two sums would be on different scales.
    ours.scaler->expandGrey = true;
    FreeType ft;
    ASSERT_TRUE(ft.Open(path));
    double worst = 0, totalOurs = 0, totalTheirs = 0;
    for (int ppem : {9, 12, 16, 24, 32, 48}) {
        ASSERT_TRUE(ours.SetSize(ppem));
        FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
        for (char32_t c : SampleText()) {
            const FT_UInt glyph = FT_Get_Char_Index(ft.face, c);
            ASSERT_EQ(FT_Load_Glyph(ft.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
            ASSERT_TRUE(ours.Render(glyph, 1));
            double inkOurs = 0, inkTheirs = 0;
            for (auto& p : ours.Pixels(true)) inkOurs += p.second;
            for (auto& p : FreeTypePixels(ft.face, true)) inkTheirs += p.second;
            totalOurs += inkOurs;
            totalTheirs += inkTheirs;
            // Coverage here is sampled on the pixel-centre lines, so the thinnest marks
            // (quotes, dots at 9 pixels) differ most; the total stays close.
            const double relative = std::abs(inkOurs - inkTheirs) / std::max(inkTheirs, 255.0 * 4);
            // The divisor above is at least 1020, four full pixels, so tiny marks are not judged
            // by percentage alone. Ink of 400 against 300 gives 100 / 1020, about 0.10, where
            // plain division would give 0.33 and fail.
            EXPECT_LT(relative, 0.25) << "U+" << std::hex << uint32_t(c) << std::dec << " at " << ppem;
            worst = std::max(worst, relative);
        }
    }
    // Glyphs with too much ink and glyphs with too little partly cancel in the totals, which is
    // why this bound can be far tighter than the one per glyph.
    const double total = std::abs(totalOurs - totalTheirs) / totalTheirs;
    EXPECT_LT(total, 0.03);
    std::printf("grey: total ink differs by %.2f%%, worst glyph %.1f%%\n", 100 * total, 100 * worst);
}

TEST(ScalerRecord, AdvancesAreTheScaledHmtxAdvanceRoundedToPixels) {
    const std::string path = std::string(kDejaVuDir) + "DejaVuSans.ttf";
    Scaler ours(ReadFile(path));
    ASSERT_EQ(ours.error, 0);
    FreeType ft;
    ASSERT_TRUE(ft.Open(path));
    for (int ppem : {9, 16, 33}) {
        ASSERT_TRUE(ours.SetSize(ppem));
        FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
        for (char32_t c : {U'a', U'W', U'\u00E9', U'\u00C5'}) {  // the last two are composites
            const FT_UInt glyph = FT_Get_Char_Index(ft.face, c);
            ASSERT_EQ(FT_Load_Glyph(ft.face, glyph, FT_LOAD_NO_HINTING), 0);
            ASSERT_TRUE(ours.Render(glyph, 0));
            const FT_Fixed linear = ft.face->glyph->linearHoriAdvance;  // 16.16 pixels
            // FreeType's linear advance is unrounded, so it is rounded to a whole pixel here
            // before comparing.
            EXPECT_NEAR(ours.scaler->advance.x / 65536.0, std::round(linear / 65536.0), 1.0 / 64 + 1e-9)
                << "U+" << std::hex << uint32_t(c);
            // The low 16 bits must be zero, so the advance is exactly a whole number of pixels and
            // not merely within the tolerance above.
            EXPECT_EQ(ours.scaler->advance.x % 65536, 0);
            EXPECT_EQ(ours.scaler->advance.y, 0);
        }
    }
}

TEST(ScalerRecord, ScaleDescriptorsShiftDivideOrMultiply) {
    struct Case {
        int32_t ppem, unitsPerEm, kind, value, expected;
    };
    // The scale is ppem * 64 over units per em, so results are in 1/64 pixel. For 16 over 2048 it
    // is 1024/2048, and 1000 units become 500, or 7.8 pixels.
    const Case cases[] = {
        {16, 2048, 0, 1000, 500},   // 1024/2048 reduces to 1/2: a shift
        {16, 2048, 0, -1000, -500},
        {12, 1000, 1, 1000, 768},   // 768/1000 -> 96/125: a division
        {12, 1000, 1, -333, -256},  // -255.744 rounds away from zero by magnitude
        {600, 1000, 1, 1000, 38400},  // 38400/1000 reduces to 4800/125
        {5000, 1000, 2, 1000, 320000},  // 40000/125 is too large a multiplier: a 16.16 factor
    };
    for (const Case& c : cases) {
        const ScaleDescriptor d = MakeScaleDescriptor(c.ppem, c.unitsPerEm);
        // The kind is checked on its own, because several ways of computing could give the same
        // value and hide a wrong choice.
        EXPECT_EQ(d.kind, c.kind) << c.ppem << "/" << c.unitsPerEm;
        EXPECT_EQ(ScaleByDescriptor(d, c.value), c.expected) << c.ppem << "/" << c.unitsPerEm << " of " << c.value;
    }
    const ScaleDescriptor half = MakeScaleDescriptor(16, 2048);
    EXPECT_EQ(half.multiplier, 1);
    EXPECT_EQ(half.shift, 1);
}

TEST(ScalerRecord, BadResolutionsAndOverflowingSizesFailWithTheSizeError) {
    const Bytes dejavu = ReadFile(std::string(kDejaVuDir) + "DejaVuSans.ttf");
    struct Case {
        int32_t xr, yr, size;
    };
    // The cases are a zero resolution, a negative one, a size too large by itself, and a pair that
    // is too large only together: 400 points at 72000 dots per inch is 400000 pixels per em. Even
    // 30000 << 16 still fits in 32 bits, so the matrix entry itself does not overflow.
    for (const Case& c : {Case{0, 72, 12}, Case{72, -1, 12}, Case{72, 72, 30000}, Case{72000, 72, 400}}) {
        // Each case needs a new scaler, because the failing call destroys the one it was given.
        Scaler s(dejavu);
        ASSERT_EQ(s.error, 0);
        const int32_t m[4] = {c.size << 16, 0, 0, c.size << 16};
        SetScalerTransform(s.scaler, false, c.xr, c.yr, m, false, &s.error);
        EXPECT_EQ(s.error, kErrBadSize) << c.xr << " " << c.yr << " " << c.size;
        s.handler = nullptr;  // destroyed by the failed call
    }
    Scaler s(dejavu);
    // The resolutions are valid here, so the missing matrix is the only cause and has its own
    // error code.
    SetScalerTransform(s.scaler, false, 72, 72, nullptr, false, &s.error);
    EXPECT_EQ(s.error, kErrMissingTransform);
    s.handler = nullptr;
}

TEST(ScalerRecord, TransformScalesMetricsAndRotatesGlyphs) {
    Scaler s(ReadFile(std::string(kDejaVuDir) + "DejaVuSans.ttf"));
    ASSERT_EQ(s.error, 0);
    ASSERT_TRUE(s.SetSize(20));
    EXPECT_EQ(s.scaler->xPixelsPerEm, 20);
    // Identity describes what is left once the size is taken out, so a matrix with 20 on its
    // diagonal still counts.
    EXPECT_TRUE(s.scaler->identity);
    EXPECT_TRUE(s.scaler->horizontal.present);
    // DejaVu Sans: ascender 1901 of 2048 units.
    EXPECT_NEAR(s.scaler->horizontal.ascender.y / 65536.0, 1901 * 20 / 2048.0, 0.01);
    ASSERT_TRUE(s.Render(FT_UInt(36), 0));  // some glyph with ink
    // These are copied now because the next render overwrites them in the record.
    const int32_t uprightWidth = s.scaler->bitmapWidth, uprightHeight = s.scaler->bitmapHeight;
    const int32_t uprightAdvance = s.scaler->advance.x;

    // A quarter turn: x' = -y, y' = x.
    const int32_t m[4] = {0, -(20 << 16), 20 << 16, 0};
    SetScalerTransform(s.scaler, false, 72, 72, m, false, &s.error);
    ASSERT_EQ(s.error, 0);
    // The diagonal of this matrix is zero, so a size read from the first entry alone would be 0
    // instead of 20.
    EXPECT_EQ(s.scaler->xPixelsPerEm, 20);
    EXPECT_FALSE(s.scaler->identity);
    ASSERT_TRUE(s.Render(FT_UInt(36), 0));
    // Width and height trade places; one pixel of slack allows for the turned edges falling
    // differently on the pixel grid.
    EXPECT_NEAR(s.scaler->bitmapWidth, uprightHeight, 1);
    EXPECT_NEAR(s.scaler->bitmapHeight, uprightWidth, 1);
    EXPECT_EQ(s.scaler->advance.x, 0);
    // Both sides are raw 16.16 numbers, so the tolerance of 2 is 2/65536 of a pixel and not two
    // pixels.
    EXPECT_NEAR(s.scaler->advance.y, uprightAdvance, 2);
}

// Glyph 0 and 1: boxes with advances 500 and 700; glyph 2: both, with the second's flags.
Bytes CompositeFont(uint16_t secondFlags, uint16_t secondGlyph = 1) {
    BigEndianWriter box;
    // Four on-curve flags, then the x steps 0, 0, 100, 0 and the y steps 0, 100, 0, -100. Each
    // step is relative to the previous point, giving the corners (0,0), (0,100), (100,100) and
    // (100,0).
    box.U8(1).U8(1).U8(1).U8(1).U16(0).U16(0).U16(100).U16(0).U16(0).U16(100).U16(0).U16(uint16_t(-100));
    BigEndianWriter composite;
    // A contour count of -1 marks a composite glyph; the four numbers after it are its bounding
    // box.
    composite.U16(uint16_t(-1)).U16(0).U16(0).U16(300).U16(100);
    composite.U16(kComponentArgsAreWords | kComponentArgsAreXY | kComponentMoreComponents).U16(0).U16(0).U16(0);
    // This component ends the list unless secondFlags itself asks for more. Its offset of 200
    // units is 4 pixels at 20 pixels per em, which leaves a gap between the boxes.
    composite.U16(kComponentArgsAreWords | kComponentArgsAreXY | secondFlags).U16(secondGlyph).U16(200).U16(0);
    BigEndianWriter hmtx;
    // Each glyph has an advance followed by a left side bearing, so the composite's own advance is
    // 900.
    hmtx.U16(500).U16(0).U16(700).U16(0).U16(900).U16(0);
    return TrueTypeFont({SimpleGlyphBytes(3, box.bytes), SimpleGlyphBytes(3, box.bytes), composite.bytes}, 3,
                        hmtx.bytes);
}

TEST(ScalerRecord, CompositeTakesItsAdvanceUnlessAComponentLendsItsMetrics) {
    // At 20 pixels per em and 1000 units per em, the composite's 900 units give 18 pixels, and the
    // 700 of its second component give 14.
    for (const auto& [flags, pixels] : {std::pair<uint16_t, int32_t>{0, 18}, {kComponentUseMyMetrics, 14}}) {
        Scaler s(CompositeFont(flags));
        ASSERT_EQ(s.error, 0);
        ASSERT_TRUE(s.SetSize(20));
        ASSERT_TRUE(s.Render(2, 0));
        EXPECT_EQ(s.scaler->advance.x, pixels << 16) << "flags " << flags;
        // The two boxes: 0..2 and 4..6 pixels wide, 2 pixels high.
        const auto pixelsSet = s.Pixels(false);
        // Each box is 2 x 2 pixels, so eight are lit whichever glyph supplies the advance.
        EXPECT_EQ(pixelsSet.size(), 8u);
    }
}

// The boxes of CompositeFont with a 20-pixel strike holding an 8 x 2 image for glyph 1.
Bytes EmbeddedBitmapFont() {
    const Bytes metrics{10, 0xFD, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0};  // ascender 10, descender -3
    // The small metrics read height 2, width 8, bearings 0 and 2, and advance 8. The rows 0xFF and
    // 0x81 light 8 and 2 pixels.
    const Bytes image{2, 8, 0, 2, 8, 0xFF, 0x81};                   // small metrics, two rows
    BigEndianWriter location;
    location.U32(0x00020000).U32(1);
    // The header takes 8 bytes and this single strike record 48, so the subtable array starts at
    // offset 56.
    location.U32(8 + 48).U32(0).U32(1).U32(0).Raw(metrics).Raw(metrics).U16(1).U16(1).U8(20).U8(20).U8(1).U8(1);
    location.U16(1).U16(1).U32(8);                                 // subtable array: glyph 1 only
    // The image data begins at 4, just past the version number in the data table. The two offsets,
    // 0 and 7, bound the one image, whose length is their difference.
    location.U16(1).U16(1).U32(4).U32(0).U32(uint32_t(image.size()));  // format 1 index, image format 1
    BigEndianWriter data;
    data.U32(0x00020000).Raw(image);
    BigEndianWriter box;
    box.U8(1).U8(1).U8(1).U8(1).U16(0).U16(0).U16(100).U16(0).U16(0).U16(100).U16(0).U16(uint16_t(-100));
    BigEndianWriter hmtx;
    hmtx.U16(500).U16(0).U16(700).U16(0);
    return TrueTypeFont({SimpleGlyphBytes(3, box.bytes), SimpleGlyphBytes(3, box.bytes)}, 2, hmtx.bytes, false,
                        CmapFormat4Bytes(0x41, 0x41, -29), {{"EBDT", data.bytes}, {"EBLC", location.bytes}});
}

TEST(ScalerRecord, EmbeddedBitmapIsTakenForItsSizeWhenAllowed) {
    Scaler s(EmbeddedBitmapFont());
    ASSERT_EQ(s.error, 0);
    ASSERT_TRUE(s.SetSize(20, true));
    EXPECT_TRUE(s.scaler->bitmapsAllowed);
    EXPECT_EQ(s.scaler->horizontal.ascender.y, 10 << 16);
    ASSERT_TRUE(s.Render(1, 0));
    EXPECT_EQ(s.scaler->bitmapWidth, 8);
    EXPECT_EQ(s.scaler->bitmapHeight, 2);
    // Shows that the image's own advance is used: the outline's 700 units would have given 14
    // pixels.
    EXPECT_EQ(s.scaler->advance.x, 8 << 16);
    EXPECT_EQ(s.scaler->bitmapTop, 2 * 64);
    EXPECT_EQ(s.Pixels(false).size(), 10u);

    // Without a strike for the size, or with bitmaps not allowed, the outline is drawn.
    for (const auto& [ppem, allow] : {std::pair{21, true}, std::pair{20, false}}) {
        ASSERT_TRUE(s.SetSize(ppem, allow));
        ASSERT_TRUE(s.Render(1, 0));
        // The shift applies last, after rounding to a whole pixel: 700 * 21 + 500 is 15200, which
        // divides to 15 pixels. At 20 the result is 14.
        EXPECT_EQ(s.scaler->advance.x, (700 * ppem + 500) / 1000 << 16) << ppem;
        EXPECT_EQ(s.Pixels(false).size(), 4u) << ppem;
    }
}

// The composite's second component is glyph 2, the composite itself. Opening and sizing succeed;
// the loop is found only when the glyph is rendered, and it must end in an error instead of
// endless recursion.
TEST(ScalerRecord, SelfReferencingCompositeFailsCleanly) {
    Scaler s(CompositeFont(0, 2));
    ASSERT_EQ(s.error, 0);
    ASSERT_TRUE(s.SetSize(20));
    EXPECT_FALSE(s.Render(2, 0));
    EXPECT_EQ(s.error, kErrBadFontData);
}

TEST(ScalerRecord, GlyphQuestionsAndRenderErrors) {
    Scaler s(ReadFile(std::string(kDejaVuDir) + "DejaVuSans.ttf"));
    ASSERT_EQ(s.error, 0);
    const int32_t count = GlyphCount(s.font);
    // Glyph indices run from 0 to count - 1, so this and the next line test both sides of the
    // limit. No size has been set yet, and none is needed for these questions.
    EXPECT_TRUE(HasGlyph(s.scaler, uint32_t(count - 1), kRenderGlyphIndex, &s.error));
    EXPECT_FALSE(HasGlyph(s.scaler, uint32_t(count), kRenderGlyphIndex, &s.error));
    // Platform 3 with encoding 1 is the Windows Unicode character map; it is chosen before the
    // lookups by character code that follow.
    s.font->wantedPlatform = 3;
    s.font->wantedEncoding = 1;
    EXPECT_TRUE(HasGlyph(s.scaler, U'A', 0, &s.error));
    EXPECT_FALSE(HasGlyph(s.scaler, 0xE000, 0, &s.error));
    // Index 0 is the missing-glyph shape, so any other result means that the character was found.
    EXPECT_NE(ScalerCharToGlyph(s.scaler, U'A', &s.error), 0);

    ASSERT_TRUE(s.SetSize(12));
    // A space has no contours: no bitmap, an advance all the same.
    ASSERT_TRUE(s.Render(U' ', 0, kRenderBitmap));
    EXPECT_EQ(s.scaler->bitmapWidth, 0);
    EXPECT_GT(s.scaler->advance.x, 0);

    ScalerRenderGlyph(s.scaler, U'A', 0, 0, 6, kRenderBitmap, &s.error);
    EXPECT_EQ(s.error, kErrBadOutputKind);
    s.handler = nullptr;
}

// An advance beyond what 16.16 holds (32767 units at 2000 pixels per em) saturates.
TEST(ScalerRecord, AdvancesBeyondTheFixedRangeSaturate) {
    BigEndianWriter box;
    box.U8(1).U8(1).U8(1).U8(1).U16(0).U16(0).U16(100).U16(0).U16(0).U16(100).U16(0).U16(uint16_t(-100));
    BigEndianWriter hmtx;
    hmtx.U16(0x7FFF).U16(0);
    Scaler s(TrueTypeFont({SimpleGlyphBytes(3, box.bytes)}, 1, hmtx.bytes));
    ASSERT_EQ(s.error, 0);
    ASSERT_TRUE(s.SetSize(2000));
    ASSERT_TRUE(s.Render(0, 0));
    // At 1000 units per em the advance is 65534 pixels, while 16.16 stops just short of 32768.
    // Keeping only the low 32 bits would give -131072, a step backwards.
    EXPECT_EQ(s.scaler->advance.x, INT32_MAX);
}

}  // namespace
