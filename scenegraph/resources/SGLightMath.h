#pragma once
#include "math/Vector3f.h"

// The numbers the standard lights derive from their parameters, apart from the classes so
// that they read as the formulas they are.

// The radiance below which a point or spot light no longer counts: the application's
// "lightRadianceRangeCutoff" (a float). Missing, of another type, zero, negative or not
// finite, it is the default: any of those would make every range infinite or NaN.
float SGLightRangeCutoff();
inline constexpr char kSGLightCutoffProperty[] = "lightRadianceRangeCutoff";
inline constexpr float kSGDefaultLightCutoff = 0.5f;
// The range of a light that falls off without ever dropping below the cutoff.
inline constexpr float kSGUnboundedLightRange = 10000.0f;

// The distance at which a light of this colour, diffuse scale and quadratic falloff
// drops to the cutoff: 0 when it starts at or below it.
float SGLightRange(const Vector3f& color, float diffuseScale, float falloffRate, float cutoff);
// The length of the colour times the factor.
float SGLightIntensity(const Vector3f& color, float factor);
// Whether two colours lie within the tolerance of 32 ordered float steps per component.
bool SGColorsWithinTolerance(const Vector3f& stored, const Vector3f& candidate);
// The falloff value at squared distance q: intensity / (q * falloff + 1).
inline float SGFalloff(float intensity, float q, float falloffRate) { return intensity / (q * falloffRate + 1.0f); }

struct cKRBoundingBox;
struct cKRTransform;
// The points where a light's radiance over a box is sampled, carried by the transform:
// the eight corners, and the centre as a ninth when asked. Answers the count.
inline constexpr unsigned kSGMaxBoxSamples = 9;
unsigned SGBoxSamplePoints(const cKRBoundingBox& box, const cKRTransform& transform, bool withCentre,
                           Vector3f out[kSGMaxBoxSamples]);
