#pragma once
#include "animation/paths/AnimPointStrategyCommon.h"

#include <vector>

class cIAnimSplinePointData;

// The uniform cubic B-spline strategy, created by class id as one shared instance. The end
// points are tripled in the control polygon, so the curve starts at the first point and
// ends at the last; each window of four controls is one segment with an arc-length table.
class cAnimPointSpline final : public cAnimPointStrategyCommon<cIAnimPointSpline> {
public:
    static constexpr uint32_t kCLSID = 0xbc27c513;
    // A window keeps at most this many table entries: marks are spaced wider on windows
    // whose control polygon is longer than kExactWindowLength.
    static constexpr uint32_t kMaxTableEntries = 4096;
    static constexpr float kExactWindowLength = 40.0f;

    // The shared instance, made when there is none.
    static cIKRUnknown* Create();

    void Build(cIAnimKeyedPointList* path) override;
    bool EvaluatePosition(cIAnimSegmentData* segment, float parameter, Vector3f* out) override;
    bool EvaluateTangent(cIAnimSegmentData* segment, float parameter, Vector3f* out) override;

private:
    cAnimPointSpline() = default;
    ~cAnimPointSpline() override;

    // The control polygon: the first point three times, every point, the last three times.
    static std::vector<Vector3f> ControlPolygon(cIAnimKeyedPointList* path);
    // Stores the window's coefficients in data.
    static void SetWindowRows(cIAnimSplinePointData* data, const Vector3f* controls);
    // Walks the window's curve and fills its table; returns the window's length.
    float MeasureWindow(cIAnimSplinePointData* data, const Vector3f* controls);

    static inline cAnimPointSpline* sInstance = nullptr;
};
