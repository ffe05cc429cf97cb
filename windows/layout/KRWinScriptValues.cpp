/*
 * Turns the attributes of a script element into numbers, texts, colours, rectangles, keys and flag
 * bits. Structured values are written as text, such as "(1,2)", and most readers fetch that text
 * and run it through KRWinScriptScan, a small formatted scan built on ScanNumber and one table of
 * character classes. Attributes are matched by number and by variant kind, and the first fitting
 * one wins when a number occurs twice. The last part parses typed values made of an id, a type
 * name and a value.
 */
#include "windows/layout/KRWinScriptValues.h"

#include "framework/text/KRVariant.h"

#include <cstring>
#include <string_view>

namespace {

// Each byte's class, looked up once per byte while numbers are scanned: its digit value
// (0-15) or kNotDigit, and whether it is a blank.
constexpr uint8_t kNotDigit = 99;
// Lies above both the digit values and 99 (0x63), so one byte can carry the class and the blank
// mark together.
constexpr uint8_t kBlankBit = 0x80;
struct sByteClasses {
    uint8_t of[256] = {};
    constexpr sByteClasses() {
        for (int c = 0; c < 256; ++c) of[c] = kNotDigit;
        for (int c = '0'; c <= '9'; ++c) of[c] = uint8_t(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) of[c] = uint8_t(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c) of[c] = uint8_t(c - 'A' + 10);
        // Must come after the loop that fills in kNotDigit, or the blank marks would be
        // overwritten.
        for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'}) of[static_cast<unsigned char>(c)] = kNotDigit | kBlankBit;
    }
};
constexpr sByteClasses kByteClasses;

// The cast keeps bytes above 0x7f from becoming negative indexes where char is signed.
bool IsBlank(char c) { return (kByteClasses.of[static_cast<unsigned char>(c)] & kBlankBit) != 0; }

// A terminating zero gives 99, which is above either base, so scans stop at the end of the text
// without knowing its length.
int32_t DigitValue(char c) { return kByteClasses.of[static_cast<unsigned char>(c)] & ~kBlankBit; }

// One "%d" or "%x" conversion at text; false when no digit follows or the number leaves
// the 32-bit range ("%d" signed, "%x" unsigned with the bits kept as a signed word).
bool ScanNumber(const char*& text, bool hex, int32_t& out) {
    // Works on a copy; text moves on only when a whole number was accepted.
    const char* at = text;
    while (IsBlank(*at)) ++at;
    bool negative = false;
    if (*at == '-' || *at == '+') negative = *at++ == '-';
    const int32_t base = hex ? 16 : 10;
    // The prefix is skipped only if a hex digit follows. In "0xg" the number is the 0 alone, and
    // the scan stops at the x.
    if (hex && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && DigitValue(at[2]) < 16) at += 2;
    int32_t digit = DigitValue(*at);
    if (digit >= base) return false;
    uint64_t value = 0;
    do {
        value = value * uint64_t(base) + uint64_t(digit);
        // Tested at each digit, so the 64-bit value cannot wrap however long the number is.
        if (value > 0xFFFFFFFFull) return false;
        digit = DigitValue(*++at);
    } while (digit < base);
    if (hex) {
        // "ffffffff" is kept as -1, and "-1" gives the same bits.
        const uint32_t bits = negative ? 0u - uint32_t(value) : uint32_t(value);
        out = int32_t(bits);
    } else {
        const int64_t signedValue = negative ? -int64_t(value) : int64_t(value);
        // Accepts "-2147483648" but refuses "2147483648".
        if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
        out = int32_t(signedValue);
    }
    text = at;
    return true;
}

// Succeeds when all the numbers were read. Anything in the format after the last number is not
// part of the test, so "(1,2" passes for "(%d,%d)" just as "(1,2)" does.
bool ScanAll(const tKRMarkupAttributeList& attributes, uint32_t id, const char* format, int32_t* values,
             int32_t count) {
    cKRWinScriptText text;
    return text.Read(attributes, id) && KRWinScriptScan(text.CStr(), format, values, count) == count;
}

}  // namespace

// Returns how many numbers were stored, and those read before a mismatch stay in values. A blank
// in the format matches any run of blanks in the text, including none.
int32_t KRWinScriptScan(const char* text, const char* format, int32_t* values, int32_t capacity) {
    int32_t read = 0;
    while (*format) {
        if (format[0] == '%' && (format[1] == 'd' || format[1] == 'x')) {
            if (read >= capacity) break;
            int32_t number = 0;
            if (!ScanNumber(text, format[1] == 'x', number)) break;
            values[read++] = number;
            format += 2;
        } else if (IsBlank(*format)) {
            while (IsBlank(*text)) ++text;
            ++format;
        } else {
            // Literals must match at once, as only a number or a blank in the format skips blanks:
            // with "(%d,%d)" the text "(1, 2)" gives 2 numbers, but "(1 ,2)" gives 1.
            if (*text != *format) break;
            ++text;
            ++format;
        }
    }
    return read;
}

bool KRWinScriptVariantText(const cIKRVariant* value, cKRString& out) {
    if (!value || value->GetType() != kKRVariantString) return false;
    // String variants hold their characters without a terminating zero.
    out.AssignChars(static_cast<const char*>(value->GetArrayData()), value->GetCount());
    return true;
}

// Tests presence only; an attribute with a null value or one of another kind counts too.
bool KRWinScriptHas(const tKRMarkupAttributeList& attributes, uint32_t id) {
    for (const sKRMarkupAttribute& attribute : attributes)
        if (attribute.number == id) return true;
    return false;
}

bool KRWinScriptReadNumber(const tKRMarkupAttributeList& attributes, uint32_t id, uint32_t& out) {
    for (const sKRMarkupAttribute& attribute : attributes) {
        if (attribute.number != id || !attribute.value) continue;
        // An attribute of another kind does not end the search, as a later one with the same
        // number may fit. out is set only on success.
        if (attribute.value->GetType() != kKRVariantUint32) continue;
        out = attribute.value->GetUint32();
        return true;
    }
    return false;
}

// The pointer is borrowed from the list and lasts only as long as the attribute there holds its
// value.
const cIKRVariant* KRWinScriptFindText(const tKRMarkupAttributeList& attributes, uint32_t id) {
    for (const sKRMarkupAttribute& attribute : attributes) {
        if (attribute.number != id || !attribute.value) continue;
        if (attribute.value->GetType() == kKRVariantString) return attribute.value.Get();
    }
    return nullptr;
}

// Reads a run of consecutive attribute numbers in one pass and returns a mask of those found:
// numbers for first and first + 2 give 5. Slots whose bit is clear keep what the caller put in
// them. The mask has 32 bits, so count must not exceed 32.
uint32_t KRWinScriptReadNumbers(const tKRMarkupAttributeList& attributes, uint32_t first, uint32_t count,
                                uint32_t* numbers) {
    uint32_t read = 0;
    for (const sKRMarkupAttribute& attribute : attributes) {
        // A number below first wraps to a huge index: with first = 100, 98 becomes 0xfffffffe. The
        // single range test thus covers both ends, and it must stay ahead of the shift.
        const uint32_t index = attribute.number - first;
        if (index >= count || (read >> index & 1) || !attribute.value) continue;
        if (attribute.value->GetType() != kKRVariantUint32) continue;
        numbers[index] = attribute.value->GetUint32();
        read |= 1u << index;
    }
    return read;
}

void KRWinScriptFindTexts(const tKRMarkupAttributeList& attributes, uint32_t first, uint32_t count,
                          const cIKRVariant** texts) {
    // Cleared first because null means both "not found" to the caller and "still free" to the
    // duplicate test below.
    for (uint32_t i = 0; i < count; ++i) texts[i] = nullptr;
    for (const sKRMarkupAttribute& attribute : attributes) {
        const uint32_t index = attribute.number - first;
        if (index >= count || texts[index] || !attribute.value) continue;
        if (attribute.value->GetType() == kKRVariantString) texts[index] = attribute.value.Get();
    }
}

bool KRWinScriptReadText(const tKRMarkupAttributeList& attributes, uint32_t id, cKRString& out) {
    return KRWinScriptVariantText(KRWinScriptFindText(attributes, id), out);
}

bool cKRWinScriptText::Assign(const cIKRVariant* value) {
    // Reset before the checks, so a refused value leaves an empty text and not the previous one.
    mText = mInline;
    mLength = 0;
    mInline[0] = 0;
    if (!value || value->GetType() != kKRVariantString) return false;
    // String variants hold their characters without a terminating zero.
    const char* chars = static_cast<const char*>(value->GetArrayData());
    const uint32_t count = chars ? value->GetCount() : 0;
    // Short texts stay in the inline buffer and only longer ones use the string. The zero goes in
    // at index count, so the buffer needs kInlineChars + 1 characters.
    if (count <= kInlineChars) {
        if (count) std::memcpy(mInline, chars, count);
        mInline[count] = 0;
    } else {
        mLong.assign(chars, count);
        mText = mLong.c_str();
    }
    mLength = count;
    return true;
}

bool KRWinScriptReadColor(const tKRMarkupAttributeList& attributes, uint32_t id, sKRWinScriptColor& out) {
    int32_t parts[3] = {};
    if (!ScanAll(attributes, id, "(%d,%d,%d)", parts, 3)) return false;
    // Only the low 8 bits of each part are kept: 256 becomes 0 and -1 becomes 255.
    out = {uint8_t(parts[0]), uint8_t(parts[1]), uint8_t(parts[2])};
    return true;
}

bool KRWinScriptReadPair(const tKRMarkupAttributeList& attributes, uint32_t id, int32_t& x, int32_t& y) {
    int32_t parts[2] = {};
    if (!ScanAll(attributes, id, "(%d,%d)", parts, 2)) return false;
    x = parts[0];
    y = parts[1];
    return true;
}

bool KRWinScriptReadRect(const tKRMarkupAttributeList& attributes, uint32_t id, cKRRect& out) {
    int32_t parts[4] = {};
    if (!ScanAll(attributes, id, "(%d,%d,%d,%d)", parts, 4)) return false;
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

bool KRWinScriptReadArea(const tKRMarkupAttributeList& attributes, uint32_t id, cKRRect& out) {
    cKRWinScriptText text;
    if (!text.Read(attributes, id)) return false;
    int32_t parts[4] = {};
    // The count is ignored here, unlike in KRWinScriptReadRect, so missing parts stay 0: "(5, 6"
    // gives {5, 6, 0, 0}. Only a missing text makes the read fail.
    KRWinScriptScan(text.CStr(), "( %d, %d, %d, %d)", parts, 4);
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

bool KRWinScriptReadImageKey(const tKRMarkupAttributeList& attributes, uint32_t id, cKRResKey& out) {
    int32_t parts[2] = {};
    if (!ScanAll(attributes, id, "{%x,%x}", parts, 2)) return false;
    // The text names group and instance in hex, and the type is fixed: "{1a,2b}" gives group 0x1a
    // and instance 0x2b.
    out = cKRResKey(kKRWinScriptImageType, uint32_t(parts[0]), uint32_t(parts[1]));
    return true;
}

bool KRWinScriptReadStringKey(const tKRMarkupAttributeList& attributes, uint32_t id, cKRResKey& out) {
    int32_t parts[2] = {};
    if (!ScanAll(attributes, id, "{%x,%x}", parts, 2)) return false;
    out = cKRResKey(kKRWinScriptStringType, uint32_t(parts[0]), uint32_t(parts[1]));
    return true;
}

bool KRWinScriptReadFullImageKey(const tKRMarkupAttributeList& attributes, uint32_t id, cKRResKey& out) {
    int32_t parts[3] = {};
    if (!ScanAll(attributes, id, "{%x,%x,%x}", parts, 3)) return false;
    // Here the first of the three numbers is the type.
    out = cKRResKey(uint32_t(parts[0]), uint32_t(parts[1]), uint32_t(parts[2]));
    return true;
}

uint32_t KRWinScriptApplyFlagTable(const tKRMarkupAttributeList& attributes, const sKRWinScriptFlagBit* table,
                                   uint32_t count, uint32_t bits) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        if (!KRWinScriptReadNumber(attributes, table[i].property, value)) continue;
        // 1 sets the bit and any other number clears it, while an absent attribute leaves it
        // alone. Starting from 5, a value of 0 for bit 4 gives 1.
        bits = value == 1 ? bits | table[i].bit : bits & ~table[i].bit;
    }
    return bits;
}

namespace {

// The id of a typed value: C notation, the whole text, within 32 bits.
bool ParseTypedId(std::string_view text, uint32_t& id) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    // The prefix chooses the base: "0x1F" is 31, "017" is 15 and "17" is 17. A lone "0" stays
    // decimal.
    uint32_t base = 10;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        const int32_t digit = DigitValue(c);
        // The first character that is no digit of the base ends the number.
        if (digit >= int32_t(base)) break;
        value = value * base + uint64_t(digit);
        if (value > 0xFFFFFFFFull) return false;  // would name another property
    }
    id = uint32_t(value);
    return true;
}

struct sTypeName {
    std::string_view name;
    uint16_t type;
};
// Names are compared exactly, including case.
constexpr sTypeName kTypeNames[] = {
    {"bool", kKRVariantBool},       {"uint8", kKRVariantUint8},     {"sint8", kKRVariantSint8},
    {"uint16", kKRVariantUint16},   {"sint16", kKRVariantSint16},   {"uint32", kKRVariantUint32},
    {"sint32", kKRVariantSint32},   {"uint64", kKRVariantUint64},   {"sint64", kKRVariantSint64},
    {"float32", kKRVariantFloat32}, {"float64", kKRVariantFloat64}, {"string", kKRVariantString},
};

}  // namespace

// Splits at the first two commas only, so the value may contain more: "0x10,string,a,b" gives id
// 16, type name "string" and value text "a,b". An unlisted type name fails.
bool KRWinScriptParseTypedValue(const char* text, uint32_t& id, cKRVariant& value) {
    if (!text) return false;
    const std::string_view all(text);
    const size_t firstComma = all.find(',');
    if (firstComma == std::string_view::npos) return false;
    const std::string_view rest = all.substr(firstComma + 1);
    const size_t secondComma = rest.find(',');
    if (secondComma == std::string_view::npos) return false;
    const std::string_view typeName = rest.substr(0, secondComma);
    const std::string_view valueText = rest.substr(secondComma + 1);
    // Id 0 is refused, which also catches an id text without digits. From here on id may be
    // changed even if the function fails, so callers should use it only on success.
    if (!ParseTypedId(all.substr(0, firstComma), id) || id == 0) return false;
    if (typeName.empty() || valueText.empty()) return false;
    for (const sTypeName& candidate : kTypeNames) {
        if (candidate.name != typeName) continue;
        const cKRString valueCopy(valueText);
        return value.SetFromString(valueCopy.CStr(), candidate.type, 1, ',');
    }
    return false;
}
