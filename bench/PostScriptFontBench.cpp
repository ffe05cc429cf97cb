// Type 1 and CFF glyphs rendered per second by the font scaler (charstring interpreted,
// scaled, scan converted to a grey bitmap) against FreeType loading and rendering the same
// glyphs unhinted, in the same run: URW Nimbus Sans as Type 1 and as OpenType CFF, at 16
// and 64 pixels per em.
#include "bench/BenchRatio.h"
#include "fonts/scaler/ScalerRecord.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace nKRScaler;

namespace {

// Renders the 94 printable ASCII glyphs with both scalers, for each of two font files at two
// sizes. The benchmark arguments are an index into kPaths and a size in pixels per em. Both
// benchmarks open the font in both libraries, because Glyphs() needs FreeType's glyph names to
// find our glyph numbers. Opening and lookup happen before the timed loops, which only render.
const char* const kPaths[] = {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                              "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"};
// Runs parallel to kPaths: the same index picks a file and its format.
const int32_t kFormats[] = {kFormatType1, kFormatSfntCff};
const int kSizes[] = {16, 64};

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Owns one library and one face. The face is released first, since FT_Done_FreeType also destroys
// the faces still open in its library.
struct FreeTypeFont {
    explicit FreeTypeFont(const char* path) {
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, path, 0, &face)) std::abort();
    }
    ~FreeTypeFont() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Printable ASCII, by FreeType's glyph index and by ours (found through the glyph names).
struct GlyphSet {
    // Entry i of both lists stands for the same character, 0x21 + i.
    std::vector<uint32_t> ours, theirs;
};

// Each object is made from the ones before it, so the destructor takes them down in reverse, with
// the memory handler last.
struct OurFont {
    OurFont(int which, int ppem) : data(ReadFile(kPaths[which])) {
        int32_t error = 0;
        handler = CreateMemoryHandler(&error);
        // The stream is given a pointer into data. As a member, data stays in place until the
        // destructor's body has closed the stream, and it must not be resized before then.
        stream = OpenMemoryStream(handler, data.data(), int64_t(data.size()), &error);
        font = OpenScalerFont(handler, kFormats[which], 0, stream, &error);
        if (error) std::abort();
        scaler = CreateScaler(handler, font, &error);
        // A 2 x 2 matrix in 16.16 fixed point with no rotation or shear: 16 << 16 is 0x100000, or
        // 16.0. At 72 dots per inch a point is one pixel, so this is also the size in pixels.
        const int32_t m[4] = {ppem << 16, 0, 0, ppem << 16};
        SetScalerTransform(scaler, false, 72, 72, m, false, &error);
        if (error) std::abort();
        scaler->expandGrey = true;
    }
    ~OurFont() {
        int32_t error = 0;
        DestroyScaler(scaler, &error);
        CloseScalerFont(font, &error);
        CloseStream(stream);
        DestroyMemoryHandler(handler);
    }
    std::vector<uint8_t> data;
    MemoryHandler* handler = nullptr;
    InputStream* stream = nullptr;
    ScalerFontRecord* font = nullptr;
    ScalerRecord* scaler = nullptr;
};

GlyphSet Glyphs(OurFont& ours, FT_Face face) {
    GlyphSet set;
    int32_t error = 0;
    for (uint32_t c = 0x21; c < 0x7F; ++c) {
        // Gives 0, the missing glyph, for a character the font lacks. That entry is still added,
        // so the lists keep equal lengths.
        const FT_UInt theirs = FT_Get_Char_Index(face, c);
        char name[64] = {};
        FT_Get_Glyph_Name(face, theirs, name, sizeof name);
        set.theirs.push_back(theirs);
        // Type 1: by our code of the glyph's name; CFF in an sfnt: the same glyph index.
        set.ours.push_back(ours.font->type1 ? ScalerCharToGlyph(ours.scaler, ScalerGlyphByName(ours.scaler, name, &error), &error)
                                            : theirs);
    }
    return set;
}

void BM_PostScript_Ours(benchmark::State& state) {
    const int which = int(state.range(0)), ppem = int(state.range(1));
    FreeTypeFont ft(kPaths[which]);
    OurFont ours(which, ppem);
    const GlyphSet glyphs = Glyphs(ours, ft.face);
    int32_t error = 0;
    for (auto _ : state)
        for (uint32_t g : glyphs.ours) {
            // The numbers from Glyphs() are glyph indices, not character codes, hence
            // kRenderGlyphIndex.
            ScalerRenderGlyph(ours.scaler, g, 0, 0, 1, kRenderBitmap | kRenderGlyphIndex, &error);
            benchmark::DoNotOptimize(ours.scaler->bitmap);
        }
    if (error) state.SkipWithError("render failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.ours.size()));
}

void BM_PostScript_FreeType(benchmark::State& state) {
    const int which = int(state.range(0)), ppem = int(state.range(1));
    FreeTypeFont ft(kPaths[which]);
    // Needed only to build the glyph lists; the timed loop below uses FreeType alone.
    OurFont ours(which, ppem);
    const GlyphSet glyphs = Glyphs(ours, ft.face);
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
    for (auto _ : state)
        for (uint32_t g : glyphs.theirs) {
            // Loading replaces the outline in the face's single glyph slot, and rendering turns
            // that slot into a bitmap, so the two calls must alternate.
            FT_Load_Glyph(ft.face, g, FT_LOAD_NO_HINTING);
            FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(ft.face->glyph->bitmap.buffer);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.theirs.size()));
}

// Registers /0/16, /0/64, /1/16 and /1/64.
void Cases(benchmark::internal::Benchmark* b) {
    for (int which : {0, 1})
        for (int ppem : kSizes) b->Args({which, ppem});
}
BENCHMARK(BM_PostScript_Ours)->Apply(Cases);
BENCHMARK(BM_PostScript_FreeType)->Apply(Cases);

}  // namespace

int main(int argc, char** argv) {
    std::vector<sBenchRatio> ratios;
    for (int which : {0, 1})
        for (int ppem : kSizes) {
            // Rebuilds the names the library gives to the runs from Cases, such as
            // BM_PostScript_Ours/0/16. Both loops must cover the same arguments in the same order
            // within the name.
            const std::string args = "/" + std::to_string(which) + "/" + std::to_string(ppem);
            ratios.push_back({"BM_PostScript_Ours" + args, "BM_PostScript_FreeType" + args});
        }
    return KRRunBenchmarksWithRatios(argc, argv, ratios);
}
