#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRPassRenderer;
class cIKRTextureInit;
class cIShaderController;
struct cKRShaderDescription;
namespace nKRGraphic4 {
class cIPixelProgram;
class cIVertexFormat;
class cIVertexProgram;
class cStateValue;
}  // namespace nKRGraphic4

// The builder of one shader block: one setter per field of the shader description. Pass
// indices below 0 are ignored by every setter; one at or beyond the pass count grows the
// list with default passes (up to kMaxPasses; a larger index is ignored).
class cIKRMaterialShaderSet : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5c17ff18;
    static constexpr int32_t kMaxPasses = 256;

    // A new shader set with a copy of the whole description (references added).
    virtual bool Clone(uint32_t iid, void** out) = 0;
    virtual void SetLayer(int32_t layer) = 0;
    virtual void SetPassRenderer(int32_t pass, cIKRPassRenderer* renderer) = 0;
    virtual void SetPreprocessVertexProgram(int32_t pass, nKRGraphic4::cIVertexProgram* program) = 0;
    virtual void SetOutputVertexFormat(int32_t pass, nKRGraphic4::cIVertexFormat* format) = 0;
    virtual void AddPreprocessController(int32_t pass, cIShaderController* controller) = 0;
    virtual void AddPassController(int32_t pass, cIShaderController* controller) = 0;
    virtual void AddShaderController(cIShaderController* controller) = 0;
    virtual void AddPassState(int32_t pass, const nKRGraphic4::cStateValue& state) = 0;
    virtual void AddShaderState(const nKRGraphic4::cStateValue& state) = 0;
    // The stage's texture by name (the texture manager finds or loads it); stages from 16
    // on are ignored.
    virtual void SetPassTexture(int32_t pass, uint32_t stage, const char* textureName, uint32_t bufferIndex) = 0;
    virtual void SetVertexProgram(int32_t pass, nKRGraphic4::cIVertexProgram* program) = 0;
    virtual void SetPixelProgram(int32_t pass, nKRGraphic4::cIPixelProgram* program) = 0;
    virtual void SetUseGeomVertexDataState(int32_t pass, bool on) = 0;
    virtual void SetModifiedEachFrameHint(int32_t pass, bool on) = 0;
    virtual void SetRenderEachFrame(int32_t pass, bool on) = 0;
    virtual void SetClipAlways(int32_t pass, bool on) = 0;
    // Light types 0 to 11; others are ignored. Answers the type.
    virtual uint32_t SetLightRange(uint32_t lightType, int32_t min, int32_t max) = 0;
    virtual const cKRShaderDescription& GetDescription() = 0;
    // The first controller of the list answering iid (out gets it with a reference); false
    // for a pass that does not exist, which is not made.
    virtual bool FindPreprocessController(int32_t pass, uint32_t iid, void** out) = 0;
    virtual bool FindPassController(int32_t pass, uint32_t iid, void** out) = 0;
    virtual bool FindShaderController(uint32_t iid, void** out) = 0;
    // Null for a pass or stage that does not exist or an empty handle.
    virtual cIKRTextureInit* GetPassTexture(int32_t pass, uint32_t stage) = 0;

protected:
    ~cIKRMaterialShaderSet() override = default;
};
