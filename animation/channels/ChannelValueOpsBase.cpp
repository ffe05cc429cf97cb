/*
 * Holds what the value operations share: interface queries and the clearing of a key range.
 */
#include "animation/channels/ChannelValueOpsBase.h"

#include "animation/channels/CubicKeyRangeClear.h"

bool cChannelValueOpsBase::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // A kind id of 0 means none; without that test a query for id 0 would be answered.
    if (iid == cIKRUnknown::kIID || iid == cIChannelValueOps::kIID || (mKindIID != 0 && iid == mKindIID))
        return KRAnswerInterface<cIChannelValueOps>(this, out);
    return false;
}

void cChannelValueOpsBase::ClearKeyRange(cISharedChannelCubicKeys* channel, float start, float end, float channelEnd,
                                         bool exclusive) {
    ClearCubicKeyRange(channel, start, end, channelEnd, exclusive);
}
