/*
 * Converts input method text to UTF-8 and measures prefixes by converting them and counting the
 * bytes.
 */
#include "windows/ime/KRWinIMEText.h"

#include "platform/UnicodeText.h"

#include <algorithm>

std::string KRWinIMEToUTF8(std::u16string_view units) { return platform::UTF16ToUTF8(units); }

uint32_t KRWinIMEUTF8Length(std::u16string_view text, uint32_t units) {
    size_t end = std::min<size_t>(units, text.size());
    // A pair cut by the count is counted whole.
    const auto high = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto low = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    // With U+1F600 followed by a and one unit asked, end moves from 1 to 2 and the answer is four
    // bytes; the high surrogate alone would count as a three-byte U+FFFD.
    if (end > 0 && end < text.size() && high(text[end - 1]) && low(text[end])) ++end;
    return uint32_t(platform::UTF16ToUTF8(text.substr(0, end)).size());
}
