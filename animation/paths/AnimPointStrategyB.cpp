/*
 * Evaluates straight segments by walking from the segment to its owner point and path, then
 * reading the point positions at the time of the call. The segment itself supplies no coordinates,
 * just the way back to the point.
 */
#include "animation/paths/AnimPointStrategyB.h"

#include "animation/paths/IAnimKeyedPoint.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "animation/paths/IAnimSegmentData.h"

cIKRUnknown* cAnimPointStrategyB::Create() {
    if (!sInstance) sInstance = new cAnimPointStrategyB;
    return static_cast<cIAnimPointStrategyB*>(sInstance);
}

cAnimPointStrategyB::~cAnimPointStrategyB() { sInstance = nullptr; }

void cAnimPointStrategyB::Build(cIAnimKeyedPointList* path) { AnimStrategyBuildTags(path, true); }

bool cAnimPointStrategyB::EvaluatePosition(cIAnimSegmentData* segment, float parameter, Vector3f* out) {
    cIAnimKeyedPoint* point = segment ? segment->GetOwner() : nullptr;
    cIAnimKeyedPointList* path = point ? point->GetOwner() : nullptr;
    if (!path || !out) return false;
    const Vector3f p = AnimStrategyPointPosition(point);
    *out = p;
    const int32_t index = path->IndexOfPoint(point);
    // The last point has no successor and an unlisted point no index, so both keep their own
    // position. Otherwise points (0,0,0) and (4,0,0) with parameter 0.25 give (1,0,0).
    if (index >= 0 && index < path->GetPointCount() - 1)
        *out = p + (AnimStrategyPointPosition(path->GetPoint(index + 1)) - p) * parameter;
    return true;
}

bool cAnimPointStrategyB::EvaluateTangent(cIAnimSegmentData* segment, float, Vector3f* out) {
    cIAnimKeyedPoint* point = segment ? segment->GetOwner() : nullptr;
    cIAnimKeyedPointList* path = point ? point->GetOwner() : nullptr;
    if (!path || !out) return false;
    int32_t index = path->IndexOfPoint(point);
    // The last point borrows the chord before it: of 3 points, index 2 becomes 1. A single point
    // gives -1 and fails below.
    if (index > path->GetPointCount() - 2) index = path->GetPointCount() - 2;
    return index >= 0 && AnimStrategyChordDirection(path, index, out);
}
