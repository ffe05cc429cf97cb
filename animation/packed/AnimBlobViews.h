#pragma once
#include "animation/packed/AnimBlobLayout.h"
#include "animation/packed/AnimTargetConstProxy.h"
#include "animation/packed/EventChannelConstProxy.h"
#include "animation/packed/EventKeyConst.h"
#include "animation/packed/IKChainConstProxy.h"
#include "animation/packed/IKTargetConstProxy.h"
#include "animation/packed/SharedChannelCubicKeysConstProxy.h"
#include "animation/packed/SharedChannelCubicKeysConstProxy2.h"
#include "animation/packed/SharedChannelCubicKeysConstProxy3.h"
#include "animation/packed/SharedChannelCubicKeysConstProxy4.h"

#include <cstdint>
#include <vector>

class cIKRPersistObject;

// The read-only objects over the records of a loaded blob, built once when it is read so
// that each record answers as one object (searches by identity hold). They read the
// blob's bytes in place, count no references and end with this set, which lives no longer
// than the blob. owner is the resource they report as their owner and identity.
class cAnimBlobViews {
public:
    cAnimBlobViews(const uint8_t* blob, const cAnimBlobLayout& layout, cIKRPersistObject* owner);
    cAnimBlobViews(const cAnimBlobViews&) = delete;
    cAnimBlobViews& operator=(const cAnimBlobViews&) = delete;

    const uint8_t* Blob() const { return mBlob; }
    const cAnimBlobLayout& Layout() const { return mLayout; }
    cIKRPersistObject* Owner() const { return mOwner; }

    // Each answers null outside its range. Chains and IK targets are numbered over the
    // whole resource, in target order.
    uint32_t TargetCount() const { return uint32_t(mTargets.size()); }
    cAnimTargetConstProxy* Target(uint32_t index);
    uint32_t ChannelCount() const { return uint32_t(mChannels.size()); }
    cISharedChannelCubicKeys* Channel(uint32_t index);
    uint32_t ChainCount() const { return uint32_t(mChains.size()); }
    cIKChainConstProxy* Chain(uint32_t index);
    cIKTargetConstProxy* IKTarget(uint32_t index);
    uint32_t EventKeyCount() const { return uint32_t(mEventKeys.size()); }
    cEventKeyConst* EventKey(uint32_t index);
    cEventChannelConstProxy* EventChannel() { return &mEventChannel; }

private:
    // The channels of a blob of format 3, 4 or 5, each of its format's class.
    template <class tChannel>
    void MakeOldChannels(std::vector<tChannel>& channels);

    const uint8_t* mBlob;
    const cAnimBlobLayout& mLayout;
    cIKRPersistObject* mOwner;
    std::vector<cAnimTargetConstProxy> mTargets;
    std::vector<cSharedChannelCubicKeysConstProxy4> mChannels6;
    // Only the vector of the blob's format is filled.
    std::vector<cSharedChannelCubicKeysConstProxy> mChannels3;
    std::vector<cSharedChannelCubicKeysConstProxy2> mChannels4;
    std::vector<cSharedChannelCubicKeysConstProxy3> mChannels5;
    std::vector<cISharedChannelCubicKeys*> mChannels;
    std::vector<cIKChainConstProxy> mChains;
    std::vector<cIKTargetConstProxy> mIKTargets;
    std::vector<cEventKeyConst> mEventKeys;
    cEventChannelConstProxy mEventChannel;
};

// Names compared without regard to ASCII case; null matches nothing.
bool SamePackedNameNoCase(const char* a, const char* b);
