#include "scenegraph/persist/SGKeyValueText.h"

#include "framework/text/KRString.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether the item begins with the key and "=", case ignored.
bool ItemHasKey(std::string_view item, std::string_view key) {
    if (item.size() < key.size() + 1 || item[key.size()] != '=') return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (LowerAscii(item[i]) != LowerAscii(key[i])) return false;
    return true;
}

// Calls visit(item, delimited) for each item of the text in order; delimited tells
// whether a delimiter followed it.
template <class Visit>
void ForEachItem(std::string_view text, char delimiter, Visit visit) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t stop = text.find(delimiter, start);
        if (stop == std::string_view::npos) {
            visit(text.substr(start), false);
            return;
        }
        visit(text.substr(start, stop - start), true);
        start = stop + 1;
    }
}

void EndWith(std::string& text, char delimiter) {
    if (text.empty() || text.back() != delimiter) text.push_back(delimiter);
}

}  // namespace

void GetDelimitedKeyValue(const char* text, const char* key, cKRString& out, char delimiter) {
    out.AssignCString("");
    // An empty key would match every item that begins with "=".
    if (!text || !key || !*key) return;
    const std::string_view wanted(key);
    bool found = false;
    ForEachItem(text, delimiter, [&](std::string_view item, bool) {
        if (found || !ItemHasKey(item, wanted)) return;
        found = true;
        const std::string_view value = item.substr(wanted.size() + 1);
        out.AssignChars(value.data(), uint32_t(value.size()));
    });
}

void SetDelimitedKeyValue(cKRString& text, const char* key, const char* value, char delimiter) {
    // An empty key names no item: the text stays as it is.
    if (!key || !*key) return;
    const std::string_view wanted(key);
    std::string rebuilt;
    bool replaced = false;
    ForEachItem(text.View(), delimiter, [&](std::string_view item, bool delimited) {
        if (!ItemHasKey(item, wanted)) {
            rebuilt.append(item);
            if (delimited) rebuilt.push_back(delimiter);
            return;
        }
        replaced = true;
        if (!value) return;
        rebuilt.append(wanted).append("=").append(value);
        EndWith(rebuilt, delimiter);
    });
    if (!replaced && value) {
        EndWith(rebuilt, delimiter);
        rebuilt.append(wanted).append("=").append(value);
        EndWith(rebuilt, delimiter);
    }
    text.AssignChars(rebuilt.data(), uint32_t(rebuilt.size()));
}
