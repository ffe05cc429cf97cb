/*
 * Builds one view object for each record of a packed animation blob and hands the views out by
 * index. The constructor walks the layout, which already holds the record offsets, and fills one
 * vector per kind of record; the accessors then check the range and return an address. Views point
 * back to this set and reach the blob, the layout and the owner through it, so the set must stay
 * where it was built.
 */
#include "animation/packed/AnimBlobViews.h"

namespace {

char ViewsLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

const uint8_t* cPackedViewBase::Record() const { return mViews->Blob() + mRecord; }

cIKRPersistObject* cPackedViewBase::ViewOwner() const { return mViews->Owner(); }

bool SamePackedNameNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (ViewsLowerAscii(*a) != ViewsLowerAscii(*b)) return false;
    // The loop ends at the first terminator, so this holds only when both names end together:
    // "Arm" against "arm01" stops at the terminator and '0', and fails.
    return *a == *b;
}

template <class tChannel>
void cAnimBlobViews::MakeOldChannels(std::vector<tChannel>& channels) {
    channels.reserve(mLayout.Channels().size());
    // Each view lives in its own format's vector and its address goes into the shared list, so
    // Channel() can answer by one index whatever the format.
    for (sAnimBlobChannel channel : mLayout.Channels())
        mChannels.push_back(&channels.emplace_back(this, channel.record, channel.names, channel.firstComponent));
}

// The blob and the layout are kept by pointer and reference, not copied, so both must outlive the
// set.
cAnimBlobViews::cAnimBlobViews(const uint8_t* blob, const cAnimBlobLayout& layout, cIKRPersistObject* owner)
    : mBlob(blob), mLayout(layout), mOwner(owner), mEventChannel(this) {
    // Every vector is sized before its first view is made: the views are found by address.
    mTargets.reserve(layout.Targets().size());
    // A target gets its index as well as its record, because it looks up its channel and chain
    // ranges in the layout.
    for (uint32_t t = 0; t < layout.Targets().size(); ++t) mTargets.emplace_back(this, t, layout.Targets()[t].record);
    // Which record form a target's channels take follows the blob's format, not the
    // target's own form byte, so that a record is never read at the other size.
    mChannels.reserve(layout.Channels().size());
    switch (layout.Version()) {
        case cSharedChannelCubicKeysConstProxy::kFormat: MakeOldChannels(mChannels3); break;
        case cSharedChannelCubicKeysConstProxy2::kFormat: MakeOldChannels(mChannels4); break;
        case cSharedChannelCubicKeysConstProxy3::kFormat: MakeOldChannels(mChannels5); break;
        // Any format not named above lands here. These views are given their channel index instead
        // of name and component positions.
        default:
            mChannels6.reserve(layout.Channels().size());
            for (uint32_t c = 0; c < layout.Channels().size(); ++c)
                mChannels.push_back(&mChannels6.emplace_back(this, c, layout.Channels()[c].record));
    }
    mChains.reserve(layout.Chains().size());
    for (const sAnimBlobChain& chain : layout.Chains()) mChains.emplace_back(this, chain.record, chain.firstIKTarget);
    mIKTargets.reserve(layout.IKTargets().size());
    for (uint32_t record : layout.IKTargets()) mIKTargets.emplace_back(this, record);
    mEventKeys.reserve(layout.Events().size());
    for (const sAnimBlobEvent& event : layout.Events()) mEventKeys.emplace_back(this, event.record, event.text);
}

cAnimTargetConstProxy* cAnimBlobViews::Target(uint32_t index) {
    return index < mTargets.size() ? &mTargets[index] : nullptr;
}

cISharedChannelCubicKeys* cAnimBlobViews::Channel(uint32_t index) {
    return index < mChannels.size() ? mChannels[index] : nullptr;
}

cIKChainConstProxy* cAnimBlobViews::Chain(uint32_t index) { return index < mChains.size() ? &mChains[index] : nullptr; }

cIKTargetConstProxy* cAnimBlobViews::IKTarget(uint32_t index) {
    return index < mIKTargets.size() ? &mIKTargets[index] : nullptr;
}

cEventKeyConst* cAnimBlobViews::EventKey(uint32_t index) {
    return index < mEventKeys.size() ? &mEventKeys[index] : nullptr;
}
