/*
 * Supplies the arithmetic shared by lights: the cutoff from the application properties, the range
 * and intensity that follow from a colour, a tolerant colour comparison, and sample points of a
 * transformed box. The functions keep no state; the cutoff is looked up again on each call.
 */
#include "scenegraph/resources/SGLightMath.h"

#include "framework/com/KRServiceRef.h"
#include "framework/text/KRPropertySet.h"
#include "math/KRBoundingBox.h"
#include "math/KRTransform.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Colours within these ordered-key differences count as unchanged.
constexpr int32_t kToleranceBelow = -32;
constexpr int32_t kToleranceAbove = 31;
constexpr uint32_t kSignBit = 0x80000000u;

// The float's bits as an ordered integer: negative floats count down from zero.
uint32_t OrderedKey(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    // Maps -0.0 to key 0, the same as +0.0, and the smallest negative float to -1 when read as
    // signed, so neighbouring floats differ by 1 even across zero.
    if (bits & kSignBit) return 0u - (bits & ~kSignBit);
    return bits;
}

bool KeysClose(float stored, float candidate) {
    // Wrapping subtraction, read as signed: no signed overflow for far-apart keys.
    const int32_t k = static_cast<int32_t>(OrderedKey(stored) - OrderedKey(candidate));
    // The window is not symmetric: a stored key 32 below the candidate passes, while one 32 above
    // does not.
    return k >= kToleranceBelow && k <= kToleranceAbove;
}

}  // namespace

float SGLightRangeCutoff() {
    cKRServiceRef<cIKRPropertySet> properties(kKRApplicationPropertiesServiceID);
    if (!properties) return kSGDefaultLightCutoff;
    AnyFloat32 cutoff(kSGDefaultLightCutoff);
    if (!properties->GetPropertyValue(kSGLightCutoffProperty, cutoff)) return kSGDefaultLightCutoff;
    const float value = cutoff.Get();
    // SGLightRange divides by the cutoff, so zero, negative and non-finite property values give
    // way to the default.
    return std::isfinite(value) && value > 0.0f ? value : kSGDefaultLightCutoff;
}

float SGLightRange(const Vector3f& color, float diffuseScale, float falloffRate, float cutoff) {
    // The range is the distance r at which 1 + falloffRate * r * r equals s. A scaled colour of
    // length 5.5 with cutoff 0.5 gives s = 11; at rate 0.4, t is 25 and the range 5.
    const float s = Vector3fLength(color * diffuseScale) / cutoff;
    // Written as a negation so that a NaN also yields 0, like a light no brighter than the cutoff.
    if (!(s > 1.0f)) return 0.0f;
    if (falloffRate <= 0.0f) return kSGUnboundedLightRange;
    const float t = (s - 1.0f) / falloffRate;
    return t > 0.0f ? std::sqrt(t) : 0.0f;
}

float SGLightIntensity(const Vector3f& color, float factor) { return Vector3fLength(color) * factor; }

bool SGColorsWithinTolerance(const Vector3f& stored, const Vector3f& candidate) {
    return KeysClose(stored.x, candidate.x) && KeysClose(stored.y, candidate.y) && KeysClose(stored.z, candidate.z);
}

unsigned SGBoxSamplePoints(const cKRBoundingBox& box, const cKRTransform& transform, bool withCentre,
                           Vector3f out[kSGMaxBoxSamples]) {
    constexpr unsigned kCorners = 8;
    for (unsigned k = 0; k < kCorners; ++k) {
        // The bits of k choose the minimum or maximum per axis: k = 5 takes max x, min y and max
        // z.
        const Vector3f corner{(k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                              (k & 4) ? box.max.z : box.min.z};
        transform.TransformPoint(out[k], corner);
    }
    if (!withCentre) return kCorners;
    transform.TransformPoint(out[kCorners], (box.min + box.max) * 0.5f);
    return kCorners + 1;
}
