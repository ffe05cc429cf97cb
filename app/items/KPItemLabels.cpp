/*
 * Turns a table and index into label text, either from the game's string tables, with a cache that
 * Remember switches, or as a plain token.
 */
#include "app/items/KPItemLabels.h"

#include "console/NQLocalizedString.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/readers/KRLocaleService.h"

#include <charconv>

std::string cKPLocalizedItemLabels::Label(uint32_t table, uint32_t index) {
    if (!mRemembering) return cNQLocalizedString(table, index).ToStdString();
    // One search finds or adds the key; only a new, still empty entry costs a string table lookup.
    auto [it, added] = mRemembered.try_emplace({table, index});
    if (added) it->second = cNQLocalizedString(table, index).ToStdString();
    return it->second;
}

void cKPLocalizedItemLabels::Remember(bool on) {
    mRemembering = on;
    if (!on) mRemembered.clear();
}

uint32_t cKPLocalizedItemLabels::Language() {
    // A missing service and a language of 0 both end in the default language.
    const uint32_t language = KRGetLocaleService() ? KRGetLocaleService()->GetLanguage() : 0;
    return language == 0 ? cKRLocaleService::kDefaultLanguage : language;
}

// Written into one buffer: an item's description asks for a score of labels.
std::string cKPItemLabelTokens::Label(uint32_t table, uint32_t index) {
    constexpr size_t kDigits = 10;  // of the largest 32-bit number
    // The longest token, "{4294967295,4294967295}", fills all 23 characters; no terminator is
    // needed.
    char text[2 * kDigits + 3];
    char* at = text;
    *at++ = '{';
    at = std::to_chars(at, at + kDigits, table).ptr;
    *at++ = ',';
    at = std::to_chars(at, at + kDigits, index).ptr;
    *at++ = '}';
    return std::string(text, at);
}
