// Hinted glyphs per second: the font scaler loading, scaling and hinting DejaVu Sans
// outlines with the font's own programs, against FreeType's version 35 bytecode
// interpreter (no auto-hinting) loading the same glyphs, in the same run.
#include "bench/BenchFont.h"
#include "bench/BenchRatio.h"
#include "fonts/scaler/ScalerRecord.h"

#include FT_DRIVER_H
#include FT_MODULE_H

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace nKRScaler;

namespace {

// Both benchmarks load the same glyph indices, listed by Glyphs from a FreeType face, at every
// size in kSizes. BM_Hint_Ours opens FreeType only to get that list and does its timed work with
// the scaler. Registration and the ratio names in main both read kSizes, so a size added here
// reaches both.
const int kSizes[] = {12, 16, 24};

// Owns one FreeType library and one face. The interpreter version is set before the face is
// opened. FreeType reads a memory face in place, so the font bytes must stay alive until the
// destructor has run.
struct FreeTypeV35 {
    FreeTypeV35() {
        FT_Init_FreeType(&library);
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
        if (FT_New_Memory_Face(library, BenchFontBytes().data(), FT_Long(BenchFontBytes().size()), 0, &face))
            std::abort();
    }
    ~FreeTypeV35() {
        // The face goes first, because closing the library also destroys the faces still open in
        // it.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

std::vector<uint32_t> Glyphs(FT_Face face) {
    std::vector<uint32_t> glyphs;
    // Together the two ranges give 94 + 64 = 158 entries. A character the font lacks yields index
    // 0, the missing-glyph shape, and stays in the list.
    for (uint32_t c = 0x21; c < 0x7F; ++c) glyphs.push_back(FT_Get_Char_Index(face, c));
    for (uint32_t c = 0xC0; c < 0x100; ++c) glyphs.push_back(FT_Get_Char_Index(face, c));
    return glyphs;
}

void BM_Hint_Ours(benchmark::State& state) {
    const int32_t ppem = int32_t(state.range(0));
    FreeTypeV35 ft;
    const std::vector<uint32_t> glyphs = Glyphs(ft.face);
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    InputStream* stream = OpenMemoryStream(handler, BenchFontBytes().data(), int64_t(BenchFontBytes().size()), &error);
    ScalerFontRecord* font = OpenScalerFont(handler, kFormatTrueType, 0, stream, &error);
    if (error) std::abort();
    ScalerRecord* scaler = CreateScaler(handler, font, &error);
    // The size sits on the diagonal in 16.16 fixed point, so 12 becomes 786,432; the zeros mean no
    // slant or rotation.
    const int32_t m[4] = {ppem << 16, 0, 0, ppem << 16};
    SetScalerTransform(scaler, true, 72, 72, m, false, &error);
    if (error) std::abort();
    for (auto _ : state)
        for (uint32_t g : glyphs) {
            // Passing glyph indices keeps the character lookup out of the timing, as on the
            // FreeType side.
            ScalerRenderGlyph(scaler, g, 0, 0, 0, kRenderGlyphIndex | kRenderHint, &error);
            benchmark::DoNotOptimize(scaler->advance);
        }
    if (error) state.SkipWithError("hinting failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
    if (!error) {
        // Torn down in reverse order of creation, since each object was made from earlier ones.
        DestroyScaler(scaler, &error);
        CloseScalerFont(font, &error);
        CloseStream(stream);
        DestroyMemoryHandler(handler);
    }
}

void BM_Hint_FreeType35(benchmark::State& state) {
    FreeTypeV35 ft;
    const std::vector<uint32_t> glyphs = Glyphs(ft.face);
    // A width of 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(state.range(0)));
    for (auto _ : state)
        for (uint32_t g : glyphs) {
            // No render flag is given, so FreeType hints the outline but draws no bitmap.
            FT_Load_Glyph(ft.face, g, FT_LOAD_NO_AUTOHINT | FT_LOAD_TARGET_MONO);
            benchmark::DoNotOptimize(ft.face->glyph->outline.points);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int ppem : kSizes) b->Arg(ppem);
}
BENCHMARK(BM_Hint_Ours)->Apply(Sizes);
BENCHMARK(BM_Hint_FreeType35)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    std::vector<sBenchRatio> ratios;
    for (int ppem : kSizes) {
        // The library appends the argument to the name, as in "BM_Hint_Ours/12", and the ratio
        // names must match that.
        const std::string arg = "/" + std::to_string(ppem);
        ratios.push_back({"BM_Hint_Ours" + arg, "BM_Hint_FreeType35" + arg});
    }
    return KRRunBenchmarksWithRatios(argc, argv, ratios);
}
