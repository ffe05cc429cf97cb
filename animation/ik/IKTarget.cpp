/*
 * Keeps the names that tie an IK target to its channels, together with a case-insensitive id for
 * each, and saves and restores them. The setters go through SetNamed, which changes text and id as
 * a pair; the matching methods then compare ids alone. Read is the exception: it takes the ids
 * from the record.
 */
#include "animation/ik/IKTarget.h"

#include "animation/common/NameId.h"
#include "animation/ik/IKAttributeIds.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <string>

namespace {

// Null counts as empty text. The id is taken from the stored copy, so the two agree after every
// call.
void SetNamed(cKRString& text, uint32_t& id, const char* value) {
    text.AssignCString(value ? value : "");
    id = NameToIdNoCase(text.CStr());
}

}  // namespace

bool cIKTarget::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID ||
        iid == cIIKTarget::kIID)
        return KRAnswerInterface<cIIKTarget>(this, out);
    return false;
}

bool cIKTarget::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    // Everything is read into locals first, so a record that breaks off leaves the target as it
    // was.
    cKRString name, orientation, secondOrientation, position, targetChannel;
    if (!serializer->ReadClassHeader(&header)) return false;
    const int32_t index = serializer->ReadSint32();
    if (!serializer->ReadString(name) || !serializer->ReadString(orientation) ||
        !serializer->ReadString(secondOrientation) || !serializer->ReadString(position) ||
        !serializer->ReadString(targetChannel))
        return false;
    uint32_t ids[kIdCount];
    if (!serializer->ReadUint32Array(ids, kIdCount)) return false;
    mIndex = index;
    SetName(name.CStr());
    mOrientationName.AssignCString(orientation.CStr());
    mSecondOrientationName.AssignCString(secondOrientation.CStr());
    mPositionName.AssignCString(position.CStr());
    mTargetChannelName.AssignCString(targetChannel.CStr());
    // Has to follow SetName, which computes the name and mirrored-name ids itself and would
    // overwrite the stored ones.
    for (int i = 0; i < kIdCount; ++i) mIds[i] = ids[i];
    return true;
}

void cIKTarget::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cIKTarget::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    // The field order is the one Read expects. The mirrored name is not written, though its id
    // goes out with the array.
    return serializer->WriteClassHeader(header) && serializer->WriteSint32(mIndex) &&
           serializer->WriteString(mName) && serializer->WriteString(mOrientationName) &&
           serializer->WriteString(mSecondOrientationName) && serializer->WriteString(mPositionName) &&
           serializer->WriteString(mTargetChannelName) && serializer->WriteUint32Array(mIds, kIdCount);
}

void cIKTarget::SetName(const char* text) {
    SetNamed(mName, mIds[kName], text);
    std::string mirrored;
    // Mirrors the stored copy rather than the argument, so a null name is already empty text here.
    MirrorSideName(mName.CStr(), mirrored);
    SetNamed(mMirroredName, mIds[kMirroredName], mirrored.c_str());
}

void cIKTarget::SetOrientationName(const char* text) { SetNamed(mOrientationName, mIds[kOrientation], text); }

void cIKTarget::SetSecondOrientationName(const char* text) {
    SetNamed(mSecondOrientationName, mIds[kSecondOrientation], text);
}

void cIKTarget::SetPositionName(const char* text) { SetNamed(mPositionName, mIds[kPosition], text); }

void cIKTarget::SetTargetChannelName(const char* text) { SetNamed(mTargetChannelName, mIds[kTargetChannel], text); }

bool cIKTarget::MatchesChannel(uint32_t nameId, uint32_t attributeId) const {
    // The attribute picks which id to compare, so a bone's name matches differently for
    // orientation and translation. Orientation accepts either of two names; an attribute not
    // listed matches nothing.
    switch (attributeId) {
        case kBoneOrientationAttribute:
            return nameId == mIds[kOrientation] || nameId == mIds[kSecondOrientation];
        case kBoneTranslationAttribute:
            return nameId == mIds[kPosition];
        case kIKTargetChannelAttribute:
            return nameId == mIds[kTargetChannel];
        default:
            return false;
    }
}

// Only the target with index 0 can answer true, whatever its position name.
bool cIKTarget::IsFirstPosition(uint32_t nameId) const { return mIndex == 0 && nameId == mIds[kPosition]; }
