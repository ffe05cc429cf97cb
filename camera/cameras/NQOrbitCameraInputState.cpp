/*
 * Turns held keys and zoom drags into amounts for the orbit camera. DriveAction changes only the
 * targets of three followers (turn, zoom, pan); Step then moves their current values by the
 * elapsed time and reports what they ask for. The speeds are read when an action arrives, so a new
 * speed takes effect with the next action, not on a glide already under way. The zoom velocity and
 * the zoom drag share the last drag row: Step offsets it without changing it, and TakeZoomDrag
 * moves it on.
 */
#include "camera/cameras/NQOrbitCameraInputState.h"

#include "math/KRTruncation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kOrbitKeysSteps = 20;
constexpr float kOrbitKeysMinimum = 0.05f;
constexpr float kOrbitKeysRotationSpeed = 5.0f;
constexpr float kOrbitKeysZoomSpeed = 5.0f;
constexpr float kOrbitKeysZoomScale = 1.0f;
constexpr float kOrbitKeysZoomDragScale = 2.0f;
// Step counts read from parameters are at most this.
constexpr float kOrbitKeysMaxSteps = 1.0e6f;

// The held-key actions of message server 2.
enum : uint32_t {
    kOrbitKeysZoomInHeld = 0x6d41f7ab,
    kOrbitKeysZoomOutHeld = 0xad41f8d8,
    // Turn, zoom and each pan axis have two stop values, which DriveAction treats alike.
    kOrbitKeysZoomStop1 = 0xed40965a,
    kOrbitKeysZoomStop2 = 0xed409660,
    kOrbitKeysTurnLeftHeld = 0x4ca2991e,
    kOrbitKeysTurnRightHeld = 0x0ca29915,
    kOrbitKeysTurnStop1 = 0x0ca29916,
    kOrbitKeysTurnStop2 = 0x4ca2991f,
    kOrbitKeysPanXPlus = 0x8ca29985,
    kOrbitKeysPanXMinus = 0x4ca2994f,
    kOrbitKeysPanXStop1 = 0x8ca29986,
    kOrbitKeysPanXStop2 = 0x4ca29940,
    kOrbitKeysPanYPlus = 0x2ca299bd,
    kOrbitKeysPanYMinus = 0xaca299bb,
    kOrbitKeysPanYStop1 = 0x2ca299be,
    kOrbitKeysPanYStop2 = 0xaca299bc,
};

struct sOrbitKeysLerp {
    const char* steps;
    const char* minChange;
};

}  // namespace

void cNQOrbitCameraInputState::ResetVelocities() {
    for (cNQValueFollower* follower : {&mRotation, &mZoom}) {
        follower->target = follower->current = 0.0f;
        // Marked as set, so the zero counts as a real value to glide from.
        follower->initialised = true;
    }
    mTranslation.target = mTranslation.current = Vector3f{};
    mTranslation.initialised = true;
}

void cNQOrbitCameraInputState::ResetToDefaults() {
    ResetVelocities();
    mRotation.SetSmoothing(kOrbitKeysSteps, kOrbitKeysMinimum);
    mTranslation.SetSmoothing(kOrbitKeysSteps, kOrbitKeysMinimum);
    mZoom.SetSmoothing(kOrbitKeysSteps, kOrbitKeysMinimum);
    mRotationSpeed = kOrbitKeysRotationSpeed;
    // With no translation speed, pan actions aim at zero until ReadParameters supplies one.
    mTranslationSpeed = 0.0f;
    mZoomSpeed = kOrbitKeysZoomSpeed;
    mZoomScale = kOrbitKeysZoomScale;
    mLastZoomDragY = 0;
    mZoomDragScale = kOrbitKeysZoomDragScale;
    mAxisRepeat = 1.0f;
    mFrozen = false;
}

void cNQOrbitCameraInputState::ReadParameters(const cFloatReader& read) {
    read("keyboardrotationspeed", &mRotationSpeed);
    read("keyboardtranslationspeed", &mTranslationSpeed);
    read("keyboardzoomspeed", &mZoomSpeed);
    read("keyboardzoomscale", &mZoomScale);
    // A generic lambda, because the translation follower holds a vector while the other two hold a
    // single float.
    const auto lerp = [&read](const sOrbitKeysLerp& names, auto& follower) {
        float steps = 0.0f, minimum = 0.0f;
        // Both names must be present: a step count without its minimum change leaves the
        // follower's smoothing as it was.
        if (!read(names.steps, &steps) || !read(names.minChange, &minimum)) return;
        // Negative or non-finite step counts mean no smoothing rather than a wrapped count.
        const float limited = std::isfinite(steps) ? std::clamp(std::trunc(steps), 0.0f, kOrbitKeysMaxSteps) : 0.0f;
        // 12.9 steps become 12, -3 becomes 0 and 5e7 becomes 1000000. The limit has to come before
        // the cast, since converting a float outside the range of uint32_t is undefined.
        follower.SetSmoothing(uint32_t(limited), minimum);
    };
    lerp({"keyboardrotationlerpsteps", "keyboardrotationlerpminchange"}, mRotation);
    lerp({"keyboardtranslationlerpsteps", "keyboardtranslationlerpminchange"}, mTranslation);
    lerp({"keyboardzoomlerpsteps", "keyboardzoomlerpminchange"}, mZoom);
}

void cNQOrbitCameraInputState::SetMinimumChange(float minimum) {
    mRotation.SetSmoothing(mRotation.steps, minimum);
    mZoom.SetSmoothing(mZoom.steps, minimum);
    mTranslation.SetSmoothing(mTranslation.steps, minimum);
}

sNQOrbitKeyboardStep cNQOrbitCameraInputState::Step(uint32_t elapsed) {
    sNQOrbitKeyboardStep step;
    mRotation.Step(elapsed);
    // Cut to a whole number, so a turn gliding down to rest gives nothing once it is below 1.
    step.rotation = float(KRTruncateToInt32(mRotation.current));

    // The value before the step decides whether a zoom is reported: the first update from rest
    // reports none, and the update that reaches zero still reports one.
    const float zoomBefore = mZoom.current;
    mZoom.Step(elapsed);
    step.zoom = zoomBefore != 0.0f;
    // The velocity becomes a row relative to the last drag: row 300 with a velocity of 4.6 gives
    // 304.
    if (step.zoom) step.zoomY = KRTruncateToInt32(mZoom.current + float(mLastZoomDragY));

    const Vector3f moveBefore = mTranslation.current;
    mTranslation.Step(elapsed);
    // Same rule as the zoom, judged by the velocity before the step, while the amounts below are
    // those after it.
    step.move = !(moveBefore == Vector3f{});
    step.moveX = mTranslation.current.x;
    step.moveY = mTranslation.current.y;
    return step;
}

bool cNQOrbitCameraInputState::DriveAction(uint32_t type, uint32_t data) {
    switch (type) {
    case kOrbitKeysZoomInHeld: mZoom.SetTarget(mZoomSpeed); return true;
    case kOrbitKeysZoomOutHeld: mZoom.SetTarget(-mZoomSpeed); return true;
    case kOrbitKeysZoomStop1:
    case kOrbitKeysZoomStop2: mZoom.SetTarget(0.0f); return true;
    case kOrbitKeysTurnLeftHeld: mRotation.SetTarget(mRotationSpeed); return true;
    case kOrbitKeysTurnRightHeld: mRotation.SetTarget(-mRotationSpeed); return true;
    case kOrbitKeysTurnStop1:
    case kOrbitKeysTurnStop2: mRotation.SetTarget(0.0f); return true;
    default: break;
    }
    // Only pans use data, as a factor: speed 2 with data 3 aims at 6 or -6.
    const float pan = mTranslationSpeed * float(data);
    // Starts from the present target, so a key for one axis leaves the other axis's held pan
    // alone.
    Vector3f target = mTranslation.target;
    switch (type) {
    case kOrbitKeysPanXPlus: target.x = pan; break;
    case kOrbitKeysPanXMinus: target.x = -pan; break;
    case kOrbitKeysPanXStop1:
    case kOrbitKeysPanXStop2: target.x = 0.0f; break;
    case kOrbitKeysPanYPlus: target.y = pan; break;
    case kOrbitKeysPanYMinus: target.y = -pan; break;
    case kOrbitKeysPanYStop1:
    case kOrbitKeysPanYStop2: target.y = 0.0f; break;
    // Leaves before SetTarget, so an unknown action changes no velocity.
    default: return false;
    }
    mTranslation.SetTarget(target);
    return true;
}

float cNQOrbitCameraInputState::TakeZoomDrag(int32_t y) {
    // Subtracted in 64 bits, because two rows far apart can differ by more than an int32_t holds.
    const float dy = float(int64_t(y) - int64_t(mLastZoomDragY));
    mLastZoomDragY = y;
    return dy;
}

float cNQOrbitCameraInputState::RepeatAxis(float value) {
    // A zero value restarts the count at 1; the next two nonzero values then return 2 and 3.
    mAxisRepeat = value == 0.0f ? 1.0f : mAxisRepeat + 1.0f;
    return mAxisRepeat;
}
