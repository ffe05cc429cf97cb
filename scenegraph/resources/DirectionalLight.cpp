/*
 * Implements a light with the same radiance at every point, cached when dependent attributes are
 * updated. Cloning copies the standard-light part plus that cached value, while the block stores
 * the class header followed by the standard part alone.
 */
#include "scenegraph/resources/DirectionalLight.h"

#include "scenegraph/resources/SGLightMath.h"

namespace {
// A directed light's intensity is a quarter of its scaled colour's length.
constexpr float kDirectedIntensityFactor = 0.25f;
}

bool cDirectionalLight::Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) {
    if (!out) return false;
    cKRAutoRef<cDirectionalLight> clone(new cDirectionalLight);
    CopyStandardPartInto(clone);
    clone->mIntensity = mIntensity;
    return clone->QueryInterface(iid, out);
}

void cDirectionalLight::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cDirectionalLight::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    return serializer->ReadClassHeader(&header) && ReadStandardPart(serializer);
}

bool cDirectionalLight::Write(cIKRPersistOutputSerializer* serializer) {
    return WriteHeader(serializer, kClassName, kCLSID, kVersion) && WriteStandardPart(serializer);
}

void cDirectionalLight::UpdateDependentAttributes() {
    // The quarter is applied through the scale argument: a colour of length 3 with diffuse scale 2
    // gives 3 * 2 * 0.25 = 1.5.
    mIntensity = SGLightIntensity(mColor, mDiffuseScale * kDirectedIntensityFactor);
    cStandardLightBase::UpdateDependentAttributes();
}
