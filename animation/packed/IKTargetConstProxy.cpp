/*
 * Answers an IK target's queries from its blob record, loading each id at a fixed offset when
 * asked. The record names its chain by two numbers, a target and a chain within that target, which
 * GetOwner turns into one resource-wide chain index. The matching methods compare a channel's name
 * id with the stored ids, and a chain view calls them for each of its targets.
 */
#include "animation/packed/IKTargetConstProxy.h"

#include "animation/ik/IKAttributeIds.h"
#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimBlobViews.h"

namespace {

// Byte offsets from the start of the record: two 16-bit indices, a one-byte index, then six ids
// five bytes apart from 13 on. The last starts at 38, and 38 + 5 gives the record's 43 bytes.
constexpr uint32_t kIKTargetOwnerAt = 8;
constexpr uint32_t kIKTargetChainAt = 10;
constexpr uint32_t kIKTargetIndexAt = 12;
constexpr uint32_t kIKTargetNameAt = 13;
constexpr uint32_t kIKTargetMirroredNameAt = 18;
constexpr uint32_t kIKTargetOrientationAt = 23;
constexpr uint32_t kIKTargetSecondOrientationAt = 28;
constexpr uint32_t kIKTargetPositionAt = 33;
constexpr uint32_t kIKTargetTargetChannelAt = 38;

}  // namespace

bool cIKTargetConstProxy::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID ||
        iid == cIIKTarget::kIID)
        return KRAnswerInterface<cIIKTarget>(this, out);
    return false;
}

void cIKTargetConstProxy::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

cIKRPersistObject* cIKTargetConstProxy::GetIdentity() {
    cIKRPersistObject* owner = ViewOwner();
    return owner ? owner->GetIdentity() : nullptr;
}

uint32_t cIKTargetConstProxy::Field(uint32_t at) const { return LoadBlobU32(Record() + at); }

cIKRPersistObject* cIKTargetConstProxy::GetOwner() const {
    // Both indices were checked against the targets and their chains when the blob loaded.
    const cAnimBlobLayout& layout = Views().Layout();
    const uint32_t target = LoadBlobU16(Record() + kIKTargetOwnerAt);
    // Chains are numbered through the whole resource: if the target's firstChain is 4 and the
    // record stores chain 1, the owner is chain view 5.
    return Views().Chain(layout.Targets()[target].firstChain + LoadBlobU16(Record() + kIKTargetChainAt));
}

// A single unsigned byte, so the result lies between 0 and 255 and is never negative.
int32_t cIKTargetConstProxy::GetIndex() const { return Record()[kIKTargetIndexAt]; }
uint32_t cIKTargetConstProxy::GetNameId() const { return Field(kIKTargetNameAt); }
uint32_t cIKTargetConstProxy::GetMirroredNameId() const { return Field(kIKTargetMirroredNameAt); }
uint32_t cIKTargetConstProxy::GetOrientationId() const { return Field(kIKTargetOrientationAt); }
uint32_t cIKTargetConstProxy::GetSecondOrientationId() const { return Field(kIKTargetSecondOrientationAt); }
uint32_t cIKTargetConstProxy::GetPositionId() const { return Field(kIKTargetPositionAt); }
uint32_t cIKTargetConstProxy::GetTargetChannelId() const { return Field(kIKTargetTargetChannelAt); }

// The attribute picks which ids are compared, so a name stored as the position does not match an
// orientation channel. Orientation has two ids and either will do; an attribute outside these
// three matches nothing.
bool cIKTargetConstProxy::MatchesChannel(uint32_t nameId, uint32_t attributeId) const {
    switch (attributeId) {
    case kBoneOrientationAttribute: return nameId == GetOrientationId() || nameId == GetSecondOrientationId();
    case kBoneTranslationAttribute: return nameId == GetPositionId();
    case kIKTargetChannelAttribute: return nameId == GetTargetChannelId();
    default: return false;
    }
}

bool cIKTargetConstProxy::IsFirstPosition(uint32_t nameId) const { return GetIndex() == 0 && nameId == GetPositionId(); }
