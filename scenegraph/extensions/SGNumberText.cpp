/*
 * Converts numbers to and from text with std::from_chars and std::to_chars. Both scanners go
 * through NumberStart, which strips what from_chars would refuse, and parse into a local, so the
 * caller's view and value change only on success. The printers format into a stack buffer and
 * append, keeping what the string already held.
 */
#include "scenegraph/extensions/SGNumberText.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace {

bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view SkipSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsScanSpace(text[i])) ++i;
    return text.substr(i);
}

// The text after white space and a '+' sign (from_chars takes only '-').
std::string_view NumberStart(std::string_view text) {
    text = SkipSpace(text);
    // "+5" loses its sign and reads as 5, but "+-5" keeps the '+', so from_chars refuses it
    // instead of reading -5.
    if (!text.empty() && text[0] == '+' && !(text.size() > 1 && text[1] == '-')) text.remove_prefix(1);
    return text;
}

template <class T>
void AppendChars(std::string& out, T value) {
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

bool SGScanInt32(std::string_view& text, int32_t& value) {
    const std::string_view start = NumberStart(text);
    int32_t parsed = 0;
    const std::from_chars_result result = std::from_chars(start.data(), start.data() + start.size(), parsed);
    // Covers both no digits and a number out of range, such as 2147483648.
    if (result.ec != std::errc()) return false;
    value = parsed;
    text = start.substr(size_t(result.ptr - start.data()));
    return true;
}

bool SGScanFloat(std::string_view& text, float& value) {
    const std::string_view start = NumberStart(text);
    float parsed = 0.0f;
    const std::from_chars_result result = std::from_chars(start.data(), start.data() + start.size(), parsed);
    if (result.ec != std::errc()) return false;
    value = parsed;
    text = start.substr(size_t(result.ptr - start.data()));
    return true;
}

// Text is a copy of the view, so the caller's stays put. "1, 2" gives two values, while "1 ,2"
// fails at the space. On failure the values already read stay in the array, and text after the
// last number is ignored.
bool SGScanFloatList(std::string_view text, float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (text.empty() || text[0] != ',') return false;
            text.remove_prefix(1);
        }
        if (!SGScanFloat(text, values[i])) return false;
    }
    return true;
}

void SGAppendFloatG(std::string& out, float value) {
    char buffer[48];
    // Six significant digits: 1234567 prints as 1.23457e+06, so a printed float may not read back
    // exactly.
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

void SGAppendInt32(std::string& out, int32_t value) { AppendChars(out, value); }

void SGAppendUint32(std::string& out, uint32_t value) { AppendChars(out, value); }

void SGAppendFloatFixed2(std::string& out, double value) {
    // Fixed notation writes out every digit: the largest double needs 309 before the point.
    char buffer[400];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // At least three characters wide, as the field width asks (only "inf" and "nan" are
    // that short).
    for (ptrdiff_t width = result.ptr - buffer; width < 3; ++width) out += ' ';
    out.append(buffer, result.ptr);
}
