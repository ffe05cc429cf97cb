#pragma once
#include "animation/channels/IChannelValueOps.h"
#include "framework/com/KRUnknownOwned.h"

#include <cstdint>

// The queries of the value-operation singletons. Owned by the process: they live from
// their first request to its end, so no release destroys them.
class cChannelValueOpsBase : public cKRUnknownOwned<cIChannelValueOps> {
public:
    // kindIID: the marker interface of the kind (0 for none).
    explicit cChannelValueOpsBase(uint32_t kindIID) : mKindIID(kindIID) {}

    bool QueryInterface(uint32_t iid, void** out) override;

    // The cubic-key range clear is the same for every kind.
    void ClearKeyRange(cISharedChannelCubicKeys* channel, float start, float end, float channelEnd,
                       bool exclusive) override;

private:
    uint32_t mKindIID;
};
