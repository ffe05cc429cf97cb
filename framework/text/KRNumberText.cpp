#include "framework/text/KRNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

namespace {

// The C locale's white-space class.
template <class Char>
bool IsSpace(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <class Char>
bool IsDigit(Char c) {
    return c >= '0' && c <= '9';
}

// Value of a digit or letter in bases up to 36, or 99.
template <class Char>
int DigitValue(Char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// The value of a scanned number the standard conversion reports out of range: the
// infinity or zero that the plain digit-by-digit evaluation reaches.
template <class Char>
double OutOfRangeValue(const Char* number, const Char* end) {
    // The decimal magnitude: significant integer digits (or minus the zeros that open the
    // fraction) plus the exponent. Positive overflows, otherwise the value underflows.
    const Char* at = number;
    while (at < end && *at == '0') ++at;
    double magnitude = 0;
    for (; at < end && IsDigit(*at); ++at) magnitude += 1;
    if (at < end && *at == '.') {
        ++at;
        if (magnitude == 0)
            for (; at < end && *at == '0'; ++at) magnitude -= 1;
        for (; at < end && IsDigit(*at); ++at) {
        }
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (at < end && (*at == '-' || *at == '+')) negativeExponent = *at++ == '-';
        double exponent = 0;
        for (; at < end && IsDigit(*at); ++at) exponent = exponent * 10 + (*at - '0');
        magnitude += negativeExponent ? -exponent : exponent;
    }
    return magnitude > 0 ? HUGE_VAL : 0.0;
}

// The decimal grammar of KRParseDouble over 8- or 16-bit characters: blanks, a sign,
// digits, a point and digits, then e/E with an optional sign and digits (possibly none).
// The scanned number is read by the standard correctly rounded conversion.
template <class Char>
double ParseDecimal(const Char* text, const Char** end) {
    const Char* at = text;
    while (IsSpace(*at)) ++at;
    bool negative = false;
    if (*at == '-' || *at == '+') negative = *at++ == '-';

    const Char* number = at;
    bool anyDigit = false;
    for (; IsDigit(*at); ++at) anyDigit = true;
    if (*at == '.')
        for (++at; IsDigit(*at); ++at) anyDigit = true;
    const Char* numberEnd = at;
    if (*at == 'e' || *at == 'E') {
        ++at;
        if (*at == '-' || *at == '+') ++at;
        if (IsDigit(*at)) {
            for (; IsDigit(*at); ++at) {
            }
            numberEnd = at;
        }
    }
    if (end) *end = at;
    if (!anyDigit) return 0.0;

    double value = 0;
    std::from_chars_result result;
    if constexpr (sizeof(Char) == 1) {
        result = std::from_chars(number, numberEnd, value);
    } else {
        // 16-bit text: the same characters as ASCII.
        std::string narrow(static_cast<size_t>(numberEnd - number), '\0');
        for (size_t i = 0; i < narrow.size(); ++i) narrow[i] = static_cast<char>(number[i]);
        result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    }
    if (result.ec == std::errc::result_out_of_range) {
        value = OutOfRangeValue(number, numberEnd);
    } else if (result.ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

// The 32-bit unsigned conversion of the runtime: blanks, a sign, an optional 0x for base
// 16; overflow saturates at 0xFFFFFFFF; a minus sign negates.
uint32_t ParseUnsigned32(const char* text, int base) {
    const char* at = text;
    while (IsSpace(*at)) ++at;
    bool negative = false;
    if (*at == '-' || *at == '+') negative = *at++ == '-';
    if (base == 16 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && DigitValue(at[2]) < 16) at += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; DigitValue(*at) < base; ++at) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*at));
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    if (overflow) return 0xFFFFFFFFu;
    uint32_t result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

template <class Result>
Result ParseHex(const char* text, int maxDigits) {
    const char* at = text;
    while (IsSpace(*at)) ++at;
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) at += 2;
    Result value = 0;
    for (int i = 0; i < maxDigits && DigitValue(*at) < 16; ++i, ++at)
        value = static_cast<Result>((value << 4) | static_cast<Result>(DigitValue(*at)));
    return value;
}

// Copies text into the buffer; when it does not fit, cuts it to size - 1 bytes, drops the
// trailing zeros of a cut fraction, and answers false.
bool CopyCut(const std::string& text, char* buffer, int32_t size) {
    if (text.size() < static_cast<size_t>(size)) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return true;
    }
    size_t length = static_cast<size_t>(size) - 1;
    std::memcpy(buffer, text.data(), length);
    if (std::memchr(buffer, '.', length))
        while (length > 0 && buffer[length - 1] == '0') --length;
    buffer[length] = 0;
    return false;
}

// The shortest digits that read back as |value| (no leading zeros; "0" for zero) and the
// position of the decimal point relative to them: value = 0.DIGITS x 10^point.
struct DecimalDigits {
    std::string digits;
    int32_t point = 0;
};

DecimalDigits ShortestDigits(double value) {
    char text[64];
    std::to_chars_result result = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
    *result.ptr = 0;
    const char* exponentAt = std::strchr(text, 'e');
    DecimalDigits decimal;
    decimal.digits += text[0];
    if (text[1] == '.') decimal.digits.append(text + 2, static_cast<size_t>(exponentAt - text - 2));
    decimal.point = static_cast<int32_t>(std::strtol(exponentAt + 1, nullptr, 10)) + 1;
    return decimal;
}

// Fixed text: the digits before the point, then at most maxDecimals digits after it (the
// zeros that open a value below 1 not counted), cut after the last nonzero digit.
// The digits are the value's shortest exact form, so 0.3 prints as 0.3, not 0.29.
std::string FixedText(double value, int32_t maxDecimals) {
    if (!std::isfinite(value)) {
        if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
        return value < 0 ? "-inf" : "inf";
    }
    std::string text;
    if (value < 0) text += '-';
    if (value == 0) return text + "0";
    DecimalDigits decimal = ShortestDigits(value);
    const std::string& digits = decimal.digits;
    std::string fraction;
    if (decimal.point <= 0) {
        text += '0';
        fraction.assign(static_cast<size_t>(-decimal.point), '0');
        if (maxDecimals > 0) fraction += digits.substr(0, static_cast<size_t>(maxDecimals));
    } else {
        size_t integerDigits = static_cast<size_t>(decimal.point);
        text += digits.substr(0, integerDigits);
        if (digits.size() < integerDigits) text.append(integerDigits - digits.size(), '0');
        else if (maxDecimals > 0) fraction = digits.substr(integerDigits, static_cast<size_t>(maxDecimals));
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += '.' + fraction;
    return text;
}

}  // namespace

double KRAtof(const char* text) {
    const char* at = text;
    while (IsSpace(*at)) ++at;
    bool negative = false;
    if (*at == '-' || *at == '+') negative = *at++ == '-';
    if (*at == '-' || *at == '+') return 0;
    double value = 0;
    std::chars_format format = std::chars_format::general;
    const char* first = at;
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && (DigitValue(at[2]) < 16 || at[2] == '.')) {
        format = std::chars_format::hex;
        first = at + 2;
    }
    std::from_chars_result result = std::from_chars(first, first + std::strlen(first), value, format);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow or underflow: the rough parse tells which.
        const char* scanned = first;
        ParseDecimal<char>(first, &scanned);
        value = format == std::chars_format::hex ? HUGE_VAL : OutOfRangeValue(first, scanned);
        if (format == std::chars_format::hex) {
            const char* exponent = std::strpbrk(first, "pP");
            if (exponent && exponent[1] == '-') value = 0.0;
        }
    } else if (result.ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

double KRStrToDouble(const char* text) { return KRParseDouble(text, nullptr); }

double KRParseDouble(const char* text, const char** end) { return ParseDecimal<char>(text, end); }

double KRParseDoubleW(const char16_t* text, const char16_t** end) { return ParseDecimal<char16_t>(text, end); }

int64_t KRStrToInt64(const char* text) {
    const char* at = text;
    while (IsSpace(*at)) ++at;
    bool negative = false;
    if (*at == '-' || *at == '+') negative = *at++ == '-';
    int base = 10;
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        base = 16;
        at += 2;
    } else if (at[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (; DigitValue(*at) < base; ++at) value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*at));
    if (negative) value = 0 - value;
    return static_cast<int64_t>(value);
}

uint32_t KRStrToUint32(const char* text) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ParseUnsigned32(text + 2, 16);
    return ParseUnsigned32(text, 10);
}

uint32_t KRHexToUint32(const char* text) { return ParseHex<uint32_t>(text, 8); }

uint64_t KRHexToUint64(const char* text) { return ParseHex<uint64_t>(text, 16); }

int32_t KRIntPow(int32_t base, int32_t exponent) {
    uint32_t result = 1;
    uint32_t factor = static_cast<uint32_t>(base);
    for (uint32_t e = static_cast<uint32_t>(exponent < 0 ? 0 : exponent); e; e >>= 1) {
        if (e & 1) result *= factor;
        factor *= factor;
    }
    return static_cast<int32_t>(result);
}

bool KRFormatDoubleFixed(double value, char* buffer, int32_t size, int32_t maxDecimals) {
    if (size <= 0 || !buffer) return false;
    return CopyCut(FixedText(value, maxDecimals), buffer, size);
}

bool KRFormatDouble(double value, char* buffer, int32_t size, int32_t digits) {
    if (size <= 0 || !buffer) return false;
    if (value == 0 || !std::isfinite(value)) return KRFormatDoubleFixed(value, buffer, size, digits);
    DecimalDigits decimal = ShortestDigits(value);
    int32_t exponent = decimal.point - 1;
    if (exponent >= -4 && exponent < digits) return KRFormatDoubleFixed(value, buffer, size, digits);

    // Mantissa d.ddd with at most digits - 1 decimals, cut after the last nonzero digit.
    std::string mantissa;
    if (value < 0) mantissa += '-';
    mantissa += decimal.digits[0];
    std::string decimals = decimal.digits.substr(1, static_cast<size_t>(std::max(digits - 1, 0)));
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    if (!decimals.empty()) mantissa += '.' + decimals;

    char exponentText[16];
    int exponentLength = std::snprintf(exponentText, sizeof exponentText, "e%c%d", exponent < 0 ? '-' : '+',
                                       exponent < 0 ? -exponent : exponent);
    int32_t mantissaSize = size - exponentLength;
    if (mantissaSize <= 0) {
        buffer[0] = 0;
        return false;
    }
    bool fits = CopyCut(mantissa, buffer, mantissaSize);
    if (fits) std::strcat(buffer, exponentText);
    return fits;
}

void KRBytesToHex(const void* bytes, uint32_t count, char* output) {
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    for (uint32_t i = 0; i < count; ++i) {
        output[2 * i] = kDigits[in[i] >> 4];
        output[2 * i + 1] = kDigits[in[i] & 15];
    }
    output[2 * size_t(count)] = 0;
}

bool KRHexToBytes(const char* hex, uint32_t count, void* output) {
    unsigned char* out = static_cast<unsigned char*>(output);
    bool valid = count % 2 == 0;
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        int high = DigitValue(hex[i]);
        int low = DigitValue(hex[i + 1]);
        if (high >= 16) {
            high = 0;
            valid = false;
        }
        if (low >= 16) {
            low = 0;
            valid = false;
        }
        out[i / 2] = static_cast<unsigned char>((high << 4) | low);
    }
    return valid;
}
