/*
 * Holds the settings and the running state of a sampler that plays one locomotion clip or a
 * cross-blend of two. Callers first store clips, ranges, phases, strides and weights through the
 * setters, then call Evaluate with a time, a queue and the time node. The private steps of an
 * evaluation hand their values to one another in a single sFrame, while what must outlast the
 * call, such as the players, the end time and the two fade results, stays in members. Samplers are
 * linked into a chain by counted successor references and plain predecessor pointers.
 */
#pragma once
#include "animation/controllers/IAnimResourceSampler.h"
#include "animation/time/AnimTimes.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>

class cIAnimTimeNode;

// The locomotion controller's clip player, created by class id. Samplers are allocated
// like every other animation object (thread-safe heap allocation): the behaviour of a
// class-wide free list is the same and needs no locking.
class cAnimResourceSampler final : public cKRUnknownOfMT<cIAnimResourceSampler> {
public:
    // The id for creating the class; it differs from the interface's kIID, which identifies the
    // interface in QueryInterface.
    static constexpr uint32_t kCLSID = 0xaac27e64;
    // The clip's locomotion type that loops endlessly and leads its partner.
    static constexpr int32_t kIdleType = 1;

    // A new sampler (count 0).
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Evaluate(int32_t time, cIChoreoQueue* queue, cIAnimNode* timeNode) override;
    // mEndTime is a point on the clock, so it has to move with it; lengths such as
    // mDecelerationTime are unaffected by a shift. The limit passed is the same value mEndTime
    // starts with.
    void ShiftTimes(int32_t delta) override { mEndTime = ShiftAnimTime(mEndTime, delta, kAnimTimeMin); }
    void Clear() override;
    void SetClipA(cIAnimResource* clip) override;
    void SetClipB(cIAnimResource* clip) override;
    // The plain setters from here on store the value as given, without clamping it or recomputing
    // anything, so their order among themselves does not matter and ranges are up to the caller.
    void SetFadeLength(float length) override { mFadeLength = length; }
    void SetStart(float position) override { mStart = position; }
    void SetEnd(float position) override { mEnd = position; }
    void SetStartPhase(float phase) override { mStartPhase = phase; }
    void SetEndPhase(float phase) override { mEndPhase = phase; }
    void SetCycleCount(int32_t count) override { mCycleCount = count; }
    void SetClipAShare(float share) override { mClipAShare = share; }
    void SetClipBShare(float share) override { mClipBShare = share; }
    void SetWeight(float weight) override { mWeight = weight; }
    void SetStrideA(float stride) override { mStrideA = stride; }
    void SetStrideB(float stride) override { mStrideB = stride; }
    void SetTransitionStart(float position) override { mTransitionStart = position; }
    void SetPhaseOriginA(float position) override { mPhaseOriginA = position; }
    void SetPhaseOriginB(float position) override { mPhaseOriginB = position; }
    void SetMirrored(bool mirrored) override { mMirrored = mirrored; }
    void SetMayFinish(bool on) override { mMayFinish = on; }
    void SetTransitionLength(float length) override { mTransitionLength = length; }
    void SetStartSpeed(float speed) override { mStartSpeed = speed; }
    void SetEndSpeed(float speed) override { mEndSpeed = speed; }
    void SetDecelerationTime(float milliseconds) override { mDecelerationTime = milliseconds; }
    void SetSampleOffset(float offset) override { mSampleOffset = offset; }
    void SetPlayerA(cIAnimNode* player) override;
    void SetPlayerB(cIAnimNode* player) override;
    void SetCompanion(cIAnimResourceSampler* companion) override;
    void SetSuccessor(cIAnimResourceSampler* successor) override;
    // Sets this end of the link only and takes no reference. SetSuccessor on the other sampler is
    // the call that keeps both ends in step.
    void SetPredecessor(cIAnimResourceSampler* predecessor) override { mPredecessor = predecessor; }
    cIAnimResourceSampler* GetSuccessor() override { return mSuccessor.Get(); }
    cIAnimResourceSampler* GetPredecessor() override { return mPredecessor; }
    // The predecessor links must not form a loop, because a loop has no first sampler.
    cIAnimResourceSampler* GetRoot() override;
    // The pointer is borrowed: a caller that needs the clip beyond a later SetClipA or Clear must
    // take its own reference.
    cIAnimResource* GetClipA() override { return mClipA.Get(); }
    cIAnimResource* GetClipB() override { return mClipB.Get(); }
    float GetFadeLength() override { return mFadeLength; }
    float GetStart() override { return mStart; }
    float GetEnd() override { return mEnd; }
    float GetStartPhase() override { return mStartPhase; }
    float GetEndPhase() override { return mEndPhase; }
    int32_t GetCycleCount() override { return mCycleCount; }
    float GetClipAShare() override { return mClipAShare; }
    float GetClipBShare() override { return mClipBShare; }
    float GetWeight() override { return mWeight; }
    // The two fade weights have getters but no setters, since they are outputs of an evaluation.
    float GetFadeWeight() override { return mFadeWeight; }
    float GetFadeOutWeight() override { return mFadeOutWeight; }
    float GetStrideA() override { return mStrideA; }
    float GetStrideB() override { return mStrideB; }
    float GetTransitionStart() override { return mTransitionStart; }
    float GetPhaseOriginA() override { return mPhaseOriginA; }
    float GetPhaseOriginB() override { return mPhaseOriginB; }
    bool IsMirrored() override { return mMirrored; }
    cIAnimResourceSampler* GetCompanion() override { return mCompanion.Get(); }
    bool GetMayFinish() override { return mMayFinish; }
    float GetSampleOffset() override { return mSampleOffset; }
    cIAnimNode* GetPlayerA() override { return mPlayerA.Get(); }
    cIAnimNode* GetPlayerB() override { return mPlayerB.Get(); }

private:
    // What one evaluation works with.
    struct sFrame {
        int32_t time = 0;
        // The pointers in the frame are plain ones without a reference, so a frame must not be
        // kept beyond the evaluation it serves.
        cIChoreoQueue* queue = nullptr;
        cIAnimNode* node = nullptr;
        cIAnimTimeNode* timeNode = nullptr;
        float position = 0.0f;
        bool immediate = false;
        bool finished = false;
        float fadeIn = 0.0f;
        float fadeOut = 0.0f;
        float weight = 0.0f;
        float progress = 0.0f;
        float stride = 0.0f;
        // The blend and the two rates start at 1 and not at 0 like the other numbers, so a step
        // that leaves a rate untouched leaves the clip at unscaled speed.
        float blend = 1.0f;
        float cycleTime = 0.0f;
        float rateA = 1.0f;
        float rateB = 1.0f;
    };

    // Constructor and destructor are private, so outside code gets a sampler through Create and
    // cannot put one on the stack or delete it directly; its lifetime follows the reference count.
    cAnimResourceSampler() = default;
    ~cAnimResourceSampler();

    void FadeWeights(sFrame& frame);
    // This step and the next two are const: their results can go only into the frame, and the
    // sampler's own settings stay as the caller made them.
    void Progress(sFrame& frame) const;
    void StrideAndBlend(sFrame& frame) const;
    void Rates(sFrame& frame) const;
    void DrivePlayers(sFrame& frame);
    void StartPlayers(const sFrame& frame, float weightA, float weightB);
    void PlacePausedPlayer(const sFrame& frame);
    void Report(const sFrame& frame);
    // The player for the clip, started on the queue for the time node.
    cKRAutoRef<cIAnimNode> PlayClip(const sFrame& frame, cIAnimResource* clip, int32_t startTime, float weight,
                                    uint32_t loops, float rate, float sampleOffset);
    int32_t PlayerStartTime(const sFrame& frame) const;

    cKRAutoRef<cIAnimResource> mClipA;
    cKRAutoRef<cIAnimResource> mClipB;
    float mFadeLength = 0.0f;
    float mStart = 0.0f;
    float mEnd = 0.0f;
    float mStartPhase = 0.0f;
    // With mStartPhase at 0 and mCycleCount at 1, the defaults describe a single cycle from phase
    // 0 to phase 1.
    float mEndPhase = 1.0f;
    int32_t mCycleCount = 1;
    float mClipAShare = 0.0f;
    float mClipBShare = 0.0f;
    float mWeight = 1.0f;
    float mStrideA = 0.0f;
    float mStrideB = 0.0f;
    float mTransitionStart = 0.0f;
    float mPhaseOriginA = 0.0f;
    float mPhaseOriginB = 0.0f;
    bool mMirrored = false;
    bool mMayFinish = false;
    float mTransitionLength = 0.0f;
    float mStartSpeed = 0.0f;
    float mEndSpeed = 0.0f;
    float mDecelerationTime = 0.0f;
    float mSampleOffset = 0.0f;
    // Counted, so a player stays valid here even if the queue lets go of it first.
    cKRAutoRef<cIAnimNode> mPlayerA;
    cKRAutoRef<cIAnimNode> mPlayerB;
    // Counted as well: two samplers naming each other as companion would keep each other alive
    // until one of them lets go, for instance through Clear.
    cKRAutoRef<cIAnimResourceSampler> mCompanion;
    cKRAutoRef<cIAnimResourceSampler> mSuccessor;
    // Not counted, because the predecessor already holds this sampler through its mSuccessor; a
    // reference back would close a cycle and neither count could reach zero. It must be reset
    // before the predecessor goes away.
    cIAnimResourceSampler* mPredecessor = nullptr;
    int32_t mEndTime = kAnimTimeMin;
    // Both results start at 0, which is what their getters answer before the first evaluation.
    float mFadeWeight = 0.0f;
    float mFadeOutWeight = 0.0f;
};
