#pragma once
#include "animation/controllers/AnimSimpleController.h"
#include "animation/controllers/IHairDynamicsController.h"
#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"
#include "math/Vector3f.h"

#include <cstdint>

class cIAnimClock;
class cIHairParameters;
class cIKRGradientNoise;
class cITransformNode;

// Swings a hair bone as a damped spring from the world motion of the character's head
// bone: started on a choreography queue with a hair channel, it follows the head from
// update to update, integrates a per-axis spring within the channel's limits (pressed
// softly onto the last quarter of each limit), adds a noise wind when the channel asks
// for it, and writes the bone's rotation (modes 0 and 2) or translation (mode 1) into the
// channel that takes it as external source. A clock running faster than 1.25 or a still
// channel holds the bone at its rest pose while the spring keeps integrating.
class cAnimHairDynamicsController final : public cAnimSimpleControllerT<cIHairDynamicsController> {
public:
    static constexpr uint32_t kCLSID = 0xcc1e854c;
    // The head bone, whose world motion the hair follows.
    static constexpr uint32_t kHeadBoneId = 0xd08f50db;
    static constexpr float kMaxActiveTimeScale = 1.25f;
    static constexpr uint32_t kAxes = 3;

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    // Attach, then the channel's parameters, the bone named like it and the head bone;
    // true only when all three are there.
    bool Attach(cIChoreoQueue* queue, cIKRUnknown* channel) override { return Start(queue, channel); }
    void Detach() override { Stop(); }
    void SetTime(int32_t now) override { Update(now); }
    void SetChannel(cChannelBase* target) override;

    bool Start(cIChoreoQueue* queue, cIKRUnknown* channel);
    void Stop();
    void Update(int32_t now);

    // The integrated state of the three axes.
    struct sSwing {
        float swing[kAxes] = {};
        float velocity[kAxes] = {};
    };
    // One step of the spring per axis for the mode (0-2): the acceleration and then the
    // velocity clamped to the mode's limits, the swing clamped to 1.4 times the limits,
    // and into out the swing with the zone from 0.75 to 1.4 times a limit pressed onto
    // 0.75 to 1 times it. Values below 0.0001 in magnitude become 0.
    static void StepAxes(int32_t mode, const float* acceleration, float dt, const Vector3f& minimum,
                         const Vector3f& maximum, sSwing& state, float* out);
    // Advances a wind phase by dtms over period: every whole turn moves the cell on by one.
    static void AdvanceWindPhase(float& phase, int32_t& cell, int64_t dtms, float period);

    // The state, for tests.
    const sSwing& GetSwing() const { return mSwing; }
    bool HasNoiseGenerator() const { return bool(mNoise); }

private:
    cAnimHairDynamicsController() = default;
    ~cAnimHairDynamicsController() override;

    // The source's motion since the last update: its accelerations, the new angular velocity.
    struct sMotion {
        Vector3f linearAcceleration;
        Vector3f angularAcceleration;
        Vector3f angularVelocity;
    };
    sMotion FollowSource(float dt);
    // The wind in the hair frame; zero without a noise generator.
    Vector3f Wind(int64_t dtms, const Quaternionf& restRotation);
    // The first update records the pose and hands the bone's current value to the target.
    void RecordPose();
    void WriteRotation(const float* rotation);
    void WriteTranslation(const Vector3f& translation);

    cIHairParameters* mParameters = nullptr;
    cKRAutoRef<cITransformNode> mBone;
    cKRAutoRef<cITransformNode> mSource;
    cKRAutoRef<cIAnimClock> mClock;
    cKRAutoRef<cIKRGradientNoise> mNoise;
    int32_t mNoiseCells[kAxes] = {319, 638, 957};
    float mNoisePhases[kAxes] = {0.2167f, 0.4334f, 0.6501f};
    cKRRigidTransform mLastWorld;
    Vector3f mLinearVelocity;
    Vector3f mAngularVelocity;
    sSwing mSwing;
};
