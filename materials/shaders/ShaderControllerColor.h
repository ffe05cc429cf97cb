/*
 * Declares three controllers, each split into an interface with setters, a plain parameter struct
 * and a final class that joins the two through cShaderControllerOf. The setters only store into
 * mParameters; the colour is worked out later, when state is added or applied.
 * GetDynamicStateFlags tells from those parameters whether the factor has to be set for each
 * entry. The light radiance controller also replaces the parameter hash and comparison, because it
 * accepts scales that differ slightly.
 */
#pragma once
#include "materials/shaders/ShaderControllerParameters.h"

#include <cstdint>

// The controllers that set the texture factor colour: from material values, from a light's
// colour, or animated alpha over a base colour.

class cIShaderControllerTextureLightColor : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2a8b1e97;
    virtual void SetColor(const sShaderColorSource& rgb, const sShaderScalarSource& alpha) = 0;
    virtual void SetAlpha(const sShaderScalarSource& alpha) = 0;
    virtual void SetShapeColorIndex(int32_t index) = 0;
    virtual void SetTextureLight(int32_t lightNumber, int32_t colorIndex) = 0;

protected:
    // Protected, so code that holds the interface cannot delete the object through it.
    ~cIShaderControllerTextureLightColor() override = default;
};

class cIShaderControllerLightRadiance : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0ba655de;
    virtual void SetLight(int32_t type, int32_t index, float red, float green, float blue) = 0;

protected:
    ~cIShaderControllerLightRadiance() override = default;
};

class cIShaderControllerAnimAlpha : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfcb89ab2;
    virtual void SetBaseColor(uint32_t argb) = 0;
    virtual void SetAnimation(float frequency, float phase, float startAlpha, float endAlpha, int32_t waveType) = 0;

protected:
    ~cIShaderControllerAnimAlpha() override = default;
};

// The defaults ask for neither a node colour nor a light: -1 switches each index off, as 0 is a
// usable index. textureLightNumber has an effect only while textureLightColorIndex is 0 or more.
struct sShaderTextureLightColorParameters {
    sShaderColorSource rgb;
    sShaderScalarSource alpha;
    int32_t shapeColorIndex = -1;
    int32_t textureLightColorIndex = -1;
    int32_t textureLightNumber = 0;
};
class cShaderControllerTextureLightColor final
    : public cShaderControllerOf<sShaderTextureLightColorParameters, cIShaderControllerTextureLightColor> {
public:
    static constexpr uint32_t kCLSID = 0x2a8b1e9b;
    // The cast fixes which base the returned cIKRUnknown pointer belongs to, that of
    // cIShaderController.
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerTextureLightColor); }

    int32_t GetDynamicStateFlags() override;
    void AddStaticState(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) override;
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;

    // Replaces both sources, so a SetAlpha meant to change the alpha has to come after it; an
    // earlier one is overwritten.
    void SetColor(const sShaderColorSource& rgb, const sShaderScalarSource& alpha) override {
        mParameters.rgb = rgb;
        mParameters.alpha = alpha;
    }
    void SetAlpha(const sShaderScalarSource& alpha) override { mParameters.alpha = alpha; }
    void SetShapeColorIndex(int32_t index) override { mParameters.shapeColorIndex = index; }
    // A negative colorIndex turns the light's colour off, whatever the light number.
    void SetTextureLight(int32_t lightNumber, int32_t colorIndex) override {
        mParameters.textureLightNumber = lightNumber;
        mParameters.textureLightColorIndex = colorIndex;
    }

private:
    // The sources' colour times scale (alpha, red, green, blue) as the texture factor.
    void SetFactor(nKRGraphic4::cIDeviceState* state, const sShaderAttributeData& data,
                   const float scale[kShaderColorRecordCount]) const;
    // What multiplies the sources for the entry: its node colour and its texture light's
    // colour, each when asked for and present.
    void EntryScale(const cKRDisplayListEntry* entry, float out[kShaderColorRecordCount]) const;
};

struct sShaderLightRadianceParameters {
    // Has to stay equal to kNoLight in the class below, or a controller on which SetLight was
    // never called would report itself as dynamic.
    int32_t type = 12;  // no light
    int32_t index = 0;
    float scale[3] = {0.0f, 0.0f, 0.0f};
};
class cShaderControllerLightRadiance final
    : public cShaderControllerOf<sShaderLightRadianceParameters, cIShaderControllerLightRadiance> {
public:
    static constexpr uint32_t kCLSID = 0x0ba655e3;
    static constexpr int32_t kNoLight = 12;
    // Scales whose ordered bit patterns lie within [-32, 31] of each other are equal.
    static constexpr int64_t kMaxBelow = -32;
    // The steps are relative to the size of the value: just above 1.0 one step is about 1.2e-7, so
    // 31 steps allow a difference of about 3.7e-6.
    static constexpr int64_t kMaxAbove = 31;
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerLightRadiance); }

    // With a light type set, the colour comes from the entry's own lights and cannot be known
    // before the draw. With kNoLight the scales have no effect.
    int32_t GetDynamicStateFlags() override { return mParameters.type == kNoLight ? 0 : kDynamic; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void SetLight(int32_t type, int32_t index, float red, float green, float blue) override;
    // Whether the floats' bit patterns, as ordered integers, differ by -32 to 31.
    static bool ScalesMatch(float a, float b);

protected:
    uint32_t HashParameters() override;
    // Compares type and index exactly and the three scales through ScalesMatch.
    bool HasEqualParameters(cShaderControllerBase* other) override;
};

struct sShaderAnimAlphaParameters {
    // White with a full alpha byte, though FactorAt uses only the lower 24 bits and takes the
    // alpha from the wave.
    uint32_t baseColor = 0xffffffffu;
    float frequency = 0.0f;
    float phase = 0.0f;
    float startAlpha = 0.0f;
    float endAlpha = 1.0f;
    int32_t waveType = 1;
};
class cShaderControllerAnimAlpha final
    : public cShaderControllerOf<sShaderAnimAlphaParameters, cIShaderControllerAnimAlpha> {
public:
    static constexpr uint32_t kCLSID = 0x9cb89ab9;
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerAnimAlpha); }

    // Dynamic whatever the parameters, since the factor follows the context's frame time. It does
    // not depend on the entry, so draws at the same frame time get the same factor.
    int32_t GetDynamicStateFlags() override { return kDynamic; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void SetBaseColor(uint32_t argb) override { mParameters.baseColor = argb; }
    void SetAnimation(float frequency, float phase, float startAlpha, float endAlpha, int32_t waveType) override;
    // The texture factor at a time.
    uint32_t FactorAt(float time) const;
};
