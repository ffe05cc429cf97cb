#pragma once
#include "materials/shaders/IShaderControllerContextPredicate.h"
#include "materials/shaders/ShaderControllerBase.h"

#include <array>
#include <cstdint>
#include <vector>

// The static controller through which a material states what a pass needs of its render
// shader context: vertex-format elements, render-context flags, light counts by type, pose
// transforms, morph target channels and the viewer render type. A pass whose context does
// not satisfy it fails validation, so the material falls back to another shader block.
class cShaderControllerContextPredicate final : public cShaderControllerBase,
                                                public cIShaderControllerContextPredicate {
public:
    static constexpr uint32_t kCLSID = 0x2d2f66ad;
    static constexpr uint32_t kFlagCount = 3;
    static constexpr uint32_t kLightTypeCount = 12;

    // One element requirement as hashed and compared: no padding.
    struct sElementRequirement {
        uint32_t usageId = 0;
        uint8_t usageIndex = 0;
        uint8_t requirement = 0;
        uint8_t zero[2] = {0, 0};
    };
    static_assert(sizeof(sElementRequirement) == 8);

    static cIKRUnknown* Create();
    cShaderControllerContextPredicate();

    bool QueryInterface(uint32_t iid, void** out) override { return cShaderControllerBase::QueryInterface(iid, out); }
    uint32_t AddRef() override { return cShaderControllerBase::AddRef(); }
    uint32_t Release() override { return cShaderControllerBase::Release(); }

    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;

    void AddElementRequirement(uint32_t usageId, uint8_t usageIndex, uint8_t requirement) override;
    void SetFlagRequirement(uint32_t flag, int32_t value) override;
    void SetLightCountRequirement(uint32_t lightType, int32_t count) override;
    void SetPoseTransformsRequirement(int32_t count) override { mPoseTransforms = count; }
    void SetMorphChannelsRequirement(int32_t count) override { mMorphChannels = count; }
    void SetViewerRenderTypeRequirement(int32_t type) override { mViewerRenderType = type; }

protected:
    uint32_t HashParameters() override;
    bool HasEqualParameters(cShaderControllerBase* other) override;

private:
    ~cShaderControllerContextPredicate() override = default;
    bool CheckElements(const cKRRenderShaderContext& context, bool verbose);
    bool CheckFlags(const cKRRenderShaderContext& context, bool verbose);
    bool CheckLights(const cKRRenderShaderContext& context, bool verbose);
    bool CheckNumbers(const cKRRenderShaderContext& context, bool verbose);

    std::vector<sElementRequirement> mElements;
    std::array<int32_t, kFlagCount> mFlags;
    std::array<int32_t, kLightTypeCount> mLightCounts;
    int32_t mPoseTransforms = kNotTested;
    int32_t mMorphChannels = kNotTested;
    int32_t mViewerRenderType = kNotTested;
};
