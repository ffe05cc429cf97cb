#pragma once
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/resources/IStandardLight.h"
#include "scenegraph/resources/LightT.h"

// The base of the four standard lights: colour, diffuse and relative specular scale and
// a group name. Every effective change runs the class's UpdateDependentAttributes, which
// derives what the kind derives and tells the users ("LightDependentAttributesChanged";
// point and spot lights tell "BoundsUpdated" first). Persisted block "cStandardLightBase"
// version 11: the resource part, the cLightT block (so the resource part comes twice),
// the group name, the two scales and the colour.
class cStandardLightBase : public cLightT<cIStandardLight, 0> {
    using Light = cLightT<cIStandardLight, 0>;

public:
    static constexpr char kClassName[] = "cStandardLightBase";
    static constexpr uint32_t kVersion = 11;

    const cIStandardLight* GetStandardLight() const override { return this; }
    cIStandardLight* GetStandardLight() override { return this; }

    void SetGroupName(const char* name) override;
    void SetColor(const Vector3f& color) override;
    void SetDiffuseScale(float value) override;
    void SetRelSpecularScale(float value) override;
    // The kinds without these leave them alone.
    void SetFalloffRate(float) override {}
    void SetRange(float) override {}
    void Recompute() override {}
    void SetConeAngle(float) override {}
    void SetConePenumbra(float) override {}
    const char* GetGroupName() override { return mGroupName.IsEmpty() ? nullptr : mGroupName.GetString(); }
    void GetShaderParameters(float out[8], void* unused) override;
    void GetColor(Vector3f* out) override { *out = mColor; }
    float GetDiffuseScale() override { return mDiffuseScale; }
    float GetRelSpecularScale() override { return mRelSpecularScale; }
    float GetFalloffRate() override { return 0.0f; }
    float GetRange() override;
    float GetConeAngle() override { return 0.0f; }
    float GetConePenumbra() override { return 0.0f; }

protected:
    cStandardLightBase() = default;
    ~cStandardLightBase() override = default;

    const cKREventTypeTable& GetEventTable() override { return SGStandardLightEventTable(); }

    // Derives the class's fields from the parameters, then tells the users.
    virtual void UpdateDependentAttributes() { Tell(kSGMsgLightDependentAttributesChanged); }
    // Words 3 to 7 of the shader parameters (words 0 to 2 are the scaled colour).
    virtual void GetKindShaderParameters(float out[8]) { (void)out; }

    // The block (its header not examined), then UpdateDependentAttributes.
    bool ReadStandardPart(cIKRPersistInputSerializer* serializer);
    bool WriteStandardPart(cIKRPersistOutputSerializer* serializer);
    // Copies the base's fields into a clone; nothing is derived or told.
    void CopyStandardPartInto(cStandardLightBase* clone);

    float mDiffuseScale = 0.0f;
    float mRelSpecularScale = 1.0f;
    Vector3f mColor;
    cSGNameHandle mGroupName;
};
