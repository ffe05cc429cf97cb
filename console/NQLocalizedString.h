#pragma once
#include "framework/text/KRString.h"

#include <cstdint>

// A text from a localized string table, fetched once when built. Bullets (U+2022) become
// zero-width spaces (U+200B), so lists in the tables break where the bullets stood.
class cNQLocalizedString : public cKRString {
public:
    // The group and type the application passes.
    static constexpr uint32_t kGroup = 0xdeadbeef;
    static constexpr uint32_t kType = 0x2026960b;

    // The string resource {type, group, (table << 16) | (index & 0xFFFF)}; empty when there
    // is no resource manager or no such resource.
    cNQLocalizedString(uint32_t table, uint32_t index, uint32_t group = kGroup, uint32_t type = kType);
    // Assigning text keeps the string's own assignments (its copy assignment would hide them).
    using cKRString::operator=;

    bool IsLoaded() const { return mLoaded; }

private:
    bool mLoaded = false;
};

// Every bullet (U+2022) of the text becomes a zero-width space (U+200B).
void NQReplaceBullets(cIKRString& text);
