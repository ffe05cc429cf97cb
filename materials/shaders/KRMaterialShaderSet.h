/*
 * Declares the mutable store behind a material's shaders, whose content is one description read
 * out by reference. Instances come from Create or Clone, as the constructor is private. Pass-level
 * calls name their pass by index and may come in any pass order, because the list grows on demand;
 * shader-level calls change the description directly.
 */
#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "materials/shaders/IKRMaterialShaderSet.h"
#include "materials/shaders/KRShaderDescription.h"

#include <cstdint>

// Holds the shader description the material parser fills pass by pass (see
// cIKRMaterialShaderSet).
class cKRMaterialShaderSet final : public cKRUnknownOf<cIKRMaterialShaderSet> {
public:
    static constexpr uint32_t kCLSID = 0x7c17ff25;

    static cIKRUnknown* Create() { return static_cast<cIKRMaterialShaderSet*>(new cKRMaterialShaderSet); }

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Clone(uint32_t iid, void** out) override;
    // The layer belongs to the whole description, so setting it creates no pass.
    void SetLayer(int32_t layer) override { mDescription.layer = layer; }
    void SetPassRenderer(int32_t pass, cIKRPassRenderer* renderer) override;
    void SetPreprocessVertexProgram(int32_t pass, nKRGraphic4::cIVertexProgram* program) override;
    void SetOutputVertexFormat(int32_t pass, nKRGraphic4::cIVertexFormat* format) override;
    void AddPreprocessController(int32_t pass, cIShaderController* controller) override;
    void AddPassController(int32_t pass, cIShaderController* controller) override;
    void AddShaderController(cIShaderController* controller) override;
    void AddPassState(int32_t pass, const nKRGraphic4::cStateValue& state) override;
    void AddShaderState(const nKRGraphic4::cStateValue& state) override;
    // A stage of kShaderTextureStages or more is ignored.
    void SetPassTexture(int32_t pass, uint32_t stage, const char* textureName, uint32_t bufferIndex) override;
    void SetVertexProgram(int32_t pass, nKRGraphic4::cIVertexProgram* program) override;
    void SetPixelProgram(int32_t pass, nKRGraphic4::cIPixelProgram* program) override;
    void SetUseGeomVertexDataState(int32_t pass, bool on) override;
    void SetModifiedEachFrameHint(int32_t pass, bool on) override;
    void SetRenderEachFrame(int32_t pass, bool on) override;
    void SetClipAlways(int32_t pass, bool on) override;
    uint32_t SetLightRange(uint32_t lightType, int32_t min, int32_t max) override;
    // The reference is to the live description: later setter calls show through it, and pointers
    // to its passes may dangle once the list grows.
    const cKRShaderDescription& GetDescription() override { return mDescription; }
    // The controller searches set *out to null first and return false when nothing answers.
    bool FindPreprocessController(int32_t pass, uint32_t iid, void** out) override;
    bool FindPassController(int32_t pass, uint32_t iid, void** out) override;
    bool FindShaderController(uint32_t iid, void** out) override;
    cIKRTextureInit* GetPassTexture(int32_t pass, uint32_t stage) override;

private:
    cKRMaterialShaderSet() = default;
    ~cKRMaterialShaderSet() override = default;
    // The pass, grown to when needed; null for an index below 0 or beyond kMaxPasses.
    cKRShaderPassDescription* PassAt(int32_t pass);
    // The existing pass, or null.
    cKRShaderPassDescription* ExistingPass(int32_t pass);

    // No method here removes a pass or a controller; the lists only get longer.
    cKRShaderDescription mDescription;
};
