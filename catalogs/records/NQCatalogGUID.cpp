#include "catalogs/records/NQCatalogGUID.h"

#include "framework/text/KRNumberText.h"
#include "framework/text/KRString.h"

#include <array>
#include <cstdio>
#include <cstring>

void GUIDToString(const cNQGUID& guid, cIKRString& out) {
    const uint32_t* w = guid.mWords;
    char text[kNQGUIDTextLength + 1];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", w[0], w[1] >> 16, w[1] & 0xffff, w[2] >> 16,
                  w[2] & 0xffff, w[3]);
    out.AssignCString(text);
}

namespace {

constexpr int HexDigit(char c) {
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

// Each character's digit value, -1 for a character that is not one.
constexpr std::array<int8_t, 256> kHexValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int c = 0; c < 256; ++c) values[size_t(c)] = int8_t(HexDigit(char(c)));
    return values;
}();

// Adds count digits of the text to value; bad turns negative when one is no digit.
inline void AddDigits(const char* text, int count, uint32_t& value, int32_t& bad) {
    for (int i = 0; i < count; ++i) {
        const int32_t digit = kHexValues[uint8_t(text[i])];
        bad |= digit;
        value = (value << 4) | uint32_t(digit & 0xf);
    }
}

// The text form itself (what every stored GUID holds): 8-4-4-4-12 lower- or upper-case
// digits. Answers false for anything else, which the general walk reads. Every catalog
// record holds several, so the digits go through a table.
bool ReadTextForm(const char* text, cNQGUID& guid) {
    // The length first: nothing past a shorter text's end is read.
    if (strnlen(text, kNQGUIDTextLength + 1) != kNQGUIDTextLength) return false;
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    uint32_t words[4] = {};
    int32_t bad = 0;
    AddDigits(text, 8, words[0], bad);
    AddDigits(text + 9, 4, words[1], bad);
    AddDigits(text + 14, 4, words[1], bad);
    AddDigits(text + 19, 4, words[2], bad);
    AddDigits(text + 24, 4, words[2], bad);
    AddDigits(text + 28, 8, words[3], bad);
    if (bad < 0) return false;
    for (int word = 0; word < 4; ++word) guid.mWords[word] = words[word];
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
