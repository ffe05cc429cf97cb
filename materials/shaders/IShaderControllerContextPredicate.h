#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// The parameters of the context predicate: what a pass needs of the render shader context
// it is validated for. Indexes are not range-tested by callers; out-of-range flags and
// light types are ignored.
class cIShaderControllerContextPredicate : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2d2f66a8;
    // Element requirements: must be there, must not; any other value is not tested.
    static constexpr uint8_t kElementUnsupported = 0;
    static constexpr uint8_t kElementRequired = 1;
    // Flag requirements: must be clear, must be set, either.
    static constexpr int32_t kFlagClear = 0;
    static constexpr int32_t kFlagSet = 1;
    static constexpr int32_t kFlagEither = 2;
    static constexpr int32_t kNotTested = -1;

    virtual void AddElementRequirement(uint32_t usageId, uint8_t usageIndex, uint8_t requirement) = 0;
    virtual void SetFlagRequirement(uint32_t flag, int32_t value) = 0;
    virtual void SetLightCountRequirement(uint32_t lightType, int32_t count) = 0;
    virtual void SetPoseTransformsRequirement(int32_t count) = 0;
    virtual void SetMorphChannelsRequirement(int32_t count) = 0;
    virtual void SetViewerRenderTypeRequirement(int32_t type) = 0;

protected:
    ~cIShaderControllerContextPredicate() override = default;
};
