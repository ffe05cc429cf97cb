#pragma once
#include "math/KRTransform.h"
#include "math/Vector3f.h"

class cIKRIntersectionVolume;
class cIKRShapeVolume;
struct cKRRigidTransform;

// The tests that bounded nodes and partitions ask of the volumes callers query them with.
// A query volume is a shape volume or a linear volume; any other kind of volume (a
// frustum, say) cannot be tested here, and the box tests then answer true, so that a
// partition walk never skips what such a volume might meet.

// The rigid transform as an engine transform (translated and rotated).
cKRTransform SGTransformOf(const cKRRigidTransform& rigid);
// The volume, placed by volumeTransform (a linear volume carries its own placement), meets
// the box of half extents about the origin of boxPlace.
bool SGVolumeMeetsBox(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform,
                      const Vector3f& halfExtents, const cKRTransform& boxPlace);
// The query volume (by its own placement) meets the box of half extents placed by place.
bool SGQueryMeetsBox(cIKRIntersectionVolume* query, const Vector3f& halfExtents, const cKRTransform& place);
// The query volume meets the shape volume placed by place; false for other volumes.
bool SGQueryMeetsVolume(cIKRIntersectionVolume* query, cIKRShapeVolume* volume, const cKRTransform& place);
// A linear query's first crossing of the placed shape volume (or box), in *t; false for a
// miss and for a query that is not linear.
bool SGQueryHitsVolume(cIKRIntersectionVolume* query, cIKRShapeVolume* volume, const cKRTransform& place, float* t);
bool SGQueryHitsBox(cIKRIntersectionVolume* query, const Vector3f& halfExtents, const cKRTransform& place, float* t);
