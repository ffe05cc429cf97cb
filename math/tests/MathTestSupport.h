/*
 * Gives the math tests tolerance comparisons and simple rotations. A failed comparison is recorded
 * without ending the test, and two Vector3f arguments pick the plain overload over the template.
 */
#pragma once
#include "math/Matrix3f.h"
#include "math/Matrix4f.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"

#include <gtest/gtest.h>

#include <cmath>

inline constexpr float kPi = 3.14159265358979f;

// Each component within tolerance; prints the whole vector when it fails.
inline void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-6f) {
    // A NaN component fails, since its comparison is false; so do equal infinities, whose
    // difference is NaN.
    EXPECT_TRUE(std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
                std::fabs(actual.z - expected.z) <= tolerance)
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") against (" << expected.x << ", "
        << expected.y << ", " << expected.z << ")";
}

template <class Matrix>
void ExpectNear(const Matrix& actual, const Matrix& expected, float tolerance = 1e-6f) {
    for (size_t i = 0; i < actual.m.size(); ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// A positive angle turns +x towards +y: π/2 takes (1, 0, 0) to (0, 1, 0).
inline Matrix3f RotationZ(float angle) {
    Matrix3f r;
    Matrix3f::FromEulerAngles(r, 0, 0, angle);
    return r;
}

// The quaternion of a rotation by angle about a unit axis.
inline Quaternionf AxisAngle(const Vector3f& axis, float angle) {
    // Angle π about z gives (0, 0, 1, 0).
    float s = std::sin(angle / 2);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}
