/*
 * Converts UTF-16 to UTF-8 one character at a time: CharAt joins surrogate pairs, and AppendUTF8
 * writes one to four bytes.
 */
#include "platform/UnicodeText.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHigh(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The character at i and the units it takes.
char32_t CharAt(std::u16string_view units, size_t i, size_t* used) {
    *used = 1;
    const char32_t unit = units[i];
    if (IsHigh(unit) && i + 1 < units.size() && IsLow(units[i + 1])) {
        *used = 2;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        return 0x10000 + ((unit - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
    }
    // A surrogate without its partner becomes U+FFFD, so the output holds no encoded surrogates.
    return IsHigh(unit) || IsLow(unit) ? kReplacement : unit;
}

}  // namespace

// Does not check the value; surrogates must be replaced beforehand.
void AppendUTF8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out.push_back(char(value));
    } else if (value < 0x800) {
        out.push_back(char(0xC0 | (value >> 6)));
        out.push_back(char(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        // For example, U+20AC becomes E2 82 AC.
        out.push_back(char(0xE0 | (value >> 12)));
        out.push_back(char(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(char(0x80 | (value & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (value >> 18)));
        out.push_back(char(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(char(0x80 | (value & 0x3F)));
    }
}

std::string UTF16ToUTF8(std::u16string_view units) {
    std::string out;
    // Enough for any input: one unit yields at most three bytes, and a pair yields four for two
    // units.
    out.reserve(units.size() * 3);
    for (size_t i = 0; i < units.size();) {
        size_t used = 1;
        AppendUTF8(out, CharAt(units, i, &used));
        i += used;
    }
    return out;
}

}  // namespace platform
