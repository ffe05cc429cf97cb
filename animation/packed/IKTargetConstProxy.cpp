#include "animation/packed/IKTargetConstProxy.h"

#include "animation/ik/IKAttributeIds.h"
#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimBlobViews.h"

namespace {

constexpr uint32_t kOwnerAt = 8;
constexpr uint32_t kChainAt = 10;
constexpr uint32_t kIndexAt = 12;
constexpr uint32_t kNameAt = 13;
constexpr uint32_t kMirroredNameAt = 18;
constexpr uint32_t kOrientationAt = 23;
constexpr uint32_t kSecondOrientationAt = 28;
constexpr uint32_t kPositionAt = 33;
constexpr uint32_t kTargetChannelAt = 38;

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
    const uint32_t target = LoadBlobU16(Record() + kOwnerAt);
    return Views().Chain(layout.Targets()[target].firstChain + LoadBlobU16(Record() + kChainAt));
}

int32_t cIKTargetConstProxy::GetIndex() const { return Record()[kIndexAt]; }
uint32_t cIKTargetConstProxy::GetNameId() const { return Field(kNameAt); }
uint32_t cIKTargetConstProxy::GetMirroredNameId() const { return Field(kMirroredNameAt); }
uint32_t cIKTargetConstProxy::GetOrientationId() const { return Field(kOrientationAt); }
uint32_t cIKTargetConstProxy::GetSecondOrientationId() const { return Field(kSecondOrientationAt); }
uint32_t cIKTargetConstProxy::GetPositionId() const { return Field(kPositionAt); }
uint32_t cIKTargetConstProxy::GetTargetChannelId() const { return Field(kTargetChannelAt); }

bool cIKTargetConstProxy::MatchesChannel(uint32_t nameId, uint32_t attributeId) const {
    switch (attributeId) {
    case kBoneOrientationAttribute: return nameId == GetOrientationId() || nameId == GetSecondOrientationId();
    case kBoneTranslationAttribute: return nameId == GetPositionId();
    case kIKTargetChannelAttribute: return nameId == GetTargetChannelId();
    default: return false;
    }
}

bool cIKTargetConstProxy::IsFirstPosition(uint32_t nameId) const { return GetIndex() == 0 && nameId == GetPositionId(); }
