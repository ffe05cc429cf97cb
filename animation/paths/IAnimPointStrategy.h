#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimKeyedPointList;
class cIAnimSegmentData;
struct Vector3f;

// How a keyed point path becomes a curve: Build attaches segment data to the path's points,
// and the path's position, tangent and heading queries are answered from it.
class cIAnimPointStrategy : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xbc1e2fea;

    virtual void Build(cIAnimKeyedPointList* path) = 0;
    virtual void GetPosition(Vector3f* out, cIAnimKeyedPointList* path, float key) = 0;
    // Not normalised.
    virtual void GetTangent(Vector3f* out, cIAnimKeyedPointList* path, float key) = 0;
    // Radians: 0 faces +y, positive angles turn toward -x.
    virtual float GetHeading(cIAnimKeyedPointList* path, float key) = 0;
    virtual bool EvaluatePosition(cIAnimSegmentData* segment, float parameter, Vector3f* out) = 0;
    virtual bool EvaluateTangent(cIAnimSegmentData* segment, float parameter, Vector3f* out) = 0;
};

// The fixed-point strategy: the whole path evaluates to its first point.
class cIAnimPointStrategyA : public cIAnimPointStrategy {
public:
    static constexpr uint32_t kIID = 0x3d110371;
};

// The polyline strategy: straight segments between consecutive points.
class cIAnimPointStrategyB : public cIAnimPointStrategy {
public:
    static constexpr uint32_t kIID = 0x3c1e3416;
};

// The uniform cubic B-spline through the end points.
class cIAnimPointSpline : public cIAnimPointStrategy {
public:
    static constexpr uint32_t kIID = 0x7c27c50d;
};
