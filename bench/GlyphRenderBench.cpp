// Glyphs rendered per second by the font scaler (outline fetched, scaled, scan converted
// to a mono or grey bitmap) against FreeType loading and rendering the same glyphs of
// DejaVu Sans unhinted, at 12, 16, 32 and 64 pixels per em, in the same run.
#include "bench/BenchRatio.h"
#include "bench/BenchFont.h"
#include "fonts/scaler/ScalerRecord.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace nKRScaler;

namespace {

const int kSizes[] = {12, 16, 32, 64};

// Printable ASCII and Latin-1 letters, composites among them.
std::vector<uint32_t> Glyphs(FT_Face face) {
    // Looked up before timing, so both sides render the same glyph numbers and neither pays for
    // the character lookup: 94 from 0x21 to 0x7E and 64 from 0xC0 to 0xFF, 158 in all.
    std::vector<uint32_t> glyphs;
    for (uint32_t c = 0x21; c < 0x7F; ++c) glyphs.push_back(FT_Get_Char_Index(face, c));
    for (uint32_t c = 0xC0; c < 0x100; ++c) glyphs.push_back(FT_Get_Char_Index(face, c));
    return glyphs;
}

struct OurScaler {
    explicit OurScaler(int ppem) {
        int32_t error = 0;
        handler = CreateMemoryHandler(&error);
        stream = OpenMemoryStream(handler, BenchFontBytes().data(), int64_t(BenchFontBytes().size()), &error);
        font = OpenScalerFont(handler, kFormatTrueType, 0, stream, &error);
        if (error) std::abort();
        scaler = CreateScaler(handler, font, &error);
        // The size goes on the diagonal in 16.16 fixed point: 12 pixels per em is 12 x 65536 =
        // 786,432.
        const int32_t m[4] = {ppem << 16, 0, 0, ppem << 16};
        SetScalerTransform(scaler, false, 72, 72, m, false, &error);
        if (error) std::abort();
        scaler->expandGrey = true;
    }
    // Released in the reverse order of creation, since the later objects were made from the
    // earlier ones.
    ~OurScaler() {
        int32_t error = 0;
        DestroyScaler(scaler, &error);
        CloseScalerFont(font, &error);
        CloseStream(stream);
        DestroyMemoryHandler(handler);
    }
    MemoryHandler* handler = nullptr;
    InputStream* stream = nullptr;
    ScalerFontRecord* font = nullptr;
    ScalerRecord* scaler = nullptr;
};

void BM_Render_Ours(benchmark::State& state) {
    const int ppem = int(state.range(0));
    const int32_t kind = int32_t(state.range(1));
    // FreeType just supplies the glyph numbers here, so it must have the same font open as
    // BenchFontBytes() returns.
    cBenchFreeTypeFont ft;
    const std::vector<uint32_t> glyphs = Glyphs(ft.face);
    OurScaler s(ppem);
    int32_t error = 0;
    for (auto _ : state)
        for (uint32_t g : glyphs) {
            ScalerRenderGlyph(s.scaler, g, 0, 0, kind, kRenderBitmap | kRenderGlyphIndex, &error);
            benchmark::DoNotOptimize(s.scaler->bitmap);
        }
    if (error) state.SkipWithError("render failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
}

void BM_Render_FreeType(benchmark::State& state) {
    const int ppem = int(state.range(0));
    const bool grey = state.range(1) != 0;
    cBenchFreeTypeFont ft;
    const std::vector<uint32_t> glyphs = Glyphs(ft.face);
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
    const FT_Int32 load = FT_LOAD_NO_HINTING | (grey ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    for (auto _ : state)
        for (uint32_t g : glyphs) {
            // Loading overwrites the face's glyph slot, so each glyph is rendered before the next
            // is loaded. Both steps are timed, as our scaler does the whole job in one call.
            FT_Load_Glyph(ft.face, g, load);
            FT_Render_Glyph(ft.face->glyph, grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
            benchmark::DoNotOptimize(ft.face->glyph->bitmap.buffer);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
}

// Gives eight argument pairs, size then kind, with the mono sizes first. The benchmark library
// appends them to the name, such as /16/1 for grey at 16.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int kind : {0, 1})
        for (int ppem : kSizes) b->Args({ppem, kind});
}
BENCHMARK(BM_Render_Ours)->Apply(Sizes);
BENCHMARK(BM_Render_FreeType)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    std::vector<sBenchRatio> ratios;
    for (int kind : {0, 1})
        for (int ppem : kSizes) {
            // Must follow the argument order of Sizes, since the ratios name benchmarks in full:
            // BM_Render_Ours/16/1 against BM_Render_FreeType/16/1.
            const std::string args = "/" + std::to_string(ppem) + "/" + std::to_string(kind);
            ratios.push_back({"BM_Render_Ours" + args, "BM_Render_FreeType" + args});
        }
    return KRRunBenchmarksWithRatios(argc, argv, ratios);
}
