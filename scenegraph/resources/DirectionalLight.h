#pragma once
#include "scenegraph/resources/StandardLightBase.h"

// Light from one direction (the light's negative z axis): the same radiance (its
// intensity, a quarter of the colour's length times the diffuse scale) at every point; no
// bounds. Block "cDirectionalLight" version 1: the standard-light block.
class cDirectionalLight final : public cStandardLightBase {
public:
    static constexpr uint32_t kCLSID = 0xc9c81ba3;
    static constexpr char kClassName[] = "cDirectionalLight";
    static constexpr uint32_t kVersion = 1;

    static cIKRUnknown* Create() { return static_cast<cILight*>(new cDirectionalLight); }

    uint32_t GetLightType() override { return kSGLightDirectional; }
    float GetRadianceAt(const Vector3f&) override { return mIntensity; }
    float GetMaxRadianceInBox(const cKRBoundingBox&, const cKRTransform&) override { return mIntensity; }
    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetTypeCode() override { return "5dl"; }

protected:
    void UpdateDependentAttributes() override;
    void GetKindShaderParameters(float out[8]) override { out[3] = mRelSpecularScale; }

private:
    cDirectionalLight() = default;
    ~cDirectionalLight() override = default;

    float mIntensity = 0.0f;
};
