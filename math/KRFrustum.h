#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "math/IKRIntersectionVolume.h"
#include "math/KRBoundingBox.h"
#include "math/Matrix4f.h"
#include "math/Planef.h"
#include "math/Vector3f.h"

#include <array>
#include <cstdint>

struct cKRTransform;

// The six planes of a view frustum, near, far, left, right, top, bottom; the visible side
// of each is its negative side. Renderers and scene walks keep such blocks of their own.
using tKRFrustumPlanes = std::array<Planef, 6>;

// The view frustum used for culling: planes taken from a clip matrix, and box tests that
// answer 1 outside, 0 partly inside, -1 inside. A plane mask travels from parent to child:
// bit i set means the box is known to be inside plane i, so plane i is skipped, and a
// walk can accept a whole subtree at -1. The plane operations also work on any plane
// block (static forms); the object's own block is its data. One thread uses a frustum;
// the reference count is not atomic.
class cKRFrustum final : public cKRUnknownOf<cIKRIntersectionVolume> {
public:
    static constexpr uint32_t kCLSID = 0x0a6e6298;
    static constexpr uint8_t kFrustumAllInside = 63;
    enum ePlane { kNear, kFar, kLeft, kRight, kTop, kBottom };

    // The class factory: a frustum with zeroed planes and count 0.
    static cIKRUnknown* Create();

    // Answers 1, cIKRIntersectionVolume and the class id.
    bool QueryInterface(uint32_t iid, void** out) override;
    bool Clone(uint32_t iid, void** out) override;
    uint32_t GetClassID() override { return kCLSID; }
    // The plane block.
    virtual tKRFrustumPlanes* GetData() { return &mPlanes; }

    // Planes of the clip matrix m (rows 0-3 give x_c, y_c, z_c, w_c; visible where
    // -w ≤ x, y ≤ w and 0 ≤ z ≤ w), stored unnormalised.
    static void SetFromMatrix(tKRFrustumPlanes& planes, const Matrix4f& m);
    // The box of half extents about centre, tested against the planes not in mask; on 0 or
    // -1 the planes it lies inside join the mask, on 1 the mask is left as it came.
    static int TestBox(const tKRFrustumPlanes& planes, uint8_t& mask, const Vector3f& halfExtents, const Vector3f& centre);
    // The same for a box centred at the placement's origin and oriented by its matrix.
    static int TestOrientedBox(const tKRFrustumPlanes& planes, uint8_t& mask, const Vector3f& halfExtents,
                               const cKRTransform& place);
    // The same for the image of an axis-aligned box under the placement.
    static int TestTransformedBox(const tKRFrustumPlanes& planes, uint8_t& mask, const cKRBoundingBox& box,
                                  const cKRTransform& place);

    // The same on the object's own planes.
    void SetFromMatrix(const Matrix4f& m) { SetFromMatrix(mPlanes, m); }
    int TestBox(uint8_t& mask, const Vector3f& halfExtents, const Vector3f& centre) const {
        return TestBox(mPlanes, mask, halfExtents, centre);
    }
    int TestOrientedBox(uint8_t& mask, const Vector3f& halfExtents, const cKRTransform& place) const {
        return TestOrientedBox(mPlanes, mask, halfExtents, place);
    }
    int TestTransformedBox(uint8_t& mask, const cKRBoundingBox& box, const cKRTransform& place) const {
        return TestTransformedBox(mPlanes, mask, box, place);
    }

private:
    cKRFrustum() = default;
    ~cKRFrustum() override = default;

    tKRFrustumPlanes mPlanes{};
};
