/*
 * Records whether a walk met a node that intersects the volume. The flag is sticky: a hit sets it
 * and later misses leave it, so it must be cleared or taken before the visitor is used for another
 * walk.
 */
#include "scenegraph/nodes/SGVolumeHitVisitor.h"

#include <utility>

bool cSGVolumeHitVisitor::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cISGVolumeHitVisitor::kIID || iid == cISGVolumeVisitor::kIID)
        return KRAnswerInterface<cISGVolumeHitVisitor>(this, out);
    *out = nullptr;
    return false;
}

int cSGVolumeHitVisitor::VisitVolume(cIBoundedNode* node, cIKRIntersectionVolume* volume,
                                     const cKRTransform& volumeTransform) {
    if (!node || !node->IntersectsVolume(volume, volumeTransform)) return 0;
    mFlag = true;
    return 1;
}

int cSGVolumeHitVisitor::VisitTester(cIBoundedNode* node, cIKRIntersectionVolume* tester) {
    if (!node || !node->IntersectsQuery(tester)) return 0;
    mFlag = true;
    return 1;
}

// Reads and clears in one step, leaving the visitor ready for the next walk.
bool cSGVolumeHitVisitor::TakeFlag() { return std::exchange(mFlag, false); }
