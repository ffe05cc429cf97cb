/*
 * Culls boxes against six planes taken from a clip matrix. SetFromMatrix turns the planes outward,
 * so the positive side is outside. TestBox and TestOrientedBox differ only in how they classify a
 * box against one plane and share TestPlanes for the mask; TestTransformedBox reduces its box to a
 * centred one for TestOrientedBox.
 */
#include "math/KRFrustum.h"

#include "math/KRBoxTests.h"
#include "math/KRTransform.h"

namespace {

struct sRow {
    float v[4];
};

sRow Row(const Matrix4f& m, int r) { return {{m.At(r, 0), m.At(r, 1), m.At(r, 2), m.At(r, 3)}}; }

// The plane -(a + sign·b), each sum rounded to float before the negation.
Planef Negated(const sRow& a, const sRow& b, float sign) {
    float p[4];
    for (int i = 0; i < 4; ++i) p[i] = -(a.v[i] + sign * b.v[i]);
    return {{p[0], p[1], p[2]}, p[3]};
}

// Runs classify(plane) on each plane whose mask bit is clear; the shared mask rule.
template <class Classify>
int TestPlanes(const tKRFrustumPlanes& planes, uint8_t& mask, Classify classify) {
    // Collected apart from mask so that a return of 1 leaves the caller's mask untouched. Example:
    // mask 3 skips near and far; a box inside left, right and top but crossing bottom yields mask
    // 31 and result 0, and a child then tests bottom alone.
    uint8_t inside = 0;
    for (int i = 0; i < 6; ++i) {
        const uint8_t bit = uint8_t(1u << i);
        if (mask & bit) continue;
        int side = classify(planes[i]);
        if (side == 1) return 1;
        if (side == -1) inside |= bit;
    }
    mask |= inside;
    return mask == cKRFrustum::kFrustumAllInside ? -1 : 0;
}

}  // namespace

cIKRUnknown* cKRFrustum::Create() { return static_cast<cIKRIntersectionVolume*>(new cKRFrustum); }

bool cKRFrustum::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid != cIKRUnknown::kIID && iid != cIKRIntersectionVolume::kIID && iid != kCLSID) return false;
    *out = static_cast<cIKRIntersectionVolume*>(this);
    AddRef();
    return true;
}

bool cKRFrustum::Clone(uint32_t iid, void** out) {
    auto* copy = new cKRFrustum;
    copy->mPlanes = mPlanes;
    // A successful query gives the copy its first reference; on refusal nobody holds it, so it is
    // deleted here.
    if (copy->QueryInterface(iid, out)) return true;
    delete copy;
    return false;
}

void cKRFrustum::SetFromMatrix(tKRFrustumPlanes& planes, const Matrix4f& m) {
    const sRow x = Row(m, 0), y = Row(m, 1), z = Row(m, 2), w = Row(m, 3);
    // Unnormalised planes suffice because the classification's radius and distance both scale with
    // the plane's length.
    planes[kNear] = {{-z.v[0], -z.v[1], -z.v[2]}, -z.v[3]};
    planes[kFar] = Negated(w, z, -1.0f);
    planes[kLeft] = Negated(w, x, 1.0f);
    planes[kRight] = Negated(w, x, -1.0f);
    planes[kTop] = Negated(w, y, -1.0f);
    planes[kBottom] = Negated(w, y, 1.0f);
}

int cKRFrustum::TestBox(const tKRFrustumPlanes& planes, uint8_t& mask, const Vector3f& halfExtents,
                        const Vector3f& centre) {
    return TestPlanes(planes, mask,
                      [&](const Planef& plane) { return KRClassifyBoxAgainstPlane(plane, halfExtents, centre); });
}

int cKRFrustum::TestOrientedBox(const tKRFrustumPlanes& planes, uint8_t& mask, const Vector3f& halfExtents,
                                const cKRTransform& place) {
    return TestPlanes(planes, mask, [&](const Planef& plane) {
        return KRClassifyTransformedBoxAgainstPlane(plane, halfExtents, place);
    });
}

int cKRFrustum::TestTransformedBox(const tKRFrustumPlanes& planes, uint8_t& mask, const cKRBoundingBox& box,
                                   const cKRTransform& place) {
    Vector3f h = (box.max - box.min) * 0.5f;
    cKRTransform centred = place;
    // An off-centre box can need an offset even where place has no translation, so the flag is set
    // to match.
    centred.flags |= cKRTransform::kTranslated;
    place.TransformPoint(centred.translation, box.min + h);
    return TestOrientedBox(planes, mask, h, centred);
}
