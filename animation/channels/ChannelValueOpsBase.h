#pragma once
#include "animation/channels/IChannelValueOps.h"
#include "framework/com/KRRefCount.h"

#include <cstdint>

// The counting and queries of the value-operation singletons: they live from their first
// request to the end of the process, so a release never destroys them.
class cChannelValueOpsBase : public cIChannelValueOps {
public:
    // kindIID: the marker interface of the kind (0 for none).
    explicit cChannelValueOpsBase(uint32_t kindIID) : mKindIID(kindIID) {}

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return mRefCount.Add(); }
    uint32_t Release() override { return mRefCount.Unref(); }

    // The cubic-key range clear is the same for every kind.
    void ClearKeyRange(cISharedChannelCubicKeys* channel, float start, float end, float channelEnd,
                       bool exclusive) override;

private:
    cKRAtomicRefCount mRefCount{1};
    uint32_t mKindIID;
};
