/*
 * Evaluates a light sitting at the origin of its own space, with range and intensity derived from
 * colour, diffuse scale and falloff rate. A new falloff rate or a read record goes through
 * UpdateDependentAttributes, which refreshes both values and the bounding sphere before telling
 * users. SetRange bypasses that step and overrides the range and sphere alone.
 */
#include "scenegraph/resources/PointLight.h"

#include "math/KRShapeVolumes.h"
#include "scenegraph/resources/SGLightMath.h"
#include "scenegraph/resources/SGLightVolumes.h"

#include <algorithm>

namespace {
constexpr float kDirectedIntensityFactor = 0.25f;
// Falloff rate and range follow the standard-light block.
constexpr uint32_t kOwnFloats = 2;
}  // namespace

cPointLight::cPointLight() : mSphere(SGMakeLightVolume(cKRSphereVolume::kCLSID)) {}

void cPointLight::SetSphereRadius(float radius) {
    if (mSphere) static_cast<sKRSphereData*>(mSphere->GetData())->radius = radius;
}

float cPointLight::GetRadianceAt(const Vector3f& point) {
    // Squared distances avoid a square root, and the range itself is already dark: with range 5,
    // the point (3, 4, 0) gives q = 25, which is not below 25, so the result is 0.
    const float q = Vector3fDot(point, point);
    return q < mRange * mRange ? SGFalloff(mIntensity, q, mFalloffRate) : 0.0f;
}

float cPointLight::GetMaxRadianceInBox(const cKRBoundingBox& box, const cKRTransform& transform) {
    Vector3f points[kSGMaxBoxSamples];
    const unsigned count = SGBoxSamplePoints(box, transform, false, points);
    float greatest = 0.0f;
    for (unsigned i = 0; i < count; ++i) greatest = std::max(greatest, GetRadianceAt(points[i]));
    return greatest;
}

void cPointLight::SetFalloffRate(float value) {
    if (value == mFalloffRate) return;
    mFalloffRate = value;
    UpdateDependentAttributes();
}

void cPointLight::SetRange(float value) {
    if (value == mRange) return;
    // Intensity and falloff rate keep their values, and the next UpdateDependentAttributes
    // replaces this range with the derived one.
    mRange = value;
    SetSphereRadius(value);
    Tell(kSGMsgBoundsUpdated);
    Tell(kSGMsgLightDependentAttributesChanged);
}

void cPointLight::UpdateDependentAttributes() {
    // The range comes first because the sphere takes its radius from it, and the sphere is resized
    // before the bounds message so that a listener asking for the bounds finds the new ones. The
    // range uses the full diffuse scale; the quarter factor applies to the intensity alone.
    mRange = SGLightRange(mColor, mDiffuseScale, mFalloffRate, SGLightRangeCutoff());
    mIntensity = SGLightIntensity(mColor, mDiffuseScale * kDirectedIntensityFactor);
    SetSphereRadius(mRange);
    Tell(kSGMsgBoundsUpdated);
    cStandardLightBase::UpdateDependentAttributes();
}

void cPointLight::GetKindShaderParameters(float out[8]) {
    out[3] = mRelSpecularScale;
    out[4] = mFalloffRate;
    out[5] = mRange;
}

bool cPointLight::Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) {
    if (!out) return false;
    cKRAutoRef<cPointLight> clone(new cPointLight);
    CopyStandardPartInto(clone);
    // Derived values are copied, not recomputed, so a range set through SetRange survives cloning.
    clone->mFalloffRate = mFalloffRate;
    clone->mRange = mRange;
    clone->mIntensity = mIntensity;
    SGCopyLightVolume(mSphere, clone->mSphere, sizeof(sKRSphereData));
    return clone->QueryInterface(iid, out);
}

void cPointLight::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cPointLight::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !ReadStandardPart(serializer)) return false;
    // Read into a local array first, so a failed read leaves the falloff rate and range untouched.
    float own[kOwnFloats] = {};
    if (!serializer->ReadFloat32Array(own, kOwnFloats)) return false;
    mFalloffRate = own[0];
    mRange = own[1];
    UpdateDependentAttributes();
    return true;
}

bool cPointLight::Write(cIKRPersistOutputSerializer* serializer) {
    const float own[kOwnFloats] = {mFalloffRate, mRange};
    return WriteHeader(serializer, kClassName, kCLSID, kVersion) && WriteStandardPart(serializer) &&
           serializer->WriteFloat32Array(own, kOwnFloats);
}
