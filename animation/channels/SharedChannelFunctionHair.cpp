/*
 * Stores and loads the parameters of a hair bone's spring and answers for the object's three
 * interfaces. Read and Write pass the floats through one flat array whose slots must agree in
 * both, and in the table of names used for failure messages. Loaded values are checked before they
 * replace the current ones.
 */
#include "animation/channels/SharedChannelFunctionHair.h"

#include "animation/channels/ChannelRecordReads.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The floats of the record after the mode, in order.
constexpr uint32_t kHairChannelFloatCount = 23;

// Entry i names slot i of the array in Read and Write, so a change of layout must be made in all
// three places.
constexpr const char* kHairChannelFloatNames[kHairChannelFloatCount] = {
    "inertia",           "rest translation x", "rest translation y", "rest translation z", "rest rotation x",
    "rest rotation y",   "rest rotation z",    "rest rotation w",    "minimum limit x",    "minimum limit y",
    "minimum limit z",   "maximum limit x",    "maximum limit y",    "maximum limit z",    "offset x",
    "offset y",          "offset z",           "stiffness x",        "stiffness y",        "stiffness z",
    "damping x",         "damping y",          "damping z"};

void HairChannelPutVector(float* out, const Vector3f& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

Vector3f HairChannelVector(const float* in) { return {in[0], in[1], in[2]}; }

// The failure text names the field; the value is logged as its bits.
bool HairChannelFloatsFinite(const float* values) {
    for (uint32_t i = 0; i < kHairChannelFloatCount; ++i) {
        if (std::isfinite(values[i])) continue;
        uint32_t bits = 0;
        // Copies the raw bits, since converting a NaN or an infinity to an integer is undefined.
        std::memcpy(&bits, &values[i], sizeof bits);
        const std::string field = std::string("cSharedChannelFunctionHair ") + kHairChannelFloatNames[i];
        LogAnimRecordFailure(field.c_str(), "is not a finite float (bits)", bits);
        return false;
    }
    return true;
}

}  // namespace

// Goes through cISharedChannel, the base QueryInterface also uses for cIKRUnknown, so both hand
// out the same identity pointer.
cIKRUnknown* cSharedChannelFunctionHair::Create() {
    return static_cast<cISharedChannel*>(new cSharedChannelFunctionHair);
}

// The three interfaces are separate bases of one object, so each needs its own cast. An unknown id
// clears the output and gives false.
bool cSharedChannelFunctionHair::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID ||
        iid == cISharedChannel::kIID)
        return KRAnswerInterface<cISharedChannel>(this, out);
    if (iid == cIHairParameters::kIID) return KRAnswerInterface<cIHairParameters>(this, out);
    if (iid == cIControlledChannel::kIID) return KRAnswerInterface<cIControlledChannel>(this, out);
    *out = nullptr;
    return false;
}

void cSharedChannelFunctionHair::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// Refuses a mode outside the range and keeps the old one. Read applies the same limits, so a
// stored mode can be loaded again.
bool cSharedChannelFunctionHair::SetMode(int32_t mode) {
    if (mode < 0 || mode >= kModeCount) return false;
    mMode = mode;
    return true;
}

// Having no keys does not make this channel constant: its value is written from outside and may
// change at any time.
bool cSharedChannelFunctionHair::UpdateConstant() {
    SetConstant(false);
    return false;
}

// Takes the mode, 23 floats and the flags in the order Write puts them, then assigns them together
// after the checks.
bool cSharedChannelFunctionHair::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!ReadHeaderAndBase(serializer, &header)) return false;
    const int32_t mode = serializer->ReadSint32();
    float values[kHairChannelFloatCount] = {};
    if (!serializer->ReadFloat32Array(values, kHairChannelFloatCount)) return false;
    const bool wind = serializer->ReadBool();
    // A version 1 record has no such value; reading one would consume data that belongs to
    // whatever follows. The flag is then false.
    const bool still = header.mVersion >= kStillFlagVersion ? serializer->ReadBool() : false;
    // Read in full first: a damaged record changes nothing.
    if (mode < 0 || mode >= kModeCount) {
        LogAnimRecordFailure("cSharedChannelFunctionHair mode", "is outside 0-2", uint32_t(mode));
        return false;
    }
    if (!HairChannelFloatsFinite(values)) return false;
    mMode = mode;
    // Slot 0 is the inertia, 1-3 and 4-7 the rest transform, and from 8 on come five vectors of
    // three floats, the last filling slots 20-22.
    mInertia = values[0];
    mRest.translation = HairChannelVector(values + 1);
    mRest.rotation = {values[4], values[5], values[6], values[7]};
    mMinimum = HairChannelVector(values + 8);
    mMaximum = HairChannelVector(values + 11);
    mOffset = HairChannelVector(values + 14);
    mStiffness = HairChannelVector(values + 17);
    mDamping = HairChannelVector(values + 20);
    mWind = wind;
    mStill = still;
    return true;
}

// Writes the still flag without a condition, which requires the class version to be at least
// kStillFlagVersion.
bool cSharedChannelFunctionHair::Write(cIKRPersistOutputSerializer* serializer) {
    if (!WriteHeaderAndBase(serializer) || !serializer->WriteSint32(mMode)) return false;
    float values[kHairChannelFloatCount] = {mInertia};
    HairChannelPutVector(values + 1, mRest.translation);
    // The rotation goes out as x, y, z, w, the order in which Read fills it.
    values[4] = mRest.rotation.x;
    values[5] = mRest.rotation.y;
    values[6] = mRest.rotation.z;
    values[7] = mRest.rotation.w;
    HairChannelPutVector(values + 8, mMinimum);
    HairChannelPutVector(values + 11, mMaximum);
    HairChannelPutVector(values + 14, mOffset);
    HairChannelPutVector(values + 17, mStiffness);
    HairChannelPutVector(values + 20, mDamping);
    return serializer->WriteFloat32Array(values, kHairChannelFloatCount) && serializer->WriteBool(mWind) &&
           serializer->WriteBool(mStill);
}
