#pragma once
#include <cstdint>

class cAnimBlobViews;
class cIKRPersistObject;

// What every read-only object over a blob record holds: the set of views it belongs to
// (for the blob's bytes, the owner and its neighbours) and where its record starts.
class cPackedViewBase {
public:
    cPackedViewBase(cAnimBlobViews* views, uint32_t record) : mViews(views), mRecord(record) {}

protected:
    const uint8_t* Record() const;
    cIKRPersistObject* ViewOwner() const;
    cAnimBlobViews& Views() const { return *mViews; }

private:
    cAnimBlobViews* mViews;
    uint32_t mRecord;
};
