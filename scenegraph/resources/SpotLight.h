#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/IKRShapeVolume.h"
#include "scenegraph/resources/StandardLightBase.h"

// A point light that shines along its negative z axis within a cone: full inside the
// inner cone (coneAngle, the full opening), blended linearly in cosine out to the outer
// cone (coneAngle + conePenumbra), nothing beyond. Its bounds are the axis cone with its
// apex at the light and its base at the range (an axis cone volume made by class id).
// Block "cSpotLight" version 5: the standard-light block, the falloff rate, the two
// angles and the range (which a read derives again).
class cSpotLight final : public cStandardLightBase {
public:
    static constexpr uint32_t kCLSID = 0xc9c81bad;
    static constexpr char kClassName[] = "cSpotLight";
    static constexpr uint32_t kVersion = 5;
    static constexpr float kDefaultFalloffRate = 0.4f;

    static cIKRUnknown* Create() { return static_cast<cILight*>(new cSpotLight); }

    uint32_t GetLightType() override { return kSGLightSpot; }
    cIKRShapeVolume* GetBoundingVolume() override { return mCone.Get(); }
    float GetRadianceAt(const Vector3f& point) override;
    float GetMaxRadianceInBox(const cKRBoundingBox& box, const cKRTransform& transform) override;
    void SetFalloffRate(float value) override;
    void SetRange(float value) override;
    void Recompute() override { UpdateDependentAttributes(); }
    float GetFalloffRate() override { return mFalloffRate; }
    float GetRange() override { return mRange; }
    void SetConeAngle(float value) override;
    void SetConePenumbra(float value) override;
    float GetConeAngle() override { return mConeAngle; }
    float GetConePenumbra() override { return mConePenumbra; }
    float GetCosInnerCone() const { return mCosInnerCone; }
    float GetCosOuterCone() const { return mCosOuterCone; }
    float GetIntensity() const { return mIntensity; }

    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetTypeCode() override { return "5sl"; }

protected:
    void UpdateDependentAttributes() override;
    void GetKindShaderParameters(float out[8]) override;

private:
    cSpotLight();
    ~cSpotLight() override = default;

    // The cone that encloses the light's reach for this range.
    void FillCone(float range);

    float mFalloffRate = kDefaultFalloffRate;
    float mRange = 0.0f;
    float mConeAngle = 0.0f;
    float mConePenumbra = 0.0f;
    float mIntensity = 0.0f;
    float mCosOuterCone = 0.0f;
    float mCosInnerCone = 0.0f;
    cKRAutoRef<cIKRShapeVolume> mCone;
};
