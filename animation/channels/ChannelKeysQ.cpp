/*
 * Blends, inverts and samples rotations held as quaternions, whose keys are three Euler angles in
 * degrees. Sampling does not interpolate the angles at the requested time: it evaluates them at
 * the two surrounding frame times, turns each set into a quaternion and slerps between the two.
 * SampleCached takes the same path but keeps both frames in a caller's buffer to save
 * trigonometry. The blends build their result in local storage and copy it out last, so an output
 * may also be an input. Their results depend on the order of the inputs.
 */
#include "animation/channels/ChannelKeysQ.h"

#include "animation/channels/AnimFrameTime.h"
#include "animation/channels/ChannelValueAccess.h"
#include "animation/channels/IChannelData.h"
#include "animation/channels/ISharedChannelCubicKeys.h"
#include "animation/common/RotationFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kQuatFloats = 4;
constexpr uint32_t kAngles = 3;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kHalf = 0.5f;
// Frames beyond this (about 6.2 days) are clamped, so frame f + 1 never overflows.
constexpr int32_t kLastSampledFrame = 1 << 24;
// Per cached frame: three angles, three sine-cosine pairs, the quaternion.
constexpr uint32_t kCacheAngles = 0;
// The sine of angle i lies at 3 + 2i and its cosine at 4 + 2i, so the quaternion starts at 9 and a
// frame takes 13 floats. A cache holds two frames, 26 floats.
constexpr uint32_t kCacheSinCos = 3;
constexpr uint32_t kCacheQuat = 9;
constexpr uint32_t kCacheFrameFloats = 13;

// The rotation of half-angle sines s and cosines c (x, y, z).
void QuatFromHalfAngles(float* out, const float* s, const float* c) {
    // In the usual quaternion convention this turns about x, then y, then z, with the axes fixed.
    // For 90 degrees about x alone the result is about (0.7071, 0, 0, 0.7071).
    out[0] = s[0] * c[1] * c[2] - c[0] * s[1] * s[2];
    out[1] = c[0] * s[1] * c[2] + s[0] * c[1] * s[2];
    out[2] = c[0] * c[1] * s[2] - s[0] * s[1] * c[2];
    out[3] = c[0] * c[1] * c[2] + s[0] * s[1] * s[2];
}

// The frames a time lies between, their whole-millisecond times and the blend parameter.
struct sFramePair {
    float timeA, timeB, timeRef, u;
};

sFramePair FramePairOf(float time) {
    const int32_t frame = std::clamp(AnimFrameOfTime(time), -kLastSampledFrame, kLastSampledFrame);
    sFramePair pair{};
    pair.timeA = static_cast<float>(AnimFrameMilliseconds(frame));
    pair.timeB = static_cast<float>(AnimFrameMilliseconds(frame + 1));
    pair.timeRef = std::trunc(time);
    // Time 50 lies in frame 1, between 33 and 66, so u is 17 / 33, about 0.52. Time 33 still
    // counts as frame 0 (33 x 0.03 is 0.99), but u is then 33 / 33 = 1, which gives frame 1's
    // rotation.
    const float u = (pair.timeRef - pair.timeA) / (pair.timeB - pair.timeA);
    pair.u = u > 0.0f ? std::min(u, 1.0f) : 0.0f;  // NaN as 0
    return pair;
}

// The three angles (degrees) at both frame times.
void AnglesOfPair(const sFramePair& pair, int32_t* hints, cISharedChannelCubicKeys* channel, float* anglesA,
                  float* anglesB) {
    for (uint32_t c = 0; c < kAngles; ++c)
        channel->EvaluatePair(pair.timeA, pair.timeB, pair.timeRef, &hints[c], c, &anglesA[c], &anglesB[c]);
}

// Brings one cached frame up to the angles (degrees); the trigonometry only for angles
// that changed.
void UpdateCachedFrame(float* frame, const float* degrees) {
    bool changed = false;
    for (uint32_t i = 0; i < kAngles; ++i) {
        const float radians = degrees[i] * kDegreesToRadians;
        // The stored angles vouch for the sines, cosines and quaternion beside them, so a cache
        // must start with these in agreement. The comparison is by angle and not by time, so a
        // jump in time needs no reset.
        if (radians == frame[kCacheAngles + i]) continue;
        frame[kCacheAngles + i] = radians;
        const float half = radians * kHalf;
        frame[kCacheSinCos + 2 * i] = std::sin(half);
        frame[kCacheSinCos + 2 * i + 1] = std::cos(half);
        changed = true;
    }
    if (!changed) return;
    const float s[] = {frame[kCacheSinCos], frame[kCacheSinCos + 2], frame[kCacheSinCos + 4]};
    const float c[] = {frame[kCacheSinCos + 1], frame[kCacheSinCos + 3], frame[kCacheSinCos + 5]};
    QuatFromHalfAngles(frame + kCacheQuat, s, c);
}

// Guards the blends and samplers that copy four floats into a value.
bool HasRotation(cIChannelData* value) { return value && value->GetData() && ChannelValueFloatCount(value) >= 4; }

}  // namespace

void EulerDegreesToQuaternion(float* out, float x, float y, float z) {
    const float degrees[] = {x, y, z};
    float s[kAngles], c[kAngles];
    for (uint32_t i = 0; i < kAngles; ++i) {
        // The quaternion formula takes half angles: 90 degrees becomes about 0.7854 radians.
        const float half = degrees[i] * kDegreesToRadians * kHalf;
        s[i] = std::sin(half);
        c[i] = std::cos(half);
    }
    QuatFromHalfAngles(out, s, c);
}

void EulerRadiansToQuaternion(float* out, float x, float y, float z) {
    const float radians[] = {x, y, z};
    float s[kAngles], c[kAngles];
    for (uint32_t i = 0; i < kAngles; ++i) {
        const float half = radians[i] * kHalf;
        s[i] = std::sin(half);
        c[i] = std::cos(half);
    }
    QuatFromHalfAngles(out, s, c);
}

void QuaternionPower(float* out, const float* q, float weight) {
    // Theta is half the rotation angle. A w at or beyond 1 in size, which rounding can produce, or
    // a NaN counts as no rotation, because acos would give NaN outside its range; the result is
    // then the identity.
    const float theta = q[3] > -1.0f && q[3] < 1.0f ? std::acos(q[3]) : 0.0f;
    const float sinTheta = std::sin(theta);
    const float sinPart = std::sin(weight * theta);
    // Half of a 90 degree turn about x: theta is 0.7854, k is 0.3827 / 0.7071 = 0.5412, and the
    // result is (0.3827, 0, 0, 0.9239), a 45 degree turn.
    const float k = sinTheta == 0.0f ? sinPart : sinPart / sinTheta;
    out[0] = k * q[0];
    out[1] = k * q[1];
    out[2] = k * q[2];
    out[3] = std::cos(weight * theta);
}

cChannelKeysQ* cChannelKeysQ::Get() {
    static cChannelKeysQ instance;
    return &instance;
}

cIKRUnknown* cChannelKeysQ::Create() { return static_cast<cIChannelValueOps*>(Get()); }

void cChannelKeysQ::BlendWeighted(cIChannelData* out, uint32_t n, cIChannelData* const* values,
                                  const float* weights) {
    if (!HasRotation(out) || n == 0 || !values || !weights) return;
    float product[kQuatFloats] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool flag = false;
    for (uint32_t k = 0; k < n; ++k) {
        const float* q = ChannelValueFloats(values[k], kQuatFloats);
        if (!q) continue;
        float power[kQuatFloats];
        QuaternionPower(power, q, weights[k]);
        // Each input adds its rotation scaled by its weight; weights are not normalised, and a
        // weight of 0 multiplies by the identity. Rotation products do not commute, so the order
        // of the inputs counts.
        QuatMultiply(product, product, power);
        if (weights[k] > 0.0f && values[k]->GetFlag()) flag = true;
    }
    out->CopyFrom(product);
    out->SetFlag(flag);
}

void cChannelKeysQ::BlendProgressive(cIChannelData* out, uint32_t n, cIChannelData* const* values,
                                     const float* weights, bool) {
    if (!HasRotation(out) || n == 0 || !values || !weights) return;
    if (n == 1) {
        if (const float* q = ChannelValueFloats(values[0], kQuatFloats)) out->CopyFrom(q);
        return;
    }
    float acc[kQuatFloats] = {0.0f, 0.0f, 0.0f, 1.0f};
    float running = 0.0f;
    bool started = false, flag = false;
    for (uint32_t k = 0; k < n; ++k) {
        const float* q = ChannelValueFloats(values[k], kQuatFloats);
        if (!q) continue;
        if (weights[k] > 0.0f && values[k]->GetFlag()) flag = true;
        // The first usable input is taken whole; its weight only counts against those that follow.
        if (!started) {
            std::memcpy(acc, q, sizeof acc);
            running = weights[k];
            started = true;
            continue;
        }
        // Each input is blended in by its share of the weight so far, which normalises whatever
        // the caller asked for. Weights 1, 1 and 2 give steps of 1/2 and 2/4, so final shares of
        // 0.25, 0.25 and 0.5.
        running = running + weights[k];
        // While the running weight is 0 the share of this input is undefined: skip it.
        if (running == 0.0f) continue;
        QuatSlerp(acc, weights[k] / running, acc, q);
    }
    out->CopyFrom(acc);
    out->SetFlag(flag);
}

void cChannelKeysQ::Blend2(cIChannelData* out, cIChannelData* a, float weightA, cIChannelData* b, float weightB,
                           bool normalise) {
    const float* qa = ChannelValueFloats(a, kQuatFloats);
    const float* qb = ChannelValueFloats(b, kQuatFloats);
    if (!HasRotation(out) || !qa || !qb) return;
    if (normalise) {
        const float total = weightA + weightB;
        if (total != 0.0f) {
            weightA = weightA / total;
            weightB = weightB / total;
        }
    }
    float result[kQuatFloats];
    // Only weightB steers the slerp; weightA matters through the normalisation and the flag.
    // Weights 1 and 3, normalised, go 0.75 of the way from a to b.
    QuatSlerp(result, weightB, qa, qb);
    const bool flag = (weightA > 0.0f && a->GetFlag()) || (weightB > 0.0f && b->GetFlag());
    out->CopyFrom(result);
    out->SetFlag(flag);
}

void cChannelKeysQ::Invert(cIChannelData* out, cIChannelData* in) {
    const float* q = ChannelValueFloats(in, kQuatFloats);
    if (!HasRotation(out) || !q) return;
    // Negating x, y and z inverts a quaternion only when it has unit length.
    const float inverse[] = {-q[0], -q[1], -q[2], q[3]};
    out->CopyFrom(inverse);
    out->SetFlag(in->GetFlag());
}

void cChannelKeysQ::SetIdentity(cIChannelData* out) {
    if (!HasRotation(out)) return;
    const float identity[] = {0.0f, 0.0f, 0.0f, 1.0f};
    out->CopyFrom(identity);
}

bool cChannelKeysQ::Sample(float time, int32_t* hints, cIChannelData* out, cISharedChannelCubicKeys* channel) {
    if (!HasRotation(out) || !hints || !channel) return false;
    const sFramePair pair = FramePairOf(time);
    float anglesA[kAngles], anglesB[kAngles];
    // The three angles use hints 0 to 2, one for each key component.
    AnglesOfPair(pair, hints, channel, anglesA, anglesB);
    float qa[kQuatFloats], qb[kQuatFloats], result[kQuatFloats];
    EulerDegreesToQuaternion(qa, anglesA[0], anglesA[1], anglesA[2]);
    EulerDegreesToQuaternion(qb, anglesB[0], anglesB[1], anglesB[2]);
    QuatSlerp(result, pair.u, qa, qb);
    out->CopyFrom(result);
    out->SetFlag(channel->GetValueFlag());
    return true;
}

bool cChannelKeysQ::SampleCached(float time, int32_t* hints, float* cache, float* outRotation,
                                 cISharedChannelCubicKeys* channel) {
    if (!hints || !cache || !outRotation || !channel) return false;
    const sFramePair pair = FramePairOf(time);
    float anglesA[kAngles], anglesB[kAngles];
    AnglesOfPair(pair, hints, channel, anglesA, anglesB);
    // While the time stays between the same two frames and the keys do not change, both updates
    // find equal angles and only the slerp is left to do. The value flag is not reported on this
    // path.
    UpdateCachedFrame(cache, anglesA);
    UpdateCachedFrame(cache + kCacheFrameFloats, anglesB);
    QuatSlerp(outRotation, pair.u, cache + kCacheQuat, cache + kCacheFrameFloats + kCacheQuat);
    return true;
}
