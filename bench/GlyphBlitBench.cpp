// Cached glyph blits: a line of text drawn by the font object into a 32-bit buffer (every
// glyph already in the cache), in pixels per second of glyph rectangles, against memcpy
// of the same number of bytes in the same run.
#include "bench/BenchRatio.h"
#include "bench/BenchFont.h"
#include "buffers2d/TovBuffer.h"
#include "fonts/KRFont.h"
#include "platform/Drives.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::u16string kLine = u"Sphinx of black quartz, judge my vow! The five boxing wizards jump quickly.";

struct Scene {
    explicit Scene(int32_t mode) {
        font = static_cast<cKRFont*>(cKRFont::Create());
        font->AddRef();
        font->SetPath(cKRString(platform::ProgramPathFromHostPath(kBenchFontPath)));
        font->SetSize(16);
        font->SetRenderMode(mode);
        font->SetTextEncoding(16);
        if (!font->Open()) std::abort();
        target = new cTovBuffer;
        target->AddRef();
        if (!target->Init(1024, 64, kTovFormatA8R8G8B8, 32)) std::abort();
        font->PreloadGlyphs(kLine.data(), uint32_t(kLine.size()));
        // The pixels a line covers: the sum of its glyph rectangles.
        for (char16_t c : kLine) {
            const cKRGlyphEntry* g = font->GetGlyph(c);
            pixels += int64_t(g->x1 - g->x0) * (g->y1 - g->y0);
        }
    }
    ~Scene() {
        target->Release();
        font->Release();
    }
    cKRFont* font = nullptr;
    cTovBuffer* target = nullptr;
    int64_t pixels = 0;
};

void BM_GlyphBlit_Ours(benchmark::State& state) {
    Scene scene(int32_t(state.range(0)));
    for (auto _ : state) {
        scene.font->DrawText(scene.target, 4, 8, kLine.data(), uint32_t(kLine.size()), 0xFFFFFFFF, 0, nullptr,
                             nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * scene.pixels);
}

void BM_GlyphBlit_Memcpy(benchmark::State& state) {
    Scene scene(int32_t(state.range(0)));
    const size_t bytes = size_t(scene.pixels) * 4;
    std::vector<uint8_t> source(bytes, 0x5A), destination(bytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * scene.pixels);
}

BENCHMARK(BM_GlyphBlit_Ours)->Arg(1)->Arg(3);
BENCHMARK(BM_GlyphBlit_Memcpy)->Arg(1)->Arg(3);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_GlyphBlit_Ours/1", "BM_GlyphBlit_Memcpy/1"},
                                      {"BM_GlyphBlit_Ours/3", "BM_GlyphBlit_Memcpy/3"}});
}
