#pragma once
#include "math/Vector3f.h"

#include <cstdint>

// A value that chases its target: each camera update covers a share of the remaining gap
// proportional to the elapsed time (1/steps of it per 50 ms), never moves by less than
// minChange while away, and snaps to the target when the next move would reach or pass
// it. Owners call Step once per update, then read current (and target where they need).
class cNQValueFollower {
public:
    static constexpr uint32_t kDefaultSteps = 10;

    // Advances current by elapsed milliseconds. With 0 steps the follower snaps.
    void Step(uint32_t elapsed);
    // The first target is taken at once; later ones are approached.
    void SetTarget(float value);
    void Snap() { current = target; }
    // Keeps the minimum change's square, which the step test compares against.
    void SetSmoothing(uint32_t newSteps, float newMinChange);

    uint32_t steps = kDefaultSteps;
    float minChangeSquared = 0.0f;
    float minChange = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    bool initialised = false;

protected:
    // Moves current by the step for diff (the scalar rule shared with the angle follower).
    void MoveBy(float diff, uint32_t elapsed);
};

// A follower of an angle in radians: current is wrapped into [0, 2π) at the start of each
// step and moves the shorter way round; target may hold any angle.
class cNQAngleFollower : public cNQValueFollower {
public:
    void Step(uint32_t elapsed);
};

// A follower of a point; the minimum change is a length.
class cNQVectorFollower {
public:
    static constexpr uint32_t kDefaultSteps = 10;

    void Step(uint32_t elapsed);
    void SetTarget(const Vector3f& value);
    void Snap() { current = target; }
    void SetSmoothing(uint32_t newSteps, float newMinChange);

    uint32_t steps = kDefaultSteps;
    float minChangeSquared = 0.0f;
    float minChange = 0.0f;
    Vector3f current;
    Vector3f target;
    bool initialised = false;
};
