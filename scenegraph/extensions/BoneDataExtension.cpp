/*
 * Stores a bone's three axis selectors, a factor and a rotation as a scene-graph extension, and
 * moves them to and from a serializer. Read and Write handle the fields in the same fixed order
 * after the headers, so a change to one needs the same change in the other. Interface queries this
 * class does not answer go on to cExtension.
 */
#include "scenegraph/extensions/BoneDataExtension.h"

#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/extensions/SGNumberText.h"

#include <string>

namespace {

// The letter of an axis selector; selectors outside 0-2 print as none.
char AxisLetter(int32_t axis, char none) {
    switch (axis) {
        case 0: return 'X';
        case 1: return 'Y';
        case 2: return 'Z';
        default: return none;
    }
}

}  // namespace

// The cast by way of cIExtension settles which of the two base classes supplies the returned
// pointer. No reference is added here, unlike in Clone.
cIKRUnknown* cBoneDataExtension::Create() { return static_cast<cIExtension*>(new cBoneDataExtension); }

bool cBoneDataExtension::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIBoneDataExtension::kIID) return KRAnswerInterface<cIBoneDataExtension>(this, out);
    return cExtension::QueryInterface(iid, out);
}

bool cBoneDataExtension::IsSupportedInterface(uint32_t iid) {
    return iid == cIBoneDataExtension::kIID || cExtension::IsSupportedInterface(iid);
}

cIExtension* cBoneDataExtension::Clone() {
    auto* clone = new cBoneDataExtension;
    clone->mAxisH = mAxisH;
    clone->mAxisM = mAxisM;
    clone->mAxisS = mAxisS;
    clone->mFactorS = mFactorS;
    clone->mRotation = mRotation;
    clone->AddRef();
    return clone;
}

// A new object, with selectors 3, 0 and 1 and factor 1, gives "(HN MX SY)"; with factor 0.5 it
// gives "(HN MX SY:0.50)".
void cBoneDataExtension::GetName(cKRString& out) {
    // The M selector has no "none" letter: anything but Y and Z prints as X.
    std::string text = "(H";
    text += AxisLetter(mAxisH, 'N');
    text += " M";
    text += AxisLetter(mAxisM, 'X');
    text += " S";
    text += AxisLetter(mAxisS, 'N');
    if (mFactorS != 1.0f) {
        text += ':';
        SGAppendFloatFixed2(text, double(mFactorS));
    }
    text += ')';
    out.AssignChars(text.data(), uint32_t(text.size()));
}

bool cBoneDataExtension::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!ReadHeaders(serializer, &header)) return false;
    mAxisH = serializer->ReadSint32();
    mAxisM = serializer->ReadSint32();
    mAxisS = serializer->ReadSint32();
    mFactorS = serializer->ReadFloat32();
    // A version 3 block ends after the factor, so reading on would consume data that belongs to
    // whatever follows.
    if (header.mVersion < kRotationVersion) return true;
    float rotation[4];
    // Read into a local array first: a failure keeps the old rotation, although the selectors and
    // factor have already been replaced.
    if (!serializer->ReadFloat32Array(rotation, 4)) return false;
    mRotation = Quaternionf{rotation[0], rotation[1], rotation[2], rotation[3]};
    return true;
}

void cBoneDataExtension::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cBoneDataExtension::Write(cIKRPersistOutputSerializer* serializer) {
    const Quaternionf& rotation = GetRotation();
    const float values[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
    // The chain stops at the first failed write. The rotation is written unconditionally, which is
    // the layout Read expects from kRotationVersion on.
    return WriteHeaders(serializer) && serializer->WriteSint32(GetAxisH()) && serializer->WriteSint32(GetAxisM()) &&
           serializer->WriteSint32(GetAxisS()) && serializer->WriteFloat32(GetFactorS()) &&
           serializer->WriteFloat32Array(values, 4);
}
