#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/IKRShapeVolume.h"
#include "scenegraph/resources/StandardLightBase.h"

// Light from a point, falling off with the square of the distance (quadratic rate
// falloffRate) and ending at its range, where it drops to the application's cutoff; its
// bounds are the sphere of that radius about the light (a sphere volume made by class
// id). Block "cPointLight" version 5: the standard-light block, the falloff rate and the
// range (which a read derives again).
class cPointLight final : public cStandardLightBase {
public:
    static constexpr uint32_t kCLSID = 0xc9c81ba9;
    static constexpr char kClassName[] = "cPointLight";
    static constexpr uint32_t kVersion = 5;
    static constexpr float kDefaultFalloffRate = 0.4f;

    static cIKRUnknown* Create() { return static_cast<cILight*>(new cPointLight); }

    uint32_t GetLightType() override { return kSGLightPoint; }
    cIKRShapeVolume* GetBoundingVolume() override { return mSphere.Get(); }
    float GetRadianceAt(const Vector3f& point) override;
    float GetMaxRadianceInBox(const cKRBoundingBox& box, const cKRTransform& transform) override;
    void SetFalloffRate(float value) override;
    void SetRange(float value) override;
    void Recompute() override { UpdateDependentAttributes(); }
    float GetFalloffRate() override { return mFalloffRate; }
    float GetRange() override { return mRange; }
    float GetIntensity() const { return mIntensity; }

    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetTypeCode() override { return "5pl"; }

protected:
    void UpdateDependentAttributes() override;
    void GetKindShaderParameters(float out[8]) override;

private:
    cPointLight();
    ~cPointLight() override = default;

    void SetSphereRadius(float radius);

    float mFalloffRate = kDefaultFalloffRate;
    float mRange = 0.0f;
    float mIntensity = 0.0f;
    cKRAutoRef<cIKRShapeVolume> mSphere;
};
