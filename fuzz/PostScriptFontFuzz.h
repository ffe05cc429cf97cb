#pragma once
// The shared body of the Type 1 and CFF fuzz targets: opens a font of the given format
// over the bytes through the scaler's public operations, renders every glyph (mono and
// grey, every other pair hinted) and asks the font-wide questions. Every failure must be a
// clean error with every block freed (the sanitizers check both).
#include "fonts/scaler/ScalerRecord.h"
#include "fuzz/ScalerFuzz.h"

#include <cstdint>
#include <cstddef>

namespace fuzzpostscript {

inline constexpr int32_t kMaxGlyphs = 300;
inline constexpr size_t kMaxLength = 64 * 1024;

// sizeByte chooses the pixel size (1 to 64).
inline void RenderFont(const uint8_t* data, int64_t length, int32_t format, uint8_t sizeByte) {
    using namespace nKRScaler;
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    InputStream* stream = OpenMemoryStream(handler, data, length, &error);
    if (!stream) return;
    ScalerFontRecord* font = OpenScalerFont(handler, format, 0, stream, &error);
    if (error) return;
    ScalerRecord* scaler = CreateScaler(handler, font, &error);
    if (error) return;
    const int32_t ppem = 1 + sizeByte % 64;
    const int32_t m[4] = {ppem << 16, 0, 0, ppem << 16};
    SetScalerTransform(scaler, true, 72, 72, m, false, &error);
    if (error) return;
    for (int32_t g = 0; g < font->glyphCount && g < kMaxGlyphs; ++g) {
        const uint32_t flags = kRenderBitmap | kRenderGlyphIndex | ((g & 2) ? uint32_t(kRenderHint) : 0u);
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
    KRFuzzCloseScaler(handler, stream, font, scaler);
}

}  // namespace fuzzpostscript
