// The TrueType reader: tables, character maps, names and glyph outlines, against
// FreeType on the DejaVu fonts and on small fonts built here.
#include "fonts/scaler/TrueTypeReader.h"
#include "fonts/scaler/tests/TrueTypeFixtures.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace nKRScaler;
using namespace scalertest;

namespace {

// The comparison tests need the DejaVu fonts installed here.
const char* const kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

// A file that cannot be opened yields no bytes, so a missing font shows up as a failed ASSERT on
// ok in the calling test.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One font opened in its own handler; ok is false when opening raised or failed.
struct OpenedFont {
    explicit OpenedFont(const Bytes& bytes, int32_t face = 0) : data(bytes) {
        handler = CreateMemoryHandler(&error);
        stream = OpenMemoryStream(handler, data.data(), int64_t(data.size()), &error);
        // Opening can fail in two ways: OpenSfntTables returns false and error stays 0, or it
        // raises and error is set. The font is stored before its tables are read, so the
        // destructor can release it after a plain false.
        ok = ScalerCall(handler, &error, false, [&] {
            font = CreateFontRecord(handler, stream);
            return OpenSfntTables(font, stream, face);
        });
        // A raised error takes the handler with it, so the pointer is cleared to keep the
        // destructor away from it.
        if (error) handler = nullptr;
    }
    ~OpenedFont() {
        if (!handler) return;
        int32_t e = 0;
        // Releasing runs as a scaler operation like the others, so that an error raised on the way
        // comes back in e.
        ScalerCallVoid(handler, &e, [&] {
            ReleaseFontRecord(font);
            CloseStream(stream);
        });
        EXPECT_EQ(e, 0);
        if (e) return;
        // This is a leak check on every test that ends without a raised error: the blocks still
        // alive must be exactly the cached buffers. An outline or name that a test forgets to
        // release fails here.
        EXPECT_EQ(handler->liveBlocks, LiveCached());
        DestroyMemoryHandler(handler);
    }
    int LiveCached() const {
        int n = 0;
        // Empty cache slots are null and hold no block, so they are not counted.
        for (void* b : handler->cachedBuffers) n += b != nullptr;
        return n;
    }
    // Runs body as a public operation; the handler is gone after an error.
    template <typename Body>
    int32_t Call(Body&& body) {
        int32_t e = 0;
        // Once a call has raised, this object can make no further calls, so an expected error has
        // to come last in a test.
        if (!ScalerCallVoid(handler, &e, body)) handler = nullptr;
        return e;
    }
    Bytes data;
    int32_t error = 0;
    MemoryHandler* handler = nullptr;
    InputStream* stream = nullptr;
    ScalerFontRecord* font = nullptr;
    bool ok = false;
};

struct FreeTypeFace {
    explicit FreeTypeFace(const std::string& path) {
        // Results are not checked here; tests that need the reference assert that face is set.
        FT_Init_FreeType(&library);
        FT_New_Face(library, path.c_str(), 0, &face);
    }
    ~FreeTypeFace() {
        // The face goes before the library, because FT_Done_FreeType also destroys the faces the
        // library still owns.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

TEST(TrueTypeReader, DejaVuSansCharactersMapAsFreeTypeMapsThem) {
    const std::string path = std::string(kDejaVuDir) + "DejaVuSans.ttf";
    OpenedFont ours(ReadFile(path));
    ASSERT_TRUE(ours.ok);
    FreeTypeFace reference(path);
    ASSERT_NE(reference.face, nullptr);
    int mapped = 0;
    EXPECT_EQ(ours.Call([&] {
        // The whole 16-bit range is compared, so characters that the font lacks must give glyph 0
        // here as well.
        for (uint32_t c = 0; c <= 0xFFFF; ++c) {
            const uint32_t expected = FT_Get_Char_Index(reference.face, c);
            // ASSERT returns from the lambda only. The checks after the call still run, and the
            // handler is still released in the normal way.
            ASSERT_EQ(CharToGlyph(ours.font, c), expected) << "U+" << std::hex << c;
            mapped += expected != 0;
        }
        // Platform 3 with encoding 1 is the Windows map for 16-bit Unicode.
        EXPECT_EQ(ours.font->cmap->platformId, 3);
        EXPECT_EQ(ours.font->cmap->encodingId, 1);
        EXPECT_TRUE(IsDigitGlyph(ours.font, CharToGlyph(ours.font, '7')));
        EXPECT_FALSE(IsDigitGlyph(ours.font, CharToGlyph(ours.font, 'A')));
    }), 0);
    // Guards against an empty success, in which both sides would answer 0 for nearly everything.
    EXPECT_GT(mapped, 3000);
}

// Every glyph of the font: simple glyphs' points, flags and contour ends, and every
// glyph's advance, equal FreeType's unscaled outline. FreeType moves the outline so that
// the horizontal origin (our phantom point n) is at x = 0.
void ExpectGlyphsAsFreeType(const std::string& name) {
    const std::string path = std::string(kDejaVuDir) + name;
    OpenedFont ours(ReadFile(path));
    ASSERT_TRUE(ours.ok) << name;
    FreeTypeFace reference(path);
    ASSERT_NE(reference.face, nullptr);
    ASSERT_EQ(ours.font->glyphCount, reference.face->num_glyphs);
    int simple = 0;
    EXPECT_EQ(ours.Call([&] {
        for (int32_t g = 0; g < ours.font->glyphCount; ++g) {
            int32_t advance = 0, advanceHeight = 0;
            GlyphOutline* o = GetGlyphOutline(ours.font, g, false, &advance, &advanceHeight);
            // FT_LOAD_NO_SCALE keeps FreeType's numbers in font units, so they can be compared
            // exactly with no rounding.
            ASSERT_EQ(FT_Load_Glyph(reference.face, FT_UInt(g), FT_LOAD_NO_SCALE), 0);
            const FT_GlyphSlot slot = reference.face->glyph;
            ASSERT_EQ(advance, slot->metrics.horiAdvance) << name << " glyph " << g;
            // A negative contour count marks a composite glyph. Its outline here holds component
            // words rather than points, while FreeType hands back the assembled points, so only
            // the presence of those words is checked.
            if (o->contourCount >= 0) {
                const FT_Outline& ft = slot->outline;
                ASSERT_EQ(o->pointCount, ft.n_points) << name << " glyph " << g;
                ASSERT_EQ(o->contourCount, ft.n_contours) << name << " glyph " << g;
                for (int i = 0; i < o->contourCount; ++i) ASSERT_EQ(o->contourEnds[i], ft.contours[i]) << g;
                // The first phantom point sits right after the last real point, at index
                // pointCount. Its x is subtracted to match FreeType's shifted outline; y needs no
                // shift.
                const int32_t origin = o->x[o->pointCount];
                for (int i = 0; i < o->pointCount; ++i) {
                    ASSERT_EQ(o->x[i] - origin, ft.points[i].x) << name << " glyph " << g << " point " << i;
                    ASSERT_EQ(o->y[i], ft.points[i].y) << name << " glyph " << g << " point " << i;
                    ASSERT_EQ(o->onCurve[i], FT_CURVE_TAG(ft.tags[i]) == FT_CURVE_TAG_ON ? 1 : 0) << g;
                }
                // Blank glyphs such as a space take this branch too but have no points, so they do
                // not count towards the minimum below.
                simple += o->pointCount > 0;
            } else {
                EXPECT_GT(o->componentWordCount, 0);
            }
            // The outline keeps its glyph number in 16 signed bits, hence the cast of the loop
            // counter.
            EXPECT_EQ(o->glyphIndex, int16_t(g));
            // Released inside the loop, as an outline kept back would fail the leak check in the
            // destructor.
            ReleaseOutline(o);
        }
    }), 0);
    EXPECT_GT(simple, 1000) << name;
}

TEST(TrueTypeReader, DejaVuGlyphOutlinesEqualFreeTypes) {
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf"})
        ExpectGlyphsAsFreeType(name);
}

TEST(TrueTypeReader, DejaVuTablesAndMetrics) {
    const std::string path = std::string(kDejaVuDir) + "DejaVuSans.ttf";
    OpenedFont ours(ReadFile(path));
    ASSERT_TRUE(ours.ok);
    FreeTypeFace reference(path);
    EXPECT_EQ(FontUnitsPerEm(ours.font), reference.face->units_per_EM);
    // FreeType reports the underline's top edge, post its centre.
    EXPECT_EQ(ours.font->underlinePosition - ours.font->underlineThickness / 2, reference.face->underline_position);
    EXPECT_EQ(ours.font->underlineThickness, reference.face->underline_thickness);
    EXPECT_EQ(ours.font->faceCount, 1);
    // The reader adds an allowance to the stack size that maxp states, so the result cannot be
    // below that allowance.
    EXPECT_GE(ours.font->maxp->maxStackElements, kExtraStackElements);
    FontMetrics h{}, v{};
    EXPECT_EQ(ours.Call([&] { GetFontMetrics(ours.font, &h, &v); }), 0);
    EXPECT_TRUE(h.present);
    // A font with horizontal metrics only must report the vertical set as absent.
    EXPECT_FALSE(v.present);
    EXPECT_EQ(h.ascender, reference.face->ascender);
    EXPECT_EQ(h.descender, reference.face->descender);
    EXPECT_EQ(h.maxAdvance, reference.face->max_advance_width);
    EXPECT_EQ(h.caretSlopeX, 0);
    // One doubling more would give 0x10000, which no longer fits in 16 bits.
    EXPECT_EQ(h.caretSlopeY, 0x8000);  // 1 doubled 15 times stays within 0xFFFF
    char* name8 = nullptr;
    uint16_t* name16 = nullptr;
    EXPECT_EQ(ours.Call([&] {
        // Language 0x0409 is US English and name 1 is the family name. The text comes back in one
        // of the two pointers, ends with a zero, and belongs to the caller, who frees it with
        // ScalerFree.
        GetNameRecord(ours.font, 0x0409, 1, &name8, &name16);
        ASSERT_NE(name16, nullptr);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name16)), u"DejaVu Sans");
        ScalerFree(ours.handler, name16);
        // name16 still holds the freed address from the first lookup, so the null checks also
        // prove that a failed lookup resets both results.
        GetNameRecord(ours.font, 0x0409, 999, &name8, &name16);
        EXPECT_EQ(name8, nullptr);
        EXPECT_EQ(name16, nullptr);
    }), 0);
}

// --- Small fonts built here -------------------------------------------------------

Bytes Hmtx(const std::vector<std::pair<uint16_t, int16_t>>& metrics, const std::vector<int16_t>& bearings = {}) {
    BigEndianWriter w;
    for (auto [advance, bearing] : metrics) w.U16(advance).U16(uint16_t(bearing));
    for (int16_t b : bearings) w.U16(uint16_t(b));
    return w.bytes;
}

TEST(TrueTypeReader, OneMetricServesEveryLaterGlyphWithItsOwnBearing) {
    // Five empty glyphs with one full metric: glyph 0 has bearing 11 from the pair, and glyphs 1
    // to 4 take 12 to 15 from the list behind it.
    OpenedFont f(TrueTypeFont(std::vector<Bytes>(5), 1, Hmtx({{600, 11}}, {12, 13, 14, 15})));
    ASSERT_TRUE(f.ok);
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(f.font->hmtx->advances[g], 600) << g;
        EXPECT_EQ(f.font->hmtx->sideBearings[g], 11 + g) << g;
    }
    // maxp 0.5: defaults, then the floors and the stack allowance.
    EXPECT_EQ(f.font->maxp->maxStackElements, 49);
    EXPECT_EQ(f.font->maxp->maxZones, 1);
    EXPECT_EQ(f.font->maxp->maxPoints, 4);
    EXPECT_EQ(f.font->maxp->maxFunctionDefs, 1);
}

TEST(TrueTypeReader, ShortLocaOffsetsAreDoubled) {
    std::vector<Bytes> glyphs(3);
    glyphs[0] = Bytes(0x200, 0);  // glyph 1 starts at 0x200, stored as 0x100
    OpenedFont f(TrueTypeFont(glyphs, 3, Hmtx({{1, 0}, {2, 0}, {3, 0}}), true));
    ASSERT_TRUE(f.ok);
    // The expected offset is in bytes. A reader that forgot to double would give 0x100.
    EXPECT_EQ(f.font->loca->offsets[1], 0x200u);
    EXPECT_EQ(f.font->glyphCount, 3);
}

TEST(TrueTypeReader, Format4SegmentWithDeltaMapsA) {
    // Forty glyphs make sure that glyph 36, the one 'A' maps to, exists in the font.
    OpenedFont f(TrueTypeFont(std::vector<Bytes>(40), 1, Hmtx({{500, 0}}, std::vector<int16_t>(39, 0))));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.Call([&] {
        EXPECT_EQ(CharToGlyph(f.font, 'A'), 36);
        EXPECT_EQ(CharToGlyph(f.font, 'B'), 0);
        // The low 16 bits of 0x10041 equal 'A', so cutting the character to 16 bits would wrongly
        // find glyph 36.
        EXPECT_EQ(CharToGlyph(f.font, 0x10041), 0);
        EXPECT_FALSE(IsDigitGlyph(f.font, 0));  // no digits: their glyphs are 0xFFFF
    }), 0);
}

TEST(TrueTypeReader, FlagRepeatsStopAtTheLastPoint) {
    // Three points; the first flag (on curve, x and y short positive) repeats 200 times.
    const Bytes body{0x3F, 200, 1, 2, 3, 4, 5, 6};
    // A count of 200 would run far past the three points. It must stop at the last one, so that
    // the byte after the count is read as the first x delta.
    OpenedFont f(TrueTypeFont({SimpleGlyphBytes(2, body)}, 1, Hmtx({{700, 5}})));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.Call([&] {
        int32_t advance = 0, advanceHeight = 0;
        GlyphOutline* o = GetGlyphOutline(f.font, 0, false, &advance, &advanceHeight);
        ASSERT_EQ(o->pointCount, 3);
        EXPECT_EQ(o->x[2], 6);  // 1 + 2 + 3
        // The y bytes follow the x bytes and add up the same way: 4 + 5 + 6.
        EXPECT_EQ(o->y[2], 15);
        EXPECT_EQ(o->onCurve[1], 1);
        // Phantoms: xMin 0 - lsb 5, advance 700; advance height from hhea 90 + 800 + 200.
        EXPECT_EQ(o->x[3], -5);
        EXPECT_EQ(o->x[4], 695);
        EXPECT_EQ(o->y[5], 100 + 109);
        EXPECT_EQ(advance, 700);
        EXPECT_EQ(advanceHeight, 1090);
        ReleaseOutline(o);
        // Outside the font: an empty outline with no metrics.
        o = GetGlyphOutline(f.font, 5, false, &advance, &advanceHeight);
        EXPECT_EQ(o->pointCount, 0);
        EXPECT_EQ(advance, 0);
        ReleaseOutline(o);
    }), 0);
}

TEST(TrueTypeReader, DamagedGlyphsRaiseBadFontData) {
    struct Case {
        const char* name;
        Bytes glyph;
    } cases[] = {
        {"flags cut short", SimpleGlyphBytes(2, {0x37})},
        {"coordinates cut short", SimpleGlyphBytes(2, {0x37, 0x08, 2, 1})},
        {"contour ends going back", BigEndianWriter().U16(2).U16(0).U16(0).U16(1).U16(1).U16(5).U16(3).bytes},
        {"composite cut short", BigEndianWriter().U16(0xFFFF).U16(0).U16(0).U16(1).U16(1).U16(0x20).bytes},
    };
    for (const Case& c : cases) {
        OpenedFont f(TrueTypeFont({c.glyph}, 1, Hmtx({{700, 5}})));
        // Damage inside a glyph does not stop the font from opening; it shows only when that glyph
        // is asked for.
        ASSERT_TRUE(f.ok) << c.name;
        int32_t a = 0, ah = 0;
        EXPECT_EQ(f.Call([&] { GetGlyphOutline(f.font, 0, false, &a, &ah); }), kErrBadFontData) << c.name;
    }
}

TEST(TrueTypeReader, FontsWithoutRequiredTablesFailToOpen) {
    const Bytes hmtx = Hmtx({{1, 0}});
    const Bytes badHead = [] {
        Bytes h = HeadTableBytes();
        // The magic number starts at byte 12 of head, after three 32-bit fields.
        h[12] = 0;  // magic number
        return h;
    }();
    struct Case {
        const char* name;
        Bytes font;
        bool raises;
    } cases[] = {
        {"no head", BuildSfnt({{"hhea", HheaBytes(1)}, {"maxp", MaxpBytes05(1)}}), false},
        {"bad magic", BuildSfnt({{"head", badHead}, {"hhea", HheaBytes(1)}, {"maxp", MaxpBytes05(1)}}), false},
        {"no hhea or vhea", BuildSfnt({{"head", HeadTableBytes()}, {"maxp", MaxpBytes05(1)}}), false},
        {"maxp version 2", BuildSfnt({{"head", HeadTableBytes()}, {"hhea", HheaBytes(1)},
                                      {"maxp", BigEndianWriter().U32(0x00020000).U16(1).bytes}}), false},
        {"hmtx with no metrics", BuildSfnt({{"head", HeadTableBytes()}, {"hhea", HheaBytes(0)},
                                           {"maxp", MaxpBytes05(1)}, {"hmtx", hmtx}}), true},
        {"head cut short", BuildSfnt({{"head", Bytes(20, 0)}, {"hhea", HheaBytes(1)}}), true},
    };
    for (const Case& c : cases) {
        OpenedFont f(c.font);
        EXPECT_FALSE(f.ok) << c.name;
        EXPECT_EQ(f.error, c.raises ? kErrBadFontData : 0) << c.name;
    }
    // A table that points past the file.
    Bytes font = TrueTypeFont({Bytes()}, 1, hmtx);
    // The directory starts after the 12-byte header, and a record holds its offset 8 bytes in,
    // behind tag and checksum. Setting the top byte to 0x7F puts the table far beyond the end of
    // the data.
    font[12 + 8] = 0x7F;  // the first table's offset
    OpenedFont f(font);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error, kErrBadFontData);
}

TEST(TrueTypeReader, CollectionFacesReadTheirOwnDirectory) {
    const Bytes face0 = TrueTypeFont({Bytes()}, 1, Hmtx({{100, 0}}));
    const Bytes face1 = TrueTypeFont({Bytes(), Bytes()}, 2, Hmtx({{200, 0}, {300, 0}}));
    // The collection header is 12 bytes of tag, version and face count, followed by one 32-bit
    // offset for each of the two faces, so the first face starts at byte 20.
    const uint32_t header = 12 + 2 * 4;
    BigEndianWriter w;
    w.Text("ttcf").U32(0x00010000).U32(2).U32(header);
    const uint32_t second = header + uint32_t(face0.size());
    w.U32(second);
    // Table offsets are from the file's start: move each face's offsets to its place.
    auto rebase = [](Bytes face, uint32_t base) {
        // The table count is the 16-bit number at byte 4 of the face, and each directory record is
        // 16 bytes long. The face is passed by value, so the originals keep their offsets and
        // sizes.
        const int count = (face[4] << 8) | face[5];
        for (int i = 0; i < count; ++i) {
            uint8_t* p = face.data() + 12 + 16 * i + 8;
            const uint32_t o = (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) + base;
            p[0] = uint8_t(o >> 24), p[1] = uint8_t(o >> 16), p[2] = uint8_t(o >> 8), p[3] = uint8_t(o);
        }
        return face;
    };
    w.Raw(rebase(face0, header)).Raw(rebase(face1, second));
    OpenedFont f(w.bytes, 1);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.font->faceCount, 2);
    // The faces differ in glyph count and advances, so these values can only come from the second
    // directory.
    EXPECT_EQ(f.font->glyphCount, 2);
    EXPECT_EQ(f.font->hmtx->advances[1], 300);
    // Valid faces are 0 and 1; asking for face 2 raises an error instead of falling back to
    // another face.
    OpenedFont outside(w.bytes, 2);
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(outside.error, kErrBadFontData);
}

TEST(TrueTypeReader, NameRecordsAreEightOrSixteenBitByTheirBytes) {
    BigEndianWriter name;
    // The strings start after the 6-byte header and three records of 12 bytes, at byte 42. The
    // last two numbers of a record are the string's length and its offset from there.
    name.U16(0).U16(3).U16(6 + 3 * 12);
    name.U16(3).U16(1).U16(0x409).U16(1).U16(4).U16(0);   // "ABCD": 8-bit
    name.U16(3).U16(1).U16(0x409).U16(2).U16(4).U16(4);   // "\0x\0y": 16-bit
    // This record also has name 1 but covers only "AB", so choosing it by mistake would show in
    // the comparison below.
    name.U16(1).U16(0).U16(0).U16(1).U16(2).U16(0);       // another platform
    name.Text("ABCD").U8(0).Text("x").U8(0).Text("y");
    OpenedFont f(TrueTypeFont({Bytes()}, 1, Hmtx({{1, 0}}), false, CmapFormat4Bytes(0x41, 0x41, -29),
                              {{"name", name.bytes}}));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.Call([&] {
        char* n8 = nullptr;
        uint16_t* n16 = nullptr;
        GetNameRecord(f.font, 0x409, 1, &n8, &n16);
        ASSERT_NE(n8, nullptr);
        EXPECT_EQ(n16, nullptr);
        EXPECT_STREQ(n8, "ABCD");
        ScalerFree(f.handler, n8);
        GetNameRecord(f.font, 0x409, 2, &n8, &n16);
        // Both Windows records carry the same platform and encoding, so only the zero high bytes
        // in "\0x\0y" can mark the second one as 16-bit.
        ASSERT_NE(n16, nullptr);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(n16)), u"xy");
        ScalerFree(f.handler, n16);
    }), 0);
}

}  // namespace
