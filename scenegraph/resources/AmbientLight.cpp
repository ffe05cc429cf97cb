/*
 * Implements a light whose radiance is one cached number, derived from colour and diffuse scale
 * whenever dependent attributes are updated. Cloning and block reading and writing delegate to the
 * standard-light part.
 */
#include "scenegraph/resources/AmbientLight.h"

#include "scenegraph/resources/SGLightMath.h"

bool cAmbientLight::Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) {
    if (!out) return false;
    cKRAutoRef<cAmbientLight> clone(new cAmbientLight);
    CopyStandardPartInto(clone);
    // The cached intensity is this class's own field, so it is copied separately; a new light
    // starts at 0.
    clone->mIntensity = mIntensity;
    return clone->QueryInterface(iid, out);
}

void cAmbientLight::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cAmbientLight::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    return serializer->ReadClassHeader(&header) && ReadStandardPart(serializer);
}

bool cAmbientLight::Write(cIKRPersistOutputSerializer* serializer) {
    return WriteHeader(serializer, kClassName, kCLSID, kVersion) && WriteStandardPart(serializer);
}

void cAmbientLight::UpdateDependentAttributes() {
    mIntensity = SGLightIntensity(mColor, mDiffuseScale);
    cStandardLightBase::UpdateDependentAttributes();
}
