/*
 * Converts typed values to text and back, choosing the rule by type id. Floats have their own
 * formatter and parser, built on exact decimal digits one way and on step-by-step double
 * arithmetic the other. Parsing trims the text, builds a temporary value and hands it to a
 * callback; the overload that returns an owned value is a thin wrapper that clones what the
 * callback receives. The functions share no state.
 */
#include "framework/text/KRAnyValueText.h"

#include "framework/text/KRNumberText.h"
#include "framework/text/KRString.h"
#include "platform/AsciiCase.h"

#include <cfloat>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The digits of |value| · 10^fractionDigits rounded to an integer: the exact decimal
// expansion with fractionDigits digits after the point (the standard library's fixed form is
// exact), at least fractionDigits + 1 digits long, without the point.
std::string FixedDigits(double value, int fractionDigits) {
    // A double has at most 309 digits before the point.
    char buffer[320 + kKRFloatTextExactDigits];
    // The sign is dropped here and left to the caller. The longest result, 309 digits, a point and
    // 64 more, is 374 characters and fits the 384 of the buffer.
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, fractionDigits);
    std::string digits(buffer, written.ec == std::errc() ? written.ptr : buffer);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // Guarantees a digit before the point even if the conversion gave nothing, so callers can
    // subtract fractionDigits from the length without wrapping.
    if (digits.size() < size_t(fractionDigits) + 1) digits.insert(0, size_t(fractionDigits) + 1 - digits.size(), '0');
    return digits;
}

// ---- parsing helpers -----------------------------------------------------------------------

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this make every non-zero value infinite or zero already.
constexpr int kMaxExponent = 100000;

// "%d": white space, a sign, at least one digit; false for no number or one out of range.
bool ScanSint32(std::string_view text, int32_t& out) {
    // Digits end at the first other character and the rest is ignored, so "12abc" gives 12, while
    // "-" alone fails.
    size_t at = 0;
    while (at < text.size() && IsCSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    if (at >= text.size() || !IsDigit(text[at])) return false;
    int64_t value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        // The limit is one above INT32_MAX so that "-2147483648" gets through; the range test
        // after the sign is applied then refuses a positive 2147483648. Testing after each digit
        // also keeps the 64-bit sum from overflowing on long input.
        if (value > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = int32_t(value);
    return true;
}

// Returns a view into the caller's text, not a copy. Line ends are not trimmed: the number parsers
// skip leading ones themselves, but in a string they stay part of the value.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

void KRFormatPropertyFloat(float value, cKRString& out) {
    // NaN and the infinities must leave before the digit code, which assumes a finite value.
    if (std::isnan(value)) {
        out = "nan";
        return;
    }
    if (std::isinf(value)) {
        out = value < 0 ? "-inf" : "inf";
        return;
    }
    const double wide = value;
    const std::string digits = FixedDigits(wide, kKRFloatTextExactDigits);
    // The index where the fraction starts. For 12.5 the digits are "125" and 63 zeros, 66 in all,
    // so point is 2.
    const size_t point = digits.size() - kKRFloatTextExactDigits;
    std::string text;
    if (wide < 0) text += '-';
    const size_t first = digits.find_first_not_of('0');
    if (std::fabs(wide) < 1.0 || first >= point)
        text += '0';
    else
        text.append(digits, first, point - first);
    const std::string_view fraction = std::string_view(digits).substr(point);
    // Trailing zeros are judged on all 64 digits, before the cut to 10. The float nearest 0.1 is
    // 0.10000000149..., written "0.1000000014"; a tiny value such as 1e-20 is written
    // "0.0000000000", its zeros kept because a non-zero digit follows them.
    const size_t last = fraction.find_last_not_of('0');
    if (last != std::string_view::npos) {
        text += '.';
        text.append(fraction.substr(0, std::min<size_t>(last + 1, kKRFloatTextDigits)));
    }
    if (text.size() > kKRFloatTextMax) text.resize(kKRFloatTextMax);
    out = std::string_view(text);
}

float KRParsePropertyFloat(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && IsCSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    double value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) value = value * 10 + (text[at] - '0');
    if (at < text.size() && text[at] == '.') {
        // The place value is itself multiplied by 0.1 each time, so its rounding error builds up.
        // A correctly rounding parser could give results that differ in the last bits.
        double place = 0.1;
        for (++at; at < text.size() && IsDigit(text[at]); ++at) {
            value += (text[at] - '0') * place;
            place *= 0.1;
        }
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) negativeExponent = text[at++] == '-';
        // An "e" with no digits after it leaves the exponent 0 and the value unchanged. The cap
        // inside the loop keeps the int from overflowing however many digits follow.
        int exponent = 0;
        for (; at < text.size() && IsDigit(text[at]); ++at)
            exponent = std::min(exponent * 10 + (text[at] - '0'), kMaxExponent);
        const double scale = std::pow(10.0, exponent);
        // A negative exponent divides by the power instead of multiplying by its inverse, which
        // has no exact binary form: "25e-1" is 25 / 10 = 2.5.
        value = negativeExponent ? value / scale : value * scale;
    }
    if (negative) value = -value;
    // Beyond the float range the result is an infinity, not an undefined conversion.
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

bool KRAnyValueToText(const AnyValue& value, cKRString& out) {
    switch (value.GetTypeId()) {
        case AnyUint32::kTypeId:
            out.Sprintf("%u", unsigned(static_cast<const AnyUint32&>(value).Get()));
            return true;
        case AnySint32::kTypeId:
            out.Sprintf("%d", int(static_cast<const AnySint32&>(value).Get()));
            return true;
        case AnyFloat32::kTypeId:
            KRFormatPropertyFloat(static_cast<const AnyFloat32&>(value).Get(), out);
            return true;
        case AnyBoolean::kTypeId:
            out = static_cast<const AnyBoolean&>(value).Get() ? "true" : "false";
            return true;
        case AnyString::kTypeId:
            out = static_cast<const AnyString&>(value).Text();
            return true;
        default:
            return false;
    }
}

// The value passed to use is a temporary that dies when the call returns, so the callback must
// clone it or assign from it, not keep its address.
bool KRAnyValueFromText(uint32_t typeId, std::string_view text, const std::function<void(const AnyValue&)>& use) {
    const std::string_view trimmed = Trimmed(text);
    switch (typeId) {
        case AnyUint32::kTypeId:
            // The number reader takes a zero-terminated text (a short one stays on the stack).
            use(AnyUint32(KRStrToUint32(std::string(trimmed).c_str())));
            return true;
        case AnySint32::kTypeId: {
            int32_t number = 0;
            if (!ScanSint32(trimmed, number)) return false;
            use(AnySint32(number));
            return true;
        }
        case AnyFloat32::kTypeId:
            use(AnyFloat32(KRParsePropertyFloat(trimmed)));
            return true;
        case AnyBoolean::kTypeId:
            // Text other than "true" in any case, "1" and an empty text included, makes a false
            // value and still counts as converted.
            use(AnyBoolean(platform::EqualsNoCase(trimmed, "true")));
            return true;
        case AnyString::kTypeId:
            use(AnyString(trimmed));
            return true;
        default:
            return false;
    }
}

std::unique_ptr<AnyValue> KRAnyValueFromText(uint32_t typeId, std::string_view text) {
    std::unique_ptr<AnyValue> made;
    // Cloning is needed because the value does not outlive the callback. If the callback is not
    // run, made stays null, and that is the failure result.
    KRAnyValueFromText(typeId, text, [&](const AnyValue& value) { made.reset(value.Clone()); });
    return made;
}
