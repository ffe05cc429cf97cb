// Opens a font made of arbitrary bytes with the font scaler and reads everything it can:
// kind, tables, character lookups, names, metrics, every glyph outline (TrueType and
// compressed), and the embedded bitmaps of every strike. Every failure must be a clean
// error with every block freed (the sanitizers check both).
#include "fonts/scaler/EmbeddedBitmaps.h"
#include "fonts/scaler/FontKind.h"
#include "fonts/scaler/TrueTypeReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

using namespace nKRScaler;

namespace {

// Each input goes through three passes, each with its own memory handler: kind detection over a
// callback stream, a full read over a memory stream, and, for short inputs, a decode as one
// compressed glyph. Scaler work that can fail runs inside ScalerCall or ScalerCallVoid, which
// report through an error code. After an error a pass returns at once and touches neither handler,
// stream nor font again. On success the order is font, then stream, then handler.
constexpr int32_t kMaxGlyphs = 3000;
constexpr int32_t kMaxBitmapGlyphs = 64;

struct Source {
    const uint8_t* data;
    size_t size;
};

int32_t ReadSource(void* user, void* destination, int32_t offset, int32_t length) {
    const auto* source = static_cast<const Source*>(user);
    // Negative values are refused before the casts, so the sum cannot wrap. With 10 bytes, offset
    // 8 and length 4 give 12 and the read fails with -1 instead of being cut short.
    if (offset < 0 || length < 0 || size_t(offset) + size_t(length) > source->size) return -1;
    std::memcpy(destination, source->data + offset, size_t(length));
    return length;
}

void Detect(const uint8_t* data, size_t size) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    Source source{data, size};
    InputStream* stream = OpenCallbackStream(handler, &source, ReadSource, int64_t(size), &error);
    if (!stream) return;
    const int32_t kind = DetectFontKind(stream);
    // The result carries either a font kind or an error code in one integer, so this comparison
    // tells them apart.
    if (kind >= kErrNoMemoryHandler) return;  // the handler is gone
    CloseStream(stream, &error);
    DestroyMemoryHandler(handler);
}

void ReadBitmaps(ScalerFontRecord* font) {
    const BitmapLocationTable* location = font->bitmapLocation;
    if (!location) return;
    // Caps the work at four strikes, since the count comes from the font's own bytes.
    for (uint32_t s = 0; s < location->strikeCount && s < 4; ++s) {
        const BitmapStrike& strike = location->strikes[s];
        BitmapLineMetrics h, v;
        GetBitmapLineMetrics(location, font->bitmapScaling, strike.ppemX, strike.ppemY, &h, &v);
        // A strike starting at glyph 100 is read up to glyph 163 at most; one whose end lies
        // before its start is skipped.
        for (int32_t g = strike.startGlyphIndex; g <= strike.endGlyphIndex && g < strike.startGlyphIndex + kMaxBitmapGlyphs; ++g) {
            for (bool grey : {false, true}) {
                BitmapGlyphImage image{};
                // One size below the strike, to take the scaling path too.
                const int32_t ppem = grey ? strike.ppemY : strike.ppemY - 1;
                // The image is released only when both locating and loading succeed.
                if (LocateBitmapGlyph(location, font->bitmapScaling, font->stream, uint16_t(g), ppem, ppem, &image) &&
                    LoadBitmapGlyphImage(location, font->bitmapScaling, &image, font->stream, font->bitmapDataOffset,
                                         grey, 0, 255))
                    ReleaseBitmapGlyphImage(font->handler, &image);
            }
        }
    }
}

void ReadFont(const uint8_t* data, size_t size) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    InputStream* stream = OpenMemoryStream(handler, data, int64_t(size), &error);
    if (!stream) return;
    ScalerFontRecord* font = nullptr;
    const bool opened = ScalerCall(handler, &error, false, [&] {
        font = CreateFontRecord(handler, stream);
        // The input's last byte also supplies a flag through its low bit; an empty input passes 0.
        return OpenSfntTables(font, stream, size > 0 ? data[size - 1] & 1 : 0);
    });
    if (error) return;
    // A font can be turned down without an error. Reading is then skipped, but the release below
    // still runs.
    if (opened) {
        const bool ok = ScalerCallVoid(handler, &error, [&] {
            FontMetrics h, v;
            GetFontMetrics(font, &h, &v);
            char* name8 = nullptr;
            uint16_t* name16 = nullptr;
            GetNameRecord(font, 0x409, 1, &name8, &name16);
            ScalerFree(handler, name8);
            ScalerFree(handler, name16);
            ReadBitmaps(font);
            for (int32_t g = 0; g < font->glyphCount && g < kMaxGlyphs; ++g) {
                int32_t advance, advanceHeight;
                // Odd and even glyphs take different values of the flag, so one pass covers both.
                ReleaseOutline(GetGlyphOutline(font, g, g & 1, &advance, &advanceHeight));
            }
            for (uint32_t c : {0x20u, 0x41u, 0x7Au, 0xE9u, 0x416u, 0x4E00u, 0xFFFDu}) IsDigitGlyph(font, CharToGlyph(font, c));
        });
        if (!ok) return;
    }
    ScalerCallVoid(handler, &error, [&] {
        ReleaseFontRecord(font);
        CloseStream(stream);
    });
    if (error) return;
    // Aborting turns an altered stamp into a crash that the fuzzer reports.
    if (handler->stamp2 != kHandlerStamp2) std::abort();
    DestroyMemoryHandler(handler);
}

void ReadAsCompressedGlyph(const uint8_t* data, size_t size) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    InputStream* stream = OpenMemoryStream(handler, data, int64_t(size), &error);
    if (!stream) return;
    if (!ScalerCallVoid(handler, &error, [&] {
            ReleaseOutline(ReadCompressedGlyph(handler, stream, 10, 500, 20, 1000));
            // Closed inside the guarded call, so a failure here also skips destroying the handler.
            CloseStream(stream);
        }))
        return;
    DestroyMemoryHandler(handler);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Detect(data, size);
    ReadFont(data, size);
    if (size < 4096) ReadAsCompressedGlyph(data, size);
    return 0;
}
