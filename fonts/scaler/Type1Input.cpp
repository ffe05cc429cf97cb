/*
 * Works directly on the bytes of a Type 1 font held in memory. RemovePfbSegments and
 * DecryptEexecSection rewrite their buffer in place, while the number parsers and the text search
 * only read theirs, up to an explicit end. Segment headers have to go first, because they would
 * otherwise be taken for cipher bytes, and the private part can be searched only after decryption.
 * DecryptEexecSection uses ParseNumberBefore on text it has just decrypted to learn how long each
 * charstring is. The last helpers work on a glyph outline instead of text.
 */
#include "fonts/scaler/Type1Input.h"

#include <cstring>

namespace nKRScaler {

namespace {

constexpr uint8_t kSegmentMarker = 0x80;
constexpr uint8_t kSegmentEnd = 3;
constexpr int64_t kSegmentHeaderSize = 6;
constexpr int kFractionDigitsKept = 8;
constexpr int kMaxExponent = 38;

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
bool IsBlank(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// Maps 'A' to 65 - 55 = 10 and 'a' to 97 - 87 = 10; it does not check that the byte is a hex
// digit.
uint8_t HexValue(uint8_t b) {
    if (b <= '9') return uint8_t(b - 48);
    if (b <= 'F') return uint8_t(b - 55);
    return uint8_t(b - 87);
}

// Whether the four plain bytes ending at p[3] are " RD " or " -| ".
bool IsCharstringMarker(const uint8_t* last4) {
    return last4[0] == ' ' && last4[3] == ' ' &&
           ((last4[1] == 'R' && last4[2] == 'D') || (last4[1] == '-' && last4[2] == '|'));
}

}  // namespace

uint8_t* RemovePfbSegments(uint8_t* data, int64_t* length, int32_t* error) {
    *error = kErrBadFontData;
    const int64_t total = *length;
    if (total == 0) {
        *error = 0;
        return data;
    }
    int64_t read = 0, write = 0;
    while (read < total) {
        if (data[read] != kSegmentMarker) return nullptr;
        if (read + 1 < total && data[read + 1] == kSegmentEnd) break;
        // Only the end segment may be shorter than a full header, so its test comes first.
        if (read + kSegmentHeaderSize > total) return nullptr;
        const uint8_t* h = data + read;
        // The length is little-endian and held in 64 bits, so one with its top bit set stays
        // positive and fails the comparison with the bytes left.
        const int64_t payload = int64_t(h[2]) | int64_t(h[3]) << 8 | int64_t(h[4]) << 16 | int64_t(h[5]) << 24;
        read += kSegmentHeaderSize;
        if (payload > total - read) return nullptr;
        // Source and target can overlap. A first segment of 5 bytes moves from offset 6 to 0, and
        // the next header is read at 11.
        std::memmove(data + write, data + read, size_t(payload));
        write += payload;
        read += payload;
    }
    *error = 0;
    *length = write;
    return data;
}

bool IsHexDigit(uint8_t b) { return IsDigit(b) || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }

int32_t DecryptEexecSection(uint8_t* section, int32_t length) {
    uint16_t eexec = kEexecSeed, charstring = 0;
    int32_t count = 0;
    uint8_t last[4] = {0, 0, 0, 0};  // the last four plain bytes, oldest first
    auto decrypt = [&](uint8_t cipher, int32_t at) {
        // The eexec layer covers the whole section, so its state advances inside charstrings too;
        // their bytes then take a second pass with a state of their own.
        uint8_t p = DecryptType1Byte(&eexec, cipher);
        if (count != 0) {
            p = DecryptType1Byte(&charstring, p);
            --count;
            section[at] = p;
            std::memmove(last, last + 1, 3);
            last[3] = p;
            return;
        }
        section[at] = p;
        std::memmove(last, last + 1, 3);
        last[3] = p;
        // After "/A 120 RD " the closing blank is at position at, so at - 3 is the blank before R.
        // The number before it, 120, is how many of the following bytes get the second pass.
        if (p == ' ' && IsCharstringMarker(last) && at >= 3) {
            charstring = kCharstringSeed;
            count = ParseNumberBefore(section, section + at - 3);
        }
    };
    const bool hex = length >= 4 && IsHexDigit(section[0]) && IsHexDigit(section[1]) && IsHexDigit(section[2]) &&
                     IsHexDigit(section[3]);
    if (!hex) {
        for (int32_t i = 0; i < length; ++i) decrypt(section[i], i);
        return length;
    }
    // Each plain byte uses up at least two input bytes, so out never overtakes in and the section
    // can be overwritten while it is being read.
    int32_t in = 0, out = 0;
    while (in < length) {
        while (in < length && IsBlank(section[in])) ++in;
        if (in >= length) break;
        const uint8_t high = HexValue(section[in++]);
        while (in < length && IsBlank(section[in])) ++in;
        if (in >= length) break;
        const uint8_t low = HexValue(section[in++]);
        decrypt(uint8_t(high << 4 | (low & 0x0F)), out++);
    }
    return length;
}

int16_t ParseShortInt(const uint8_t* p, const uint8_t* end) {
    while (p < end && !IsDigit(*p) && *p != '-') ++p;
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    // Arithmetic wraps at 16 bits: 250 after a minus sign becomes 65286, which reads back as -250,
    // while 40000 comes out as -25536.
    uint16_t value = 0;
    while (p < end && IsDigit(*p)) value = uint16_t(value * 10 + (*p++ - '0'));
    return int16_t(negative ? uint16_t(0 - value) : value);
}

int32_t ParseFixedReal(const uint8_t* p, const uint8_t* end, int32_t extraExponent) {
    while (p < end && !IsDigit(*p) && *p != '-' && *p != '.') ++p;
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    uint32_t integer = 0;
    while (p < end && IsDigit(*p)) integer = integer * 10 + uint32_t(*p++ - '0');
    uint64_t numerator = 0, denominator = 1;
    if (p < end && *p == '.') {
        ++p;
        int kept = 0;
        while (p < end && IsDigit(*p)) {
            // Digits after the eighth are passed over but not counted, which keeps the shifted
            // numerator within 64 bits.
            if (kept < kFractionDigitsKept) {
                numerator = numerator * 10 + uint64_t(*p - '0');
                denominator *= 10;
                ++kept;
            }
            ++p;
        }
    }
    int32_t exponent = 0;
    // ParseShortInt skips a plus sign, so E+2 and E2 read alike.
    if (p < end && (*p == 'E' || *p == 'e')) exponent = ParseShortInt(p + 1, end);
    exponent += extraExponent;
    // The integer part keeps only what fits in 16 bits, as a 16.16 value would.
    const uint64_t whole = uint64_t(uint16_t(integer));
    uint32_t result;
    if (exponent == 0) {
        result = uint32_t(whole << 16) + uint32_t((numerator << 16) / denominator);
    } else {
        // value = (whole * denominator + numerator) / denominator * 10^exponent, in 16.16.
        if (exponent > kMaxExponent) exponent = kMaxExponent;
        if (exponent < -kMaxExponent) exponent = -kMaxExponent;
        // "0.001" with an extra exponent of 3 gives 1 << 16 over 1000; the top is then multiplied
        // by 1000 and the result is 65536, which is 1.0.
        unsigned __int128 top = (unsigned __int128)(whole * denominator + numerator) << 16;
        unsigned __int128 bottom = denominator;
        for (int32_t e = exponent; e > 0; --e) top *= 10;
        for (int32_t e = exponent; e < 0; ++e) bottom *= 10;
        const unsigned __int128 q = top / bottom;
        result = q > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(q);
    }
    return int32_t(negative ? 0u - result : result);
}

uint16_t ParseNumberBefore(const uint8_t* start, const uint8_t* position) {
    // Walks back over blanks and digits, then forward to build the value: "dup 5 23 " gives 23.
    // Without digits the answer is 0.
    const uint8_t* p = position;
    while (p > start && p[-1] == ' ') --p;
    const uint8_t* digitsEnd = p;
    while (p > start && IsDigit(p[-1])) --p;
    uint16_t value = 0;
    for (; p < digitsEnd; ++p) value = uint16_t(value * 10 + (*p - '0'));
    return value;
}

int32_t FindText(const uint8_t* text, int32_t textLength, const char* key, int32_t from, int32_t to) {
    const int32_t n = int32_t(std::strlen(key));
    if (from < 0) from = 0;
    if (to > textLength) to = textLength;
    for (int32_t start = from; start < to; ++start) {
        // Only the start of a match has to lie before to; its end may run past it, up to
        // textLength.
        if (text[start] != uint8_t(key[0]) || start + n > textLength) continue;
        if (std::memcmp(text + start, key, size_t(n)) == 0) return start + n;
    }
    return kNotFound;
}

int16_t OutlineMaxY(const GlyphOutline* o) {
    // The first point is read unconditionally, so the outline must have at least one.
    int16_t v = o->y[0];
    for (int32_t i = 1; i < o->pointCount; ++i)
        if (o->y[i] > v) v = o->y[i];
    return v;
}

int16_t OutlineMinY(const GlyphOutline* o) {
    int16_t v = o->y[0];
    for (int32_t i = 1; i < o->pointCount; ++i)
        if (o->y[i] < v) v = o->y[i];
    return v;
}

void ReverseContoursWithFlags(GlyphOutline* outline) { ReverseContours(outline, OutlineArrays::kFontUnits); }

}  // namespace nKRScaler
