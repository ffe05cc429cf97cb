// Characters per second measured and drawn by the font object (DejaVu Sans at 16 pixels,
// blended, its glyph cache warm) over 10 KB of text in lines of about 80 characters,
// against FreeType with a glyph cache of the same glyphs (advances and grey bitmaps kept
// by character) measuring the same lines and blending the same glyphs into a 32-bit buffer.
#include "bench/BenchFont.h"
#include "bench/BenchRatio.h"
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "buffers2d/TovBufferFormat.h"
#include "fonts/IKRFont.h"
#include "fonts/KRFont.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "platform/Drives.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Measures and draws the same lines of prose with the font object and with a small FreeType
// renderer defined here. Both are set up outside the timed loops: sOurs opens its font and
// preloads the glyphs of the text, and sReference fills its cache from the same text. Drawing
// steps down a target of 800 x 600 pixels and wraps to the top, each side by its own line height.
// Every benchmark reports the full text length as items per iteration, so the rates are in
// characters.
constexpr uint32_t kPixelSize = 16;
constexpr size_t kTextBytes = 10 * 1024;
constexpr size_t kLineChars = 80;
constexpr int32_t kTargetWidth = 800;
constexpr int32_t kTargetHeight = 600;
constexpr uint32_t kTextColor = 0xFF202020;

// A stretch of sBenchText's text. Lines are not null-terminated, so the length has to travel with
// the pointer.
struct sLine {
    size_t offset;
    uint32_t length;
};

// 10 KB of English-like prose, cut into lines at the blank before 80 characters.
struct sBenchText {
    std::string text;
    std::vector<sLine> lines;
    sBenchText() {
        const std::string words =
            "The quick brown fox jumps over the lazy dog while seven wizards quietly judge boxing, "
            "and pack my box with five dozen liquor jugs (42 of them, at 3.50 each); ";
        while (text.size() < kTextBytes) text += words;
        // The loop above adds whole repetitions and overshoots, so the text is cut to exactly
        // 10,240 characters.
        text.resize(kTextBytes);
        for (size_t at = 0; at < text.size();) {
            size_t end = std::min(at + kLineChars, text.size());
            if (end < text.size()) {
                // The search begins at end itself, so a blank right after 80 characters still
                // closes the line, which is then 81 long with its blank. A blank at or before the
                // line's start is not used, as cutting there could keep the loop from advancing;
                // the line is then cut at 80. The lines cover the text without gaps.
                size_t blank = text.rfind(' ', end);
                if (blank != std::string::npos && blank > at) end = blank + 1;
            }
            lines.push_back({at, uint32_t(end - at)});
            at = end;
        }
    }
};

const sBenchText& BenchText() {
    static const sBenchText text;
    return text;
}

// The framework, its component system and the font and buffer classes, once per process.
void EnsureFrameWork() {
    // The static makes the setup run on the first call only, however many sOurs objects are built.
    // Both directors have to be registered before sOurs asks for a font or a buffer by class ID.
    static bool ready = [] {
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRFontCOMDirector());
        return true;
    }();
    (void)ready;
}

struct sOurs {
    cKRAutoRef<cIKRFont> font;
    cKRAutoRef<cITovBuffer> target;
    sOurs() {
        EnsureFrameWork();
        if (!KRCreateInstance(cKRFont::kCLSID, font.Receive())) std::abort();
        // Path, size, render mode and encoding are all set before Open, which has to find them in
        // place.
        font->SetPath(cKRString(platform::ProgramPathFromHostPath(kBenchFontPath)));
        font->SetSize(kPixelSize);
        font->SetRenderMode(3);
        font->SetTextEncoding(8);
        if (!font->Open()) std::abort();
        if (!KRCreateInstance(cTovBuffer::kCLSID, target.Receive()) ||
            !target->Init(kTargetWidth, kTargetHeight, kTovFormatA8R8G8B8,
                          cTovBufferFormat::GetBitsPerPixel(kTovFormatA8R8G8B8)))
            std::abort();
        const std::string& text = BenchText().text;
        // Without this the first timed pass would also pay for rendering the glyphs.
        font->PreloadGlyphs(text.data(), uint32_t(text.size()));
    }
};

void BM_Measure_Ours(benchmark::State& state) {
    sOurs ours;
    const sBenchText& text = BenchText();
    for (auto _ : state) {
        int64_t width = 0;
        for (const sLine& line : text.lines) width += ours.font->MeasureText(text.text.data() + line.offset, line.length);
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.text.size()));
}

void BM_Draw_Ours(benchmark::State& state) {
    sOurs ours;
    const sBenchText& text = BenchText();
    const int32_t lineHeight = ours.font->GetLineHeight();
    for (auto _ : state) {
        // Begin and end are called once per pass over the text, so their cost is measured but
        // shared by all lines.
        ours.font->BeginDrawing(ours.target);
        int32_t y = 0;
        for (const sLine& line : text.lines) {
            ours.font->DrawText(ours.target, 0, y, text.text.data() + line.offset, line.length, kTextColor, 0, nullptr,
                                nullptr);
            // Keeps y below the target height less one line, so each line starts where its full
            // height still fits. With a line height of 19 the limit is 581, and the line after y =
            // 570 starts at 589 - 581 = 8.
            y = (y + lineHeight) % (kTargetHeight - lineHeight);
        }
        ours.font->EndDrawing(ours.target);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.text.size()));
}

// FreeType with a glyph cache: per character its advance and grey bitmap.
struct sCachedGlyph {
    int32_t advance = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> coverage;
};

struct sReference {
    cBenchFreeTypeFont ft;
    std::unordered_map<uint32_t, sCachedGlyph> cache;
    int32_t ascender = 0;
    int32_t lineHeight = 0;
    // Not cleared between passes, so later text is blended over earlier text.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kTargetWidth) * kTargetHeight);

    sReference() {
        // A width of 0 tells FreeType to use the same size as the height.
        FT_Set_Pixel_Sizes(ft.face, 0, kPixelSize);
        // These metrics are in 64ths of a pixel, so the shift leaves whole pixels: 1,216 becomes
        // 19.
        ascender = int32_t(ft.face->size->metrics.ascender >> 6);
        lineHeight = int32_t(ft.face->size->metrics.height >> 6);
        // Renders every character of the text up front, so the timed loops find them all in the
        // cache. The cast keeps a byte above 127 from turning into a huge character code where
        // char is signed.
        for (char c : BenchText().text) Glyph(uint8_t(c));
    }
    // Returns the cached glyph and renders it on the first request. A character that fails to load
    // is cached as well, with no advance and no coverage, so it draws nothing and is not tried
    // again. The reference stays valid while the map grows, since unordered_map does not move its
    // elements.
    const sCachedGlyph& Glyph(uint32_t c) {
        auto found = cache.find(c);
        if (found != cache.end()) return found->second;
        sCachedGlyph glyph;
        if (FT_Load_Char(ft.face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
            const FT_GlyphSlot slot = ft.face->glyph;
            glyph.advance = int32_t(slot->advance.x >> 6);
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.width = int32_t(slot->bitmap.width);
            glyph.height = int32_t(slot->bitmap.rows);
            for (int32_t row = 0; row < glyph.height; ++row) {
                // Rows in FreeType's bitmap are pitch bytes apart, which can be more than the
                // width. Copying row by row drops the padding, and Draw relies on rows of exactly
                // width bytes.
                const uint8_t* from = slot->bitmap.buffer + row * slot->bitmap.pitch;
                glyph.coverage.insert(glyph.coverage.end(), from, from + glyph.width);
            }
        }
        return cache.emplace(c, std::move(glyph)).first->second;
    }
    // Adds up whole-pixel advances without kerning, the same advances that move the pen in Draw.
    int32_t Measure(const char* text, uint32_t length) {
        int32_t width = 0;
        for (uint32_t i = 0; i < length; ++i) width += Glyph(uint8_t(text[i])).advance;
        return width;
    }
    void Draw(const char* text, uint32_t length, int32_t y) {
        int32_t pen = 0;
        const uint32_t red = (kTextColor >> 16) & 0xFF, green = (kTextColor >> 8) & 0xFF, blue = kTextColor & 0xFF;
        for (uint32_t i = 0; i < length; ++i) {
            const sCachedGlyph& g = Glyph(uint8_t(text[i]));
            // The bitmap's top is counted upwards from the baseline while rows run downwards,
            // hence the subtraction. With y = 0, an ascender of 15 and a top of 12, the glyph
            // starts in row 3.
            const int32_t x0 = pen + g.left, y0 = y + ascender - g.top;
            for (int32_t row = 0; row < g.height; ++row) {
                const int32_t ty = y0 + row;
                // Rows outside the target are skipped before a pointer into the pixels is formed;
                // columns are clipped one by one below, as a glyph may stick out at either side.
                if (ty < 0 || ty >= kTargetHeight) continue;
                uint32_t* out = pixels.data() + size_t(ty) * kTargetWidth;
                const uint8_t* cover = g.coverage.data() + size_t(row) * g.width;
                for (int32_t col = 0; col < g.width; ++col) {
                    const int32_t tx = x0 + col;
                    const uint32_t a = cover[col];
                    if (a == 0 || tx < 0 || tx >= kTargetWidth) continue;
                    const uint32_t d = out[tx];
                    // Weighs text colour against background by coverage. A coverage of 255 gives
                    // the text colour unchanged, and 128 with 32 over 0 gives 4,096 / 255 = 16.
                    // The weights add up to 255, so the sum stays at or below 65,025 and the
                    // result fits its 8 bits.
                    auto mix = [a](uint32_t s, uint32_t t) { return (s * a + t * (255 - a)) / 255; };
                    // The alpha byte is set to full whatever the pixel held before, so only the
                    // three colours are blended.
                    out[tx] = 0xFF000000u | mix(red, (d >> 16) & 0xFF) << 16 | mix(green, (d >> 8) & 0xFF) << 8 |
                              mix(blue, d & 0xFF);
                }
            }
            pen += g.advance;
        }
    }
};

void BM_Measure_FreeTypeCache(benchmark::State& state) {
    sReference ref;
    const sBenchText& text = BenchText();
    for (auto _ : state) {
        int64_t width = 0;
        for (const sLine& line : text.lines) width += ref.Measure(text.text.data() + line.offset, line.length);
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.text.size()));
}

void BM_Draw_FreeTypeCache(benchmark::State& state) {
    sReference ref;
    const sBenchText& text = BenchText();
    for (auto _ : state) {
        int32_t y = 0;
        for (const sLine& line : text.lines) {
            ref.Draw(text.text.data() + line.offset, line.length, y);
            // Wraps as in BM_Draw_Ours but with FreeType's line height, so the two sides may place
            // their lines on different rows.
            y = (y + ref.lineHeight) % (kTargetHeight - ref.lineHeight);
        }
        benchmark::DoNotOptimize(ref.pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.text.size()));
}

BENCHMARK(BM_Measure_Ours);
BENCHMARK(BM_Measure_FreeTypeCache);
BENCHMARK(BM_Draw_Ours);
BENCHMARK(BM_Draw_FreeTypeCache);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_Measure_Ours", "BM_Measure_FreeTypeCache"},
                                      {"BM_Draw_Ours", "BM_Draw_FreeTypeCache"}});
}
