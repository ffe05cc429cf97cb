#pragma once
#include <cstdint>

class cIKRString;

// A catalog GUID: four 32-bit words, stored in records as a 36-character lower-case text
// ("%08x-%04x-%04x-%04x-%04x%08x" of w0, w1 high, w1 low, w2 high, w2 low, w3).
struct cNQGUID {
    uint32_t mWords[4] = {0, 0, 0, 0};

    bool operator==(const cNQGUID& other) const = default;
    bool IsNull() const { return (mWords[0] | mWords[1] | mWords[2] | mWords[3]) == 0; }
};

// Length of the text form.
inline constexpr uint32_t kNQGUIDTextLength = 36;

// Writes the text form into out (the caller's string; nothing process-wide).
void GUIDToString(const cNQGUID& guid, cIKRString& out);
// Skips '-', '{' and '}', takes every other character, and turns each run of eight into
// the next word (KRHexToUint32: it stops at the first non-hexadecimal character). At
// most four words; characters after the 32nd and a shorter last run are dropped. Words
// the text does not reach are 0.
cNQGUID GUIDFromString(const char* text);
// All four words 0.
const cNQGUID& GetNullGUID();
