#pragma once
#include "framework/com/KRUnknown.h"

class cIKRDBSegment;

// A game segment whose changes are gathered in batches that are committed or discarded as
// a whole.
class cINQPersistDBSegment : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8ceec300;

    // The segment part, without a reference.
    virtual cIKRDBSegment* GetSegment() = 0;
    virtual bool BeginBatch() = 0;
    virtual bool IsInBatch() = 0;
    // True when nothing of the batch is waiting to be written.
    virtual bool IsClean() = 0;
    virtual bool CommitBatch() = 0;
    // keep: the batch stays open and nothing is dropped.
    virtual bool DiscardBatch(bool keep) = 0;
    // An emptied segment's file is deleted when its batch is discarded.
    virtual void SetDeleteWhenEmpty(bool on) = 0;
};
