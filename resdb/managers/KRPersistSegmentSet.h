#pragma once
#include "framework/com/KRUnknownBase.h"

#include <cstdint>

class cIKRDBMemoryRecord;

// A source of records: a derived source says where its records come from and hands one
// out as an in-memory record. The option word carries the source's flags.
class cKRPersistSegmentSet : public cKRUnknownBase {
public:
    uint32_t GetOptions() const { return mOptions; }
    void SetOptions(uint32_t options) { mOptions = options; }

    // The record of the type and instance, with a reference for the caller, its read
    // position at the start of its body; false when the source has none.
    virtual bool OpenRecord(uint32_t type, uint32_t instance, cIKRDBMemoryRecord** out) = 0;

protected:
    ~cKRPersistSegmentSet() override = default;

private:
    uint32_t mOptions = 0;
};
