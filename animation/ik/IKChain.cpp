/*
 * Holds one inverse-kinematics problem as strings plus a table of ids, and moves it to and from a
 * serialized record. Setters that take text derive the ids from it, while setters that take an id
 * store it and make the text its raw bytes, so a string and its id need not hash to each other.
 * Reading takes the strategy first, then names and ids, then targets, in the same order as
 * writing. The channel queries compare ids only and pass on to the targets what the chain itself
 * does not claim.
 */
#include "animation/ik/IKChain.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/common/NameId.h"
#include "animation/ik/IKAttributeIds.h"
#include "animation/ik/IKStrategy7DOF.h"
#include "animation/ik/IKStrategyLookAt.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <string>

namespace {

// The only classes a chain record may embed as its strategy.
constexpr uint32_t kStrategyClasses[] = {cIKStrategy7DOF::kCLSID, cIKStrategyLookAt::kCLSID};

// "l_..." and "r_..." swapped over the whole string, zero bytes included.
cKRString MirroredBytes(const cKRString& name) {
    // Working on a copy of the whole string keeps what follows a zero byte, because MirrorSideName
    // gets a C string and sees only the part before it. If the first byte is zero, that part is
    // empty and the name comes back unchanged.
    std::string bytes = name.ToStdString();
    std::string mirrored;
    MirrorSideName(bytes.c_str(), mirrored);
    // The mirror touches only the first byte; the rest (past a zero byte too) is kept.
    if (!bytes.empty() && !mirrored.empty()) bytes[0] = mirrored[0];
    return cKRString(bytes);
}

}  // namespace

// Targets are counted and may outlive the chain, so each must lose its owner pointer here. Going
// from the back means no erase has to shift the remaining entries.
cIKChain::~cIKChain() {
    while (!mTargets.empty()) RemoveTarget(uint32_t(mTargets.size() - 1));
}

// An unknown id returns false and leaves *out as it was.
bool cIKChain::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID ||
        iid == cIIKChain::kIID)
        return KRAnswerInterface<cIIKChain>(this, out);
    return false;
}

bool cIKChain::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header)) return false;
    cKRAutoRef<cIIKStrategy> strategy;
    if (!ReadAnimEmbeddedObject(serializer, "cIKChain strategy", kStrategyClasses, cIIKStrategy::kIID,
                                strategy.ReceiveVoid()))
        return false;
    // The strategy is replaced before the names are read, so a false result from a later step
    // still leaves the new strategy in place.
    mStrategy = strategy.Get();
    return ReadNames(serializer, header.mVersion) && ReadTargets(serializer);
}

bool cIKChain::ReadNames(cIKRPersistInputSerializer* serializer, uint32_t version) {
    // A version 7 record has neither the auxiliary string nor its two ids: the string stays empty
    // and both ids become 0, which the queries below take as a chain without an auxiliary.
    const bool auxiliary = version >= kAuxiliaryVersion;
    cKRString name, first, second, pole, aux, channel;
    // The reads follow the order of the record, and everything goes into locals first, so a failed
    // string read leaves the names and ids of the chain untouched.
    if (!serializer->ReadString(name) || !serializer->ReadString(first) || !serializer->ReadString(second) ||
        !serializer->ReadString(pole) || (auxiliary && !serializer->ReadString(aux)) ||
        !serializer->ReadString(channel))
        return false;
    const uint32_t firstId = serializer->ReadUint32();
    const uint32_t secondId = serializer->ReadUint32();
    const uint32_t poleId = serializer->ReadUint32();
    const uint32_t auxId = auxiliary ? serializer->ReadUint32() : 0;
    const uint32_t mirroredAuxId = auxiliary ? serializer->ReadUint32() : 0;
    const uint32_t channelId = serializer->ReadUint32();
    SetMirroredPair(mName, kName, mMirroredName, kMirroredName, name);
    SetMirroredPair(mFirstBone, kFirstBone, mMirroredFirstBone, kMirroredFirstBone, first);
    SetMirroredPair(mSecondBone, kSecondBone, mMirroredSecondBone, kMirroredSecondBone, second);
    mPole.AssignChars(pole.CStr(), pole.Length());
    mAuxiliary.AssignChars(aux.CStr(), aux.Length());
    mChainChannel.AssignChars(channel.CStr(), channel.Length());
    // These stored ids must be assigned after SetMirroredPair, which has just put hashes of the
    // text into the bone slots. A bone set by id has only the id's bytes as text, and hashing
    // those would not give the id back. The name's id and the mirrored name and bone ids are not
    // in the record and stay as derived from the text.
    mIds[kFirstBone] = firstId;
    mIds[kSecondBone] = secondId;
    mIds[kPole] = poleId;
    mIds[kAuxiliary] = auxId;
    mIds[kMirroredAuxiliary] = mirroredAuxId;
    mIds[kChainChannel] = channelId;
    return true;
}

bool cIKChain::ReadTargets(cIKRPersistInputSerializer* serializer) {
    return ReadAnimOwnedRefs<cIIKTarget>(serializer, "cIKChain targets",
                                         [this](cIIKTarget* target) { AddTarget(target); });
}

void cIKChain::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cIKChain::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    // Stays null without a strategy, and the null is then passed on to WriteEmbeddedObject.
    cKRAutoRef<cIKRSerializable> strategy;
    if (mStrategy) mStrategy->QueryInterface(cIKRSerializable::kIID, strategy.ReceiveVoid());
    if (!serializer->WriteClassHeader(header) || !serializer->WriteEmbeddedObject(strategy) ||
        !serializer->WriteString(mName) || !serializer->WriteString(mFirstBone) ||
        !serializer->WriteString(mSecondBone) || !serializer->WriteString(mPole) ||
        !serializer->WriteString(mAuxiliary) || !serializer->WriteString(mChainChannel))
        return false;
    // Must match the order in which ReadNames takes the ids. The auxiliary pair is written
    // unconditionally because the header carries kVersion, which is not below kAuxiliaryVersion.
    const uint32_t ids[] = {GetFirstBoneId(), GetSecondBoneId(),        GetPoleId(),
                            GetAuxiliaryId(), GetMirroredAuxiliaryId(), GetChainChannelId()};
    if (!serializer->WriteUint32Array(ids, 6) || !serializer->WriteUint32(GetTargetCount())) return false;
    for (const cKRAutoRef<cIIKTarget>& target : mTargets)
        if (!serializer->WriteObjectRef(target.Get())) return false;
    return true;
}

void cIKChain::SetMirroredPair(cKRString& text, eId id, cKRString& mirrored, eId mirroredId, const cKRString& name) {
    text.AssignChars(name.CStr(), name.Length());
    const cKRString mirror = MirroredBytes(name);
    mirrored.AssignChars(mirror.CStr(), mirror.Length());
    // The ids are hashed from the C strings, so only the bytes before the first zero count,
    // although the strings keep all of them.
    mIds[id] = NameToIdNoCase(text.CStr());
    mIds[mirroredId] = NameToIdNoCase(mirrored.CStr());
}

void cIKChain::SetIdBytes(cKRString& text, eId slot, uint32_t id) {
    // The id's four bytes in memory order (little-endian), zero bytes included.
    const char bytes[4] = {char(id & 0xff), char((id >> 8) & 0xff), char((id >> 16) & 0xff), char(id >> 24)};
    // For example, id 0x61626364 gives the text "dcba". Only this slot changes; its mirrored
    // counterpart keeps its old text and id.
    text.AssignChars(bytes, 4);
    mIds[slot] = id;
}

void cIKChain::SetName(const char* text) {
    SetMirroredPair(mName, kName, mMirroredName, kMirroredName, cKRString(text));
}

void cIKChain::SetFirstBoneName(const char* text) {
    SetMirroredPair(mFirstBone, kFirstBone, mMirroredFirstBone, kMirroredFirstBone, cKRString(text));
}

void cIKChain::SetSecondBoneName(const char* text) {
    SetMirroredPair(mSecondBone, kSecondBone, mMirroredSecondBone, kMirroredSecondBone, cKRString(text));
}

void cIKChain::SetPoleName(const char* text) {
    mPole.AssignCString(text ? text : "");
    mIds[kPole] = NameToIdNoCase(mPole.CStr());
}

void cIKChain::SetAuxiliaryName(const char* text) {
    mAuxiliary.AssignCString(text ? text : "");
    std::string mirrored;
    MirrorSideName(mAuxiliary.CStr(), mirrored);
    mIds[kAuxiliary] = NameToIdNoCase(mAuxiliary.CStr());
    mIds[kMirroredAuxiliary] = NameToIdNoCase(mirrored.c_str());
}

void cIKChain::SetChainChannelName(const char* text) {
    mChainChannel.AssignCString(text ? text : "");
    mIds[kChainChannel] = NameToIdNoCase(mChainChannel.CStr());
}

void cIKChain::AddTarget(cIIKTarget* target) {
    if (!target) return;
    mTargets.emplace_back(target);
    target->SetOwner(this);
}

void cIKChain::RemoveTarget(uint32_t index) {
    if (index >= mTargets.size()) return;
    // The local reference keeps the target alive after the erase, so its owner can still be
    // cleared. Later targets move down by one: removing index 1 of three puts the old index 2 at
    // 1.
    cKRAutoRef<cIIKTarget> target = std::move(mTargets[index]);
    mTargets.erase(mTargets.begin() + index);
    target->SetOwner(nullptr);
}

int32_t cIKChain::FindTarget(const cIIKTarget* target) const {
    for (size_t i = 0; i < mTargets.size(); ++i)
        if (mTargets[i].Get() == target) return int32_t(i);
    return -1;
}

bool cIKChain::MatchesChannel(uint32_t nameId, uint32_t attributeId) const {
    // Name and attribute must both match: the pole's id with any attribute but translation is not
    // claimed here and goes on to the targets.
    if (attributeId == kBoneTranslationAttribute && nameId == mIds[kPole]) return true;
    if (attributeId == kIKChainChannelAttribute && nameId == mIds[kChainChannel]) return true;
    for (const cKRAutoRef<cIIKTarget>& target : mTargets)
        if (target->MatchesChannel(nameId, attributeId)) return true;
    return false;
}

bool cIKChain::IsPositionChannel(uint32_t nameId) const {
    // An auxiliary id of 0 counts as no auxiliary. With any other value the pole is not accepted
    // here and only the targets can claim the id.
    if (mIds[kAuxiliary] == 0 && nameId == mIds[kPole]) return true;
    for (const cKRAutoRef<cIIKTarget>& target : mTargets)
        if (target->IsFirstPosition(nameId)) return true;
    return false;
}

bool cIKChain::HasTargetIndex(int32_t index) const {
    // The auxiliary takes index 1 even if no target carries it. Other indexes are compared with
    // each target's own GetIndex value, not its place in the list.
    if (index == 1 && mIds[kAuxiliary] != 0) return true;
    for (const cKRAutoRef<cIIKTarget>& target : mTargets)
        if (target->GetIndex() == index) return true;
    return false;
}
