#include "catalogs/records/NQCatalogGUID.h"

#include "framework/text/KRNumberText.h"
#include "framework/text/KRString.h"

#include <cstdio>

void GUIDToString(const cNQGUID& guid, cIKRString& out) {
    const uint32_t* w = guid.mWords;
    char text[kNQGUIDTextLength + 1];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", w[0], w[1] >> 16, w[1] & 0xffff, w[2] >> 16,
                  w[2] & 0xffff, w[3]);
    out.AssignCString(text);
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A run of eight characters as KRHexToUint32 reads it; eight hex digits (every stored GUID)
// are read directly.
uint32_t RunValue(const char* run) {
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const int digit = HexDigit(run[i]);
        if (digit < 0) return KRHexToUint32(run);
        value = (value << 4) | uint32_t(digit);
    }
    return value;
}

// The text form itself (what every stored GUID holds): 8-4-4-4-12 lower- or upper-case
// digits. Answers false for anything else, which the general walk reads.
bool ReadTextForm(const char* text, cNQGUID& guid) {
    uint32_t digits[32];
    int count = 0;
    for (int i = 0; i < int(kNQGUIDTextLength); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return false;
            continue;
        }
        const int digit = HexDigit(text[i]);
        if (digit < 0) return false;
        digits[count++] = uint32_t(digit);
    }
    if (text[kNQGUIDTextLength] != 0) return false;
    for (int word = 0; word < 4; ++word) {
        uint32_t value = 0;
        for (int i = 0; i < 8; ++i) value = (value << 4) | digits[word * 8 + i];
        guid.mWords[word] = value;
    }
    return true;
}

}  // namespace

cNQGUID GUIDFromString(const char* text) {
    cNQGUID guid;
    if (!text) return guid;
    if (ReadTextForm(text, guid)) return guid;
    char run[9] = {};
    uint32_t collected = 0;
    uint32_t word = 0;
    for (const char* c = text; *c && word < 4; ++c) {
        if (*c == '-' || *c == '{' || *c == '}') continue;
        run[collected++] = *c;
        if (collected == 8) {
            guid.mWords[word++] = RunValue(run);
            collected = 0;
        }
    }
    return guid;
}

const cNQGUID& GetNullGUID() {
    static const cNQGUID null;
    return null;
}
