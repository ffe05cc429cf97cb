/*
 * Declares the controller that supplies a fixed-function pass with its model transform at every
 * draw. One flag, set through the parameter interface, chooses between the entry's transform and
 * the identity. The same flag is the controller's whole identity for hashing and comparison.
 */
#pragma once
#include "materials/shaders/ShaderControllerBase.h"

#include <cstdint>

// The parameters of the fixed-function pass controller.
class cIShaderControllerFixedFunctionPass : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xca0ca1d4;

    // True: the model transform is the entry's geometry-to-camera transform; false: the
    // identity.
    virtual void SetUseGeometryTransform(bool on) = 0;
    virtual bool GetUseGeometryTransform() = 0;

protected:
    ~cIShaderControllerFixedFunctionPass() override = default;
};

// Marks a pass drawn by the fixed-function pipeline and sets its model transform for every
// draw.
class cShaderControllerFixedFunctionPass final : public cShaderControllerBase,
                                                 public cIShaderControllerFixedFunctionPass {
public:
    static constexpr uint32_t kCLSID = 0xca0ca1d9;

    static cIKRUnknown* Create();
    cShaderControllerFixedFunctionPass()
        : cShaderControllerBase(cIShaderControllerFixedFunctionPass::kIID,
                                static_cast<cIShaderControllerFixedFunctionPass*>(this)) {}

    // Both bases declare these three methods, so they are overridden here and forwarded to the
    // controller base; a reference taken through either interface then counts on the same object.
    bool QueryInterface(uint32_t iid, void** out) override { return cShaderControllerBase::QueryInterface(iid, out); }
    uint32_t AddRef() override { return cShaderControllerBase::AddRef(); }
    uint32_t Release() override { return cShaderControllerBase::Release(); }

    // Dynamic for either setting, since even the identity has to replace the transform of the
    // previous draw.
    int32_t GetDynamicStateFlags() override { return kDynamic; }
    void ApplyDynamicState(cKRRenderContext* context, const cKRDisplayListEntry* entry) override;

    void SetUseGeometryTransform(bool on) override { mUseGeometryTransform = on; }
    bool GetUseGeometryTransform() override { return mUseGeometryTransform; }

protected:
    uint32_t HashParameters() override { return mUseGeometryTransform ? 1u : 0u; }
    bool HasEqualParameters(cShaderControllerBase* other) override {
        // The cast is unchecked, so other must be a controller of this same class. A new parameter
        // has to enter both this comparison and the hash.
        return static_cast<cShaderControllerFixedFunctionPass*>(other)->mUseGeometryTransform == mUseGeometryTransform;
    }

private:
    ~cShaderControllerFixedFunctionPass() override = default;

    bool mUseGeometryTransform = true;
};
