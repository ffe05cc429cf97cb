#pragma once
#include "animation/paths/AnimPointStrategyCommon.h"

// The fixed-point strategy, created by class id as one shared instance: every key of the
// path evaluates to its first point, facing along the first chord.
class cAnimPointStrategyA final : public cAnimPointStrategyCommon<cIAnimPointStrategyA> {
public:
    static constexpr uint32_t kCLSID = 0x1d110377;

    // The shared instance, made when there is none.
    static cIKRUnknown* Create();

    // Tags with the chord lengths; the points' keys stay as the caller set them.
    void Build(cIAnimKeyedPointList* path) override;
    bool EvaluatePosition(cIAnimSegmentData* segment, float parameter, Vector3f* out) override;
    bool EvaluateTangent(cIAnimSegmentData* segment, float parameter, Vector3f* out) override;

private:
    cAnimPointStrategyA() = default;
    ~cAnimPointStrategyA() override;

    static inline cAnimPointStrategyA* sInstance = nullptr;
};
