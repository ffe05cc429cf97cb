/*
 * Stores composition and candidate text and exposes it as raw pointers and counts in the base
 * records. The setters take the data over, bring it into range and end in Publish, because
 * pointers handed out before a change may dangle after it. Readers must therefore fetch them again
 * after each change.
 */
#include "windows/ime/KRWinIMERecords.h"

#include <algorithm>

cKRWinIMECompositionRecord::cKRWinIMECompositionRecord(uint32_t initialLanguage) {
    language = initialLanguage;
    Reset();
}

// The composing flag is not touched, so a reset in the middle of a composition does not end it.
void cKRWinIMECompositionRecord::Reset() {
    mString.clear();
    mAttributes.clear();
    cursor = 0;
    resultPending = false;
    Publish();
}

void cKRWinIMECompositionRecord::Publish() {
    text = mString.empty() ? nullptr : mString.c_str();
    attributes = mAttributes.empty() ? nullptr : mAttributes.data();
    length = uint32_t(mString.size());
    cursor = std::min(cursor, length);
}

void cKRWinIMECompositionRecord::Set(std::u16string units, std::vector<uint8_t> unitAttributes,
                                     uint32_t cursorUnits) {
    mString = std::move(units);
    mAttributes = std::move(unitAttributes);
    mAttributes.resize(mString.size(), kKRWinIMEAttrNone);
    for (uint8_t& value : mAttributes)
        if (value > kKRWinIMEAttrConverted) value = kKRWinIMEAttrNone;
    cursor = cursorUnits;
    Publish();
}

cKRWinIMECandidateRecord::cKRWinIMECandidateRecord(uint32_t initialLanguage) {
    language = initialLanguage;
    Reset();
}

void cKRWinIMECandidateRecord::Reset() {
    mStrings.clear();
    mPointers.clear();
    selection = 0;
    open = false;
    Publish();
}

void cKRWinIMECandidateRecord::Set(std::vector<std::u16string> candidates, uint32_t selected) {
    mStrings = std::move(candidates);
    // With three candidates a selection of 7 becomes 2; the empty list is tested first because
    // size minus one would wrap.
    selection = mStrings.empty() ? 0 : std::min<uint32_t>(selected, uint32_t(mStrings.size() - 1));
    Publish();
}

void cKRWinIMECandidateRecord::Publish() {
    mPointers.clear();
    for (std::u16string& candidate : mStrings) {
        // c_str is terminated; a zero inside ends the string as its readers see it.
        candidate.resize(std::char_traits<char16_t>::length(candidate.c_str()));
        mPointers.push_back(candidate.c_str());
    }
    count = uint32_t(mPointers.size());
    strings = mPointers.empty() ? nullptr : mPointers.data();
}
