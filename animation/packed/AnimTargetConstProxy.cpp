/*
 * Answers questions about one target of a packed animation without holding its data. Channel and
 * chain ranges and the name offset come from the layout entry at mIndex, the kind from the record
 * bytes, and the channel and chain objects from the shared views. GetChannel and GetIKChain turn
 * the target's own index into a resource-wide one. The searches and IK tests loop over these up to
 * the target's count and use the results unchecked, which relies on the layout's ranges lying
 * inside the views.
 */
#include "animation/packed/AnimTargetConstProxy.h"

#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimBlobViews.h"

namespace {

constexpr uint32_t kTargetKindAt = 8;
constexpr int32_t kTargetFirstBoneKind = 1;
constexpr int32_t kTargetLastBoneKind = 6;

}  // namespace

cAnimTargetConstProxy::cAnimTargetConstProxy(cAnimBlobViews* views, uint32_t index, uint32_t record)
    : cPackedViewBase(views, record), mIndex(index) {}

bool cAnimTargetConstProxy::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID ||
        iid == cIAnimTarget::kIID)
        return KRAnswerInterface<cIAnimTarget>(this, out);
    // The id is not answered and *out is left as it was.
    return false;
}

void cAnimTargetConstProxy::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

cIKRPersistObject* cAnimTargetConstProxy::GetIdentity() {
    // A set built without an owner has no identity to give.
    cIKRPersistObject* owner = ViewOwner();
    return owner ? owner->GetIdentity() : nullptr;
}

cISharedChannel* cAnimTargetConstProxy::GetChannel(uint32_t index) const {
    const sAnimBlobTarget& target = Views().Layout().Targets()[mIndex];
    // With firstChannel 10 and channelCount 4, index 2 gives channel 12 of the resource. Index 4
    // gives null, not the first channel of the next target.
    return index < target.channelCount ? Views().Channel(target.firstChannel + index) : nullptr;
}

cISharedChannel* cAnimTargetConstProxy::FindChannel(const char* name, uint32_t attributeId) const {
    for (uint32_t i = 0; i < GetChannelCount(); ++i) {
        cISharedChannel* channel = GetChannel(i);
        // The first match in channel order wins. The attribute is tested first, so names are
        // compared only for channels of the wanted attribute.
        if (channel->GetTypeParam() == attributeId && SamePackedNameNoCase(channel->GetName(), name)) return channel;
    }
    return nullptr;
}

cISharedChannel* cAnimTargetConstProxy::FindChannelById(uint32_t nameId, uint32_t attributeId) const {
    for (uint32_t i = 0; i < GetChannelCount(); ++i) {
        cISharedChannel* channel = GetChannel(i);
        if (channel->GetNameId() == nameId && channel->GetTypeParam() == attributeId) return channel;
    }
    return nullptr;
}

cIIKChain* cAnimTargetConstProxy::GetIKChain(uint32_t index) const {
    const sAnimBlobTarget& target = Views().Layout().Targets()[mIndex];
    return index < target.chainCount ? Views().Chain(target.firstChain + index) : nullptr;
}

cIIKChain* cAnimTargetConstProxy::FindIKChain(const char* name) const {
    for (uint32_t i = 0; i < GetIKChainCount(); ++i) {
        cIIKChain* chain = GetIKChain(i);
        if (SamePackedNameNoCase(chain->GetName(), name)) return chain;
    }
    return nullptr;
}

cIIKChain* cAnimTargetConstProxy::FindIKChainById(uint32_t nameId) const {
    for (uint32_t i = 0; i < GetIKChainCount(); ++i) {
        cIIKChain* chain = GetIKChain(i);
        if (chain->GetNameId() == nameId) return chain;
    }
    return nullptr;
}

const char* cAnimTargetConstProxy::GetName() const {
    // The text is not copied: the pointer leads into the blob and is good only as long as the blob
    // is.
    return reinterpret_cast<const char*>(Views().Blob() + Views().Layout().Targets()[mIndex].name);
}

// Read as unsigned, so a kind lies between 0 and 65535 and is never negative.
int32_t cAnimTargetConstProxy::GetKind() const { return LoadBlobU16(Record() + kTargetKindAt); }

bool cAnimTargetConstProxy::IsBoneTarget() const {
    const int32_t kind = GetKind();
    // Both ends count: kinds 1 and 6 are bone targets, 0 and 7 are not.
    return kind >= kTargetFirstBoneKind && kind <= kTargetLastBoneKind;
}

// Compares addresses, which works because each record keeps one view for the life of the set. A
// channel with equal contents from elsewhere gives -1.
int32_t cAnimTargetConstProxy::IndexOfChannel(const cISharedChannel* channel) const {
    for (uint32_t i = 0; i < GetChannelCount(); ++i)
        if (GetChannel(i) == channel) return int32_t(i);
    return -1;
}

uint32_t cAnimTargetConstProxy::GetChannelCount() const { return Views().Layout().Targets()[mIndex].channelCount; }

bool cAnimTargetConstProxy::IsChannelOutsideIK(uint32_t index) const {
    cISharedChannel* channel = GetChannel(index);
    // An index out of range counts as outside IK here, yet IsIKPositionChannel answers false for
    // it too, so the two tests are not opposites.
    if (!channel) return true;
    for (uint32_t i = 0; i < GetIKChainCount(); ++i)
        if (GetIKChain(i)->MatchesChannel(channel->GetNameId(), channel->GetTypeParam())) return false;
    return true;
}

bool cAnimTargetConstProxy::IsIKPositionChannel(uint32_t index) const {
    cISharedChannel* channel = GetChannel(index);
    if (!channel) return false;
    // The name id alone decides here; unlike in IsChannelOutsideIK, the attribute is not passed
    // on.
    for (uint32_t i = 0; i < GetIKChainCount(); ++i)
        if (GetIKChain(i)->IsPositionChannel(channel->GetNameId())) return true;
    return false;
}

bool cAnimTargetConstProxy::HasIKTargetIndex(int32_t index) const {
    for (uint32_t i = 0; i < GetIKChainCount(); ++i)
        if (GetIKChain(i)->HasTargetIndex(index)) return true;
    return false;
}

// The result counts within this target, so it fits GetIKChain of the same target and not the
// resource-wide Chain().
int32_t cAnimTargetConstProxy::IndexOfIKChain(const cIIKChain* chain) const {
    for (uint32_t i = 0; i < GetIKChainCount(); ++i)
        if (GetIKChain(i) == chain) return int32_t(i);
    return -1;
}

uint32_t cAnimTargetConstProxy::GetIKChainCount() const { return Views().Layout().Targets()[mIndex].chainCount; }
