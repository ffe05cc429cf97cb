/*
 * Turns variants into text and text into variants. KRVariantToText looks at the array bit of the
 * type and has AppendScalar or AppendArray build the text in a local string, which then replaces
 * the caller's. Parsing has two entries: KRVariantSetFromText clears the variant and parses as the
 * type the caller names, while KRVariantAssignText lets the variant's present type decide how the
 * text is read, with ClassifyText finding out what sort of number it holds. Both store through the
 * cIKRVariant setters. The KRJoinArray overloads stand apart and print plain arrays with a
 * caller's printf format.
 */
#include "framework/text/KRVariantText.h"

#include "framework/com/KRAutoRef.h"
#include "framework/text/KRFieldSplit.h"
#include "framework/text/KRNumberText.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariant.h"
#include "platform/AsciiCase.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// ---- text form ---------------------------------------------------------------------------

void AppendFormatted(cIKRString& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Meant for short items: the longest pieces printed here are 64-bit numbers of about 20
// characters, well inside the 64-byte buffer.
void AppendFormatted(cIKRString& out, const char* format, ...) {
    char buffer[64];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf answers the length the full text would have had, which can exceed the buffer. A
    // result of 64 or more is therefore cut to 63, the characters in front of the terminator, and
    // a negative result (a format error) appends nothing.
    if (length > 0) out.AppendChars(buffer, uint32_t(length) < sizeof buffer ? uint32_t(length) : sizeof buffer - 1);
}

// Floats print in fixed form with at most 24 decimals; a value too long for that form
// (beyond 64 characters) prints with 17 significant digits rather than cut.
void AppendFloat(cIKRString& out, double value) {
    char buffer[64];
    if (!KRFormatDoubleFixed(value, buffer, sizeof buffer, 24)) KRFormatDouble(value, buffer, sizeof buffer, 17);
    out.AppendChars(buffer, uint32_t(std::strlen(buffer)));
}

// "%f" in the C locale: six decimals and a point, whatever the process locale says.
void AppendFixedSix(cIKRString& out, double value) {
    // The longest fixed form of a double has a sign, 309 integer digits, the point and six
    // decimals, 317 characters in all, so 400 bytes hold it. to_chars writes no terminator, which
    // is why the length comes from result.ptr.
    char buffer[400];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc()) out.AppendChars(buffer, uint32_t(result.ptr - buffer));
}

// Eight digits is a minimum width: null prints as 0x00000000, and an address that needs more
// digits prints in full.
void AppendPointer(cIKRString& out, const void* pointer) {
    AppendFormatted(out, "0x%08" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
}

// A component prints its text when it is a string, else its address.
void AppendComponent(cIKRString& out, cIKRUnknown* component) {
    cKRAutoRef<cIKRString> text;
    if (component && component->QueryInterface(cIKRString::kIID, text.ReceiveVoid())) {
        out.AppendChars(text->Data(), text->Length());
        return;
    }
    // Reached for a null component as well, which prints like a null pointer.
    AppendPointer(out, component);
}

// hexDigits is the zero-padded width, two digits per byte of the source type: a uint8 of 10 prints
// as 0x0a in hexadecimal and as 10 in decimal.
void AppendUnsigned(cIKRString& out, uint64_t value, uint32_t hexDigits, uint32_t flags) {
    if (flags & kKRVariantTextHex)
        AppendFormatted(out, "0x%0*" PRIx64, int(hexDigits), value);
    else
        AppendFormatted(out, "%" PRIu64, value);
}

// Each case calls the getter of the type the variant really holds, so no conversion is asked for
// while the text is being made. An empty variant or an unknown code appends nothing. The flags
// reach booleans and unsigned integers of up to 32 bits; the 64-bit integers print in decimal
// whatever the flags say.
void AppendScalar(const cIKRVariant& variant, cIKRString& out, uint32_t flags) {
    switch (variant.GetType()) {
        case kKRVariantBool:
            if (flags & kKRVariantTextBoolWords)
                out.AppendChars(variant.GetBool() ? "True" : "False", variant.GetBool() ? 4 : 5);
            else
                out.AppendChars(variant.GetBool() ? "1" : "0", 1);
            break;
        case kKRVariantUint8: AppendUnsigned(out, variant.GetUint8(), 2, flags); break;
        case kKRVariantUint16: AppendUnsigned(out, variant.GetUint16(), 4, flags); break;
        case kKRVariantUint32: AppendUnsigned(out, variant.GetUint32(), 8, flags); break;
        case kKRVariantSint8: AppendFormatted(out, "%d", variant.GetSint8()); break;
        case kKRVariantSint16: AppendFormatted(out, "%d", variant.GetSint16()); break;
        case kKRVariantSint32: AppendFormatted(out, "%d", variant.GetSint32()); break;
        case kKRVariantUint64: AppendFormatted(out, "%" PRIu64, variant.GetUint64()); break;
        case kKRVariantSint64: AppendFormatted(out, "%" PRId64, variant.GetSint64()); break;
        case kKRVariantFloat32: AppendFloat(out, variant.GetFloat32()); break;
        case kKRVariantFloat64: AppendFloat(out, variant.GetFloat64()); break;
        case kKRVariantChar: {
            const char c = variant.GetChar();
            out.AppendChars(&c, 1);
            break;
        }
        case kKRVariantStringChar: {
            const char c = variant.GetStringChar();
            out.AppendChars(&c, 1);
            break;
        }
        case kKRVariantWideChar: {
            const char16_t unit = variant.GetWideChar();
            // One unit gives one byte. Units up to 255 keep their value, so 0xE9 becomes the byte
            // 0xE9, and a larger unit such as 0x20AC becomes a question mark. The array form in
            // AppendArray is narrower and keeps units below 128.
            const char c = unit <= 255 ? char(unit) : '?';
            out.AppendChars(&c, 1);
            break;
        }
        case kKRVariantPointer: AppendPointer(out, variant.GetPointer()); break;
        case kKRVariantComponent: AppendComponent(out, variant.GetComponent()); break;
        default: break;
    }
}

// Walks the block as elements of T, so T must be the C++ type that belongs to the variant's
// element code, or the stride would be wrong. The separator stands between elements and not after
// the last: 1, 2 and 3 with a comma give "1,2,3".
template <class T, class Print>
void AppendElements(const cIKRVariant& variant, cIKRString& out, char separator, Print print) {
    const T* values = variant.GetArrayAs<T>();
    // An empty array has a null block, so the count is taken as 0 and nothing is read.
    const uint32_t count = values ? variant.GetCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i) out.AppendChars(&separator, 1);
        print(values[i]);
    }
}

void AppendArray(const cIKRVariant& variant, cIKRString& out, uint32_t flags, char separator) {
    const uint16_t type = variant.GetType();
    switch (KRVariantElementType(type)) {
        case kKRVariantBool:
            AppendElements<bool>(variant, out, separator, [&](bool v) { out.AppendChars(v ? "1" : "0", 1); });
            break;
        case kKRVariantUint8:
            AppendElements<uint8_t>(variant, out, separator, [&](uint8_t v) { AppendUnsigned(out, v, 2, flags); });
            break;
        case kKRVariantUint16:
            AppendElements<uint16_t>(variant, out, separator, [&](uint16_t v) { AppendUnsigned(out, v, 4, flags); });
            break;
        case kKRVariantUint32:
            AppendElements<uint32_t>(variant, out, separator, [&](uint32_t v) { AppendUnsigned(out, v, 8, flags); });
            break;
        case kKRVariantSint8:
            AppendElements<int8_t>(variant, out, separator, [&](int8_t v) { AppendFormatted(out, "%d", v); });
            break;
        case kKRVariantSint16:
            AppendElements<int16_t>(variant, out, separator, [&](int16_t v) { AppendFormatted(out, "%d", v); });
            break;
        case kKRVariantSint32:
            AppendElements<int32_t>(variant, out, separator, [&](int32_t v) { AppendFormatted(out, "%d", v); });
            break;
        case kKRVariantUint64:
            AppendElements<uint64_t>(variant, out, separator,
                                     [&](uint64_t v) { AppendFormatted(out, "%" PRIu64, v); });
            break;
        case kKRVariantSint64:
            AppendElements<int64_t>(variant, out, separator, [&](int64_t v) { AppendFormatted(out, "%" PRId64, v); });
            break;
        case kKRVariantFloat32:
            AppendElements<float>(variant, out, separator, [&](float v) { AppendFixedSix(out, v); });
            break;
        case kKRVariantFloat64:
            AppendElements<double>(variant, out, separator, [&](double v) { AppendFixedSix(out, v); });
            break;
        case kKRVariantChar:
        case kKRVariantStringChar:
            // Characters are appended as one run by count, without separators, so the array reads
            // as a text.
            if (variant.GetArrayData()) out.AppendChars(variant.GetArrayAs<char>(), variant.GetCount());
            break;
        case kKRVariantWideChar: {
            const char16_t* units = variant.GetArrayAs<char16_t>();
            for (uint32_t i = 0; units && i < variant.GetCount(); ++i) {
                const char c = units[i] < 128 ? char(units[i]) : '?';
                out.AppendChars(&c, 1);
            }
            break;
        }
        case kKRVariantComponent: {
            cIKRUnknown* const* items = variant.GetArrayAs<cIKRUnknown*>();
            // The first component alone stands for the whole array. An empty array has a null
            // block, so it prints as 0x00000000.
            if (items && variant.GetCount() > 0)
                AppendComponent(out, items[0]);
            else
                AppendPointer(out, items);
            break;
        }
        default: break;  // raw bytes, pointer arrays: no text
    }
}

// ---- parsing -----------------------------------------------------------------------------

cKRString Trimmed(const char* text) {
    // A null text counts as an empty one, so callers go on with a string object in either case.
    cKRString copy(text ? text : "");
    copy.Trim();
    return copy;
}

// The runtime's decimal integer conversion (atoi), kept to 32 bits without overflow.
int32_t DecimalToInt32(const char* text) { return int32_t(uint32_t(uint64_t(std::strtoll(text, nullptr, 10)))); }

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What the type-keeping parser reads from a text: an unsigned, signed or floating number.
struct sParsedNumber {
    // Says which of the two fields below counts: real for kFloat, bits otherwise. The default,
    // unsigned with zero bits, is the number 0.
    enum eKind { kUnsigned, kSigned, kFloat } kind = kUnsigned;
    // A negative number is kept in two's complement: -5 is stored as 18446744073709551611.
    uint64_t bits = 0;  // unsigned and signed numbers
    double real = 0;

    // Fractions are cut toward zero: 2.9 gives 2. NaN and values at or beyond -2^63 or 2^64 give
    // INT64_MIN, tested first because converting a double outside the integer's range is
    // undefined.
    int64_t AsInt64() const {
        if (kind != kFloat) return int64_t(bits);
        if (std::isnan(real) || real <= -9223372036854775808.0 || real >= 18446744073709551616.0) return INT64_MIN;
        // Values from 2^63 up to 2^64 pass through uint64_t so their bit pattern survives: 1e19
        // becomes -8446744073709551616 here, and the cast back to uint64_t in KRVariantAssignText
        // restores 10000000000000000000.
        return real < 9223372036854775808.0 ? int64_t(real) : int64_t(uint64_t(real));
    }
    double AsDouble() const {
        if (kind == kFloat) return real;
        // The sign kind matters here: the same bits mean -5 when signed but 18446744073709551611
        // when unsigned.
        return kind == kSigned ? double(int64_t(bits)) : double(bits);
    }
};

// Decides what kind of number a text is and converts it. Boolean words are tried first, then
// hexadecimal, then a scan for the marks of a floating-point number. The words must match in lower
// case, unlike in KRTextToBool: "True" falls through to the scan.
sParsedNumber ClassifyText(const char* text) {
    sParsedNumber number;
    const size_t length = std::strlen(text);
    if (!std::strcmp(text, "t") || !std::strcmp(text, "true")) {
        number.bits = 1;
        return number;
    }
    if (!std::strcmp(text, "f") || !std::strcmp(text, "false")) return number;
    // Needs a lower-case x and at least one digit behind it, so a bare "0x" is left to the scan
    // below.
    if (length >= 3 && text[0] == '0' && text[1] == 'x' && IsHexDigit(text[2])) {
        number.bits = KRHexToUint64(text);
        return number;
    }
    // The scan settles the kind alone; the conversion afterwards starts again from the whole text.
    // "12" is unsigned, "-12" signed, and "1.5" and "1e3" floating. Other characters are passed
    // over without ending the scan, while a break ends it and keeps what was seen so far.
    bool sawDigit = false, inExponent = false, mantissaPoint = false, exponentPoint = false;
    bool mantissaMinus = false, exponentMinus = false, isFloat = false;
    for (const char* at = text; *at && !isFloat; ++at) {
        const char c = *at;
        if (c >= '0' && c <= '9') {
            sawDigit = true;
        } else if (c == '.') {
            if (inExponent) {
                if (exponentPoint) break;
                exponentPoint = true;
            } else if (mantissaPoint) {
                isFloat = true;  // a second point: floating point at once
            } else {
                mantissaPoint = true;
            }
        } else if (c == 'e' || c == 'E') {
            // An e counts as an exponent mark only after a digit, so the letter in a word does not
            // make a number floating. A second e ends the scan, but the number stays floating
            // because inExponent is already set.
            if (!sawDigit || inExponent) break;
            inExponent = true;
        } else if (c == '-') {
            // The mantissa and the exponent may each have one minus. Keeping them apart lets
            // "-1e-3" pass through to its end.
            bool& seen = inExponent ? exponentMinus : mantissaMinus;
            if (seen) break;
            seen = true;
        }
    }
    // A point or an exponent is enough, even when the value is whole: "10." is floating and
    // becomes an integer again through AsInt64.
    if (isFloat || mantissaPoint || inExponent) {
        number.kind = sParsedNumber::kFloat;
        number.real = KRStrToDouble(text);
    } else {
        number.kind = mantissaMinus ? sParsedNumber::kSigned : sParsedNumber::kUnsigned;
        number.bits = uint64_t(KRStrToInt64(text));
    }
    return number;
}

// A number stored by the type-keeping parser: into the scalar, or as a one-element array.
template <class T>
void Store(cIKRVariant& variant, uint16_t element, bool isArray, T value, void (cIKRVariant::*setter)(T)) {
    if (isArray)
        variant.SetArray(element, &value, 1);
    else
        (variant.*setter)(value);
}

// Parses one scalar from trimmed text into the variant (SetFromString's scalar parser).
bool ParseScalar(cIKRVariant& variant, const cKRString& text, uint16_t type) {
    const char* chars = text.CStr();
    switch (type) {
        case kKRVariantEmpty: return true;
        case kKRVariantBool: variant.SetBool(KRTextToBool(chars)); return true;
        case kKRVariantUint8: variant.SetUint8(uint8_t(KRStrToUint32(chars))); return true;
        case kKRVariantUint16: variant.SetUint16(uint16_t(KRStrToUint32(chars))); return true;
        case kKRVariantUint32: variant.SetUint32(KRStrToUint32(chars)); return true;
        case kKRVariantSint8: variant.SetSint8(int8_t(DecimalToInt32(chars))); return true;
        case kKRVariantSint16: variant.SetSint16(int16_t(DecimalToInt32(chars))); return true;
        case kKRVariantSint32: variant.SetSint32(DecimalToInt32(chars)); return true;
        case kKRVariantUint64: variant.SetUint64(uint64_t(KRStrToInt64(chars))); return true;
        case kKRVariantSint64: variant.SetSint64(KRStrToInt64(chars)); return true;
        case kKRVariantFloat32: variant.SetFloat32(float(KRAtof(chars))); return true;
        case kKRVariantFloat64: variant.SetFloat64(KRAtof(chars)); return true;
        case kKRVariantChar: variant.SetChar(chars[0]); return true;
        case kKRVariantStringChar: variant.SetStringChar(chars[0]); return true;
        // The step through uint8_t prevents sign extension: the byte 0xE9 becomes the unit 0x00E9
        // and not 0xFFE9.
        case kKRVariantWideChar: variant.SetWideChar(char16_t(uint8_t(chars[0]))); return true;
        default: return false;  // pointers and components never come from text
    }
}

// Makes exactly count elements from the fields. When count is larger than the number of fields,
// the last field repeats: "1,2" with count 4 gives 1, 2, 2, 2. When it is smaller, the rest is
// dropped: "1,2,3" with count 2 gives 1, 2.
template <class T, class Parse>
bool FillArray(cIKRVariant& variant, uint16_t element, const std::vector<cKRString>& fields, uint32_t filled,
               uint32_t count, Parse parse) {
    // A plain block: the standard vector of bool has none.
    std::unique_ptr<T[]> values(new T[count]);
    // ParseArray creates at least one field, so the subtraction cannot wrap.
    const uint32_t last = uint32_t(fields.size()) - 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t field = i < last ? i : last;
        // A field at or beyond filled gives zero instead of being parsed.
        values[i] = field < filled ? parse(fields[field].CStr()) : T{};
    }
    variant.SetArray(element, values.get(), count);
    return true;
}

bool ParseArray(cIKRVariant& variant, const cKRString& text, uint16_t type, uint32_t count, char separator) {
    const uint16_t element = KRVariantElementType(type);
    // Empty text is a valid array of no elements, but it cannot supply a requested number of them,
    // so a count above 0 fails. This is settled before the element type is looked at.
    if (text.IsEmpty()) {
        if (count != 0) return false;
        variant.SetArray(element, nullptr, 0);
        return true;
    }
    // A text has one field more than it has separators: "1,2,3" has two commas and three fields.
    // Two separators in a row count as having a field between them.
    uint32_t fieldCount = 1;
    for (uint32_t i = 0; i < text.Length(); ++i)
        if (text[i] == separator) ++fieldCount;
    if (count == 0) count = fieldCount;
    std::vector<cKRString> fields(fieldCount);
    // Goes in as the room in fields; FillArray takes the value after the split as the number of
    // usable fields.
    uint32_t filled = fieldCount;
    if (!KRSplitFields(text.Data(), text.Length(), separator, fields.data(), filled)) return false;
    switch (element) {
        case kKRVariantBool:
            return FillArray<bool>(variant, element, fields, filled, count, [](const char* t) { return KRTextToBool(t); });
        // The 8-bit and 16-bit elements are read by DecimalToInt32, which stops at the first
        // character that is not a digit and then keeps the low bits: "12abc" gives 12, "0x10"
        // gives 0 and "300" gives 44 in a uint8.
        case kKRVariantUint8:
            return FillArray<uint8_t>(variant, element, fields, filled, count,
                                      [](const char* t) { return uint8_t(DecimalToInt32(t)); });
        case kKRVariantSint8:
            return FillArray<int8_t>(variant, element, fields, filled, count,
                                     [](const char* t) { return int8_t(DecimalToInt32(t)); });
        case kKRVariantUint16:
            return FillArray<uint16_t>(variant, element, fields, filled, count,
                                       [](const char* t) { return uint16_t(DecimalToInt32(t)); });
        case kKRVariantSint16:
            return FillArray<int16_t>(variant, element, fields, filled, count,
                                      [](const char* t) { return int16_t(DecimalToInt32(t)); });
        case kKRVariantUint32:
            return FillArray<uint32_t>(variant, element, fields, filled, count,
                                       [](const char* t) { return KRStrToUint32(t); });
        case kKRVariantSint32:
            return FillArray<int32_t>(variant, element, fields, filled, count,
                                      [](const char* t) { return DecimalToInt32(t); });
        case kKRVariantUint64:
            return FillArray<uint64_t>(variant, element, fields, filled, count,
                                       [](const char* t) { return uint64_t(KRStrToInt64(t)); });
        case kKRVariantSint64:
            return FillArray<int64_t>(variant, element, fields, filled, count,
                                      [](const char* t) { return KRStrToInt64(t); });
        case kKRVariantFloat32:
            return FillArray<float>(variant, element, fields, filled, count,
                                    [](const char* t) { return float(KRAtof(t)); });
        case kKRVariantFloat64:
            return FillArray<double>(variant, element, fields, filled, count, [](const char* t) { return KRAtof(t); });
        default: return false;  // characters, pointers, components, raw bytes
    }
}

// The format is applied to one value at a time, so it must hold one conversion that fits T. out is
// emptied first, which makes a count of 0 give an empty string.
template <class T>
void JoinValues(const T* values, uint32_t count, const char* format, char separator, cKRString& out) {
    out.Clear();
    cKRString item;
    for (uint32_t i = 0; i < count; ++i) {
        if (i) out += separator;
        item.Sprintf(format, values[i]);
        out += item;
    }
}

}  // namespace

// Replaces what out held and answers true for every type; a type without a text form, such as raw
// bytes, gives an empty string.
bool KRVariantToText(const cIKRVariant& variant, cIKRString& out, uint32_t flags, char separator) {
    const uint16_t type = variant.GetType();
    // The text is built apart, so a variant may print into a string it holds.
    cKRString text;
    if (KRVariantIsArray(type))
        AppendArray(variant, text, flags, separator);
    else
        AppendScalar(variant, text, flags);
    out.AssignChars(text.Data(), text.Length());
    return true;
}

// Anything but "f", "false" and "0", in upper or lower case, counts as true. That includes the
// empty string, "no" and "00", since the texts are compared and not read as numbers.
bool KRTextToBool(const char* text) {
    return !(platform::EqualsNoCase(text, "f") || platform::EqualsNoCase(text, "false") ||
             platform::EqualsNoCase(text, "0"));
}

// The text is used as it comes, without trimming. A component or pointer that cannot take text is
// left as it was with the answer false, but an unsupported type is overwritten before false is
// returned. True does not promise that the text held a number.
bool KRVariantAssignText(const char* text, cIKRVariant& variant) {
    if (!text) text = "";
    const uint16_t type = variant.GetType();
    if (type == kKRVariantComponent) {
        cKRAutoRef<cIKRString> string;
        if (!variant.QueryComponent(cIKRString::kIID, string.ReceiveVoid())) return false;
        // The held string object is changed in place, so other holders of the same object see the
        // new text as well. The variant keeps its component.
        string->AssignCString(text);
        return true;
    }
    if (type == kKRVariantPointer) return false;
    const uint32_t length = uint32_t(std::strlen(text));
    switch (type) {
        // For the character types the whole text is the value, so the array takes its full length,
        // without the terminator, and is not parsed as a number.
        case kKRVariantCharArray: variant.SetArray(kKRVariantChar, text, length); return true;
        case kKRVariantString: variant.SetArray(kKRVariantStringChar, text, length); return true;
        case kKRVariantWideCharArray: {
            // Each byte widens to the unit of the same value (0-255).
            std::vector<char16_t> units(length);
            for (size_t i = 0; i < length; ++i) units[i] = char16_t(uint8_t(text[i]));
            variant.SetArray(kKRVariantWideChar, units.data(), length);
            return true;
        }
        case kKRVariantPointerArray: variant.SetPointer(nullptr); return true;
        case kKRVariantComponentArray: variant.SetComponent(nullptr); return true;
        default: break;
    }
    const uint16_t element = KRVariantElementType(type);
    const bool isArray = KRVariantIsArray(type);
    // Lets through the scalar codes 1 to 14 and the arrays of codes 1 to 11; character arrays have
    // been handled above. An empty variant and raw bytes are among those that stop here, and they
    // become a signed 32-bit 0.
    if (element < kKRVariantBool || element > kKRVariantStringChar || (isArray && element > kKRVariantFloat64)) {
        variant.SetSint32(0);
        return false;
    }
    const sParsedNumber number = ClassifyText(text);
    // The integer types share this one value and keep its low bits: "300" in a uint8 gives 44 and
    // "-1" gives 255. Text such as "1e30" is out of range and yields INT64_MIN, whose low 32 bits
    // are zero, so the types of 32 bits or fewer get 0.
    const int64_t integer = number.AsInt64();
    switch (element) {
        // The test is made after the fraction is cut, so "0.5" is false.
        case kKRVariantBool: Store(variant, element, isArray, bool(integer != 0), &cIKRVariant::SetBool); break;
        case kKRVariantUint8: Store(variant, element, isArray, uint8_t(integer), &cIKRVariant::SetUint8); break;
        case kKRVariantSint8: Store(variant, element, isArray, int8_t(integer), &cIKRVariant::SetSint8); break;
        case kKRVariantUint16: Store(variant, element, isArray, uint16_t(integer), &cIKRVariant::SetUint16); break;
        case kKRVariantSint16: Store(variant, element, isArray, int16_t(integer), &cIKRVariant::SetSint16); break;
        case kKRVariantUint32: Store(variant, element, isArray, uint32_t(integer), &cIKRVariant::SetUint32); break;
        case kKRVariantSint32: Store(variant, element, isArray, int32_t(integer), &cIKRVariant::SetSint32); break;
        case kKRVariantUint64: Store(variant, element, isArray, uint64_t(integer), &cIKRVariant::SetUint64); break;
        case kKRVariantSint64: Store(variant, element, isArray, integer, &cIKRVariant::SetSint64); break;
        case kKRVariantFloat32:
            // Floating types take the number from AsDouble, since the integer form would have lost
            // the fraction.
            Store(variant, element, isArray, float(number.AsDouble()), &cIKRVariant::SetFloat32);
            break;
        case kKRVariantFloat64: Store(variant, element, isArray, number.AsDouble(), &cIKRVariant::SetFloat64); break;
        // The characters take the first byte of the text.
        case kKRVariantChar: variant.SetChar(text[0]); break;
        // An empty text stores its terminator, a zero character.
        case kKRVariantStringChar: variant.SetStringChar(text[0]); break;
        case kKRVariantWideChar: variant.SetWideChar(char16_t(uint8_t(text[0]))); break;
        default: break;
    }
    return true;
}

// Clearing comes first, so the variant is empty after a failure, and text must not point into data
// the variant owns, because Clear frees it.
bool KRVariantSetFromText(cIKRVariant& variant, const char* text, uint16_t type, uint32_t count, char separator) {
    variant.Clear();
    if (!text) text = "";
    // Handled before trimming, so a string keeps its leading and trailing spaces, and an empty
    // text is a valid empty string. count and separator play no part.
    if (type == kKRVariantString) {
        variant.SetArray(kKRVariantStringChar, text, uint32_t(std::strlen(text)));
        return true;
    }
    const cKRString trimmed = Trimmed(text);
    // Arrays must branch off before the empty test: an empty text is a valid empty array, but a
    // scalar has nothing to read from it.
    if (KRVariantIsArray(type)) return ParseArray(variant, trimmed, type, count, separator);
    if (trimmed.IsEmpty()) return false;
    return ParseScalar(variant, trimmed, type);
}

// The overloads give callers a fixed set of element types while the template stays private to this
// source. Values of 8 and 16 bits widen to int as printf arguments, so a format such as "%02x"
// suits them: 10 and 255 with a comma give "0a,ff".
void KRJoinArray(const uint8_t* values, uint32_t count, const char* format, char separator, cKRString& out) {
    JoinValues(values, count, format, separator, out);
}
void KRJoinArray(const int8_t* values, uint32_t count, const char* format, char separator, cKRString& out) {
    JoinValues(values, count, format, separator, out);
}
void KRJoinArray(const uint16_t* values, uint32_t count, const char* format, char separator, cKRString& out) {
    JoinValues(values, count, format, separator, out);
}
void KRJoinArray(const int16_t* values, uint32_t count, const char* format, char separator, cKRString& out) {
    JoinValues(values, count, format, separator, out);
}
void KRJoinArray(const uint32_t* values, uint32_t count, const char* format, char separator, cKRString& out) {
    JoinValues(values, count, format, separator, out);
}
void KRJoinArray(const int32_t* values, uint32_t count, const char* format, char separator, cKRString& out) {
    JoinValues(values, count, format, separator, out);
}
// Needs a format with a 64-bit length, such as one built with PRIu64; a plain "%u" does not match
// the argument.
void KRJoinArray(const uint64_t* values, uint32_t count, const char* format, char separator, cKRString& out) {
    JoinValues(values, count, format, separator, out);
}
void KRJoinArray(const int64_t* values, uint32_t count, const char* format, char separator, cKRString& out) {
    JoinValues(values, count, format, separator, out);
}
void KRJoinArray(const float* values, uint32_t count, const char* format, char separator, cKRString& out) {
    // The values are widened into a temporary array of doubles, the type that printf's floating
    // conversions take, so the format is the same as for the double overload.
    std::vector<double> widened(values, values + count);
    JoinValues(widened.data(), count, format, separator, out);
}
void KRJoinArray(const double* values, uint32_t count, const char* format, char separator, cKRString& out) {
    JoinValues(values, count, format, separator, out);
}
