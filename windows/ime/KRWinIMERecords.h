#pragma once
#include "windows/ime/IKRWinIME.h"

#include <cstdint>
#include <string>
#include <vector>

// The composition record with the storage behind its published view. The view (the base)
// is what listeners read; Publish points it at the storage again after every change.
class cKRWinIMECompositionRecord : public sKRWinIMEComposition {
public:
    explicit cKRWinIMECompositionRecord(uint32_t initialLanguage = 0);
    cKRWinIMECompositionRecord(const cKRWinIMECompositionRecord&) = delete;
    cKRWinIMECompositionRecord& operator=(const cKRWinIMECompositionRecord&) = delete;

    // Empty string and attributes, no result pending, then published.
    void Reset();
    void Publish();
    // Takes the units and one attribute per unit: missing attributes read as none, extra
    // ones are dropped, values above 3 read as none; the cursor is kept within the string.
    void Set(std::u16string units, std::vector<uint8_t> unitAttributes, uint32_t cursorUnits);
    const std::u16string& String() const { return mString; }

    bool resultPending = false;
    bool composing = false;

private:
    std::u16string mString;
    std::vector<uint8_t> mAttributes;
};

// The candidate record with its storage.
class cKRWinIMECandidateRecord : public sKRWinIMECandidates {
public:
    explicit cKRWinIMECandidateRecord(uint32_t initialLanguage = 0);
    cKRWinIMECandidateRecord(const cKRWinIMECandidateRecord&) = delete;
    cKRWinIMECandidateRecord& operator=(const cKRWinIMECandidateRecord&) = delete;

    void Reset();
    // Every string ends at its first zero unit; the selection stays within the list.
    void Set(std::vector<std::u16string> candidates, uint32_t selected);
    void Publish();
    bool IsIndexValid(uint32_t index) const { return index < count; }

    bool open = false;

private:
    std::vector<std::u16string> mStrings;
    std::vector<const char16_t*> mPointers;
};
