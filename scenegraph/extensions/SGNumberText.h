#pragma once
#include <string>
#include <string_view>

// Numbers of the scene graph's text forms, read and printed in the C locale whatever the
// process locale: the texts are files shared between machines.
//
// The readers follow the scan conversions they stand for: white space before a number
// is skipped, a sign is taken, and reading stops at the first character that cannot
// continue the number. They advance text past what they read and fail (text unchanged)
// when no number is there or it does not fit.

// "%d"
bool SGScanInt32(std::string_view& text, int32_t& value);
// "%f"
bool SGScanFloat(std::string_view& text, float& value);
// The format "%f, %f, ...": count numbers, each after the first preceded by a comma
// (right after the number before it) and any white space.
bool SGScanFloatList(std::string_view text, float* values, int count);

// "%g"
void SGAppendFloatG(std::string& out, float value);
// "%d" and "%u"
void SGAppendInt32(std::string& out, int32_t value);
void SGAppendUint32(std::string& out, uint32_t value);
// "%3.2f"
void SGAppendFloatFixed2(std::string& out, double value);
