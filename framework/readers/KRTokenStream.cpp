/*
 * Turns typed values into record bytes and back, in a binary and a text form behind the same
 * virtual methods. Binary reads charge their size to Consume before they touch the record stream.
 * The text form shares that counter: ReadToken takes one byte at a time through Consume,
 * ReadDecimal parses the token, and the typed readers cut the result to their width. Writers go
 * straight to the stream and leave mPosition alone. Elements carry no type marks, so they must be
 * read in the order and with the types they were written.
 */
#include "framework/readers/KRTokenStream.h"

#include "framework/text/KRNumberText.h"
#include "framework/files/KRDBRecord.h"

#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

// Binary sizes of one element, by type code (strings: at least their 4-byte length).
constexpr uint32_t kBinaryElementBytes[] = {0, 1, 2, 4, 4, 4, 8, 4, 12, 1, 2, 8, 8};

}  // namespace

// The size is taken once, here, and bounds every later read; the writers do not use it.
cKRTokenBinaryStream::cKRTokenBinaryStream(cIKRDBRecordStream& stream) : mStream(stream), mSize(stream.GetSize()) {}

bool cKRTokenBinaryStream::Consume(uint64_t n, const char* what) {
    // Added in 64 bits: in 32 bits a string length of 0xFFFFFFF0 at position 32 would wrap to 16
    // and pass the check. Equality fails too, so in a 20-byte record at position 12 a 4-byte read
    // moves on to 16, while an 8-byte read would end at 20 and is refused with mPosition still 12.
    const uint64_t end = uint64_t(mPosition) + n;
    if (end >= mSize) {
        mProblem.Sprintf("%s of %llu bytes at %u reaches the record's end (%u bytes)", what,
                         static_cast<unsigned long long>(n), mPosition, mSize);
        return false;
    }
    // The cast loses nothing, as end is below the 32-bit mSize.
    mPosition = uint32_t(end);
    return true;
}

uint32_t cKRTokenBinaryStream::MinElementBytes(uint16_t type) const {
    // An unknown type code yields 0 instead of reading past the table, so the result must be
    // tested before it serves as a divisor.
    return type < std::size(kBinaryElementBytes) ? kBinaryElementBytes[type] : 0;
}

bool cKRTokenBinaryStream::ReadHeader(sKRTokenHeader& header) {
    // All 8 bytes are charged at once, so a header that does not fit is refused before its first
    // field is read.
    return Consume(kKRTokenHeaderBytes, "value header") && mStream.ReadUint32(header.id) &&
           mStream.ReadUint16(header.type) && mStream.ReadUint16(header.count);
}

bool cKRTokenBinaryStream::ReadKey(cKRResKey& key) { return Consume(12, "resource key") && mStream.ReadResKey(key); }

// The length is checked against the bytes that remain before any text is read.
bool cKRTokenBinaryStream::ReadString(cKRString& text) {
    uint32_t length = 0;
    if (!Consume(4, "string length") || !mStream.ReadUint32(length)) return false;
    // Must come before Resize, or a damaged length could force a huge allocation: in a 100-byte
    // record at position 12, a length of 5000 fails here.
    if (!Consume(length, "string")) return false;
    text.Resize(length);
    return length == 0 || mStream.ReadBytes(text.Buffer(), length);
}

bool cKRTokenBinaryStream::ReadDouble(double& value) { return Consume(8, "double") && mStream.ReadDouble(value); }
bool cKRTokenBinaryStream::ReadFloat(float& value) { return Consume(4, "float") && mStream.ReadFloat(value); }
bool cKRTokenBinaryStream::ReadInt64(int64_t& value) { return Consume(8, "64-bit number") && mStream.ReadInt64(value); }
bool cKRTokenBinaryStream::ReadUInt64(uint64_t& value) {
    return Consume(8, "64-bit number") && mStream.ReadUint64(value);
}
bool cKRTokenBinaryStream::ReadInt32(int32_t& value) { return Consume(4, "32-bit number") && mStream.ReadInt32(value); }
bool cKRTokenBinaryStream::ReadUInt32(uint32_t& value) {
    return Consume(4, "32-bit number") && mStream.ReadUint32(value);
}
bool cKRTokenBinaryStream::ReadInt16(int16_t& value) { return Consume(2, "16-bit number") && mStream.ReadInt16(value); }
bool cKRTokenBinaryStream::ReadUInt16(uint16_t& value) {
    return Consume(2, "16-bit number") && mStream.ReadUint16(value);
}
bool cKRTokenBinaryStream::ReadInt8(int8_t& value) { return Consume(1, "8-bit number") && mStream.ReadInt8(value); }
bool cKRTokenBinaryStream::ReadUInt8(uint8_t& value) { return Consume(1, "8-bit number") && mStream.ReadUint8(value); }

bool cKRTokenBinaryStream::WriteHeader(const cKRString&, const sKRTokenHeader& header) {
    // Field order and widths mirror ReadHeader and must change together with it.
    return mStream.WriteUint32(header.id) && mStream.WriteUint16(header.type) && mStream.WriteUint16(header.count);
}
bool cKRTokenBinaryStream::WriteKey(const cKRResKey& key) { return mStream.WriteResKey(key); }
bool cKRTokenBinaryStream::WriteString(const cKRString& text) { return mStream.WriteString(text); }
bool cKRTokenBinaryStream::WriteDouble(double value) { return mStream.WriteDouble(value); }
bool cKRTokenBinaryStream::WriteFloat(float value) { return mStream.WriteFloat(value); }
bool cKRTokenBinaryStream::WriteInt64(int64_t value) { return mStream.WriteInt64(value); }
bool cKRTokenBinaryStream::WriteUInt64(uint64_t value) { return mStream.WriteUint64(value); }
bool cKRTokenBinaryStream::WriteInt32(int32_t value) { return mStream.WriteInt32(value); }
bool cKRTokenBinaryStream::WriteUInt32(uint32_t value) { return mStream.WriteUint32(value); }
bool cKRTokenBinaryStream::WriteInt16(int16_t value) { return mStream.WriteInt16(value); }
bool cKRTokenBinaryStream::WriteUInt16(uint16_t value) { return mStream.WriteUint16(value); }
bool cKRTokenBinaryStream::WriteInt8(int8_t value) { return mStream.WriteInt8(value); }
bool cKRTokenBinaryStream::WriteUInt8(uint8_t value) { return mStream.WriteUint8(value); }

// ---- text form -------------------------------------------------------------------------

uint32_t cKRTokenTextStream::MinElementBytes(uint16_t type) const {
    // Every element ends with its "," delimiter; a key holds three of them.
    return type == kKRTokenKey ? 3 : 1;
}

// Builds the token byte by byte. Reading "12;x,y", CR, LF, "," up to ',' gives "12": the comma
// inside the comment is skipped, the CR ends the comment without adding a blank, and the LF is
// dropped.
bool cKRTokenTextStream::ReadToken(char delimiter, cKRString& token) {
    token.Clear();
    bool inComment = false;
    for (;;) {
        uint8_t byte = 0;
        if (!Consume(1, "text token") || !mStream.ReadUint8(byte)) {
            // Replaces any message from Consume, which would speak only of a single byte.
            mProblem.Sprintf("the text ends before the delimiter '%c' at %u", delimiter, mPosition);
            return false;
        }
        const char c = char(byte);
        if (inComment) {
            inComment = c != '\r';
            continue;
        }
        if (c == delimiter) return true;
        if (c == ';') {
            inComment = true;
        } else if (c == '\r' || c == '\t') {
            token += ' ';
        } else if (c != '\n') {
            token += c;
        }
    }
}

// Parses one token into 64 bits that the callers cut to their own width. Parsing stops at the
// first character after the digits and ignores the rest, so a count token " 3 " reads as 3. On
// failure bits is left unchanged.
bool cKRTokenTextStream::ReadDecimal(char delimiter, uint64_t& bits, const char* what) {
    cKRString token;
    if (!ReadToken(delimiter, token)) return false;
    const char* at = token.CStr();
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\v' || *at == '\f') ++at;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    // A digit must directly follow the optional sign, so an empty token, "-" and "- 5" fail
    // instead of reading as 0.
    if (*at < '0' || *at > '9') {
        mProblem.Sprintf("%s '%s' is not a number", what, token.CStr());
        return false;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; *at >= '0' && *at <= '9'; ++at) {
        const uint64_t digit = uint64_t(*at - '0');
        // Tests value * 10 + digit without computing it. With value 1844674407370955161, digit 5
        // lands exactly on UINT64_MAX and fits, while digit 6 lowers the limit to
        // 1844674407370955160 and sets the flag.
        if (value > (UINT64_MAX - digit) / 10) overflow = true;
        value = value * 10 + digit;
    }
    if (overflow) value = UINT64_MAX;  // as the runtime's unsigned conversion saturates
    // Unsigned negation keeps two's complement: "-5" becomes 2^64 - 5, whose low 32, 16 or 8 bits
    // are again -5. The signed readers depend on this.
    bits = negative ? uint64_t(0) - value : value;
    return true;
}

bool cKRTokenTextStream::ReadHeader(sKRTokenHeader& header) {
    cKRString ignored;
    uint64_t id = 0, type = 0, count = 0;
    // The first token swallows all that stands before '[': the line break, the name and the blank
    // left over from the previous value's last ", ".
    if (!ReadToken('[', ignored) || !ReadDecimal(',', id, "value id") || !ReadDecimal(',', type, "value type") ||
        !ReadDecimal(']', count, "value count") || !ReadToken('=', ignored))
        return false;
    // Keeping the low 32 bits restores ids that WriteHeader printed as negative numbers: -1 comes
    // back as 0xFFFFFFFF.
    header = {uint32_t(id), uint16_t(type), uint16_t(count)};
    return true;
}

bool cKRTokenTextStream::ReadKey(cKRResKey& key) {
    uint64_t type = 0, group = 0, instance = 0;
    if (!ReadDecimal(',', type, "key type") || !ReadDecimal(',', group, "key group") ||
        !ReadDecimal(',', instance, "key instance"))
        return false;
    // Assigned only once all three numbers have parsed, so a failed read leaves the key unchanged.
    key.mType = uint32_t(type);
    key.mGroup = uint32_t(group);
    key.mInstance = uint32_t(instance);
    return true;
}

bool cKRTokenTextStream::ReadString(cKRString& text) { return ReadToken(',', text); }

bool cKRTokenTextStream::ReadDouble(double& value) {
    cKRString token;
    if (!ReadToken(',', token)) return false;
    const char* end = nullptr;
    value = KRParseDouble(token.CStr(), &end);
    // An end still at the token's start means no number was found. By then value has been
    // overwritten, even though the read fails.
    if (end == token.CStr()) {
        mProblem.Sprintf("'%s' is not a number", token.CStr());
        return false;
    }
    return true;
}

bool cKRTokenTextStream::ReadFloat(float& value) {
    double wide = 0;
    if (!ReadDouble(wide)) return false;
    // Goes through a local double, so here a failed read leaves value unchanged.
    value = float(wide);
    return true;
}

bool cKRTokenTextStream::ReadInt64(int64_t& value) {
    uint64_t bits = 0;
    if (!ReadDecimal(',', bits, "64-bit number")) return false;
    value = int64_t(bits);
    return true;
}
bool cKRTokenTextStream::ReadUInt64(uint64_t& value) { return ReadDecimal(',', value, "64-bit number"); }
bool cKRTokenTextStream::ReadInt32(int32_t& value) {
    uint64_t bits = 0;
    if (!ReadDecimal(',', bits, "32-bit number")) return false;
    // "-5" arrives as 2^64 - 5, is cut to 0xFFFFFFFB and becomes -5 again. Numbers outside 32 bits
    // wrap without an error.
    value = int32_t(uint32_t(bits));
    return true;
}
bool cKRTokenTextStream::ReadUInt32(uint32_t& value) {
    uint64_t bits = 0;
    if (!ReadDecimal(',', bits, "32-bit number")) return false;
    value = uint32_t(bits);
    return true;
}
// The short forms keep the low bits, so negative values written with "%d" read back.
bool cKRTokenTextStream::ReadInt16(int16_t& value) {
    uint64_t bits = 0;
    if (!ReadDecimal(',', bits, "16-bit number")) return false;
    value = int16_t(uint16_t(bits));
    return true;
}
bool cKRTokenTextStream::ReadUInt16(uint16_t& value) {
    uint64_t bits = 0;
    if (!ReadDecimal(',', bits, "16-bit number")) return false;
    value = uint16_t(bits);
    return true;
}
bool cKRTokenTextStream::ReadInt8(int8_t& value) {
    uint64_t bits = 0;
    if (!ReadDecimal(',', bits, "8-bit number")) return false;
    value = int8_t(uint8_t(bits));
    return true;
}
bool cKRTokenTextStream::ReadUInt8(uint8_t& value) {
    uint64_t bits = 0;
    if (!ReadDecimal(',', bits, "8-bit number")) return false;
    // Larger numbers wrap as well: 300 is 0x12C and yields 0x2C, which is 44.
    value = uint8_t(bits);
    return true;
}

bool cKRTokenTextStream::WriteText(const char* text, uint32_t length) { return mStream.WriteBytes(text, length); }

bool cKRTokenTextStream::WriteFormatted(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so 128 or more means the buffer holds a
    // cut text, and nothing is written. The longest header text, with an 11-character id and two
    // 5-digit fields, takes 31.
    return length >= 0 && size_t(length) < sizeof buffer && WriteText(buffer, uint32_t(length));
}

bool cKRTokenTextStream::WriteHeader(const cKRString& name, const sKRTokenHeader& header) {
    // The name bypasses WriteFormatted, so neither its length nor a '%' in it matters to the
    // format buffer. The line break and name are skipped again by ReadHeader's search for '['.
    return WriteText("\r\n", 2) && WriteText(name.Data(), name.Length()) &&
           WriteFormatted("[ %d, %d, %d ]= ", int32_t(header.id), header.type, header.count);
}

bool cKRTokenTextStream::WriteKey(const cKRResKey& key) {
    // Each number gets its own comma because ReadKey takes three tokens; the blanks after the
    // commas are skipped by ReadDecimal.
    return WriteFormatted("%u, %u, %u, ", key.mType, key.mGroup, key.mInstance);
}
bool cKRTokenTextStream::WriteString(const cKRString& text) {
    return WriteText(text.Data(), text.Length()) && WriteText(", ", 2);
}

// "%g" and "%f" in the C locale, whatever the process locale says.
bool cKRTokenTextStream::WriteDouble(double value) {
    char buffer[400];
    // Six significant digits, with an exponent when needed: 0.5 is written as "0.5" and 1234567 as
    // "1.23457e+06".
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return result.ec == std::errc() && WriteText(buffer, uint32_t(result.ptr - buffer)) && WriteText(", ", 2);
}
bool cKRTokenTextStream::WriteFloat(float value) {
    char buffer[400];
    // Six digits after the point and no exponent: 0.5 becomes "0.500000". The largest float has 39
    // digits before the point, so sign, point and decimals bring it to 47 characters, well within
    // the buffer.
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, 6);
    return result.ec == std::errc() && WriteText(buffer, uint32_t(result.ptr - buffer)) && WriteText(", ", 2);
}
// PRId64 supplies the length modifier that fits int64_t on the platform, be it long or long long.
bool cKRTokenTextStream::WriteInt64(int64_t value) { return WriteFormatted("%" PRId64 ", ", value); }
bool cKRTokenTextStream::WriteUInt64(uint64_t value) { return WriteFormatted("%" PRIu64 ", ", value); }
bool cKRTokenTextStream::WriteInt32(int32_t value) { return WriteFormatted("%d, ", value); }
bool cKRTokenTextStream::WriteUInt32(uint32_t value) { return WriteFormatted("%u, ", value); }
bool cKRTokenTextStream::WriteInt16(int16_t value) { return WriteFormatted("%d, ", value); }
bool cKRTokenTextStream::WriteUInt16(uint16_t value) { return WriteFormatted("%u, ", value); }
// The argument is promoted to int, so -5 is written as the number "-5, " and not as a character.
bool cKRTokenTextStream::WriteInt8(int8_t value) { return WriteFormatted("%d, ", value); }
bool cKRTokenTextStream::WriteUInt8(uint8_t value) { return WriteFormatted("%u, ", value); }
