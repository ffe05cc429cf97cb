// Opens CFF data made of arbitrary bytes (bare when it starts with major version 1,
// else as an OpenType font) through the public operations and renders every glyph,
// mono and grey, and asks the font-wide questions. Every failure must be a
// clean error with every block freed (the sanitizers check both).
#include "fonts/scaler/ScalerRecord.h"
#include "fuzz/FuzzOptions.h"

#include <cstdint>
#include <cstdlib>

using namespace nKRScaler;

namespace {

constexpr int32_t kMaxGlyphs = 300;
constexpr size_t kMaxLength = 64 * 1024;

void Render(const uint8_t* data, size_t size) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    InputStream* stream = OpenMemoryStream(handler, data, int64_t(size), &error);
    if (!stream) return;
    const int32_t format = size > 0 && data[0] == 1 ? kFormatBareCff : kFormatSfntCff;
    ScalerFontRecord* font = OpenScalerFont(handler, format, 0, stream, &error);
    if (error) return;
    ScalerRecord* scaler = CreateScaler(handler, font, &error);
    if (error) return;
    const int32_t ppem = size > 0 ? 1 + data[size - 1] % 64 : 12;
    const int32_t m[4] = {ppem << 16, 0, 0, ppem << 16};
    SetScalerTransform(scaler, true, 72, 72, m, false, &error);
    if (error) return;
    for (int32_t g = 0; g < font->glyphCount && g < kMaxGlyphs; ++g) {
        const uint32_t flags = kRenderBitmap | kRenderGlyphIndex;
        ScalerRenderGlyph(scaler, uint32_t(g), 0, 0, g & 1, flags, &error);
        if (error) return;
    }
    for (uint32_t c : {0u, 32u, 65u, 102u, 255u, 256u, 300u}) {
        HasGlyph(scaler, c, 0, &error);
        if (error) return;
        ScalerRenderGlyph(scaler, c, 0, 0, 0, kRenderBitmap | kRenderRoundAdvance, &error);
        if (error) return;
    }
    ScalerGlyphByName(scaler, "A", &error);
    if (error) return;
    GetFontNames(scaler, 0x409, 4, &error);
    if (error) return;
    DestroyScaler(scaler, &error);
    if (error) return;
    CloseScalerFont(font, &error);
    if (error) return;
    CloseStream(stream, &error);
    if (error) return;
    if (handler->stamp2 != kHandlerStamp2) std::abort();
    DestroyMemoryHandler(handler);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLength); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Render(data, size);
    return 0;
}
