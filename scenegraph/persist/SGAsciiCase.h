#pragma once
#include <string>
#include <string_view>

// Names fold case by ASCII rules whatever the process locale: their keys and interned
// forms are stored in files and must agree on every machine.
inline char SGAsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline void SGFoldAsciiLower(std::string& text) {
    for (char& c : text) c = SGAsciiLower(c);
}

inline bool SGEqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (SGAsciiLower(a[i]) != SGAsciiLower(b[i])) return false;
    return true;
}
