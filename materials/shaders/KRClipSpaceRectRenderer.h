#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCreationSerial.h"
#include "materials/shaders/IKRPassRenderer.h"
#include "materials/shaders/KRShareableCounted.h"
#include "math/KRTransform.h"
#include "scenegraph/drawing/SGClipSpaceQuad.h"

#include <cstdint>

// The pass renderer of renderClipSpaceRect passes: the pass draws the clip-space quad grid,
// with an identity transform and no lights, in place of the entry's geometry. All of them
// are equal, so the material manager keeps one shared instance.
class cKRClipSpaceRectRenderer final : public cKRShareableCounted<cIKRPassRenderer> {
public:
    static constexpr uint32_t kCLSID = 0x6ced5005;
    // Answered without a reference: "is a clip-space renderer".
    static constexpr uint32_t kTypeTestIID = 0x2ced4fc7;

    static cIKRUnknown* Create() { return static_cast<cIKRPassRenderer*>(new cKRClipSpaceRectRenderer); }

    bool QueryInterface(uint32_t iid, void** out) override;
    void ReleaseDeviceResources() override {}
    uint32_t GetHash() override;
    bool IsEqual(cIKRShareableRenderObject* other) override;
    uint32_t GetCreationSerial() override { return mSerial; }

    const cKRDisplayListEntry* SubstituteGeometryPart(const cKRDisplayListEntry* part,
                                                      cKRRenderContext* context) override;
    cKRRenderShaderContext AdjustRenderShaderContext(const cKRRenderShaderContext& context) override;

    cSGClipSpaceQuad* GetQuad() { return mQuad.Get(); }

private:
    cKRClipSpaceRectRenderer();
    ~cKRClipSpaceRectRenderer() override = default;
    // Word 2 of the quad's context for the given viewer render type.
    uint32_t QuadFlagsWord(uint32_t renderType);

    cKRAutoRef<cSGClipSpaceQuad> mQuad;
    cKRTransform mIdentity;
    cKRDisplayListEntry mEntry;
    uint32_t mSerial = KRNextCreationSerial();
};
