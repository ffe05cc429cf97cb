#pragma once
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <cstdint>

namespace nKRGraphic4 {
class cIDeviceCaps;
class cIDeviceState;
}  // namespace nKRGraphic4

// The part of a shader pass that cannot be fixed when the pass is built: it checks the
// device and the render shader context at validation, may add static state to the pass's
// state block and, when dynamic, sets state for every draw. Controllers are pooled by the
// material manager, so equal controllers of different materials are one object.
class cIShaderController : public cIKRShareableRenderObject {
public:
    static constexpr uint32_t kIID = 0x2d2df503;
    // GetDynamicStateFlags bits: called for every draw; told by RestoreState when another
    // shader takes over.
    static constexpr int32_t kDynamic = 1;
    static constexpr int32_t kNeedsRestore = 2;

    // Checks what the controller needs (messages only when verbose) and fixes its hash.
    virtual bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                const cKRRenderShaderContext& context, bool hardware,
                                                bool verbose) = 0;
    // While the pass's state block is recorded.
    virtual void AddStaticState(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) = 0;
    virtual int32_t GetDynamicStateFlags() = 0;
    // For every draw of the pass, in list order.
    virtual void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) = 0;
    // Neutral values before the device validates the pass.
    virtual void ApplyForValidation(nKRGraphic4::cIDeviceState* state, const cKRRenderShaderContext& context) = 0;
    virtual void RestoreState(cKRRenderContext* context) = 0;

protected:
    ~cIShaderController() override = default;
};
