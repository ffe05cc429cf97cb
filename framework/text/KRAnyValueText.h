#pragma once
#include "framework/text/KRAnyValue.h"

#include <functional>
#include <memory>
#include <string_view>

class cKRString;

// The text forms of the typed values, as property files hold them between the tags of a
// property element. Texts are parsed in the C locale; no text raises an error, each kind
// has its rule for text that does not convert.

// The most characters the float form writes.
inline constexpr uint32_t kKRFloatTextMax = 255;
// Digits after the point the float form computes before cutting to kKRFloatTextDigits.
inline constexpr int kKRFloatTextExactDigits = 64;
inline constexpr int kKRFloatTextDigits = 10;

// The text of a scalar or string value into out: "%u", "%d", the float form, "true" or
// "false", the string's text. False (out unchanged) for a string set, whose members are
// written one element each, and for kinds without a text form.
bool KRAnyValueToText(const AnyValue& value, cKRString& out);

// A new value of the kind converted from the text, or null when the kind stores nothing
// for it (an AnySint32 text that is no number or out of range) or has no text form (a
// string set, any other kind). The text is trimmed of blanks and tabs first.
std::unique_ptr<AnyValue> KRAnyValueFromText(uint32_t typeId, std::string_view text);
// The same value handed to use for the length of the call, so a reader of many texts
// makes no value of its own per text; false (use not called) where the above gives null.
bool KRAnyValueFromText(uint32_t typeId, std::string_view text, const std::function<void(const AnyValue&)>& use);

// The float form: the value widened to a double, its exact decimal expansion rounded to
// 64 digits after the point, written without exponent, with at most 10 digits after the
// point, cut (not rounded) after the last non-zero one. Infinities and NaN, which have no
// digits, are written "inf", "-inf" and "nan".
void KRFormatPropertyFloat(float value, cKRString& out);
// The property files' decimal parser: blanks, a sign, digits accumulated as v·10 + d, a
// fraction adding d·p with p = 0.1, 0.01, ..., and an exponent multiplying by 10^e. Stops
// at the first character that fits no step; text that is no number gives 0.
float KRParsePropertyFloat(std::string_view text);
