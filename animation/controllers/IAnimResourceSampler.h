#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimNode;
class cIAnimResource;
class cIChoreoQueue;

// One stretch of a walk: a locomotion clip, or a cross-blend of two, faded in and out
// around a range of path positions and played on player nodes that the sampler starts on
// its first evaluation. Samplers chain: a dependent sampler (one with a predecessor)
// takes its fade from the chain's root; a companion shares the weight. Reference setters
// release the previous reference; getters add none.
class cIAnimResourceSampler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xaac27e5d;

    // Weights, rates and phases the clips for time; true when the chain may end here.
    // The time node is the locomotion time node (it answers cIAnimTimeNode).
    virtual bool Evaluate(int32_t time, cIChoreoQueue* queue, cIAnimNode* timeNode) = 0;
    virtual void ShiftTimes(int32_t delta) = 0;
    // Lets go of the companion, the successor, both players (stopped) and both clips.
    virtual void Clear() = 0;
    virtual void SetClipA(cIAnimResource* clip) = 0;
    virtual void SetClipB(cIAnimResource* clip) = 0;
    virtual void SetFadeLength(float length) = 0;
    virtual void SetStart(float position) = 0;
    virtual void SetEnd(float position) = 0;
    virtual void SetStartPhase(float phase) = 0;
    virtual void SetEndPhase(float phase) = 0;
    virtual void SetCycleCount(int32_t count) = 0;
    virtual void SetClipAShare(float share) = 0;
    virtual void SetClipBShare(float share) = 0;
    virtual void SetWeight(float weight) = 0;
    virtual void SetStrideA(float stride) = 0;
    virtual void SetStrideB(float stride) = 0;
    virtual void SetTransitionStart(float position) = 0;
    virtual void SetPhaseOriginA(float position) = 0;
    virtual void SetPhaseOriginB(float position) = 0;
    virtual void SetMirrored(bool mirrored) = 0;
    virtual void SetMayFinish(bool on) = 0;
    virtual void SetTransitionLength(float length) = 0;
    virtual void SetStartSpeed(float speed) = 0;
    virtual void SetEndSpeed(float speed) = 0;
    virtual void SetDecelerationTime(float milliseconds) = 0;
    virtual void SetSampleOffset(float offset) = 0;
    virtual void SetPlayerA(cIAnimNode* player) = 0;
    virtual void SetPlayerB(cIAnimNode* player) = 0;
    virtual void SetCompanion(cIAnimResourceSampler* companion) = 0;
    // Makes this sampler the new successor's predecessor (the old one is told it has none).
    virtual void SetSuccessor(cIAnimResourceSampler* successor) = 0;
    // Not counted.
    virtual void SetPredecessor(cIAnimResourceSampler* predecessor) = 0;
    virtual cIAnimResourceSampler* GetSuccessor() = 0;
    virtual cIAnimResourceSampler* GetPredecessor() = 0;
    // The first sampler of the predecessor chain (this one without a predecessor).
    virtual cIAnimResourceSampler* GetRoot() = 0;
    virtual cIAnimResource* GetClipA() = 0;
    virtual cIAnimResource* GetClipB() = 0;
    virtual float GetFadeLength() = 0;
    virtual float GetStart() = 0;
    virtual float GetEnd() = 0;
    virtual float GetStartPhase() = 0;
    virtual float GetEndPhase() = 0;
    virtual int32_t GetCycleCount() = 0;
    virtual float GetClipAShare() = 0;
    virtual float GetClipBShare() = 0;
    virtual float GetWeight() = 0;
    // Results of the last evaluation.
    virtual float GetFadeWeight() = 0;
    virtual float GetFadeOutWeight() = 0;
    virtual float GetStrideA() = 0;
    virtual float GetStrideB() = 0;
    virtual float GetTransitionStart() = 0;
    virtual float GetPhaseOriginA() = 0;
    virtual float GetPhaseOriginB() = 0;
    virtual bool IsMirrored() = 0;
    virtual cIAnimResourceSampler* GetCompanion() = 0;
    virtual bool GetMayFinish() = 0;
    virtual float GetSampleOffset() = 0;
    virtual cIAnimNode* GetPlayerA() = 0;
    virtual cIAnimNode* GetPlayerB() = 0;
};
