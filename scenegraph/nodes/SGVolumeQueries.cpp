/*
 * Routes intersection questions to the shape or linear interface of a volume whose kind is known
 * only at run time. Shapes are tried first, then linear volumes, and each function has its own
 * answer for any other kind. The box tests then say true, so nothing is ruled out unproved, while
 * the volume and hit tests say false.
 */
#include "scenegraph/nodes/SGVolumeQueries.h"

#include "math/IKRLinearVolume.h"
#include "math/IKRShapeVolume.h"
#include "math/KRRigidTransform.h"

namespace {

// The kind of volume, asked of the object itself: a query leaves the reference count
// alone, so volumes built in place (without a count of their own) can be tested too.
template <class T>
T* As(cIKRIntersectionVolume* volume) {
    // A null volume casts to null, so it takes the same path as an unknown kind.
    return dynamic_cast<T*>(volume);
}

}  // namespace

cKRTransform SGTransformOf(const cKRRigidTransform& rigid) {
    cKRTransform out;
    out.ComposeRigid(rigid);
    return out;
}

bool SGVolumeMeetsBox(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform,
                      const Vector3f& halfExtents, const cKRTransform& boxPlace) {
    // Only a shape is placed by volumeTransform; the linear test below takes just the box and its
    // place.
    if (auto* shape = As<cIKRShapeVolume>(volume)) return shape->IntersectBox(volumeTransform, &halfExtents, boxPlace);
    if (auto* linear = As<cIKRLinearVolume>(volume)) return linear->IntersectBox(&halfExtents, boxPlace);
    return true;
}

bool SGQueryMeetsBox(cIKRIntersectionVolume* query, const Vector3f& halfExtents, const cKRTransform& place) {
    if (auto* shape = As<cIKRShapeVolume>(query)) return shape->IntersectBox(&halfExtents, place);
    if (auto* linear = As<cIKRLinearVolume>(query)) return linear->IntersectBox(&halfExtents, place);
    return true;
}

bool SGQueryMeetsVolume(cIKRIntersectionVolume* query, cIKRShapeVolume* volume, const cKRTransform& place) {
    // This check comes before the dispatch, so a missing volume is a miss for every kind of query.
    if (!volume) return false;
    if (auto* shape = As<cIKRShapeVolume>(query)) return shape->Intersect(volume, place);
    if (auto* linear = As<cIKRLinearVolume>(query)) return linear->Intersect(volume, place);
    return false;
}

bool SGQueryHitsVolume(cIKRIntersectionVolume* query, cIKRShapeVolume* volume, const cKRTransform& place, float* t) {
    auto* linear = As<cIKRLinearVolume>(query);
    // Only linear queries have a distance to report. For other kinds the chain stops before Hit
    // and t is not written, so read it only after a true result.
    return linear && volume && linear->Hit(t, volume, place);
}

bool SGQueryHitsBox(cIKRIntersectionVolume* query, const Vector3f& halfExtents, const cKRTransform& place, float* t) {
    auto* linear = As<cIKRLinearVolume>(query);
    return linear && linear->HitBox(t, &halfExtents, place);
}
