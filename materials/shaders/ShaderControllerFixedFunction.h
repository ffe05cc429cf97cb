/*
 * Declares controllers that feed lights, material, model scale and depth offset to the
 * fixed-function pipeline, each paired with a small interface through which its parameters are
 * set. The shared template stores the parameters as one plain block, which it hashes and compares
 * so that equal controllers can be recognised. Setters only write to that block; the values reach
 * the device later, through the static-state or per-draw methods. GetDynamicStateFlags tells which
 * of these applies, and for the depth offset also that the state must be restored after the draw.
 */
#pragma once
#include "materials/shaders/ShaderControllerParameters.h"

#include <cstdint>

// The controllers of fixed-function passes: lights, material, model transform scale and
// depth offset.

class cIShaderControllerFFLighting : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4a0b687a;

protected:
    // Protected, so a holder of the interface cannot delete the object through it and has to use
    // Release.
    ~cIShaderControllerFFLighting() override = default;
};

// Sets the sources of the material. A colour setter replaces both the rgb and the alpha source,
// while an alpha setter leaves the rgb source as it was, so calling the alpha setter first loses
// its value.
class cIShaderControllerFFMatCoef : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x69ff7545;

    virtual void SetAmbient(const sShaderColorSource& rgb, const sShaderScalarSource& alpha) = 0;
    virtual void SetAmbientAlpha(const sShaderScalarSource& alpha) = 0;
    virtual void SetDiffuse(const sShaderColorSource& rgb, const sShaderScalarSource& alpha) = 0;
    virtual void SetDiffuseAlpha(const sShaderScalarSource& alpha) = 0;
    virtual void SetSpecular(const sShaderColorSource& rgb, const sShaderScalarSource& alpha) = 0;
    virtual void SetSpecularAlpha(const sShaderScalarSource& alpha) = 0;
    virtual void SetEmissive(const sShaderColorSource& rgb, const sShaderScalarSource& alpha) = 0;
    virtual void SetEmissiveAlpha(const sShaderScalarSource& alpha) = 0;
    virtual void SetPower(const sShaderScalarSource& power) = 0;
    // An index of 0 or more multiplies ambient and diffuse by that node colour and makes the
    // material per-draw; a negative index turns this off.
    virtual void SetShapeColorIndex(int32_t index) = 0;

protected:
    ~cIShaderControllerFFMatCoef() override = default;
};

class cIShaderControllerFFScaleModelTransform : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8b94423f;
    virtual void SetScale(const sShaderScalarSource& scale) = 0;

protected:
    ~cIShaderControllerFFScaleModelTransform() override = default;
};

class cIShaderControllerFFDepthOffset : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xad30a7b6;
    // Offset is a whole number of depth steps of 1/32768, and a positive value lowers the depth.
    virtual void SetOffset(int32_t offset) = 0;

protected:
    ~cIShaderControllerFFDepthOffset() override = default;
};

// The standard lights of the context as fixed-function lights.
class cShaderControllerFFLighting final : public cShaderControllerOf<sShaderNoParameters, cIShaderControllerFFLighting> {
public:
    static constexpr uint32_t kCLSID = 0xec0819ae;
    // The class reaches cIKRUnknown through both the controller base and its parameter interface,
    // so the cast picks one path; a direct conversion would be ambiguous.
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerFFLighting); }

    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;
    // Dynamic without condition, because the lights come from the entry being drawn.
    int32_t GetDynamicStateFlags() override { return kDynamic; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void ApplyForValidation(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) override;

protected:
    // No parameters: any two are equal.
    uint32_t HashParameters() override { return 0; }
};

// The fixed-function material from four colour sources and a power.
struct sShaderMatCoefParameters {
    sShaderColorSource colors[4];  // ambient, diffuse, specular, emissive
    // Kept apart from the rgb sources so that a colour's alpha can come from attribute data while
    // its rgb stays constant, or the reverse.
    sShaderScalarSource alphas[4];
    sShaderScalarSource power;
    // Negative means no node colour; 0 is already a valid index.
    int32_t shapeColorIndex = -1;
};
class cShaderControllerFFMatCoef final
    : public cShaderControllerOf<sShaderMatCoefParameters, cIShaderControllerFFMatCoef> {
public:
    static constexpr uint32_t kCLSID = 0x89ff754b;
    // The values index the colour and alpha arrays, and SetMaterial lists its targets in the same
    // order, so a reordering must be made in all of them. kColorCount has to stay last and equal
    // to the arrays' length of 4.
    enum eColor : uint32_t { kAmbient, kDiffuse, kSpecular, kEmissive, kColorCount };

    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerFFMatCoef); }
    cShaderControllerFFMatCoef();

    int32_t GetDynamicStateFlags() override;
    void AddStaticState(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) override;
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;

    void SetAmbient(const sShaderColorSource& rgb, const sShaderScalarSource& alpha) override { SetColor(kAmbient, rgb, alpha); }
    void SetAmbientAlpha(const sShaderScalarSource& alpha) override { mParameters.alphas[kAmbient] = alpha; }
    void SetDiffuse(const sShaderColorSource& rgb, const sShaderScalarSource& alpha) override { SetColor(kDiffuse, rgb, alpha); }
    void SetDiffuseAlpha(const sShaderScalarSource& alpha) override { mParameters.alphas[kDiffuse] = alpha; }
    void SetSpecular(const sShaderColorSource& rgb, const sShaderScalarSource& alpha) override { SetColor(kSpecular, rgb, alpha); }
    void SetSpecularAlpha(const sShaderScalarSource& alpha) override { mParameters.alphas[kSpecular] = alpha; }
    void SetEmissive(const sShaderColorSource& rgb, const sShaderScalarSource& alpha) override { SetColor(kEmissive, rgb, alpha); }
    void SetEmissiveAlpha(const sShaderScalarSource& alpha) override { mParameters.alphas[kEmissive] = alpha; }
    void SetPower(const sShaderScalarSource& power) override { mParameters.power = power; }
    void SetShapeColorIndex(int32_t index) override { mParameters.shapeColorIndex = index; }

private:
    // Both sources change together, so no alpha from an earlier call survives a new colour.
    void SetColor(eColor which, const sShaderColorSource& rgb, const sShaderScalarSource& alpha) {
        mParameters.colors[which] = rgb;
        mParameters.alphas[which] = alpha;
    }
    // nodeColor (alpha, red, green, blue) multiplies the ambient and diffuse colours; null:
    // none.
    void SetMaterial(nKRGraphic4::cIDeviceState* state, const sShaderAttributeData& data,
                     const float* nodeColor) const;
};

// The model transform: a uniform scale, then the geometry-to-camera transform.
class cShaderControllerFFScaleModelTransform final
    : public cShaderControllerOf<sShaderScalarSource, cIShaderControllerFFScaleModelTransform> {
public:
    static constexpr uint32_t kCLSID = 0xab94424b;
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerFFScaleModelTransform); }

    // Dynamic even for a constant scale, because the result also contains the entry's own
    // transform.
    int32_t GetDynamicStateFlags() override { return kDynamic; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void SetScale(const sShaderScalarSource& scale) override { mParameters = scale; }
};

// The projection with its depth moved by offset / 32768 of w: decals drawn over a surface.
struct sShaderDepthOffsetParameters {
    int32_t offset = 0;
};
class cShaderControllerFFDepthOffset final
    : public cShaderControllerOf<sShaderDepthOffsetParameters, cIShaderControllerFFDepthOffset> {
public:
    static constexpr uint32_t kCLSID = 0xcd30a7c0;
    // Negative, so that a positive offset reduces depth: offset 16 gives -16 / 32768, about
    // -0.00049 after the divide by w.
    static constexpr float kOffsetScale = -1.0f / 32768.0f;
    static cIKRUnknown* Create() { return static_cast<cIShaderController*>(new cShaderControllerFFDepthOffset); }

    // The offset is constant, but the projection it modifies is known only from the render context
    // at the draw. The restore flag goes with RestoreState: without it, later draws would inherit
    // the shifted projection.
    int32_t GetDynamicStateFlags() override { return kDynamic | kNeedsRestore; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;
    void RestoreState(cKRRenderContext* context) override;
    void SetOffset(int32_t offset) override { mParameters.offset = offset; }

protected:
    // Hashes the block's single field, so blocks that compare equal byte for byte also hash equal.
    uint32_t HashParameters() override { return HashUint32(static_cast<uint32_t>(mParameters.offset)); }
};
