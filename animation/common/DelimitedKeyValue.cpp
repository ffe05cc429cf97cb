/*
 * Reads and edits values in a text of key=value items split by a separator. Both public functions
 * locate the item through FindItem, which compares keys without regard to ASCII case and stops at
 * the first match, so later duplicates are neither read nor changed.
 */
#include "animation/common/DelimitedKeyValue.h"

#include <cstring>

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameNoCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The bounds of the first item whose key matches: [begin, end) without its separator.
bool FindItem(const std::string& text, const char* key, char separator, size_t* begin, size_t* end) {
    const size_t keyLength = std::strlen(key);
    for (size_t start = 0; start <= text.size();) {
        size_t stop = text.find(separator, start);
        if (stop == std::string::npos) stop = text.size();
        // The next equals sign may belong to a later item. In "a;b=1" the item "a" stops at 1
        // while the sign is at 3, so the key ends at the stop.
        const size_t equals = text.find('=', start);
        const size_t keyEnd = equals < stop ? equals : stop;
        // The last test rejects empty items, such as the one after a trailing separator.
        if (keyEnd - start == keyLength && SameNoCase(text.data() + start, key, keyLength) && stop > start) {
            *begin = start;
            *end = stop;
            return true;
        }
        start = stop + 1;
    }
    return false;
}

}  // namespace

std::string GetDelimitedKeyValue(const char* text, const char* key, char separator) {
    if (!text || !key) return {};
    const std::string all(text);
    size_t begin = 0, end = 0;
    if (!FindItem(all, key, separator, &begin, &end)) return {};
    const size_t equals = all.find('=', begin);
    // A key without an equals sign, an empty value and a missing key all give an empty string.
    return equals < end ? all.substr(equals + 1, end - equals - 1) : std::string();
}

void SetDelimitedKeyValue(std::string& text, const char* key, const char* value, char separator) {
    if (!key || !*key) return;
    size_t begin = 0, end = 0;
    if (FindItem(text, key, separator, &begin, &end)) {
        if (!value) {
            // The item's separator goes with it: removing a from "a=1;b=2;" leaves "b=2;".
            text.erase(begin, end < text.size() ? end - begin + 1 : end - begin);
            return;
        }
        const size_t equals = text.find('=', begin);
        if (equals < end)
            text.replace(equals + 1, end - equals - 1, value);
        else
            text.insert(end, std::string("=") + value);
        return;
    }
    if (!value) return;
    // A missing separator is supplied first, so adding b=2 to "a=1" gives "a=1;b=2;".
    if (!text.empty() && text.back() != separator) text.push_back(separator);
    text.append(key).append("=").append(value).push_back(separator);
}
