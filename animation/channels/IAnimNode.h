#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimPlayback;
class cIAnimResource;
class cIKRIStream;
class cIKROStream;
struct cKRRigidTransform;

// The choreography queue that owns a request; not counted by the node.
class cIChoreoQueue;

// One playing animation request: its timing (start, end and current times, position,
// phase, rate, loops), blend weight and weight envelope, end condition and a state that
// only rises: 0 waiting, 1 playing, 2 blending out, 3 finished. Getters of references
// add none.
class cIAnimNode : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5aff30d6;
    enum eState : int32_t { kWaiting = 0, kPlaying = 1, kBlendingOut = 2, kFinished = 3 };

    // The node's persisted part; false (and the node unchanged) when the stream ends early.
    virtual bool Read(cIKRIStream* stream) = 0;
    virtual bool Write(cIKROStream* stream) = 0;
    virtual void Update(int32_t time) = 0;
    // Update, then the node's event controller (kept by its queue's events entry) is advanced.
    virtual void UpdateAndNotify(int32_t time) = 0;
    // Moves every held time that is not a sentinel.
    virtual void ShiftTimes(int32_t delta) = 0;
    virtual void SetQueue(cIChoreoQueue* queue) = 0;
    // Weight 0 and no envelope.
    virtual void Stop() = 0;
    virtual void AdvanceState(int32_t time, int32_t state, bool notify) = 0;
    virtual void SetSyncMaster(cIAnimNode* master) = 0;
    virtual void SetAnimation(cIAnimResource* animation) = 0;
    virtual void SetStartTime(int32_t time) = 0;
    virtual void SetPhase(float phase) = 0;
    virtual void SetEndPhase(float phase) = 0;
    virtual void SetEndMode(int32_t mode) = 0;
    virtual void SetPriority(int32_t priority) = 0;
    virtual void SetWeight(float weight) = 0;
    virtual void SetPlayback(cIAnimPlayback* playback) = 0;
    virtual void SetMirrored(bool mirrored) = 0;
    // 0xFFFFFFFF loops endlessly.
    virtual void SetLoopCount(uint32_t count) = 0;
    virtual void SetRate(float rate) = 0;
    virtual void SetSampleOffset(float offset) = 0;
    virtual void SetOffsetTransform(const cKRRigidTransform& transform, cIKRUnknown* object) = 0;
    virtual void SetTransformB(const cKRRigidTransform& transform) = 0;
    virtual void SetTransformC(const cKRRigidTransform& transform) = 0;
    virtual void SetEventTarget(cIKRUnknown* target) = 0;
    virtual void SetAuxFlag(bool on) = 0;
    virtual void SetPosition(float milliseconds) = 0;
    // 1 player node, 2 time node, 4 resource player node.
    virtual int32_t GetKind() const = 0;
    virtual cIChoreoQueue* GetQueue() const = 0;
    virtual bool IsStopped() const = 0;
    virtual int32_t GetState() const = 0;
    virtual bool WasStateSet() const = 0;
    virtual bool IsBlendingOut() const = 0;
    virtual cIAnimNode* GetSyncMaster() const = 0;
    virtual cIAnimResource* GetAnimation() const = 0;
    virtual int32_t GetStartTime() const = 0;
    virtual int32_t PredictEndTime(bool ignoreEndless) = 0;
    virtual int32_t TimeForAmount(float amount) = 0;
    virtual int32_t RemainingTime(bool currentLoopOnly) = 0;
    virtual int32_t GetCurrentTime() const = 0;
    virtual float GetPhase() const = 0;
    virtual float GetEndPhase() const = 0;
    virtual int32_t GetEndMode() const = 0;
    virtual int32_t GetPriority() const = 0;
    virtual float GetWeight() const = 0;
    virtual cIAnimPlayback* GetPlayback() const = 0;
    virtual bool IsMirrored() const = 0;
    virtual uint32_t GetLoopCount() const = 0;
    // More than one loop left (endless included).
    virtual bool IsLooping() const = 0;
    virtual float GetRate() const = 0;
    virtual float GetSampleOffset() const = 0;
    virtual const cKRRigidTransform* GetOffsetTransform() const = 0;
    virtual cIKRUnknown* GetOffsetObject() const = 0;
    virtual const cKRRigidTransform* GetTransformB() const = 0;
    virtual const cKRRigidTransform* GetTransformC() const = 0;
    virtual cIKRUnknown* GetEventTarget() const = 0;
    virtual bool HasStarted() const = 0;
    virtual bool IsBlendOutScheduled() const = 0;
    virtual int32_t GetBlendOutStartTime() const = 0;
    virtual float GetBlendOutPosition() const = 0;
    // May finish the node by its end mode.
    virtual bool IsFinished() = 0;
    virtual bool GetAuxFlag() const = 0;
    virtual float GetPosition() const = 0;
    virtual int32_t GetEndTime() const = 0;
};
