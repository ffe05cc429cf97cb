/*
 * Implements the line, ray and segment volumes as one template over the kind. Tests against plain
 * shape data go to the KRLinearAgainst functions, with a null t for yes/no queries and the
 * caller's t for hits. Tests against another volume are turned round: the other object is asked
 * for its shape interface and then runs its own test on this volume's data. Moving between frames
 * treats the second vector as a point for a segment and as a direction otherwise.
 */
#include "math/KRLinearVolume.h"

#include "math/AlmostEqual.h"
#include "math/IKRShapeVolume.h"
#include "math/KRVolumePairTests.h"

namespace {

// Returns a borrowed pointer: the reference gained by QueryInterface is given back at once, so the
// caller must keep the volume referenced while using the result. Null, or an object without the
// shape interface, gives nullptr.
cIKRShapeVolume* AsShape(cIKRIntersectionVolume* other) {
    cIKRShapeVolume* shape = nullptr;
    if (!other || !other->QueryInterface(cIKRShapeVolume::kIID, reinterpret_cast<void**>(&shape))) return nullptr;
    shape->Release();
    return shape;
}

// Whether p lies on the line through o along d: (w·d)² almost equal to |d|²|w|².
bool OnLine(const Vector3f& p, const Vector3f& o, const Vector3f& d) {
    const Vector3f w = p - o;
    const float dot = Vector3fDot(w, d);
    const float a = dot * dot;
    const float b = Vector3fDot(d, d) * Vector3fDot(w, w);
    // The two sides agree when w and d are parallel, whatever their lengths. For d = (2,0,0), w =
    // (3,0,0) gives 36 and 36, while w = (3,1,0) gives 36 and 40. Squaring drops the sign, so
    // points behind o pass too.
    return KRFloatsAlmostEqual(a, b);
}

}  // namespace

template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // The shape interface's id is not among these, so AsShape gives nullptr for a linear volume
    // and a query between two linear volumes returns false.
    if (iid == cIKRUnknown::kIID || iid == cIKRIntersectionVolume::kIID || iid == cIKRLinearVolume::kIID || iid == C) {
        *out = static_cast<cIKRLinearVolume*>(this);
        AddRef();
        return true;
    }
    return false;
}

template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::Clone(uint32_t iid, void** out) {
    auto* copy = new cKRLinearVolumeT;
    copy->mData = mData;
    // The copy starts with no references, and a successful query gives it the caller's. On failure
    // nothing holds it, so it is deleted directly.
    if (copy->QueryInterface(iid, out)) return true;
    delete copy;
    return false;
}

// Carries the data through a's local space into b's, as if it were attached to a frame moving from
// a to b. With pure translations a = (1,0,0) and b = (0,5,0), the point (3,0,0) becomes (2,0,0)
// locally and ends at (2,5,0); a direction stays unchanged.
template <eKRLinearKind K, uint32_t C>
void cKRLinearVolumeT<K, C>::ChangeFrame(const cKRTransform& a, const cKRTransform& b) {
    Vector3f local;
    a.InverseTransformPoint(local, mData.first);
    b.TransformPoint(mData.first, local);
    if (K == eKRLinearKind::kSegment) {
        a.InverseTransformPoint(local, mData.second);
        b.TransformPoint(mData.second, local);
    } else {
        a.InverseTransformVector(local, mData.second);
        b.TransformVector(mData.second, local);
    }
}

template <eKRLinearKind K, uint32_t C>
void cKRLinearVolumeT<K, C>::Transform(const cKRTransform& t) {
    // Reading from a copy keeps the input of each call apart from the member it writes.
    const sKRLinearData in = mData;
    t.TransformPoint(mData.first, in.first);
    if (K == eKRLinearKind::kSegment) t.TransformPoint(mData.second, in.second);
    else t.TransformVector(mData.second, in.second);
}

template <eKRLinearKind K, uint32_t C>
void cKRLinearVolumeT<K, C>::InverseTransform(const cKRTransform& t) {
    mData = KRLinearIntoTransform(K, mData, t);
}

// data must not be null, as it is dereferenced here; the same holds for the other tests on plain
// shape data.
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::IntersectOrientedCone(const sKROrientedConeData* data) {
    return KRLinearAgainstOrientedCone(K, nullptr, mData, *data);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::IntersectAxisCone(const sKRAxisConeData* data) {
    return KRLinearAgainstAxisCone(K, nullptr, mData, *data);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::IntersectSphere(const sKRSphereData* data) {
    return KRLinearAgainstSphere(K, nullptr, mData, *data);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::IntersectOrientedBox(const sKROrientedBoxData* data) {
    return KRLinearAgainstOrientedBox(K, nullptr, mData, *data);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::IntersectAxisBox(const sKRAxisBoxData* data) {
    return KRLinearAgainstAxisBox(K, nullptr, mData, *data);
}

// The volume runs the test for its own kind with this data.
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::Intersect(cIKRIntersectionVolume* volume) {
    cIKRShapeVolume* shape = AsShape(volume);
    if (!shape) return false;
    // The shape gets a pointer to the live data, not a copy, and K picks the one entry point that
    // reads it as the right kind.
    switch (K) {
    case eKRLinearKind::kLine: return shape->IntersectLine(&mData);
    case eKRLinearKind::kRay: return shape->IntersectRay(&mData);
    case eKRLinearKind::kSegment: return shape->IntersectSegment(&mData);
    }
    return false;
}

template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::IntersectTriangleTree(const cKRTriangleMesh* data, const cKRTransform& t) {
    return KRLinearAgainstMesh(K, nullptr, mData, *data, &t);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::IntersectCone(const sKRConeShape* data, const cKRTransform& t) {
    return KRLinearAgainstCone(K, nullptr, mData, *data, t);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::IntersectSphere(const float* radius, const cKRTransform& t) {
    return KRLinearAgainstSphere(K, nullptr, mData, *radius, t);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::IntersectBox(const Vector3f* halfExtents, const cKRTransform& t) {
    return KRLinearAgainstBox(K, nullptr, mData, *halfExtents, t);
}

template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::Intersect(cIKRIntersectionVolume* volume, const cKRTransform& t) {
    cIKRShapeVolume* shape = AsShape(volume);
    if (!shape) return false;
    switch (K) {
    case eKRLinearKind::kLine: return shape->IntersectLine(t, &mData);
    case eKRLinearKind::kRay: return shape->IntersectRay(t, &mData);
    case eKRLinearKind::kSegment: return shape->IntersectSegment(t, &mData);
    }
    return false;
}

// The hit versions call the same helpers as the yes/no ones and differ in passing t on, so a
// change to a helper affects both.
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::HitOrientedCone(float* t, const sKROrientedConeData* data) {
    return KRLinearAgainstOrientedCone(K, t, mData, *data);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::HitAxisCone(float* t, const sKRAxisConeData* data) {
    return KRLinearAgainstAxisCone(K, t, mData, *data);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::HitSphere(float* t, const sKRSphereData* data) {
    return KRLinearAgainstSphere(K, t, mData, *data);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::HitOrientedBox(float* t, const sKROrientedBoxData* data) {
    return KRLinearAgainstOrientedBox(K, t, mData, *data);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::HitAxisBox(float* t, const sKRAxisBoxData* data) {
    return KRLinearAgainstAxisBox(K, t, mData, *data);
}

template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::Hit(float* t, cIKRIntersectionVolume* volume) {
    cIKRShapeVolume* shape = AsShape(volume);
    if (!shape) return false;
    switch (K) {
    case eKRLinearKind::kLine: return shape->HitLine(t, &mData);
    case eKRLinearKind::kRay: return shape->HitRay(t, &mData);
    case eKRLinearKind::kSegment: return shape->HitSegment(t, &mData);
    }
    return false;
}

template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::HitTriangleTree(float* t, const cKRTriangleMesh* data, const cKRTransform& place) {
    return KRLinearAgainstMesh(K, t, mData, *data, &place);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::HitCone(float* t, const sKRConeShape* data, const cKRTransform& place) {
    return KRLinearAgainstCone(K, t, mData, *data, place);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::HitSphere(float* t, const float* radius, const cKRTransform& place) {
    return KRLinearAgainstSphere(K, t, mData, *radius, place);
}
template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::HitBox(float* t, const Vector3f* halfExtents, const cKRTransform& place) {
    return KRLinearAgainstBox(K, t, mData, *halfExtents, place);
}

template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::Hit(float* t, cIKRIntersectionVolume* volume, const cKRTransform& place) {
    cIKRShapeVolume* shape = AsShape(volume);
    if (!shape) return false;
    switch (K) {
    case eKRLinearKind::kLine: return shape->HitLine(t, place, &mData);
    case eKRLinearKind::kRay: return shape->HitRay(t, place, &mData);
    case eKRLinearKind::kSegment: return shape->HitSegment(t, place, &mData);
    }
    return false;
}

template <eKRLinearKind K, uint32_t C>
bool cKRLinearVolumeT<K, C>::ContainsPoint(const Vector3f& p) {
    const Vector3f& o = mData.first;
    if (K == eKRLinearKind::kLine) return OnLine(p, o, mData.second);
    if (K == eKRLinearKind::kRay) {
        // The start needs its own check: there p - o is about zero, and the > 0 test below could
        // turn it away.
        if (KRFloatsAlmostEqual(p.x, o.x) && KRFloatsAlmostEqual(p.y, o.y) && KRFloatsAlmostEqual(p.z, o.z)) return true;
        return Vector3fDot(p - o, mData.second) > 0.0f && OnLine(p, o, mData.second);
    }
    const Vector3f& a = mData.first;
    const Vector3f& b = mData.second;
    // A product is negative when p lies outside a and b on that axis. With a.x = 0 and b.x = 4,
    // p.x = 1 gives 3 and passes, p.x = 5 gives -5 and fails; the ends themselves give 0 and pass.
    if ((a.x - p.x) * (p.x - b.x) < 0.0f || (a.y - p.y) * (p.y - b.y) < 0.0f || (a.z - p.z) * (p.z - b.z) < 0.0f) {
        return false;
    }
    return OnLine(p, a, b - a);
}

// The member definitions live in this source file, so these instantiations are what other files
// link against. The kind and id pairs must match the aliases in the header.
template class cKRLinearVolumeT<eKRLinearKind::kLine, 0x3ce57cc0>;
template class cKRLinearVolumeT<eKRLinearKind::kRay, 0x7ce57eff>;
template class cKRLinearVolumeT<eKRLinearKind::kSegment, 0x3ce57f31>;
