#pragma once
#include "animation/channels/IAnimNode.h"
#include "animation/resources/IAnimResource.h"
#include "animation/time/AnimTimes.h"
#include "animation/time/IAnimPlayback.h"
#include "math/KRTruncation.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "math/KRRigidTransform.h"

#include <cstdint>

// The base of the concrete animation nodes: the request's fields, the state machine, the
// blend-out detection and end check of Update, and the persisted part. A concrete node
// moves its position in its own Update and then calls this one.
class cAnimNode : public cKRUnknownOfMT<cIAnimNode> {
public:
    static constexpr uint32_t kPartTag = 0x3aff30db;
    static constexpr uint32_t kPartVersion = 7;
    static constexpr uint32_t kEndlessLoops = 0xFFFFFFFF;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Read(cIKRIStream* stream) override;
    bool Write(cIKROStream* stream) override;
    void Update(int32_t time) override;
    // Update, then the event controller that the queue's events entry keeps for the node
    // is advanced to the time; without a queue, that entry or that controller, only Update.
    void UpdateAndNotify(int32_t time) override;
    void ShiftTimes(int32_t delta) override;
    void SetQueue(cIChoreoQueue* queue) override { mQueue = queue; }
    void Stop() override;
    void AdvanceState(int32_t time, int32_t state, bool notify) override;
    void SetSyncMaster(cIAnimNode* master) override { mSyncMaster = master; }
    void SetAnimation(cIAnimResource* animation) override { mAnimation = animation; }
    void SetStartTime(int32_t time) override { mStartTime = time; }
    void SetPhase(float phase) override { mPhase = phase; }
    void SetEndPhase(float phase) override { mEndPhase = phase; }
    void SetEndMode(int32_t mode) override { mEndMode = mode; }
    void SetPriority(int32_t priority) override { mPriority = priority; }
    void SetWeight(float weight) override { mWeight = weight; }
    void SetPlayback(cIAnimPlayback* playback) override { mPlayback = playback; }
    void SetMirrored(bool mirrored) override { mMirrored = mirrored; }
    void SetLoopCount(uint32_t count) override { mLoopCount = count; }
    void SetRate(float rate) override { mRate = rate; }
    void SetSampleOffset(float offset) override { mSampleOffset = offset; }
    void SetOffsetTransform(const cKRRigidTransform& transform, cIKRUnknown* object) override;
    void SetTransformB(const cKRRigidTransform& transform) override { mTransformB = transform; }
    void SetTransformC(const cKRRigidTransform& transform) override { mTransformC = transform; }
    void SetEventTarget(cIKRUnknown* target) override { mEventTarget = target; }
    void SetAuxFlag(bool on) override { mAuxFlag = on; }
    void SetPosition(float milliseconds) override { mPosition = milliseconds; }
    cIChoreoQueue* GetQueue() const override { return mQueue; }
    bool IsStopped() const override { return mStopped; }
    int32_t GetState() const override { return mState; }
    bool WasStateSet() const override { return mStateSet; }
    bool IsBlendingOut() const override { return mState == kBlendingOut; }
    cIAnimNode* GetSyncMaster() const override { return mSyncMaster.Get(); }
    cIAnimResource* GetAnimation() const override { return mAnimation.Get(); }
    int32_t GetStartTime() const override { return mStartTime; }
    int32_t GetCurrentTime() const override { return mCurrentTime; }
    float GetPhase() const override { return mPhase; }
    float GetEndPhase() const override { return mEndPhase; }
    int32_t GetEndMode() const override { return mEndMode; }
    int32_t GetPriority() const override { return mPriority; }
    float GetWeight() const override { return mWeight; }
    cIAnimPlayback* GetPlayback() const override { return mPlayback.Get(); }
    bool IsMirrored() const override { return mMirrored; }
    uint32_t GetLoopCount() const override { return mLoopCount; }
    bool IsLooping() const override { return mLoopCount > 1; }
    float GetRate() const override { return mRate; }
    float GetSampleOffset() const override { return mSampleOffset; }
    const cKRRigidTransform* GetOffsetTransform() const override { return &mOffsetTransform; }
    cIKRUnknown* GetOffsetObject() const override { return mOffsetObject.Get(); }
    const cKRRigidTransform* GetTransformB() const override { return &mTransformB; }
    const cKRRigidTransform* GetTransformC() const override { return &mTransformC; }
    cIKRUnknown* GetEventTarget() const override { return mEventTarget.Get(); }
    bool HasStarted() const override { return mStarted; }
    bool IsBlendOutScheduled() const override { return mBlendOutScheduled; }
    int32_t GetBlendOutStartTime() const override { return mBlendOutStartTime; }
    float GetBlendOutPosition() const override { return mBlendOutPosition; }
    bool IsFinished() override;
    bool GetAuxFlag() const override { return mAuxFlag; }
    float GetPosition() const override { return mPosition; }
    int32_t GetEndTime() const override { return mEndTime; }

protected:
    // Phases within this of the end phase count as reached.
    static constexpr float kPhaseEpsilon = 0.000001f;
    static constexpr float kSilentWeight = 0.001f;

    cAnimNode() = default;
    virtual ~cAnimNode() = default;

    virtual void SetState(int32_t state) { mState = state; }
    virtual void SetEndTime(int32_t time) { mEndTime = time; }
    bool ReachedEndPhase() const { return mPhase >= mEndPhase - kPhaseEpsilon; }
    // Loop counts after using loops: toward zero, at least 1 and below the endless count
    // (NaN as 1).
    static constexpr sKRTruncation kLoopsLeftTruncation{1, kEndlessLoops - 1, 1};
    static uint32_t LoopsLeft(double loops) { return uint32_t(KRTruncate(loops, kLoopsLeftTruncation)); }
    // For a node without an animation that travels a path: the path length and the distance
    // travelled since the envelope's blend-out start (given the node time and the time since
    // that start); false when the node has no path.
    virtual bool BlendOutPathAdvance(float /*sinceStart*/, float /*sinceBlendOutStart*/, float* /*length*/,
                                     float* /*advance*/) const {
        return false;
    }

private:
    // Schedules the blend-out when the envelope's blend-out has begun by time.
    void DetectBlendOut(int32_t time);

    cIChoreoQueue* mQueue = nullptr;
    int32_t mState = kWaiting;
    bool mStateSet = false;
    cKRAutoRef<cIAnimNode> mSyncMaster;
    cKRAutoRef<cIAnimResource> mAnimation;
    cKRAutoRef<cIKRUnknown> mEventTarget;
    int32_t mStartTime = kAnimTimeMin;
    int32_t mEndTime = kAnimTimeMax;
    float mPhase = 0.0f;
    float mEndPhase = 1.0f;
    int32_t mEndMode = 5;
    int32_t mPriority = 0;
    float mWeight = 1.0f;
    cKRAutoRef<cIAnimPlayback> mPlayback;
    bool mMirrored = false;
    uint32_t mLoopCount = 1;
    float mRate = 1.0f;
    float mSampleOffset = 0.0f;
    cKRRigidTransform mOffsetTransform;
    cKRAutoRef<cIKRUnknown> mOffsetObject;
    cKRRigidTransform mTransformB;
    cKRRigidTransform mTransformC;
    int32_t mCurrentTime = kAnimTimeMin;
    bool mStarted = false;
    bool mBlendOutScheduled = false;
    int32_t mBlendOutStartTime = kAnimTimeMax;
    float mBlendOutPosition = kAnimEndless;
    bool mAuxFlag = true;
    float mPosition = 0.0f;
    bool mStopped = false;
};
