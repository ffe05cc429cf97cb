#pragma once
#include "math/KRRigidTransform.h"

#include <xmmintrin.h>  // SSE, the x86-64 baseline

// A rigid transform in two SSE registers: the translation (x, y, z, and a lane that is
// never used) and the rotation (x, y, z, w).
struct cKRRigidLanes {
    __m128 translation;
    __m128 rotation;

    // Each is one unaligned 16-byte access: the translation's spare lane is rotation.x of the
    // same transform, so nothing outside the seven floats is touched.
    static cKRRigidLanes Load(const cKRRigidTransform& transform) {
        return {_mm_loadu_ps(&transform.translation.x), _mm_loadu_ps(&transform.rotation.x)};
    }
    void Store(cKRRigidTransform& out) const {
        _mm_storeu_ps(&out.translation.x, translation);  // the spare lane lands on rotation.x...
        _mm_storeu_ps(&out.rotation.x, rotation);        // ...which is written here after it
    }
};

// A parent transform held ready for composing many children onto it (tree refreshes):
// R(parent rotation) by columns and the quaternion product's parent factors, built once.
// Compose gives cKRRigidTransform::ComposeInto(out, child, parent) bit for bit: each lane
// does the scalar code's multiplications and additions in its order. A subtraction
// x - a·b is done as x + a·(-b), which rounds alike; only a NaN result may differ from
// ComposeInto's, in its sign bit. Inline: refreshes compose once per node.
class cKRRigidComposer {
public:
    cKRRigidComposer() = default;
    explicit cKRRigidComposer(const cKRRigidLanes& parent) : mTranslation(parent.translation) {
        SetColumns(parent.rotation);
        // The product's four terms per lane (child c, parent p; see Quaternionf::Multiply):
        // c.w·(p.x, p.y, p.z, p.w) + (c.x, c.y, c.z, c.x)·(p.w, p.w, p.w, -p.x)
        // + (c.z, c.x, c.y, c.y)·(p.y, p.z, p.x, -p.y) - (c.y, c.z, c.x, c.z)·(p.z, p.x, p.y, p.z).
        const __m128 p = parent.rotation;
        const __m128 negateW = _mm_setr_ps(0.0f, 0.0f, 0.0f, -0.0f);
        mRotation = p;
        mRotationW = _mm_xor_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 3, 3, 3)), negateW);
        mRotationYZX = _mm_xor_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 0, 2, 1)), negateW);
        mRotationZXY = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 1, 0, 2));
    }

    // The parent as given.
    cKRRigidLanes Parent() const { return {mTranslation, mRotation}; }
    // child then parent.
    cKRRigidLanes Compose(const cKRRigidTransform& child) const {
        const cKRRigidLanes c = cKRRigidLanes::Load(child);
        const __m128 q = c.rotation;
        __m128 product = _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3)), mRotation);
        product = _mm_add_ps(product, _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 2, 1, 0)), mRotationW));
        product = _mm_add_ps(product, _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 0, 2)), mRotationYZX));
        product = _mm_sub_ps(product, _mm_mul_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 0, 2, 1)), mRotationZXY));
        // ((x² + y²) + z²) + w², then 1 / √ of it, as Multiply does.
        const __m128 squares = _mm_mul_ps(product, product);
        __m128 sum = _mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1)));
        sum = _mm_add_ss(sum, _mm_movehl_ps(squares, squares));
        sum = _mm_add_ss(sum, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(3, 3, 3, 3)));
        __m128 scale = _mm_div_ss(_mm_set_ss(1.0f), _mm_sqrt_ss(sum));
        scale = _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(0, 0, 0, 0));
        // (R·t, row by row: (m0·x + m1·y) + m2·z) + parent translation.
        const __m128 t = c.translation;
        __m128 moved = _mm_mul_ps(mColumn0, _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 0, 0, 0)));
        moved = _mm_add_ps(moved, _mm_mul_ps(mColumn1, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1))));
        moved = _mm_add_ps(moved, _mm_mul_ps(mColumn2, _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 2, 2, 2))));
        return {_mm_add_ps(moved, mTranslation), _mm_mul_ps(product, scale)};
    }

private:
    // R(q) by columns, as Quaternionf::ToMatrix3 builds it: with t = 2q (exact), the
    // diagonal (1 - t.y·y) - t.z·z, (1 - t.x·x) - t.z·z, (1 - t.x·x) - t.y·y, and off it the
    // sums and differences of (t.x·y, t.x·z, t.y·z) and (t.z·w, t.y·w, t.x·w).
    void SetColumns(__m128 q) {
        const __m128 t = _mm_add_ps(q, q);
        const __m128 squares = _mm_mul_ps(t, q);  // xx, yy, zz
        const __m128 diagonal =
            _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(0, 0, 0, 1))),
                       _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 2, 2)));
        const __m128 mixed = _mm_mul_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 0, 0)),
                                        _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 2, 2, 1)));  // xy, xz, yz
        const __m128 withW = _mm_mul_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 0, 1, 2)),
                                        _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3)));  // zw, yw, xw
        const __m128 sums = _mm_add_ps(mixed, withW);         // xy + zw, xz + yw, yz + xw
        const __m128 differences = _mm_sub_ps(mixed, withW);  // xy - zw, xz - yw, yz - xw
        // (d0, s0, e1), (e0, d1, s2), (s1, e2, d2) for diagonal d, sums s, differences e.
        mColumn0 = _mm_shuffle_ps(_mm_unpacklo_ps(diagonal, sums), differences, _MM_SHUFFLE(1, 1, 1, 0));
        mColumn1 = _mm_shuffle_ps(_mm_unpacklo_ps(differences, diagonal), sums, _MM_SHUFFLE(2, 2, 3, 0));
        mColumn2 = _mm_shuffle_ps(_mm_shuffle_ps(sums, differences, _MM_SHUFFLE(2, 2, 1, 1)), diagonal,
                                  _MM_SHUFFLE(2, 2, 2, 0));
    }

    __m128 mColumn0, mColumn1, mColumn2;
    __m128 mTranslation;
    __m128 mRotation, mRotationW, mRotationYZX, mRotationZXY;
};
