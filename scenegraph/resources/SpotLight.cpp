/*
 * Computes how strongly a cone-shaped light reaches a point and keeps its derived values in step
 * with its parameters. Most setters store a changed value and run UpdateDependentAttributes, which
 * limits the angles, derives range, intensity and cosines, refits the bounding cone and tells the
 * users. SetRange instead replaces the derived range, which holds until the next derivation.
 * GetRadianceAt works from these cached values, so they must be derived before it is asked. Read
 * ends with a derivation, while Clone copies the results.
 */
#include "scenegraph/resources/SpotLight.h"

#include "math/KRShapeVolumes.h"
#include "scenegraph/resources/SGLightMath.h"
#include "scenegraph/resources/SGLightVolumes.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kDirectedIntensityFactor = 0.25f;
// The widest outer cone: 178.2 degrees (the float 0x40470d23).
constexpr float kMaxConeSum = 3.1101768f;
// Falloff rate, cone angle, penumbra and range follow the standard-light block.
constexpr uint32_t kOwnFloats = 4;
}  // namespace

cSpotLight::cSpotLight() : mCone(SGMakeLightVolume(cKRAxisConeVolume::kCLSID)) {}

void cSpotLight::FillCone(float range) {
    // Without a volume there is nothing to fit, and the light works on without bounds.
    if (!mCone) return;
    auto* cone = static_cast<sKRAxisConeData*>(mCone->GetData());
    cone->shape.halfHeight = range * 0.5f;
    // The angles are full openings, hence the half. For range 10 and a sum of 90 degrees the
    // radius is 10, the half height 5 and the centre at z = -5. The limit on the sum keeps the
    // tangent finite, at about 64.
    cone->shape.radius = std::tan((mConeAngle + mConePenumbra) * 0.5f) * range;
    cone->centre = {0.0f, 0.0f, -range * 0.5f};
}

float cSpotLight::GetRadianceAt(const Vector3f& point) {
    const float q = Vector3fDot(point, point);
    // The negated tests also turn away NaN. The light's own position gives 0, which keeps the
    // division by distance below valid.
    if (!(q > 0.0f) || !(q < mRange * mRange)) return 0.0f;
    const float distance = std::sqrt(q);
    const float ahead = -point.z;
    // ahead / distance is the cosine of the angle off the axis. Multiplying instead avoids a
    // division for points outside the cone.
    if (!(distance * mCosOuterCone < ahead)) return 0.0f;
    const float full = SGFalloff(mIntensity, q, mFalloffRate);
    // With no penumbra both cosines are equal, so a point past the outer test returns here and the
    // zero divisor below is not reached.
    if (!(ahead < distance * mCosInnerCone)) return full;
    // With cosines 0.5 outer and 0.9 inner, a point at 0.7 gets half of the full value.
    return full * ((ahead / distance - mCosOuterCone) / (mCosInnerCone - mCosOuterCone));
}

// Gives the greatest radiance among the sample points of the box, or 0 if none of them is lit.
float cSpotLight::GetMaxRadianceInBox(const cKRBoundingBox& box, const cKRTransform& transform) {
    Vector3f points[kSGMaxBoxSamples];
    const unsigned count = SGBoxSamplePoints(box, transform, true, points);
    float greatest = 0.0f;
    for (unsigned i = 0; i < count; ++i) greatest = std::max(greatest, GetRadianceAt(points[i]));
    return greatest;
}

void cSpotLight::SetFalloffRate(float value) {
    if (value == mFalloffRate) return;
    mFalloffRate = value;
    UpdateDependentAttributes();
}

void cSpotLight::SetConeAngle(float value) {
    if (value == mConeAngle) return;
    mConeAngle = value;
    UpdateDependentAttributes();
}

void cSpotLight::SetConePenumbra(float value) {
    if (value == mConePenumbra) return;
    mConePenumbra = value;
    UpdateDependentAttributes();
}

// Does not run UpdateDependentAttributes, which would derive the range again and overwrite this
// value. The cone is refitted before the users hear of new bounds.
void cSpotLight::SetRange(float value) {
    if (value == mRange) return;
    mRange = value;
    FillCone(value);
    Tell(kSGMsgBoundsUpdated);
    Tell(kSGMsgLightDependentAttributesChanged);
}

void cSpotLight::UpdateDependentAttributes() {
    mConeAngle = std::fabs(mConeAngle);
    mConePenumbra = std::fabs(mConePenumbra);
    // A sum that is too wide gives the whole limit to the inner cone: angle 3 and penumbra 1
    // become 3.1101768 and 0.
    if (mConeAngle + mConePenumbra > kMaxConeSum) {
        mConeAngle = kMaxConeSum;
        mConePenumbra = 0.0f;
    }
    mRange = SGLightRange(mColor, mDiffuseScale, mFalloffRate, SGLightRangeCutoff());
    // The intensity uses a quarter of the diffuse scale, the range all of it: a scale of 2 enters
    // here as 0.5.
    mIntensity = SGLightIntensity(mColor, mDiffuseScale * kDirectedIntensityFactor);
    mCosOuterCone = std::cos((mConePenumbra + mConeAngle) * 0.5f);
    mCosInnerCone = std::cos(mConeAngle * 0.5f);
    FillCone(mRange);
    Tell(kSGMsgBoundsUpdated);
    // The base sends the attribute message, so it comes last, when all derived fields are set.
    cStandardLightBase::UpdateDependentAttributes();
}

void cSpotLight::GetKindShaderParameters(float out[8]) {
    out[3] = mRelSpecularScale;
    out[4] = mFalloffRate;
    out[5] = mRange;
    out[6] = mConeAngle;
    out[7] = mConePenumbra;
}

bool cSpotLight::Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) {
    if (!out) return false;
    cKRAutoRef<cSpotLight> clone(new cSpotLight);
    CopyStandardPartInto(clone);
    clone->mFalloffRate = mFalloffRate;
    // The derived values are copied, not recomputed, so a range given through SetRange survives.
    clone->mRange = mRange;
    clone->mConeAngle = mConeAngle;
    clone->mConePenumbra = mConePenumbra;
    clone->mIntensity = mIntensity;
    clone->mCosOuterCone = mCosOuterCone;
    clone->mCosInnerCone = mCosInnerCone;
    // The clone has its own volume from the constructor, so only the cone's data is carried over.
    SGCopyLightVolume(mCone, clone->mCone, sizeof(sKRAxisConeData));
    return clone->QueryInterface(iid, out);
}

void cSpotLight::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cSpotLight::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !ReadStandardPart(serializer)) return false;
    float own[kOwnFloats] = {};
    if (!serializer->ReadFloat32Array(own, kOwnFloats)) return false;
    mFalloffRate = own[0];
    mConeAngle = own[1];
    mConePenumbra = own[2];
    mRange = own[3];
    // ReadStandardPart has already run this derivation, but with the old rate and angles. The
    // second run uses the values just read and replaces the stored range.
    UpdateDependentAttributes();
    return true;
}

bool cSpotLight::Write(cIKRPersistOutputSerializer* serializer) {
    const float own[kOwnFloats] = {mFalloffRate, mConeAngle, mConePenumbra, mRange};
    return WriteHeader(serializer, kClassName, kCLSID, kVersion) && WriteStandardPart(serializer) &&
           serializer->WriteFloat32Array(own, kOwnFloats);
}
