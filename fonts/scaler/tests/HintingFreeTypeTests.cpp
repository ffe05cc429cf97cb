// Hinted DejaVu glyphs against FreeType's version 35 bytecode interpreter (no
// auto-hinting): every point within 1/64 pixel, with the exact-match rate reported.
#include "fonts/scaler/ScalerRecord.h"
#include "fonts/scaler/TrueTypeHinting.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace nKRScaler;

namespace {

// Runs three DejaVu fonts through both this scaler and FreeType and compares the hinted points
// glyph by glyph. HintedScaler opens a font from memory and returns its hinted outline, while
// FreeTypeV35 sets up the reference interpreter. For each size, both sides get the same pixel size
// and the same glyph index, and a Tally collects the differences per font. The fonts must be
// installed in this directory. Only a deviation above 1/64 pixel fails the comparison; the
// exact-match rate is printed for information.
const char* const kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";

std::vector<uint8_t> ReadFile(const std::string& path) {
    // A path that cannot be opened gives an empty vector, so the failure shows up later, when the
    // font is opened.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct HintedScaler {
    // The bytes are copied into the member first, because the stream is given their address and is
    // used as long as the scaler lives.
    explicit HintedScaler(const std::vector<uint8_t>& bytes) : data(bytes) {
        handler = CreateMemoryHandler(&error);
        stream = OpenMemoryStream(handler, data.data(), int64_t(data.size()), &error);
        font = OpenScalerFont(handler, kFormatTrueType, 0, stream, &error);
        if (!error) scaler = CreateScaler(handler, font, &error);
    }
    ~HintedScaler() {
        // After any error nothing is torn down. Otherwise objects go in reverse order of creation,
        // and the first failure stops the rest, since each one depends on the next.
        if (error) return;
        int32_t e = 0;
        DestroyScaler(scaler, &e);
        if (!e) CloseScalerFont(font, &e);
        if (!e) CloseStream(stream);
        if (!e) DestroyMemoryHandler(handler);
    }
    bool SetSize(int32_t ppem) {
        // The matrix is 16.16 fixed point, so 12 ppem is 12 * 65536. At 72 dpi one point is one
        // pixel, which makes the value the size in pixels.
        const int32_t m[4] = {ppem << 16, 0, 0, ppem << 16};
        SetScalerTransform(scaler, true, 72, 72, m, false, &error);
        return !error;
    }
    const GlyphOutline* Hinted(uint32_t glyph) {
        ScalerRenderGlyph(scaler, glyph, 0, 0, 0, kRenderGlyphIndex | kRenderHint | kRenderKeepOutline, &error);
        // The outline stays with the scaler and is not released by the caller; finish with it
        // before rendering the next glyph.
        return error ? nullptr : scaler->outline;
    }
    std::vector<uint8_t> data;
    int32_t error = 0;
    MemoryHandler* handler = nullptr;
    InputStream* stream = nullptr;
    ScalerFontRecord* font = nullptr;
    ScalerRecord* scaler = nullptr;
};

struct FreeTypeV35 {
    FreeTypeV35() {
        FT_Init_FreeType(&library);
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        // The version is set before any face is opened, so that the font's programs run under it
        // from the start.
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
    }
    ~FreeTypeV35() {
        // The face must go before its library, and it is null when opening it failed.
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

struct Tally {
    int glyphs = 0, exact = 0, within = 0, points = 0, exactPoints = 0;
};

TEST(TrueTypeHinting, DejaVuHintedPointsMatchFreeTypeVersion35) {
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"}) {
        const std::string path = std::string(kDejaVuDir) + name;
        HintedScaler ours(ReadFile(path));
        ASSERT_EQ(ours.error, 0) << path;
        FreeTypeV35 ft;
        ASSERT_EQ(FT_New_Face(ft.library, path.c_str(), 0, &ft.face), 0) << path;
        Tally tally;
        std::string worst;
        // 17 sizes times 94 printable characters, with the space left out, give 1598 glyphs per
        // font.
        for (int32_t ppem = 8; ppem <= 24; ++ppem) {
            ASSERT_TRUE(ours.SetSize(ppem));
            FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
            for (char32_t c = 33; c < 127; ++c) {
                // FreeType's index is used on both sides, so a difference in character mapping
                // cannot disturb the comparison.
                const FT_UInt glyph = FT_Get_Char_Index(ft.face, c);
                ASSERT_EQ(FT_Load_Glyph(ft.face, glyph, FT_LOAD_NO_AUTOHINT | FT_LOAD_TARGET_MONO), 0);
                // This refers to the face's single glyph slot, which the next FT_Load_Glyph
                // overwrites.
                const FT_Outline& theirs = ft.face->glyph->outline;
                const GlyphOutline* o = ours.Hinted(glyph);
                ASSERT_NE(o, nullptr) << name << " glyph " << glyph;
                // Equal counts are required before the loop, which uses one index for both point
                // arrays. Phantom points are in neither count.
                ASSERT_EQ(o->pointCount, theirs.n_points) << name << " glyph " << glyph;
                int largest = 0, same = 0;
                for (int i = 0; i < theirs.n_points; ++i) {
                    // Both sides are in 1/64 pixel, so a difference of 1 is the allowed limit.
                    const int dx = std::abs(int(o->scaledX[i] - theirs.points[i].x));
                    const int dy = std::abs(int(o->scaledY[i] - theirs.points[i].y));
                    largest = std::max({largest, dx, dy});
                    same += dx == 0 && dy == 0;
                }
                ++tally.glyphs;
                tally.points += theirs.n_points;
                tally.exactPoints += same;
                tally.exact += largest == 0;
                tally.within += largest <= 1;
                // The length limit keeps the failure message readable when many glyphs differ.
                if (largest > 1 && worst.size() < 400)
                    worst += " U+" + std::to_string(uint32_t(c)) + "@" + std::to_string(ppem) + ":" +
                             std::to_string(largest);
            }
        }
        std::printf("%s: %d/%d glyphs exact (%.1f%%), %d/%d points exact, %d within 1/64\n", name, tally.exact,
                    tally.glyphs, 100.0 * tally.exact / tally.glyphs, tally.exactPoints, tally.points, tally.within);
        EXPECT_EQ(tally.within, tally.glyphs) << name << " beyond 1/64 (char@ppem:units):" << worst;
    }
}

}  // namespace
