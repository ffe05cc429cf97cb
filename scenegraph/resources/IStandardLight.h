#pragma once
#include "scenegraph/resources/ILight.h"

// The four standard kinds (ambient, directional, point, spot): a colour, a diffuse and a
// relative specular scale and a group name, and for point and spot lights a falloff rate
// and the range derived from them. Setters of what a kind lacks do nothing; getters of
// what it lacks answer the neutral value (range 10000, others 0).
class cIStandardLight : public cILight {
public:
    static constexpr uint32_t kIID = 0xea932e72;

    // Interns the name without case and always tells the users, changed or not.
    virtual void SetGroupName(const char* name) = 0;
    // A colour within the tolerance of the stored one changes nothing.
    virtual void SetColor(const Vector3f& color) = 0;
    virtual void SetDiffuseScale(float value) = 0;
    virtual void SetRelSpecularScale(float value) = 0;
    virtual void SetFalloffRate(float value) = 0;
    // Sets the range and bounds directly; the next recomputation replaces it.
    virtual void SetRange(float value) = 0;
    // Derives the range, intensity and bounds again (point and spot lights).
    virtual void Recompute() = 0;
    virtual void SetConeAngle(float value) = 0;
    virtual void SetConePenumbra(float value) = 0;
    // Null when the light has no group name.
    virtual const char* GetGroupName() = 0;
    // The kind's eight shader parameters (colour times diffuse scale, then the kind's own).
    virtual void GetShaderParameters(float out[8], void* unused) = 0;
    virtual void GetColor(Vector3f* out) = 0;
    virtual float GetDiffuseScale() = 0;
    virtual float GetRelSpecularScale() = 0;
    virtual float GetFalloffRate() = 0;
    virtual float GetRange() = 0;
    virtual float GetConeAngle() = 0;
    virtual float GetConePenumbra() = 0;
};
