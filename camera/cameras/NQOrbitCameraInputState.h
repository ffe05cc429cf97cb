#pragma once
#include "camera/cameras/NQValueFollower.h"

#include <cstdint>
#include <functional>

// What the keyboard asks of the orbit camera in one update: a turn (always applied), a
// zoom drag to a screen row, a pan across the screen.
struct sNQOrbitKeyboardStep {
    float rotation = 0.0f;
    bool zoom = false;
    int32_t zoomY = 0;
    bool move = false;
    float moveX = 0.0f;
    float moveY = 0.0f;
};

// The orbit camera's input state: the keyboard's turn, zoom and pan velocities that glide
// while keys are held (with their speeds and smoothing), the frozen keyboard, the row of
// the last zoom drag with the drag scale, and the repeat count of held pan keys. It turns
// input into amounts; the camera applies them.
class cNQOrbitCameraInputState {
public:
    // Reads one float parameter of the camera; false when it has none.
    using cFloatReader = std::function<bool(const char* name, float* value)>;

    // The velocities at rest.
    void ResetVelocities();
    // The built-in speeds and smoothing, at rest and thawed.
    void ResetToDefaults();
    // The speeds and smoothing the camera's parameters name.
    void ReadParameters(const cFloatReader& read);
    void SetMinimumChange(float minimum);
    // Advances the velocities and says what they ask for.
    sNQOrbitKeyboardStep Step(uint32_t elapsed);
    // The held-key actions of message server 2; false for any other action.
    bool DriveAction(uint32_t type, uint32_t data);

    void SetFrozen(bool frozen) { mFrozen = frozen; }
    bool IsFrozen() const { return mFrozen; }
    void StartZoomDrag(int32_t y) { mLastZoomDragY = y; }
    // The rows moved since the last drag position, which becomes y.
    float TakeZoomDrag(int32_t y);
    void SetZoomDragScale(float scale) { mZoomDragScale = scale; }
    float GetZoomDragScale() const { return mZoomDragScale; }
    // The keyboard's zoom drags with this scale instead of the drag scale.
    float GetKeyboardZoomScale() const { return mZoomScale; }
    // Counts a pan key's repeats (a release starts over); the count to scale the pan by.
    float RepeatAxis(float value);
    float GetAxisRepeat() const { return mAxisRepeat; }

    const cNQValueFollower& GetRotation() const { return mRotation; }
    const cNQValueFollower& GetZoom() const { return mZoom; }
    const cNQVectorFollower& GetTranslation() const { return mTranslation; }

private:
    cNQValueFollower mRotation;
    cNQValueFollower mZoom;
    cNQVectorFollower mTranslation;
    float mRotationSpeed = 0.0f;
    float mZoomSpeed = 0.0f;
    float mZoomScale = 0.0f;
    float mTranslationSpeed = 0.0f;
    bool mFrozen = false;
    int32_t mLastZoomDragY = 0;
    float mZoomDragScale = 0.0f;
    float mAxisRepeat = 1.0f;
};
