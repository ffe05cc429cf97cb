/*
 * Turns typed values into printf-style text. The number writers pass a format to WriteFormatted,
 * which builds the whole text first and hands it to the concrete stream's WriteCString, whose
 * answer becomes the answer of the write. The hex dump goes out piece by piece the same way and
 * stops at the first piece that fails.
 */
#include "framework/files/KRStreamText.h"

#include "framework/text/KRString.h"

#include <cinttypes>
#include <cstdarg>

bool cKRTextOStream::WriteFormatted(const char* format, ...) {
    cKRString text;
    va_list args;
    va_start(args, format);
    text.SprintfVarArgs(format, args);
    va_end(args);
    return WriteCString(text.CStr());
}

bool cKRTextOStream::WriteInt8(int8_t value) { return WriteFormatted("%d", int(value)); }
bool cKRTextOStream::WriteUint8(uint8_t value) { return WriteFormatted("%u", unsigned(value)); }
bool cKRTextOStream::WriteInt16(int16_t value) { return WriteFormatted("%d", int(value)); }
bool cKRTextOStream::WriteUint16(uint16_t value) { return WriteFormatted("%u", unsigned(value)); }
bool cKRTextOStream::WriteInt32(int32_t value) { return WriteFormatted("%" PRId32, value); }
bool cKRTextOStream::WriteUint32(uint32_t value) { return WriteFormatted("%" PRIu32, value); }
// int64_t can be long rather than long long, so the cast makes the argument match "%lld".
bool cKRTextOStream::WriteInt64(int64_t value) { return WriteFormatted("%lld", static_cast<long long>(value)); }
bool cKRTextOStream::WriteUint64(uint64_t value) {
    return WriteFormatted("%llu", static_cast<unsigned long long>(value));
}
bool cKRTextOStream::WriteFloat(float value) { return WriteFormatted("%g", double(value)); }
// "%g" keeps six significant digits: 1234567.0 becomes "1.23457e+06", so the exact value can't be
// read back.
bool cKRTextOStream::WriteDouble(double value) { return WriteFormatted("%g", value); }

bool cKRTextOStream::WriteString(const cKRString& text) { return WriteCString(text.CStr()); }

bool cKRTextOStream::WriteBytes(const void* data, uint32_t count) {
    if (!WriteCString("\nHEXDUMP:\n")) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i) {
        // Two digits per byte: bytes of 0x80 and above are not sign-extended.
        if (!WriteFormatted("%02x ", unsigned(bytes[i]))) return false;
        // With exactly 25 bytes this break and the closing one both go out, leaving an empty line.
        if ((i + 1) % 25 == 0 && !WriteCString("\n")) return false;
    }
    return WriteCString("\n");
}
