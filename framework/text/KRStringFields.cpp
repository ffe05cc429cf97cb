/*
 * Both functions consume their input from the front, so a caller can repeat the call on one
 * string; separators is a set of single bytes, not a substring.
 */
#include "framework/text/KRStringFields.h"

#include <cstring>

cKRString KRCutField(cKRString& text, const char* separators) {
    const char* data = text.CStr();
    // strcspn also stops at a zero byte, so one inside the text ends a field just as a separator
    // does.
    size_t at = separators && *separators ? std::strcspn(data, separators) : text.Length();
    if (at >= text.Length()) {
        cKRString whole(text);
        text.Clear();
        return whole;
    }
    // Copied before the Erase, because data points into text's own buffer.
    cKRString field(data, static_cast<uint32_t>(at));
    text.Erase(0, static_cast<uint32_t>(at + 1));
    return field;
}

std::string KRNextToken(std::string& rest, const char* separators) {
    if (!separators || !*separators) {
        std::string whole;
        whole.swap(rest);
        return whole;
    }
    size_t start = rest.find_first_not_of(separators);
    if (start == std::string::npos) {
        rest.clear();
        return {};
    }
    size_t end = rest.find_first_of(separators, start);
    if (end == std::string::npos) {
        std::string token = rest.substr(start);
        rest.clear();
        return token;
    }
    std::string token = rest.substr(start, end - start);
    rest.erase(0, end + 1);
    return token;
}
