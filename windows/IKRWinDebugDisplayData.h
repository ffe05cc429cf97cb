#pragma once
#include "framework/com/KRRefCounted.h"
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

// One entry of the debug display: a live text (kind 0) or a row of float values drawn as a
// bar graph (kinds 1 and 2). The caller's text object and value array are read at every
// draw, not copied: they must outlive the entry's place in the list. Counted references;
// the last Release destroys the entry.
class cKRWinDebugDisplayEntry : public cKRRefCounted {
public:
    enum : uint8_t { kKindText = 0, kKindGraph = 1, kKindGraph2 = 2 };
    // A value moves by more than this before a graph counts as changed.
    static constexpr float kChangeThreshold = 1.0f;

    cKRWinDebugDisplayEntry(uint8_t kind, cIKRString* text, const float* values, uint32_t count)
        : mKind(kind), mText(text), mValues(values), mCount(count) {}
    cKRWinDebugDisplayEntry(const cKRWinDebugDisplayEntry&) = delete;
    cKRWinDebugDisplayEntry& operator=(const cKRWinDebugDisplayEntry&) = delete;

    uint8_t GetKind() const { return mKind; }
    cIKRString* GetText() const { return mText; }
    const cKRString& GetLabel() const { return mLabel; }
    const float* GetValues() const { return mValues; }
    uint32_t GetCount() const { return mCount; }
    const std::vector<cKRString>& GetNames() const { return mNames; }
    // Keeps copies of the names' texts.
    void SetNames(const cKRString* names, uint32_t count);
    // True when the count changed or a value moved by more than the threshold since the
    // last change (an undefined value counts as 0); a change refreshes the copy.
    bool HasChanged();

private:
    ~cKRWinDebugDisplayEntry() override = default;

    uint8_t mKind;
    cIKRString* mText;
    cKRString mLabel;
    const float* mValues;
    uint32_t mCount;
    std::vector<float> mPrevious;
    std::vector<cKRString> mNames;
};

// The list of entries the on-screen debug display shows. Program code adds and removes
// entries and shows or hides the display; every change is announced on the message bus
// with a record {kind, 0, 0, 0}: additions, Show and Hide are posted, removals sent.
class cIKRWinDebugDisplayData : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6054a2fb;
    static constexpr uint32_t kServiceID = 0x8414a2c2;
    static constexpr int32_t kServicePriority = 4000000;

    static constexpr uint32_t kMessageEntriesChanged = 0x428e9072;
    static constexpr uint32_t kMessageShow = 0x628ff806;
    static constexpr uint32_t kMessageHide = 0xe28ff811;

    virtual bool Show() = 0;
    virtual bool Hide() = 0;
    virtual bool IsShown() = 0;
    virtual bool AddTextEntry(cIKRString* text) = 0;
    // The first text entry of that source; false when there is none.
    virtual bool RemoveTextEntry(cIKRString* text) = 0;
    virtual bool AddNamedGraph(const float* values, uint32_t count, const cKRString* names, uint32_t nameCount) = 0;
    virtual bool AddGraph(const float* values, uint32_t count) = 0;
    virtual bool RemoveGraph(const float* values) = 0;
    virtual bool AddNamedGraph2(const float* values, uint32_t count, const cKRString* names, uint32_t nameCount) = 0;
    virtual bool AddGraph2(const float* values, uint32_t count) = 0;
    virtual bool RemoveGraph2(const float* values) = 0;
    // The entries in insertion order (no reference added).
    virtual uint32_t GetEntryCount() = 0;
    virtual cKRWinDebugDisplayEntry* GetEntry(uint32_t index) = 0;
};
