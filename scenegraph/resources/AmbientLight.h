#pragma once
#include "scenegraph/resources/StandardLightBase.h"

// Light from everywhere: the same radiance (its intensity, the colour's length times the
// diffuse scale) at every point; no bounds. Block "cAmbientLight" version 1: the
// standard-light block.
class cAmbientLight final : public cStandardLightBase {
public:
    static constexpr uint32_t kCLSID = 0xc9c81b9b;
    static constexpr char kClassName[] = "cAmbientLight";
    static constexpr uint32_t kVersion = 1;

    static cIKRUnknown* Create() { return static_cast<cILight*>(new cAmbientLight); }

    uint32_t GetLightType() override { return kSGLightAmbient; }
    float GetRadianceAt(const Vector3f&) override { return mIntensity; }
    float GetMaxRadianceInBox(const cKRBoundingBox&, const cKRTransform&) override { return mIntensity; }
    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetTypeCode() override { return "5al"; }

protected:
    void UpdateDependentAttributes() override;

private:
    cAmbientLight() = default;
    ~cAmbientLight() override = default;

    float mIntensity = 0.0f;
};
