// Opens a font made of arbitrary bytes through the scaler's public operations, sets a
// size and transform taken from the data, and renders every glyph mono and grey (and
// through the embedded-bitmap path). Every failure must be a clean error with every
// block freed (the sanitizers check both).
#include "fonts/scaler/ScalerRecord.h"
#include "fuzz/ScalerFuzz.h"

#include <cstdint>
#include <cstdlib>

using namespace nKRScaler;

namespace {

constexpr int32_t kMaxGlyphs = 400;

// The last bytes choose the size (1..96 pixels per em) and whether the transform skews.
void Render(const uint8_t* data, size_t size) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    InputStream* stream = OpenMemoryStream(handler, data, int64_t(size), &error);
    if (!stream) return;
    ScalerFontRecord* font = OpenScalerFont(handler, kFormatTrueType, 0, stream, &error);
    if (error) return;
    ScalerRecord* scaler = CreateScaler(handler, font, &error);
    if (error) return;
    const int32_t ppem = size > 0 ? 1 + data[size - 1] % 96 : 12;
    const bool skew = size > 1 && (data[size - 2] & 1);
    const int32_t m[4] = {ppem << 16, skew ? ppem << 14 : 0, 0, ppem << 16};
    SetScalerTransform(scaler, false, 72, 72, m, true, &error);
    if (error) return;
    for (int32_t g = 0; g < font->glyphCount && g < kMaxGlyphs; ++g) {
        ScalerRenderGlyph(scaler, uint32_t(g), 0, 0, g & 1, kRenderBitmap | kRenderGlyphIndex, &error);
        if (error) return;
    }
    KRFuzzCloseScaler(handler, stream, font, scaler);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Render(data, size);
    return 0;
}
