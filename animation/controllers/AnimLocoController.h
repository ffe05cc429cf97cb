#pragma once
#include "animation/controllers/AnimControllerBase.h"
#include "animation/controllers/IAnimLocoClipSelector.h"
#include "animation/controllers/IAnimResourceSampler.h"
#include "animation/nodes/IAnimLocoController.h"
#include "animation/time/AnimTimes.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <vector>

class cIAnimResource;
class cIAnimTimeNode;
class cIChoreoQueue;
struct Vector3f;

// Walks a character along its time node's path, created by class id for a locomotion
// request: SetUp plans the walk (start transition, gait cycles, stop transition, or a turn
// or step in place) as resource samplers and gives the time node its speed profile and
// playback; each update advances the node and evaluates the samplers.
class cAnimLocoController final : public cAnimControllerBase, public cIAnimLocoController {
public:
    static constexpr uint32_t kCLSID = 0xbc15313f;
    static constexpr int32_t kGaitCount = 20;
    // Locomotion types of clips.
    static constexpr int32_t kIdleType = 1;
    static constexpr int32_t kStartType = 6;
    static constexpr int32_t kStopType = 7;
    static constexpr int32_t kTurnType = 8;
    static constexpr int32_t kStepType = 9;
    static constexpr int32_t kStepFollowType = 10;
    static constexpr int32_t kFirstCycleType = 11;
    static constexpr int32_t kFirstExtraType = 30;
    // Locomotion states written into the time node.
    static constexpr int32_t kStateTurnInPlace = 1;
    static constexpr int32_t kStateStepFollow = 2;
    static constexpr int32_t kStateStep = 3;
    static constexpr int32_t kStateTransitionsOnly = 5;
    static constexpr int32_t kStateWalking = 6;
    // A position no sampler reaches.
    static constexpr float kUnbounded = 3.4028235e38f;

    // A new controller (count 0), answered through cIAnimController.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cAnimControllerBase::AddRef(); }
    uint32_t Release() override { return cAnimControllerBase::Release(); }

    void Update(int32_t time) override;
    void ShiftTimes(int32_t delta) override;
    void SetUp() override { PlanWalk(); }
    void Flush(bool final) override;
    int32_t GetControllerKind() override { return 0; }

    void StopWalk(bool atOnce, bool thenIdle) override;
    void AbortWalk() override;

    // What AddSampler sets after the clips, in the sampler's order (the fade length is the
    // controller's current one).
    struct sSamplerArgs {
        float start = 0.0f, end = 0.0f;
        float startPhase = 0.0f, endPhase = 1.0f;
        int32_t cycleCount = 1;
        float clipAShare = 1.0f, clipBShare = 0.0f;
        float weight = 1.0f;
        float strideA = 0.0f, strideB = 0.0f;
        float transitionStart = kUnbounded;
        float phaseOriginA = 0.0f, phaseOriginB = 0.0f;
        bool mirrored = false;
        bool mayFinish = false;
        float transitionLength = 0.0f;
        float startSpeed = 0.0f, endSpeed = 0.0f;
        float decelerationTime = 0.0f;
    };
    // What FindTransitionClips finds.
    struct sTransition {
        cIAnimResource* clipA = nullptr;
        cIAnimResource* clipB = nullptr;
        float value = 1.0f;
        float distanceA = 0.0f, distanceB = 0.0f;
        bool mirrored = false;
    };

    // Stops every sampler without a parent sampler, then lets all of them go.
    virtual void StopSamplers();
    virtual void ClearGaits();
    // The quantized turn; out.clipA stays null when no clip matches (the rest unchanged).
    virtual float FindTransitionClips(float scale, int32_t type, float turn, float phase, sTransition& out);
    virtual bool MatchFraction(cIAnimResource* a, cIAnimResource* b, float distance, float low, float high,
                               float* fraction);
    virtual bool BlendTransitionDistances(cIAnimResource* a, cIAnimResource* b, float low, float high,
                                          float* distanceA, float* distanceB);
    virtual bool BlendFraction(cIAnimResource* a, cIAnimResource* b, float value, float* fraction);
    virtual bool TurnInPlace(cIAnimNode* node, float scale, float position, float phase);
    virtual bool StepTo(cIAnimNode* node, float scale, float position, float distance, const Vector3f& step);
    virtual cIAnimResourceSampler* AddSampler(cIAnimResource* clipA, cIAnimResource* clipB, const sSamplerArgs& args);
    virtual cIAnimResourceSampler* AddExtraSamplers(cIAnimResourceSampler* parent, float start, float end);
    virtual void ReconcileSamplers(bool preferGait);

    uint32_t GetSamplerCount() const { return uint32_t(mSamplers.size()); }
    cIAnimResourceSampler* GetSampler(uint32_t index) const {
        return index < mSamplers.size() ? mSamplers[index].Get() : nullptr;
    }
    float GetFadeLength() const { return mFadeLength; }
    // How many times the samplers were evaluated (once per new update time).
    uint32_t GetEvaluationCount() const { return mEvaluations; }

private:
    struct sPlan;

    cAnimLocoController() = default;
    ~cAnimLocoController() override;

    void PlanWalk();
    bool PlanInputs(sPlan& plan);
    void PlanGaits(sPlan& plan);
    void PlanTransitionsOnly(sPlan& plan);
    void PlanCycles(sPlan& plan);
    void PlanSpeeds(sPlan& plan);
    void PlanSamplers(sPlan& plan);
    void PlanCycleSamplers(sPlan& plan);
    void PlanRamps(sPlan& plan);
    void PlanProfile(sPlan& plan);
    bool PlanShortHop(sPlan& plan);

    // StopWalk's parts.
    cIAnimResourceSampler* CurrentSampler(cIAnimNode* node, cIChoreoQueue* queue, float position);
    void StopOthers(cIAnimResourceSampler* keep);
    void FadeOutNode(cIAnimNode* node, cIAnimTimeNode* timeNode);
    float StopAtOnce(cIAnimNode* node, cIAnimTimeNode* timeNode, cIAnimResourceSampler* current, float h,
                     float position, float* stopDistance, float* stopSpeed);
    float StopAtFootPhase(cIAnimTimeNode* timeNode, cIAnimResourceSampler* current, float h, float position);
    // The speed profile from the walk's start to endPosition, the stop transition's
    // distance and speed last.
    void Decelerate(cIAnimNode* node, cIAnimTimeNode* timeNode, float position, float endPosition, float stopDistance,
                    float stopSpeed);

    cIAnimTimeNode* HostTimeNode();
    cIAnimResource* Clip(int32_t index) const { return mSelector ? mSelector->GetClip(index) : nullptr; }

    std::vector<cKRAutoRef<cIAnimResourceSampler>> mSamplers;
    int32_t mLastUpdate = kAnimTimeMin;
    cKRAutoRef<cIAnimLocoClipSelector> mSelector;
    int32_t mIdleClip = -1;
    int32_t mStepFollowClip = -1;
    float mGaitWeights[kGaitCount] = {};
    cKRAutoRef<cIAnimResource> mGaitExtraClips[kGaitCount];
    float mFadeLength = 0.2f;
    uint32_t mEvaluations = 0;
};
