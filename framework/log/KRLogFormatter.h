#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/log/KRLogObject.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <memory>
#include <string>

class cIKROStream;
class cIKRLogRecord;
class cKRLogClock;
class cKRLogPresetTable;

// Turns a record into text by a per-level format of % tokens taken from the preset table.
class cIKRLogFormatter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcca124b6;

    // Level 7 sets every level, level 0 clears every level; an unknown preset changes nothing.
    virtual void SetPreset(int32_t level, const char* preset) = 0;
    // The text, valid until the next Format on this formatter; empty for levels without a
    // format.
    virtual const cKRString& Format(const cIKRLogRecord* record) = 0;
    virtual void WriteConfig(cIKROStream* stream) = 0;
    virtual void SetName(const char* name) = 0;
    virtual const char* GetName() = 0;
    // A new formatter (unreferenced) with the same formats and preset names, without name.
    virtual cIKRLogFormatter* Clone() = 0;
};

// The formatter of the log service. Levels ERROR, WARNING, ALWAYS, DEBUG and INFO each
// have a format slot; every other level formats to the empty text.
class cKRLogFormatter final : public cKRLogObject<cIKRLogFormatter> {
public:
    static constexpr int kSlotCount = 5;

    cKRLogFormatter(const char* name, std::shared_ptr<cKRLogPresetTable> presets,
                    std::shared_ptr<cKRLogClock> clock);

    bool QueryInterface(uint32_t iid, void** out) override;
    void SetPreset(int32_t level, const char* preset) override;
    const cKRString& Format(const cIKRLogRecord* record) override;
    void WriteConfig(cIKROStream* stream) override;
    void SetName(const char* name) override;
    const char* GetName() override { return mName.CStr(); }
    cIKRLogFormatter* Clone() override;

    // The slot of a level, or -1 when the level has none.
    static int SlotOfLevel(int32_t level);
    const cKRString& GetSlotPreset(int slot) const { return mPresetNames[slot]; }
    const cKRString& GetSlotFormat(int slot) const { return mFormats[slot]; }

private:
    ~cKRLogFormatter() override = default;
    void ClearSlots();
    void AppendToken(char token, const cIKRLogRecord* record);
    void AppendNumber(int32_t value);

    cKRString mName;
    cKRString mFormats[kSlotCount];
    cKRString mPresetNames[kSlotCount];
    std::string mBuild;  // the text being built (its capacity is kept between records)
    cKRString mOutput;
    std::shared_ptr<cKRLogClock> mClock;
    std::shared_ptr<cKRLogPresetTable> mPresets;
};
