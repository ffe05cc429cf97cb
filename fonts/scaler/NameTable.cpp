// Name records of the 'name' table.
#include "fonts/scaler/TrueTypeReader.h"

#include <algorithm>
#include <cstring>

namespace nKRScaler {

namespace {

// Searches the name records for the font's wanted platform and encoding plus the given language
// and name id, and returns the first match as a zero-terminated copy. LooksWide decides whether it
// comes back through name16, converted to native 16-bit units, or through name8. Without a match
// both outputs stay null.
constexpr uint32_t kNameRecordSize = 12;
constexpr int kWideTestBytes = 10;

// A string of even length with a zero among its first bytes is big-endian UTF-16.
bool LooksWide(const uint8_t* bytes, uint32_t length) {
    if (length % 2) return false;
    const uint32_t n = std::min<uint32_t>(length, kWideTestBytes);
    for (uint32_t i = 0; i < n; ++i)
        if (bytes[i] == 0) return true;
    // An empty string never enters the loop and counts as narrow.
    return false;
}

}  // namespace

void GetNameRecord(ScalerFontRecord* font, uint16_t language, uint16_t nameId, char** name8, uint16_t** name16) {
    *name8 = nullptr;
    *name16 = nullptr;
    const TableRecord* table = FindTable(font, MakeTag('n', 'a', 'm', 'e'));
    if (!table) return;
    MemoryHandler* handler = font->handler;
    InputStream* s = OpenSubStream(handler, font->stream, table->offset, table->length, false);
    ReadU16(s);  // format
    const uint16_t count = ReadU16(s);
    const uint16_t storage = ReadU16(s);
    for (uint16_t i = 0; i < count; ++i) {
        SeekStream(s, 6 + int64_t(i) * kNameRecordSize);
        const uint16_t platform = ReadU16(s), encoding = ReadU16(s), lang = ReadU16(s), id = ReadU16(s);
        const uint16_t length = ReadU16(s), offset = ReadU16(s);
        if (platform != font->wantedPlatform || encoding != font->wantedEncoding || lang != language || id != nameId)
            continue;
        // Two spare bytes hold a terminator for either width; the block passes to the caller.
        auto* bytes = static_cast<uint8_t*>(ScalerAlloc(handler, int64_t(length) + 2));
        SeekStream(s, int64_t(storage) + offset);
        // Strings cut by the table end read as zeros (and raise when they start past it).
        ReadBytes(s, bytes, length);
        bytes[length] = bytes[length + 1] = 0;
        // Closed here because the return below skips the close at the end.
        CloseStream(s);
        if (LooksWide(bytes, length)) {
            const uint32_t chars = (uint32_t(length) - 1) / 2 + 1;
            auto* wide = reinterpret_cast<uint16_t*>(bytes);
            for (uint32_t c = 0; c < chars; ++c) {
                // Both bytes are read before the unit is written over them, so the conversion can
                // run in place: 00 41 becomes 0x0041.
                const uint16_t v = uint16_t((bytes[2 * c] << 8) | bytes[2 * c + 1]);
                std::memcpy(wide + c, &v, 2);
            }
            *name16 = wide;
        } else {
            *name8 = reinterpret_cast<char*>(bytes);
        }
        return;
    }
    CloseStream(s);
}

}  // namespace nKRScaler
