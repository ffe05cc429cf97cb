/*
 * Answers an IK chain's queries by loading its record's bytes again on each call; only the
 * strategy object is made ahead, in the constructor, and kept. The record holds the ids and a
 * target count, while the IK targets themselves come from the set of views, as a run that starts
 * at mFirstIKTarget. The channel and index queries test the chain's own ids first and then ask
 * each IK target in turn, so one match anywhere in the chain is enough.
 */
#include "animation/packed/IKChainConstProxy.h"

#include "animation/ik/IKAttributeIds.h"
#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimBlobViews.h"
#include "framework/com/KRCOM.h"

namespace {

// Byte offsets from the start of the record. Owner and target count take two bytes each; the name
// ids start five bytes apart (12, 17), while the strategy's class id takes only four (22 to 26).
// Many offsets are therefore odd, and the values must go through the LoadBlob helpers instead of a
// cast pointer.
constexpr uint32_t kChainOwnerAt = 8;
constexpr uint32_t kChainIKTargetCountAt = 10;
constexpr uint32_t kChainNameAt = 12;
constexpr uint32_t kChainMirroredNameAt = 17;
constexpr uint32_t kChainStrategyAt = 22;
constexpr uint32_t kChainFirstBoneAt = 26;
constexpr uint32_t kChainMirroredFirstBoneAt = 31;
constexpr uint32_t kChainSecondBoneAt = 36;
constexpr uint32_t kChainMirroredSecondBoneAt = 41;
constexpr uint32_t kChainPoleAt = 46;
constexpr uint32_t kChainAuxiliaryAt = 51;
constexpr uint32_t kChainMirroredAuxiliaryAt = 56;
constexpr uint32_t kChainChainChannelAt = 61;
// The target index that a chain with an auxiliary name answers without its targets.
constexpr int32_t kChainAuxiliaryTargetIndex = 1;

}  // namespace

cIKChainConstProxy::cIKChainConstProxy(cAnimBlobViews* views, uint32_t record, uint32_t firstIKTarget)
    : cPackedViewBase(views, record), mFirstIKTarget(firstIKTarget) {
    // The blob names the strategy by class id; one that cannot be made leaves none.
    cKRAutoRef<cIKRUnknown> object;
    // This already reads the record, so the views must be able to reach the blob before a chain
    // view is built. The object is created as a plain unknown and then asked for the strategy
    // interface; if it lacks that, mStrategy stays empty and GetStrategy answers null.
    if (KRCreateInstance(Field(kChainStrategyAt), object.Receive()) && object)
        object->QueryInterface(cIIKStrategy::kIID, mStrategy.ReceiveVoid());
}

bool cIKChainConstProxy::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // The base interfaces and the chain's own are all answered through the same cIIKChain pointer.
    // An unknown id leaves *out as it was.
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID ||
        iid == cIIKChain::kIID)
        return KRAnswerInterface<cIIKChain>(this, out);
    return false;
}

void cIKChainConstProxy::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

cIKRPersistObject* cIKChainConstProxy::GetIdentity() {
    cIKRPersistObject* owner = ViewOwner();
    return owner ? owner->GetIdentity() : nullptr;
}

uint32_t cIKChainConstProxy::Field(uint32_t at) const { return LoadBlobU32(Record() + at); }

uint32_t cIKChainConstProxy::OwningTarget() const { return LoadBlobU16(Record() + kChainOwnerAt); }

// The index counts within this chain. With mFirstIKTarget 5 and a count of 2, index 1 gives view 6
// and index 2 gives null instead of the next chain's target.
cIIKTarget* cIKChainConstProxy::GetTarget(uint32_t index) {
    return index < GetTargetCount() ? Views().IKTarget(mFirstIKTarget + index) : nullptr;
}

const cIIKTarget* cIKChainConstProxy::GetTarget(uint32_t index) const {
    return index < GetTargetCount() ? Views().IKTarget(mFirstIKTarget + index) : nullptr;
}

cIKRPersistObject* cIKChainConstProxy::GetOwner() const { return Views().Target(OwningTarget()); }

uint32_t cIKChainConstProxy::GetNameId() const { return Field(kChainNameAt); }
uint32_t cIKChainConstProxy::GetMirroredNameId() const { return Field(kChainMirroredNameAt); }
uint32_t cIKChainConstProxy::GetFirstBoneId() const { return Field(kChainFirstBoneAt); }
uint32_t cIKChainConstProxy::GetSecondBoneId() const { return Field(kChainSecondBoneAt); }
uint32_t cIKChainConstProxy::GetMirroredFirstBoneId() const { return Field(kChainMirroredFirstBoneAt); }
uint32_t cIKChainConstProxy::GetMirroredSecondBoneId() const { return Field(kChainMirroredSecondBoneAt); }
uint32_t cIKChainConstProxy::GetPoleId() const { return Field(kChainPoleAt); }
uint32_t cIKChainConstProxy::GetAuxiliaryId() const { return Field(kChainAuxiliaryAt); }
uint32_t cIKChainConstProxy::GetMirroredAuxiliaryId() const { return Field(kChainMirroredAuxiliaryAt); }
uint32_t cIKChainConstProxy::GetChainChannelId() const { return Field(kChainChainChannelAt); }

// Compares addresses, not contents: a target with equal ids that is another object is not found.
int32_t cIKChainConstProxy::FindTarget(const cIIKTarget* target) const {
    for (uint32_t i = 0; i < GetTargetCount(); ++i)
        if (GetTarget(i) == target) return int32_t(i);
    return -1;
}

uint32_t cIKChainConstProxy::GetTargetCount() const { return LoadBlobU16(Record() + kChainIKTargetCountAt); }

// A name counts only together with its attribute: the pole's id matches as a translation channel,
// the chain channel's id under its own attribute. The targets are used without a null check
// because i stays below the count that GetTarget tests.
bool cIKChainConstProxy::MatchesChannel(uint32_t nameId, uint32_t attributeId) const {
    if (attributeId == kBoneTranslationAttribute && nameId == GetPoleId()) return true;
    if (attributeId == kIKChainChannelAttribute && nameId == GetChainChannelId()) return true;
    for (uint32_t i = 0; i < GetTargetCount(); ++i)
        if (GetTarget(i)->MatchesChannel(nameId, attributeId)) return true;
    return false;
}

// The pole stands for the position only while the auxiliary id is 0, meaning that no auxiliary
// name is set.
bool cIKChainConstProxy::IsPositionChannel(uint32_t nameId) const {
    if (GetAuxiliaryId() == 0 && nameId == GetPoleId()) return true;
    for (uint32_t i = 0; i < GetTargetCount(); ++i)
        if (GetTarget(i)->IsFirstPosition(nameId)) return true;
    return false;
}

// An auxiliary name makes index 1 present even when no target record carries it; other indices
// must be found in a record.
bool cIKChainConstProxy::HasTargetIndex(int32_t index) const {
    if (index == kChainAuxiliaryTargetIndex && GetAuxiliaryId() != 0) return true;
    for (uint32_t i = 0; i < GetTargetCount(); ++i)
        if (GetTarget(i)->GetIndex() == index) return true;
    return false;
}
