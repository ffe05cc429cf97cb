/*
 * Answers a segment with the position of its path's point 0 and the direction of that path's first
 * chord, whatever the parameter. Evaluation runs from the segment to its owner point and on to the
 * path, so both owner links have to be set first.
 */
#include "animation/paths/AnimPointStrategyA.h"

#include "animation/paths/IAnimKeyedPoint.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "animation/paths/IAnimSegmentData.h"

namespace {

// The path that owns the segment's point; null when either link is missing.
cIAnimKeyedPointList* AnimPointStrategyAPath(cIAnimSegmentData* segment) {
    cIAnimKeyedPoint* point = segment ? segment->GetOwner() : nullptr;
    return point ? point->GetOwner() : nullptr;
}

}  // namespace

cIKRUnknown* cAnimPointStrategyA::Create() {
    if (!sInstance) sInstance = new cAnimPointStrategyA;
    return static_cast<cIAnimPointStrategyA*>(sInstance);
}

cAnimPointStrategyA::~cAnimPointStrategyA() { sInstance = nullptr; }

void cAnimPointStrategyA::Build(cIAnimKeyedPointList* path) { AnimStrategyBuildTags(path, false); }

bool cAnimPointStrategyA::EvaluatePosition(cIAnimSegmentData* segment, float, Vector3f* out) {
    cIAnimKeyedPointList* path = AnimPointStrategyAPath(segment);
    if (!path || !out) return false;
    *out = AnimStrategyPointPosition(path->GetPoint(0));
    return true;
}

bool cAnimPointStrategyA::EvaluateTangent(cIAnimSegmentData* segment, float, Vector3f* out) {
    cIAnimKeyedPointList* path = AnimPointStrategyAPath(segment);
    // With a single point, or points 0 and 1 on one spot, this fails and leaves out untouched;
    // AnimStrategyGetTangent then answers zero.
    return path && out && AnimStrategyChordDirection(path, 0, out);
}
