#pragma once
#include "animation/paths/AnimPointStrategyCommon.h"

// The polyline strategy, created by class id as one shared instance: straight segments
// between consecutive points, the points' keys the cumulative chord lengths.
class cAnimPointStrategyB final : public cAnimPointStrategyCommon<cIAnimPointStrategyB> {
public:
    static constexpr uint32_t kCLSID = 0xfc1e349a;

    // The shared instance, made when there is none.
    static cIKRUnknown* Create();

    void Build(cIAnimKeyedPointList* path) override;
    bool EvaluatePosition(cIAnimSegmentData* segment, float parameter, Vector3f* out) override;
    bool EvaluateTangent(cIAnimSegmentData* segment, float parameter, Vector3f* out) override;

private:
    cAnimPointStrategyB() = default;
    ~cAnimPointStrategyB() override;

    static inline cAnimPointStrategyB* sInstance = nullptr;
};
