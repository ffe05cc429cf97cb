#pragma once
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <cstdint>

// An object a pass may carry to draw something else in place of the entry's geometry
// (the clip-space rectangle renderer): it substitutes the part and adjusts the render
// shader context the pass is validated for. Pooled like the controllers.
class cIKRPassRenderer : public cIKRShareableRenderObject {
public:
    static constexpr uint32_t kIID = 0x2ced4fc6;

    // The renderer's own entry for the given one; valid while the renderer lives.
    virtual const cKRDisplayListEntry* SubstituteGeometryPart(const cKRDisplayListEntry* part,
                                                              cKRRenderContext* context) = 0;
    virtual cKRRenderShaderContext AdjustRenderShaderContext(const cKRRenderShaderContext& context) = 0;

protected:
    ~cIKRPassRenderer() override = default;
};
