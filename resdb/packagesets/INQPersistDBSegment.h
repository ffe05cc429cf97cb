#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRDBSegment;

// Batches of changes to one of the game's segments, committed or discarded as a whole.
class cINQPersistDBSegment : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8ceec300;

    // The segment part (no reference added).
    virtual cIKRDBSegment* GetSegment() = 0;
    // Writes what is pending, then holds later changes back until the batch ends.
    virtual bool BeginBatch() = 0;
    virtual bool IsInBatch() = 0;
    // True when nothing waits to be written.
    virtual bool IsClean() = 0;
    virtual bool CommitBatch() = 0;
    // keep: leave the batch open and its changes in place (true at once).
    virtual bool DiscardBatch(bool keep) = 0;
    virtual void SetDeleteWhenEmpty(bool on) = 0;
};
