#pragma once
#include "animation/paths/AnimSegmentData.h"

// The segment data of the spline strategy, created by class id: the table and the cubic
// coefficients of each axis.
class cAnimSplinePointData final : public cAnimSegmentData<cIAnimSplinePointData> {
public:
    static constexpr uint32_t kCLSID = 0x5c38d2d4;

    // New data (count 0, coefficients 0), answered through its spline data interface.
    static cIKRUnknown* Create() { return static_cast<cIAnimSplinePointData*>(new cAnimSplinePointData); }

    void SetRow(int32_t row, const float coefficients[4]) override;
    void GetRow(float out[4], int32_t row) override;

private:
    cAnimSplinePointData() = default;
    ~cAnimSplinePointData() override = default;

    float mRows[kRowCount][4] = {};
};
