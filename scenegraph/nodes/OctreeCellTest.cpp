#include "scenegraph/nodes/OctreeCellTest.h"

#include "math/IKRLinearVolume.h"
#include "math/KRBoxTests.h"
#include "math/KRShapeVolumes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Coordinates and extents up to this size keep every sum and product of the box-box test
// finite, where multiplying by the identity's ones and zeros changes nothing.
constexpr float kShortcutLimit = 1.0e30f;

// The widening of boxes that members are skipped by: relative to the coordinates and
// extents involved (the tests' rounding and tolerance are a few float steps, 1e-7
// relative), and a small absolute part for boxes at the origin.
constexpr float kOctreeCellTestRelativeMargin = 1.0e-4f;
constexpr float kOctreeCellTestAbsoluteMargin = 1.0e-6f;

float OctreeCellTestMargin(float low, float high, float extra) {
    return kOctreeCellTestRelativeMargin * (std::fabs(low) + std::fabs(high) + std::fabs(extra)) +
           kOctreeCellTestAbsoluteMargin;
}

bool WithinLimit(float value) { return std::fabs(value) <= kShortcutLimit; }
bool WithinLimit(const Vector3f& v) { return WithinLimit(v.x) && WithinLimit(v.y) && WithinLimit(v.z); }

bool IsIdentity(const Matrix3f& m) {
    const Matrix3f identity = Matrix3f::Identity();
    for (int i = 0; i < 9; ++i)
        if (!(m.m[i] == identity.m[i])) return false;
    return true;
}

// The radii of the general box-box test (math/KRBoxTests.cpp) for relative rotation r =
// identity, written as there so that each rounds the same way. With r the identity the
// rotated distance u equals t, a face or second axis compares |t[k]| with its radius, an
// edge axis (j, k) compares |t[j2]| when k = j1, |t[j1]| when k = j2, and 0 when k = j.
void IdentityLimits(const Vector3f& a3, const Vector3f& b3, Vector3f* reach3, bool* separated) {
    const float a[3] = {a3.x, a3.y, a3.z};
    const float b[3] = {b3.x, b3.y, b3.z};
    const Matrix3f r = Matrix3f::Identity();
    float absR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) absR[i][j] = std::fabs(r.At(i, j)) + kKRSeparatingAxisTolerance;
    float reach[3];
    std::fill(reach, reach + 3, std::numeric_limits<float>::infinity());
    *separated = false;
    for (int k = 0; k < 3; ++k)
        reach[k] = std::min(reach[k], b[k] + a[0] * absR[k][0] + a[1] * absR[k][1] + a[2] * absR[k][2]);
    for (int j = 0; j < 3; ++j)
        reach[j] = std::min(reach[j], a[j] + b[0] * absR[0][j] + b[1] * absR[1][j] + b[2] * absR[2][j]);
    for (int j = 0; j < 3; ++j) {
        const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        for (int k = 0; k < 3; ++k) {
            const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
            const float radius = a[j1] * absR[k][j2] + a[j2] * absR[k][j1] + b[k1] * absR[k2][j] + b[k2] * absR[k1][j];
            if (k == j1)
                reach[j2] = std::min(reach[j2], radius);
            else if (k == j2)
                reach[j1] = std::min(reach[j1], radius);
            else if (0.0f > radius)
                *separated = true;
        }
    }
    *reach3 = {reach[0], reach[1], reach[2]};
}

}  // namespace

cOctreeCellTest::cOctreeCellTest(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform,
                                 const cKRTransform& world, float size)
    : mVolumeTransform(&volumeTransform), mWorld(world), mSize(size) {
    Classify(volume);
    PrepareShortcut(&volumeTransform);
}

cOctreeCellTest::cOctreeCellTest(cIKRIntersectionVolume* tester, const cKRTransform& world, float size)
    : mWorld(world), mSize(size) {
    Classify(tester);
    PrepareShortcut(nullptr);
}

void cOctreeCellTest::Classify(cIKRIntersectionVolume* volume) {
    mShape = dynamic_cast<cIKRShapeVolume*>(volume);
    if (!mShape) mLinear = dynamic_cast<cIKRLinearVolume*>(volume);
    mAxisBox = dynamic_cast<cKRAxisBoxVolume*>(volume);
}

void cOctreeCellTest::PrepareShortcut(const cKRTransform* volumeTransform) {
    if (!mAxisBox || !IsIdentity(mWorld.matrix) || (volumeTransform && !IsIdentity(volumeTransform->matrix))) return;
    mBlock = &mAxisBox->Block();
    mBoxSeen = *mBlock;
    // Where the general test places the query box (its own centre, then the transform).
    mBoxCentre = cKRAxisBoxVolume::World(mBoxSeen, volumeTransform).translation;
    if (!WithinLimit(mBoxCentre) || !WithinLimit(mBoxSeen.halfExtents) || !WithinLimit(mWorld.translation) ||
        !WithinLimit(mSize))
        return;
    for (int depth = 0; depth < kDepthCount; ++depth) {
        const float half = LooseHalfEdge(depth);
        IdentityLimits(mBoxSeen.halfExtents, {half, half, half}, &mLimits[size_t(depth)].reach,
                       &mLimits[size_t(depth)].separated);
    }
    mShortcut = true;
    PrepareFilter();
}

void cOctreeCellTest::PrepareFilter() {
    const Vector3f& half = mBoxSeen.halfExtents;
    // A turned-inside-out query box is left to the members' own tests.
    if (!(half.x >= 0.0f && half.y >= 0.0f && half.z >= 0.0f)) return;
    const Vector3f centre = mBoxCentre - mWorld.translation;
    mQueryLow = centre - half;
    mQueryHigh = centre + half;
    const Vector3f margin{OctreeCellTestMargin(mQueryLow.x, mQueryHigh.x, mWorld.translation.x),
                          OctreeCellTestMargin(mQueryLow.y, mQueryHigh.y, mWorld.translation.y),
                          OctreeCellTestMargin(mQueryLow.z, mQueryHigh.z, mWorld.translation.z)};
    mQueryLow = mQueryLow - margin;
    mQueryHigh = mQueryHigh + margin;
    mFilters = true;
}

bool cOctreeCellTest::WidenMember(Vector3f* low, Vector3f* high) {
    auto ordered = [](float a, float b) { return a <= b && WithinLimit(a) && WithinLimit(b); };
    if (!ordered(low->x, high->x) || !ordered(low->y, high->y) || !ordered(low->z, high->z)) return false;
    const Vector3f margin{OctreeCellTestMargin(low->x, high->x, 0.0f), OctreeCellTestMargin(low->y, high->y, 0.0f),
                          OctreeCellTestMargin(low->z, high->z, 0.0f)};
    *low = *low - margin;
    *high = *high + margin;
    return true;
}

bool cOctreeCellTest::GeneralMeets(const Vector3f& centre, int depth) const {
    const float half = LooseHalfEdge(depth);
    const Vector3f halfExtents{half, half, half};
    cKRTransform place;
    place.flags = cKRTransform::kTranslated;
    place.translation = centre;
    place.Compose(mWorld);
    if (mVolumeTransform) {
        if (mShape) return mShape->IntersectBox(*mVolumeTransform, &halfExtents, place);
        if (mLinear) return mLinear->IntersectBox(&halfExtents, place);
        return true;
    }
    if (mShape) return mShape->IntersectBox(&halfExtents, place);
    if (mLinear) return mLinear->IntersectBox(&halfExtents, place);
    return true;
}

uint32_t cOctreeCellTest::GeneralMeetsChildren(const Vector3f& low, const Vector3f& high, int depth) const {
    uint32_t met = 0;
    for (uint32_t index = 0; index < 8; ++index) {
        const Vector3f centre{index & 1u ? high.x : low.x, index & 2u ? high.y : low.y, index & 4u ? high.z : low.z};
        if (GeneralMeets(centre, depth)) met |= 1u << index;
    }
    return met;
}
