/*
 * Keeps the colour, scales and group name that the standard lights share, and routes their changes
 * into the kind's own derivation. The colour and scale setters ignore a value that changes
 * nothing, then call the virtual UpdateDependentAttributes. Shader parameters are built in two
 * steps, the common words here and the rest by the kind. The read and write helpers handle a block
 * nested in the kind's own, so a kind calls them after its header and before its own fields.
 */
#include "scenegraph/resources/StandardLightBase.h"

#include "framework/text/KRString.h"
#include "scenegraph/resources/SGLightMath.h"

namespace {
constexpr uint32_t kColorFloats = 3;
}

void cStandardLightBase::SetGroupName(const char* name) {
    cSGNameHandle::FromNameLowerCase(&mGroupName, name);
    // The name enters no derived value, so the users are told directly, even when the name is the
    // same.
    Tell(kSGMsgLightDependentAttributesChanged);
}

void cStandardLightBase::SetColor(const Vector3f& color) {
    // The test is against the stored colour, so a run of tiny steps takes effect once their sum
    // leaves the tolerance.
    if (SGColorsWithinTolerance(mColor, color)) return;
    mColor = color;
    UpdateDependentAttributes();
}

void cStandardLightBase::SetDiffuseScale(float value) {
    if (value == mDiffuseScale) return;
    mDiffuseScale = value;
    UpdateDependentAttributes();
}

void cStandardLightBase::SetRelSpecularScale(float value) {
    if (value == mRelSpecularScale) return;
    mRelSpecularScale = value;
    UpdateDependentAttributes();
}

float cStandardLightBase::GetRange() { return kSGUnboundedLightRange; }

void cStandardLightBase::GetShaderParameters(float out[8], void*) {
    // Cleared first, so words that a kind does not fill reach the shader as 0.
    for (uint32_t i = 0; i < 8; ++i) out[i] = 0.0f;
    out[0] = mColor.x * mDiffuseScale;
    out[1] = mColor.y * mDiffuseScale;
    out[2] = mColor.z * mDiffuseScale;
    GetKindShaderParameters(out);
}

bool cStandardLightBase::ReadStandardPart(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer) || !ReadLightPart(serializer))
        return false;
    cKRString group;
    if (!serializer->ReadString(group)) return false;
    // An empty stored group must leave the light without one, so the old handle is dropped before
    // the test.
    mGroupName.Release();
    if (group.Length() > 0) cSGNameHandle::FromNameLowerCase(&mGroupName, group.CStr());
    mDiffuseScale = serializer->ReadFloat32();
    mRelSpecularScale = serializer->ReadFloat32();
    float color[kColorFloats] = {};
    if (!serializer->ReadFloat32Array(color, kColorFloats)) return false;
    mColor = {color[0], color[1], color[2]};
    // This virtual call runs the kind's derivation before the kind has read its own fields, so a
    // kind with such fields must derive again after them.
    UpdateDependentAttributes();
    return true;
}

bool cStandardLightBase::WriteStandardPart(cIKRPersistOutputSerializer* serializer) {
    cKRString group;
    group.AssignCString(mGroupName.GetString());
    const float color[kColorFloats] = {mColor.x, mColor.y, mColor.z};
    return WriteHeader(serializer, kClassName, 0, kVersion) && cSGResource::Write(serializer) &&
           WriteLightPart(serializer) && serializer->WriteString(group) && serializer->WriteFloat32(mDiffuseScale) &&
           serializer->WriteFloat32(mRelSpecularScale) && serializer->WriteFloat32Array(color, kColorFloats);
}

void cStandardLightBase::CopyStandardPartInto(cStandardLightBase* clone) {
    CopyLightPartInto(clone);
    clone->mDiffuseScale = mDiffuseScale;
    clone->mRelSpecularScale = mRelSpecularScale;
    clone->mColor = mColor;
    clone->mGroupName = mGroupName;
}
