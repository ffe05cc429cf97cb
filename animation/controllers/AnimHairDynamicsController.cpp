/*
 * Moves a hair bone like a damped spring, driven by the motion of the head bone and optional wind,
 * and writes the result into one channel. Start finds the bones, clock and noise and SetChannel
 * gives the channel; Update does nothing while a bone, the parameters or the channel is missing. A
 * first active update only records a pose. Later ones turn the source's motion into accelerations,
 * step velocity and swing on three axes, and write the rest pose plus the swing as a translation
 * or a rotation, depending on the mode.
 */
#include "animation/controllers/AnimHairDynamicsController.h"

#include "animation/channels/ChannelKeysQ.h"
#include "animation/channels/ChannelQ.h"
#include "animation/channels/ChannelXYZ.h"
#include "animation/channels/IHairParameters.h"
#include "animation/channels/ISharedChannel.h"
#include "animation/common/RotationFunctions.h"
#include "animation/controllers/IAnimManager.h"
#include "animation/controllers/IAnimPredictiveMap.h"
#include "animation/time/IAnimClock.h"
#include "framework/com/KRServiceRef.h"
#include "math/IKRGradientNoise.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kHairAxes = cAnimHairDynamicsController::kAxes;
constexpr float kHairSecondsPerMs = 0.001f;
// Per mode (0, 1, 2), the same on every axis.
constexpr float kHairAccelerationLimit[cIHairParameters::kModeCount] = {22.5f, 5.5f, 11.25f};
// Each value is 0.15 times the acceleration limit of the same mode: 22.5 gives 3.375, 5.5 gives
// 0.825 and 11.25 gives 1.6875.
constexpr float kHairVelocityLimit[cIHairParameters::kModeCount] = {3.375f, 0.825f, 1.6875f};
constexpr float kHairSnapToZero = 0.0001f;
constexpr float kHairHardLimitScale = 1.4f;
constexpr float kHairSoftStart = 0.75f;
constexpr float kHairSoftSpan = 0.65f;
constexpr float kHairSoftHeight = 0.25f;
constexpr float kHairQuarterTurn = 1.5707964f;
constexpr float kHairSoftVelocityScale = 0.15f;
constexpr float kHairCentrifugalScale = 1.5f;
constexpr float kHairNegateBelow = -0.0001f;
constexpr float kHairTurnLever = 8.0f;
// Spring coefficients: turning modes, then the moving mode.
constexpr float kHairTurnStiffness = 25.0f;
constexpr float kHairTurnDamping = 5.0f;
constexpr float kHairMoveStiffness = 35.0f;
constexpr float kHairMoveDamping = 10.0f;
// Wind: per axis the noise period (ms) and amplitude, the fractal's persistence and
// octaves, and the steady part taken off x and y.
constexpr float kHairWindPeriod[kHairAxes] = {4000.0f, 5000.0f, 3500.0f};
constexpr float kHairWindAmplitude[kHairAxes] = {8.0f, 7.0f, 1.5f};
constexpr float kHairWindPersistence = 0.5f;
constexpr uint32_t kHairWindOctaves = 5;
constexpr float kHairWindBiasX = 1.4f;
constexpr float kHairWindBiasY = 1.25f;
constexpr int32_t kHairNoiseCellStep = 319;
constexpr float kHairNoisePhaseStep = 0.2167f;

float HairSnap(float value) { return std::fabs(value) < kHairSnapToZero ? 0.0f : value; }

// min/max in this order: a lower bound above the upper one gives the lower bound, never
// undefined behaviour.
float HairClamp(float value, float low, float high) { return std::max(low, std::min(high, value)); }

float HairAxis(const Vector3f& v, uint32_t i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

Vector3f HairVector(const float* v) { return {v[0], v[1], v[2]}; }

// The rest rotation as a unit quaternion; a zero or non-finite one reads as the identity.
Quaternionf HairUnitRotation(const Quaternionf& q) {
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared)) return {};
    const float scale = 1.0f / std::sqrt(lengthSquared);
    return {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
}

Vector3f HairInverseRotate(Vector3f v, const Quaternionf& q) { return Quaternionf::InverseRotateVector(v, q); }

bool HairFinite(const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

}  // namespace

cIKRUnknown* cAnimHairDynamicsController::Create() {
    return static_cast<cIHairDynamicsController*>(new cAnimHairDynamicsController);
}

cAnimHairDynamicsController::~cAnimHairDynamicsController() {
    mParameters = nullptr;
    mBone.Reset();
    mSource.Reset();
    mClock.Reset();
    mNoise.Reset();
}

bool cAnimHairDynamicsController::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cISimpleController::kIID || iid == cIHairDynamicsController::kIID)
        return KRAnswerInterface<cIHairDynamicsController>(this, out);
    *out = nullptr;
    return false;
}

void cAnimHairDynamicsController::SetChannel(cChannelBase* target) {
    if (target) {
        mTarget = target;
        return;
    }
    if (!mTarget) return;
    // The written channel left: nothing is left to drive, so the controller leaves the queue.
    mTarget = nullptr;
    Stop();
}

bool cAnimHairDynamicsController::Start(cIChoreoQueue* queue, cIKRUnknown* channel) {
    cAnimSimpleControllerT::Attach(queue, channel);
    cKRAutoRef<cIHairParameters> parameters;
    cKRAutoRef<cISharedChannel> shared;
    if (!queue || !channel || !channel->QueryInterface(cIHairParameters::kIID, parameters.ReceiveVoid()) ||
        !parameters || !channel->QueryInterface(cISharedChannel::kIID, shared.ReceiveVoid()) || !shared)
        return false;
    // Not counted: the channel held above outlives this use of it.
    mParameters = parameters.Get();
    mBone = queue->FindBoneNode(shared->GetNameId());
    mSource = queue->FindBoneNode(kHeadBoneId);
    const bool started = mBone && mSource;
    if (cIAnimManager* manager = queue->GetManager()) mClock = manager->GetClock();
    if (!started || !mParameters->GetWind()) return started;
    cKRServiceRef<cIAnimPredictiveMap> service(cIAnimPredictiveMap::kServiceID);
    if (service) mNoise = service->GetNoiseGenerator();
    for (uint32_t i = 0; i < kAxes; ++i) {
        // Separate starting points keep the three axes from reading the same stretch of noise: the
        // cells are 319, 638 and 957, the phases 0.2167, 0.4334 and 0.6501.
        mNoiseCells[i] = int32_t(i + 1) * kHairNoiseCellStep;
        mNoisePhases[i] = float(i + 1) * kHairNoisePhaseStep;
    }
    return started;
}

void cAnimHairDynamicsController::Stop() {
    // Holds the controller until this method ends, as detaching may drop the last other reference.
    cKRAutoRef<cISimpleController> keep(this);
    mParameters = nullptr;
    mBone.Reset();
    mSource.Reset();
    mClock.Reset();
    mNoise.Reset();
    DetachParts();
}

void cAnimHairDynamicsController::StepAxes(int32_t mode, const float* acceleration, float dt,
                                           const Vector3f& minimum, const Vector3f& maximum, sSwing& state,
                                           float* out) {
    const int32_t row = std::clamp(mode, 0, cIHairParameters::kModeCount - 1);
    const float accelerationLimit = kHairAccelerationLimit[row];
    const float velocityLimit = kHairVelocityLimit[row];
    for (uint32_t i = 0; i < kAxes; ++i) {
        const float a = HairClamp(acceleration[i], -accelerationLimit, accelerationLimit);
        float& v = state.velocity[i];
        // Velocity is stepped first and the swing then uses the new value, which keeps a spring
        // steadier than using the old one. With dt = 0.02, v = 0.5 and a = 5 the velocity becomes
        // 0.6 and the swing grows by 0.012.
        v = HairSnap(HairClamp(v + dt * a, -velocityLimit, velocityLimit));
        const float low = HairAxis(minimum, i);
        const float high = HairAxis(maximum, i);
        float& s = state.swing[i];
        s = HairSnap(HairClamp(s + dt * v, kHairHardLimitScale * low, kHairHardLimitScale * high));
        // The state keeps the raw swing, while the output is bent along a quarter sine in the soft
        // zone. With a high limit of 0.4, a swing of 0.3 passes unchanged, 0.43 gives about 0.371
        // and 0.56 gives 0.4.
        out[i] = s;
        // A limit of 0 has no soft zone (it would divide by 0).
        if (s > kHairSoftStart * high && high != 0.0f) {
            out[i] = kHairSoftStart * high + std::sin((s - kHairSoftStart * high) * kHairQuarterTurn /
                                                      (kHairSoftSpan * high)) *
                                                 kHairSoftHeight * high;
            // Only speed towards the limit is braked; speed back to the middle is kept. In mode 0
            // the cap is 0.15 * 3.375, about 0.506.
            v = std::min(v, kHairSoftVelocityScale * velocityLimit);
        } else if (s < kHairSoftStart * low && low != 0.0f) {
            out[i] = kHairSoftStart * low + std::sin((s - kHairSoftStart * low) * kHairQuarterTurn /
                                                     (kHairSoftSpan * low)) *
                                                kHairSoftHeight * low;
            v = std::max(v, -kHairSoftVelocityScale * velocityLimit);
        }
    }
}

void cAnimHairDynamicsController::AdvanceWindPhase(float& phase, int32_t& cell, int64_t dtms, float period) {
    if (!(period > 0.0f) || dtms <= 0) return;
    // Whole turns at once: a long pause moves the cell on without a loop per turn.
    const double advanced = double(phase) + double(dtms) / double(period);
    // Phase 0.5, 9000 ms and a period of 4000 give 2.75: the cell moves on by 2 and the phase
    // becomes 0.75.
    const double turns = std::floor(advanced);
    phase = float(advanced - turns);
    // A float just below a whole number may round up to it.
    if (phase >= 1.0f) phase = 0.0f;
    // Cells wrap as the noise lattice does.
    cell = int32_t(uint32_t(cell) + uint32_t(uint64_t(turns)));
}

// A first update has no earlier source transform to take a velocity from, so this stores one and
// writes the bone's own local pose to the channel.
void cAnimHairDynamicsController::RecordPose() {
    mSource->GetWorldRigidTransform(&mLastWorld);
    cKRRigidTransform local;
    mBone->GetLocalRigidTransform(&local);
    if (mTarget->AsXYZ()) {
        WriteTranslation(local.translation);
    } else if (mTarget->AsQ()) {
        const float rotation[4] = {local.rotation.x, local.rotation.y, local.rotation.z, local.rotation.w};
        WriteRotation(rotation);
    }
}

void cAnimHairDynamicsController::WriteRotation(const float* rotation) {
    cChannelQ* channel = mTarget->AsQ();
    // A rotation with a non-finite part is dropped whole, so the channel keeps what it held
    // before.
    if (!channel || !HairFinite(rotation, 4)) return;
    std::copy_n(rotation, 4, channel->constant);
}

void cAnimHairDynamicsController::WriteTranslation(const Vector3f& translation) {
    cChannelXYZ* channel = mTarget->AsXYZ();
    const float values[kAxes] = {translation.x, translation.y, translation.z};
    if (!channel || !HairFinite(values, kAxes)) return;
    std::copy_n(values, kAxes, channel->constant);
}

cAnimHairDynamicsController::sMotion cAnimHairDynamicsController::FollowSource(float dt) {
    cKRRigidTransform world;
    mSource->GetWorldRigidTransform(&world);
    // The motion since the last update in the last frame of the source: a point mapped by
    // the new transform and then back by the inverse of the last one.
    cKRRigidTransform inverseLast = mLastWorld;
    inverseLast.Invert();
    cKRRigidTransform motion;
    cKRRigidTransform::ComposeInto(motion, world, inverseLast);
    const Vector3f linear{motion.translation.x / dt, motion.translation.y / dt, motion.translation.z / dt};
    Vector3f angular;
    const Quaternionf& q = motion.rotation;
    const float axisLength = Vector3fLength({q.x, q.y, q.z});
    // The angle is twice the arc cosine of w, about the normalised vector part. A turn of 10
    // degrees has w = 0.9962 and over 0.02 s gives about 8.73 radians per second. Rounding can
    // push w beyond 1, where the arc cosine is undefined, and a zero turn has no axis; both skip
    // the block.
    if (q.w > -1.0f && q.w < 1.0f && axisLength > 0.0f) {
        const float rate = 2.0f * std::acos(q.w) / dt;
        angular = Vector3f{q.x / axisLength, q.y / axisLength, q.z / axisLength} * rate;
    }
    sMotion out;
    // The stored velocities are still those of the previous update here, so they must not be
    // overwritten any earlier.
    out.linearAcceleration = (linear - mLinearVelocity) * (1.0f / dt);
    out.angularAcceleration = (angular - mAngularVelocity) * (1.0f / dt);
    out.angularVelocity = angular;
    mLastWorld = world;
    mLinearVelocity = linear;
    mAngularVelocity = angular;
    return out;
}

Vector3f cAnimHairDynamicsController::Wind(int64_t dtms, const Quaternionf& restRotation) {
    if (!mNoise) return {};
    float wind[kAxes];
    for (uint32_t i = 0; i < kAxes; ++i) {
        AdvanceWindPhase(mNoisePhases[i], mNoiseCells[i], dtms, kHairWindPeriod[i]);
        wind[i] = mNoise->FractalLattice1(mNoiseCells[i], mNoisePhases[i], kHairWindAmplitude[i],
                                          kHairWindPersistence, kHairWindOctaves);
    }
    const Vector3f world{wind[0] - kHairWindBiasX, wind[1] - kHairWindBiasY, wind[2]};
    // FollowSource has run by now, so mLastWorld already is the current source transform. The wind
    // goes from world space into the source's frame and then into the rest frame of the hair.
    return HairInverseRotate(HairInverseRotate(world, mLastWorld.rotation), restRotation);
}

void cAnimHairDynamicsController::Update(int32_t now) {
    const bool updated = mLastTime != kNeverUpdated;
    const int64_t dtms = int64_t(now) - int64_t(mLastTime);
    // Once an update has run, a repeated or earlier time is ignored, which also keeps dt above 0
    // for the divisions in FollowSource.
    if (dtms < 1 && updated) return;
    if (!mBone || !mSource || !mTarget || !mParameters) return;
    // After the first update, an inactive controller still tracks the source and steps the swing,
    // but the rest pose is written. The stored transform and velocities therefore stay current for
    // the moment it becomes active again.
    bool active = !mParameters->GetStill();
    if (mClock && mClock->GetTimeScale() > kMaxActiveTimeScale) active = false;
    if (!updated && active) {
        RecordPose();
        mLastTime = now;
        return;
    }
    const float dt = float(dtms) * kHairSecondsPerMs;
    const sMotion motion = FollowSource(dt);
    // The hair frame: the swinging point p relative to the bone.
    const cKRRigidTransform& rest = mParameters->GetRestTransform();
    const Quaternionf restRotation = HairUnitRotation(rest.rotation);
    const Vector3f& t = rest.translation;
    Vector3f o = mParameters->GetOffset();
    Quaternionf::RotateVector(o, restRotation);
    const Vector3f p = o + t;
    const Vector3f& w = motion.angularVelocity;
    const Vector3f& b = motion.angularAcceleration;
    // This is the acceleration of a point on a turning body: the linear part, b x p from the
    // change of turn, and w x (w x p) towards the axis, here taken 1.5 times. The hair feels the
    // opposite, hence the minus sign in g.
    const Vector3f pointAcceleration = motion.linearAcceleration + Vector3fCross(b, p) +
                                       Vector3fCross(w, Vector3fCross(w, p)) * kHairCentrifugalScale;
    const Vector3f g = -HairInverseRotate(pointAcceleration, restRotation);
    Vector3f turned = b;
    // An axis is flipped unless t and o point against each other in the other two axes; a sum of 0
    // flips too. With t = (0, 2, 0) and o = (0, -1, 0), x and z keep their sign and y flips. The
    // tests come before the rotation below, while turned still shares a frame with t and o.
    if (t.y * o.y + t.z * o.z > kHairNegateBelow) turned.x = -turned.x;
    if (t.x * o.x + t.z * o.z > kHairNegateBelow) turned.y = -turned.y;
    if (t.x * o.x + t.y * o.y > kHairNegateBelow) turned.z = -turned.z;
    turned = HairInverseRotate(turned, restRotation);
    // Inertia 0 gives no spring term rather than a division by 0.
    const int32_t mode = mParameters->GetMode();
    const bool moving = mode == cIHairParameters::kModeMove;
    const float stiffness = moving ? kHairMoveStiffness : kHairTurnStiffness;
    const float damping = moving ? kHairMoveDamping : kHairTurnDamping;
    const float inertia = mParameters->GetInertia();
    // The spring pulls towards 0: in a turning mode, swing 0.2, velocity 0.4 and inertia 2 give
    // (-25 * 0.2 - 5 * 0.4) / 2 = -3.5.
    float spring[kAxes] = {};
    if (inertia != 0.0f)
        for (uint32_t i = 0; i < kAxes; ++i)
            spring[i] = (-stiffness * mSwing.swing[i] - damping * mSwing.velocity[i]) / inertia;
    const Vector3f wind = Wind(dtms, restRotation);
    Vector3f acceleration = HairVector(spring) + g + wind;
    if (!moving) {
        // Turning needs torques, so the offset is crossed with each force. It is taken unrotated
        // because g and the wind are already in the rest frame.
        const Vector3f& r = mParameters->GetOffset();
        acceleration = HairVector(spring) + Vector3fCross(r, g) * kHairTurnLever +
                       Vector3fCross(r, wind) * kHairTurnLever + turned;
    }
    float a[kAxes] = {acceleration.x, acceleration.y, acceleration.z};
    // A value that overflowed contributes nothing rather than a NaN.
    for (float& value : a)
        if (!std::isfinite(value)) value = 0.0f;
    float step[kAxes];
    StepAxes(mode, a, dt, mParameters->GetMinimumLimit(), mParameters->GetMaximumLimit(), mSwing, step);
    if (!active) std::fill_n(step, kAxes, 0.0f);
    if (moving) {
        WriteTranslation(t + HairVector(step));
    } else {
        float euler[4];
        EulerRadiansToQuaternion(euler, step[0], step[1], step[2]);
        const float restQ[4] = {restRotation.x, restRotation.y, restRotation.z, restRotation.w};
        float rotation[4];
        // The step holds angles in radians here and is combined with the rest rotation, so a step
        // of 0 writes the rest pose itself.
        QuatMultiply(rotation, restQ, euler);
        WriteRotation(rotation);
    }
    mLastTime = now;
}
