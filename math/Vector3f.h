#pragma once
#include <cmath>

// A point or a direction: three floats, x, y and z in that order. Plain value.
struct Vector3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const Vector3f&) const = default;
};
static_assert(sizeof(Vector3f) == 3 * sizeof(float));

inline float Vector3fDot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3f operator-(const Vector3f& v) { return {-v.x, -v.y, -v.z}; }
inline Vector3f operator*(const Vector3f& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

inline Vector3f Vector3fCross(const Vector3f& a, const Vector3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Vector3fLength(const Vector3f& v) { return std::sqrt(Vector3fDot(v, v)); }

// v scaled to unit length; a zero vector gives non-finite components (callers avoid it).
inline Vector3f Vector3fNormalized(const Vector3f& v) { return v * (1.0f / Vector3fLength(v)); }
