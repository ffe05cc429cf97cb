/*
 * Loads and saves the editable animation, keeps the owner of its event channel and targets in
 * step, and answers lookups over the target list. Read and Write walk the same sequence of class
 * header, base record, scalars, event channel and targets, so a change to one needs its
 * counterpart in the other. Whatever comes in through SetEventChannel or AddTarget gets this
 * resource as its owner and loses it on replacement, removal or destruction. The searches run
 * linearly and dereference entries without a test, which works because AddTarget refuses null.
 */
#include "animation/resources/AnimResource.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/channels/ISharedChannel.h"
#include "animation/resources/AnimDetailChannels.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/persist/SGKeyValueText.h"

#include <cmath>

namespace {

// The side-phase octant: pi/8 - turn angle x 4/pi, truncated, in its low three bits.
// Angles whose value does not fit an int32 (or is not finite) give octant 0 rather than
// an undefined conversion.
constexpr float kOctantBias = 0.39269909f;
constexpr float kOctantsPerRadian = 1.2732395f;
constexpr double kInt32Limit = 2147483648.0;

// Truncation goes towards zero, and the unsigned cast wraps negative results: a turn of pi/2 gives
// 0.39 - 2 = -1.61, hence -1, whose low three bits are 7. A turn of -pi/2 gives 2.39 and octant 2.
int32_t SideOctant(float turnAngle) {
    const float value = kOctantBias - turnAngle * kOctantsPerRadian;
    if (!std::isfinite(value) || std::fabs(double(value)) >= kInt32Limit) return 0;
    return int32_t(uint32_t(int64_t(value)) & 7u);
}

}  // namespace

cAnimResource::~cAnimResource() {
    // The channel and the targets are reference counted and may outlive this object, so their
    // owner is cleared before it goes. Taking targets from the back moves no other entries.
    if (mEventChannel) mEventChannel->SetOwner(nullptr);
    while (!mTargets.empty()) RemoveTarget(uint32_t(mTargets.size() - 1));
}

bool cAnimResource::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAnimResource::kIID) return KRAnswerInterface<cIAnimResource>(this, out);
    return cSGResource::QueryInterface(iid, out);
}

// The version found in the class header decides which scalars are expected. The first stage that
// fails ends the read, and what earlier stages stored stays in place.
bool cAnimResource::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
    if (!ReadScalars(serializer, header.mVersion) || !ReadEventChannel(serializer)) return false;
    return ReadAnimOwnedRefs<cIAnimTarget>(serializer, "cAnimResource targets",
                                           [this](cIAnimTarget* target) { AddTarget(target); });
}

bool cAnimResource::ReadScalars(cIKRPersistInputSerializer* serializer, uint32_t version) {
    cKRString label, properties;
    if (!serializer->ReadString(label) || !serializer->ReadString(properties)) return false;
    mLabel.AssignCString(label.CStr());
    mPropertyText.AssignCString(properties.CStr());
    mDuration = serializer->ReadFloat32();
    mHeadingOffset = serializer->ReadFloat32();
    mLocoType = int32_t(serializer->ReadUint32());
    // A type 2 from a version 25 record becomes 11, while a 2 from version 26 on is kept.
    if (version < kCycleTypeVersion && mLocoType == kOldCycleType) mLocoType = kCycleType;
    mTravelDistance = serializer->ReadFloat32();
    mPhase = serializer->ReadFloat32();
    // A field missing from an older record takes no bytes there, so reading it anyway would shift
    // every later field. The member then keeps its present value, which is 0 in a new resource.
    if (version >= kMatchSpeedVersion) mMatchSpeed = serializer->ReadFloat32();
    if (version >= kParamGVersion) mParamG = serializer->ReadFloat32();
    // The record keeps the turn angle before the speed.
    mTurnAngle = serializer->ReadFloat32();
    mSpeed = serializer->ReadFloat32();
    mParamJ = serializer->ReadFloat32();
    mParamK = serializer->ReadFloat32();
    mParamL = int32_t(serializer->ReadUint32());
    mFlagA = serializer->ReadUint32() != 0;
    mFlagB = serializer->ReadUint32() != 0;
    return true;
}

bool cAnimResource::ReadEventChannel(cIKRPersistInputSerializer* serializer) {
    cKRAutoRef<cIEventChannel> channel;
    // A reference that is null or cannot be resolved means an animation without an event channel
    // and does not fail the read.
    if (!serializer->ReadRef(cIEventChannel::kIID, channel.ReceiveVoid()) || !channel) return true;
    // SetEventChannel sets the owner without asking, so a channel that already has one must be
    // refused before that call.
    if (channel->GetOwner()) {
        LogAnimRecordFailure("cAnimResource event channel", "gives a second owner to the channel", 0);
        return false;
    }
    SetEventChannel(channel);
    return true;
}

void cAnimResource::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// GetClassInfo reports kVersion, so WriteScalars must include every field that ReadScalars makes
// depend on the version. The target count goes out just before the target references.
bool cAnimResource::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    if (!serializer->WriteClassHeader(header) || !cSGResource::Write(serializer) || !WriteScalars(serializer) ||
        !serializer->WriteObjectRef(mEventChannel.Get()) || !serializer->WriteUint32(GetTargetCount()))
        return false;
    for (const cKRAutoRef<cIAnimTarget>& target : mTargets)
        if (!serializer->WriteObjectRef(target.Get())) return false;
    return true;
}

// Must match ReadScalars field by field. Signed numbers pass through uint32_t and come back
// unchanged, -1 included.
bool cAnimResource::WriteScalars(cIKRPersistOutputSerializer* serializer) const {
    return serializer->WriteCString(GetLabel()) && serializer->WriteCString(GetPropertyText()) &&
           serializer->WriteFloat32(GetDuration()) && serializer->WriteFloat32(GetHeadingOffset()) &&
           serializer->WriteUint32(uint32_t(GetLocoType())) && serializer->WriteFloat32(GetTravelDistance()) &&
           serializer->WriteFloat32(GetPhase()) && serializer->WriteFloat32(GetMatchSpeed()) &&
           serializer->WriteFloat32(GetParamG()) && serializer->WriteFloat32(GetTurnAngle()) &&
           serializer->WriteFloat32(GetSpeed()) && serializer->WriteFloat32(GetParamJ()) &&
           serializer->WriteFloat32(GetParamK()) && serializer->WriteUint32(uint32_t(GetParamL())) &&
           serializer->WriteUint32(GetFlagA() ? 1 : 0) && serializer->WriteUint32(GetFlagB() ? 1 : 0);
}

void cAnimResource::SetProperty(const char* key, const char* value) {
    SetDelimitedKeyValue(mPropertyText, key, value, kPropertySeparator);
}

void cAnimResource::GetProperty(const char* key, cKRString& out) const {
    GetDelimitedKeyValue(mPropertyText.CStr(), key, out, kPropertySeparator);
}

// Null is ignored, so a channel can be replaced but not cleared here. The old owner is reset
// before the new one is set; setting the same channel again therefore still ends with this
// resource as owner.
void cAnimResource::SetEventChannel(cIEventChannel* channel) {
    if (!channel) return;
    if (mEventChannel) mEventChannel->SetOwner(nullptr);
    mEventChannel = channel;
    channel->SetOwner(static_cast<cISGResource*>(this));
}

void cAnimResource::AddTarget(cIAnimTarget* target) {
    if (!target) return;
    mTargets.emplace_back(target);
    target->SetOwner(static_cast<cISGResource*>(this));
}

// The reference is moved out before the erase, which keeps the target alive until its owner has
// been cleared. Later targets move down by one, so indices held by a caller change. An index past
// the end does nothing.
void cAnimResource::RemoveTarget(uint32_t index) {
    if (index >= mTargets.size()) return;
    cKRAutoRef<cIAnimTarget> target = std::move(mTargets[index]);
    mTargets.erase(mTargets.begin() + index);
    target->SetOwner(nullptr);
}

// A start at or past the end gives -1, so a caller can resume a search at the last index found
// plus one.
template <class Test>
int32_t cAnimResource::FindTarget(uint32_t start, Test test) const {
    for (size_t i = start; i < mTargets.size(); ++i)
        if (test(*mTargets[i])) return int32_t(i);
    return -1;
}

cIAnimTarget* cAnimResource::FindTargetOfKind(int32_t kind, uint32_t start) {
    const int32_t index = FindTarget(start, [kind](const cIAnimTarget& target) { return target.GetKind() == kind; });
    return index < 0 ? nullptr : mTargets[size_t(index)].Get();
}

const cIAnimTarget* cAnimResource::FindTargetOfKind(int32_t kind, uint32_t start) const {
    // The non-const search changes nothing, so the cast only lets both versions share it.
    return const_cast<cAnimResource*>(this)->FindTargetOfKind(kind, start);
}

cIAnimTarget* cAnimResource::FindBoneTarget(uint32_t start) {
    const int32_t index = FindTarget(start, [](const cIAnimTarget& target) { return target.IsBoneTarget(); });
    return index < 0 ? nullptr : mTargets[size_t(index)].Get();
}

const cIAnimTarget* cAnimResource::FindBoneTarget(uint32_t start) const {
    return const_cast<cAnimResource*>(this)->FindBoneTarget(start);
}

// Does its work once: the flag is cleared at the end, and later calls return at once. Bone targets
// are tested for detail bones and face morph targets for detail morphs; other kinds are left
// alone.
void cAnimResource::StripDetailChannels() {
    if (!mStripPending) return;
    for (const cKRAutoRef<cIAnimTarget>& target : mTargets) {
        const bool bones = target->IsBoneTarget();
        if (!bones && target->GetKind() != cIAnimTarget::kFaceMorphKind) continue;
        // Runs from last to first, so a removal cannot disturb the indices still to be visited.
        for (uint32_t i = target->GetChannelCount(); i-- > 0;) {
            cISharedChannel* channel = target->GetChannel(i);
            if (bones ? IsDetailBoneChannel(channel) : IsDetailMorphChannel(channel)) target->RemoveChannel(i);
        }
    }
    mStripPending = false;
}

void cAnimResource::GetInstanceId(sAnimResourceKey& out) const {
    const cKRResKey& key = Key();
    out.instance = key.mInstance;
    out.instanceHigh = key.mHighInstance;
}

// The side equal to flip gets the stored phase, the other one half a cycle more with the whole
// part dropped: 0.75 gives 1.25, then 0.25. Only phases of exactly 0 or 0.5 can flip. At phase 0
// and octant 2, side true gets 0 and side false 0.5.
float cAnimResource::GetSidePhase(bool side) const {
    const int32_t octant = SideOctant(mTurnAngle);
    const bool flip = (mPhase == 0.0f && (octant == 2 || octant == 3)) || (mPhase == 0.5f && (octant == 1 || octant == 2));
    if (side == flip) return mPhase;
    const float shifted = mPhase + 0.5f;
    return shifted - std::trunc(shifted);
}

// Compares addresses, so null or a target held elsewhere gives -1.
int32_t cAnimResource::IndexOfTarget(const cIAnimTarget* target) const {
    for (size_t i = 0; i < mTargets.size(); ++i)
        if (mTargets[i].Get() == target) return int32_t(i);
    return -1;
}

uint32_t cAnimResource::CountTargetsOfKind(int32_t kind) const {
    uint32_t count = 0;
    for (const cKRAutoRef<cIAnimTarget>& target : mTargets)
        if (target->GetKind() == kind) ++count;
    return count;
}

uint32_t cAnimResource::CountBoneTargets() const {
    uint32_t count = 0;
    for (const cKRAutoRef<cIAnimTarget>& target : mTargets)
        if (target->IsBoneTarget()) ++count;
    return count;
}

bool cAnimResource::HasIKTargetIndex(int32_t index) const {
    for (const cKRAutoRef<cIAnimTarget>& target : mTargets)
        if (target->HasIKTargetIndex(index)) return true;
    return false;
}
