/*
 * Produces a rotation for each sample and writes it to the connection record. Sample gets a raw
 * quaternion from SampleValue, which uses the constant or picks solved angles, keys or the root
 * reference by mode, then mirrors it, changes its space and applies the motion turn and the host's
 * rotation, each only when asked for. SolvedRotation and KeyedRotation share the member cache. The
 * record is written last, so a failed sample leaves it untouched.
 */
#include "animation/channels/ChannelQ.h"

#include "animation/channels/ChannelConnection.h"
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/ISharedChannel.h"
#include "animation/common/RotationFunctions.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <algorithm>
#include <cmath>

namespace {

// Offsets into the evaluation cache's first frame.
constexpr uint32_t kCachedAngles = 0;
constexpr uint32_t kCachedSinCos = 3;
constexpr uint32_t kCachedRotation = 9;
// Three angles, three sine and cosine pairs and four quaternion floats: 3 + 6 + 4 = 13, and two
// such frames fill kCacheFloats.
constexpr uint32_t kCacheFrameFloats = 13;

void CopyRotation(float* out, const Quaternionf& q) {
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

// Z x Y x X from the half-angle sines and cosines of the three angles.
void RotationFromHalfAngles(float* out, const float* sinCos) {
    // A turn of 90 degrees about X alone has sx = cx = 0.7071, the other sines 0 and cosines 1,
    // which gives (0.7071, 0, 0, 0.7071).
    const float sx = sinCos[0], cx = sinCos[1], sy = sinCos[2], cy = sinCos[3], sz = sinCos[4], cz = sinCos[5];
    out[0] = sx * cy * cz - cx * sy * sz;
    out[1] = cx * sy * cz + sx * cy * sz;
    out[2] = cx * cy * sz - sx * sy * cz;
    out[3] = cx * cy * cz + sx * sy * sz;
}

}  // namespace

cChannelQ::cChannelQ() {
    valueData = static_cast<cIChannelData*>(new cChannelData);
    valueData->SetType(GetChannelTypeQ());
    for (uint32_t frame = 0; frame < 2; ++frame) {
        float* f = cache + frame * kCacheFrameFloats;
        // The zeroed cache stands for angles of 0, so the cosines and w must be 1 to match:
        // SolvedRotation recomputes nothing for zero angles and copies this identity as it is.
        for (uint32_t i = 0; i < 3; ++i) f[kCachedSinCos + 2 * i + 1] = 1.0f;
        f[kCachedRotation + 3] = 1.0f;
    }
}

cChannelQ::~cChannelQ() = default;

cIKRUnknown* cChannelQ::Create() { return static_cast<cIChannel*>(new cChannelQ); }

bool cChannelQ::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == kOwnIID) {
        *out = static_cast<cIChannel*>(this);
        AddRef();
        return true;
    }
    return cChannelBase::QueryInterface(iid, out);
}

bool cChannelQ::SolvedRotation(int32_t time, float* value) {
    cIChannelAngleSolver* provider = GetAngleProvider();
    if (!provider) return false;
    const bool solved = boneRole < kFirstRotationRole ? provider->SolveTarget(time) : provider->SolveRotation(time);
    if (!solved) return false;
    bool changed = false;
    // The angles are compared after the solve, which writes them. Only an angle that changed has
    // its sine and cosine recomputed, and the quaternion is rebuilt once if any did.
    for (uint32_t i = 0; i < 3; ++i) {
        if (angles[i] == cache[kCachedAngles + i]) continue;
        cache[kCachedAngles + i] = angles[i];
        cache[kCachedSinCos + 2 * i] = std::sin(angles[i] * 0.5f);
        cache[kCachedSinCos + 2 * i + 1] = std::cos(angles[i] * 0.5f);
        changed = true;
    }
    if (changed) RotationFromHalfAngles(cache + kCachedRotation, cache + kCachedSinCos);
    std::copy_n(cache + kCachedRotation, 4, value);
    return true;
}

bool cChannelQ::KeyedRotation(float* value) {
    cIAnimNode* host = GetHost();
    if (!host || !keySource || !keySource->SampleCached(host->GetPosition(), keyHints, cache, sampled)) return false;
    std::copy_n(sampled, 4, value);
    // A w of 1 means no turn in a unit quaternion. The pre-rotation, then the heading turn, go on
    // the left and the second source on the right: turn x pre x keys x second.
    if (preRotation[3] != 1.0f) QuatMultiply(value, preRotation, value);
    if (ValidAxis(headingAxis)) {
        float turn[4];
        AxisRotation(turn, headingAxis, HeadingAngle());
        QuatMultiply(value, turn, value);
    }
    // A second source that yields nothing leaves the first rotation standing, and the call still
    // succeeds.
    if (mode == kModeKeysFaded && secondRotationSource && SampleAtHost(secondRotationSource, secondHints, valueData)) {
        const float second[4] = {valueData->GetComponent(0), valueData->GetComponent(1), valueData->GetComponent(2),
                                 valueData->GetComponent(3)};
        QuatMultiply(value, value, second);
    }
    return true;
}

bool cChannelQ::SampleValue(int32_t time, float* value) {
    if (UsesConstant()) {
        std::copy_n(constant, 4, value);
        return true;
    }
    if (mode == kModeAngles) return SolvedRotation(time, value);
    if (mode == kModeKeys || mode == kModeKeysFaded) return KeyedRotation(value);
    if (mode == kModeRootReference) {
        cIAnimNode* host = GetHost();
        if (!host || !host->GetQueue() || !SampleAtHost(keySource, keyHints, valueData)) return false;
        const cKRRigidTransform* root = GetOwner()->GetRootLocalReference();
        if (!root) return false;
        CopyRotation(value, root->rotation);
        return true;
    }
    return false;
}

void cChannelQ::ToSpace(float* value) const {
    cKRRigidTransform space;
    if (!SpaceTransform(&space)) return;
    float rotation[4];
    CopyRotation(rotation, space.rotation);
    if (absolute) {
        QuatMultiply(value, rotation, value);
        return;
    }
    // The x, y and z of a quaternion lie along its axis, so turning them as a vector turns the
    // axis; w depends on the angle alone.
    QuatRotateVector(value, value, rotation);
}

bool cChannelQ::Sample(int32_t time, sChannelConnection* record) {
    if (!GetOwner()) return false;
    float value[4];
    if (!SampleValue(time, value)) return false;
    // Mirroring flips the two parts off the mirror axis: with axis 0, (0.1, 0.2, 0.3, w) becomes
    // (0.1, -0.2, -0.3, w).
    if (mirror && ValidAxis(mirrorAxis)) {
        for (int32_t i = 0; i < 3; ++i)
            if (i != mirrorAxis) value[i] = -value[i];
    }
    // Each optional step is tested here before its call: a channel of a constant or keyed
    // rotation, the common kind, then runs none of them.
    if (HasSpaceChange()) ToSpace(value);
    const float motion = motionSource ? MotionAngle() : 0.0f;
    if (motion != 0.0f) {
        float turn[4];
        AxisRotation(turn, headingAxis, motion);
        QuatMultiply(value, turn, value);
    }
    if (toWorld) {
        cIAnimNode* host = GetHost();
        // Without a host or its transform the value goes out unchanged rather than failing the
        // sample.
        if (const cKRRigidTransform* world =
                host ? (firstHostTransform ? host->GetTransformB() : host->GetTransformC()) : nullptr) {
            float rotation[4];
            CopyRotation(rotation, world->rotation);
            QuatMultiply(value, rotation, value);
        }
    }
    std::copy_n(value, 4, record->rotation);
    return true;
}
