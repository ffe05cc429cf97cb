// The font scaler's character lookups and glyph loads on DejaVu Sans, each against
// FreeType doing the same on the same font in the same run: FT_Get_Char_Index for the
// lookups, FT_Load_Glyph with FT_LOAD_NO_SCALE (unscaled outline) for the loads. Glyph
// loads cover the simple glyphs only, since composites are assembled by a later stage.
#include "bench/BenchFont.h"
#include "bench/BenchRatio.h"
#include "fonts/scaler/TrueTypeReader.h"

#include <cstdlib>
#include <vector>

using namespace nKRScaler;

namespace {


// Opens the benchmark font from memory in the scaler, and times its character lookups and outline
// loads against FreeType's on the same inputs. OurFont holds the handler, the stream and the font
// record; each is made from the one before, so they are released in the opposite order. Work on
// the font record runs inside ScalerCall or ScalerCallVoid with that handler. Characters and
// SimpleGlyphs build the input lists before timing starts, and both sides go through the same
// lists.
struct OurFont {
    OurFont() {
        int32_t error = 0;
        handler = CreateMemoryHandler(&error);
        stream = OpenMemoryStream(handler, BenchFontBytes().data(), int64_t(BenchFontBytes().size()), &error);
        const bool ok = ScalerCall(handler, &error, false, [&] {
            font = CreateFontRecord(handler, stream);
            return OpenSfntTables(font, stream, 0);
        });
        if (!ok) std::abort();
    }
    ~OurFont() {
        int32_t error = 0;
        ScalerCallVoid(handler, &error, [&] {
            ReleaseFontRecord(font);
            CloseStream(stream);
        });
        DestroyMemoryHandler(handler);
    }
    MemoryHandler* handler = nullptr;
    InputStream* stream = nullptr;
    ScalerFontRecord* font = nullptr;
};

// Characters of Latin, Greek, Cyrillic and a few symbols, mapped and unmapped.
std::vector<uint32_t> Characters() {
    std::vector<uint32_t> chars;
    // This range has 1,504 characters and the next one 768, so one iteration makes 2,272 lookups.
    for (uint32_t c = 0x20; c < 0x600; ++c) chars.push_back(c);
    for (uint32_t c = 0x2000; c < 0x2300; ++c) chars.push_back(c);
    return chars;
}

// Loads every glyph once through a font of its own and keeps the numbers of those with at least
// one contour. Glyphs without an outline must stay out, because both load benchmarks read the
// first point of whatever they load.
std::vector<int32_t> SimpleGlyphs() {
    OurFont f;
    std::vector<int32_t> glyphs;
    int32_t error = 0;
    ScalerCallVoid(f.handler, &error, [&] {
        for (int32_t g = 0; g < f.font->glyphCount; ++g) {
            int32_t a, ah;
            GlyphOutline* o = GetGlyphOutline(f.font, g, false, &a, &ah);
            if (o->contourCount > 0) glyphs.push_back(g);
            // Released for the glyphs left out as well, since each GetGlyphOutline call hands over
            // an outline.
            ReleaseOutline(o);
        }
    });
    return glyphs;
}

void BM_CharLookup_Ours(benchmark::State& state) {
    OurFont f;
    const std::vector<uint32_t> chars = Characters();
    int32_t error = 0;
    // The whole loop runs inside a single ScalerCallVoid, so the cost of entering it is spread
    // over all iterations and not added to each lookup.
    ScalerCallVoid(f.handler, &error, [&] {
        for (auto _ : state)
            for (uint32_t c : chars) benchmark::DoNotOptimize(CharToGlyph(f.font, c));
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(chars.size()));
}
BENCHMARK(BM_CharLookup_Ours);

void BM_CharLookup_FreeType(benchmark::State& state) {
    cBenchFreeTypeFont f;
    const std::vector<uint32_t> chars = Characters();
    for (auto _ : state)
        for (uint32_t c : chars) benchmark::DoNotOptimize(FT_Get_Char_Index(f.face, c));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(chars.size()));
}
BENCHMARK(BM_CharLookup_FreeType);

void BM_GlyphLoad_Ours(benchmark::State& state) {
    OurFont f;
    const std::vector<int32_t> glyphs = SimpleGlyphs();
    int32_t error = 0;
    ScalerCallVoid(f.handler, &error, [&] {
        for (auto _ : state)
            for (int32_t g : glyphs) {
                int32_t a, ah;
                GlyphOutline* o = GetGlyphOutline(f.font, g, false, &a, &ah);
                benchmark::DoNotOptimize(o->x[0]);
                // Releasing is part of the timed work, and it comes after the read of the first
                // point, which needs the outline alive.
                ReleaseOutline(o);
            }
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
}
BENCHMARK(BM_GlyphLoad_Ours);

void BM_GlyphLoad_FreeType(benchmark::State& state) {
    cBenchFreeTypeFont f;
    const std::vector<int32_t> glyphs = SimpleGlyphs();
    for (auto _ : state)
        for (int32_t g : glyphs) {
            // Unscaled loading needs no pixel size to be set on the face. The outline lands in the
            // face's one glyph slot and is replaced by the next load, so there is nothing to
            // release here.
            FT_Load_Glyph(f.face, FT_UInt(g), FT_LOAD_NO_SCALE);
            benchmark::DoNotOptimize(f.face->glyph->outline.points[0].x);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
}
BENCHMARK(BM_GlyphLoad_FreeType);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_CharLookup_Ours", "BM_CharLookup_FreeType"},
        {"BM_GlyphLoad_Ours", "BM_GlyphLoad_FreeType"},
    });
}
