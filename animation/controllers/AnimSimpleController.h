#pragma once
#include "animation/channels/ChannelBase.h"
#include "animation/controllers/ISimpleController.h"
#include "animation/nodes/IChoreoQueue.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>

// The base part of a simple controller: the queue it updates on (not counted: the queue
// holds the controller while it is attached, and detaches it before it goes), the channel
// it was attached with (counted), the channel it writes (not counted: that channel tells
// it when it leaves) and the last time. Interface is cISimpleController or one derived
// from it; derived controllers replace the operations with their own behaviour.
template <class Interface>
class cAnimSimpleControllerT : public cKRUnknownOfMT<Interface> {
public:
    bool Attach(cIChoreoQueue* queue, cIKRUnknown* channel) override {
        mQueue = queue;
        mChannel = channel;
        if (!queue) return false;
        queue->AddUpdater(this);
        return true;
    }
    void Detach() override {
        // Leaving the queue and the target may let go of the last references to this.
        cKRAutoRef<cISimpleController> keep(this);
        DetachParts();
    }
    void SetTime(int32_t time) override { mLastTime = time; }
    void AdvanceTime(int32_t delta) override {
        // Wraps as the clock's times do instead of overflowing.
        if (mLastTime != cISimpleController::kNeverUpdated)
            mLastTime = int32_t(uint32_t(mLastTime) + uint32_t(delta));
    }
    cIChoreoQueue* GetQueue() override { return mQueue; }
    void SetChannel(cChannelBase* target) override { mTarget = target; }
    int32_t GetTime() override { return mLastTime; }
    cIKRUnknown* GetChannel() override { return mChannel.Get(); }
    cChannelBase* GetTarget() override { return mTarget; }

protected:
    cAnimSimpleControllerT() = default;
    virtual ~cAnimSimpleControllerT() { DetachParts(); }

    // Detach without holding the controller: also run by the destructor.
    void DetachParts() {
        mChannel.Reset();
        if (cChannelBase* target = mTarget) {
            // Cleared first: the channel answers by telling this controller it left.
            mTarget = nullptr;
            if (target->GetExternalSource() == this) target->SetExternalSource(nullptr);
        }
        if (cIChoreoQueue* queue = mQueue) {
            mQueue = nullptr;
            const int32_t index = queue->FindUpdater(this);
            if (index >= 0) queue->RemoveUpdater(uint32_t(index));
        }
    }

    int32_t mLastTime = cISimpleController::kNeverUpdated;
    cIChoreoQueue* mQueue = nullptr;
    cKRAutoRef<cIKRUnknown> mChannel;
    cChannelBase* mTarget = nullptr;
};
