#pragma once
#include "animation/channels/IEventChannel.h"
#include "animation/channels/IEventKey.h"
#include "animation/controllers/AnimControllerBase.h"
#include "animation/controllers/IAnimEventController.h"
#include "animation/time/AnimTimes.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>

class cIAnimTimeNode;

// Turns a playing node's passage through time into events, created by class id: each
// update collects the event keys its host passed since the previous one (in playing order,
// across wraps), adds the synthetic state, clip end, blend-out and finish keys, publishes
// them in the controller's event key list, hands them to the node's event target (or the
// objects its queue holds) and removes them again.
class cAnimEventController final : public cAnimControllerBase, public cIAnimEventController {
public:
    static constexpr uint32_t kCLSID = 0xc8ebff4d;
    // The event ids of the synthetic keys.
    static constexpr int32_t kFinishEventId = 3;
    static constexpr int32_t kEndEventId = 6;
    static constexpr int32_t kBlendOutEventId = 7;
    static constexpr int32_t kStateEventId = -1;

    // A new controller (count 0), answered through cIAnimController.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cAnimControllerBase::AddRef(); }
    uint32_t Release() override { return cAnimControllerBase::Release(); }

    void Update(int32_t time) override;
    // Shifts the last time and the known end, each unless it is its sentinel.
    void ShiftTimes(int32_t delta) override;
    // Starts from the host's position and loop count.
    void SetUp() override;

    // The update of a clip-playing node, and of a time node walking its path.
    virtual void EvaluateNode(int32_t time);
    virtual void EvaluateTimeNode(int32_t time, cIAnimTimeNode* node);

private:
    // What one update of a clip-playing node walks.
    struct sWalk {
        cIEventChannel* channel = nullptr;
        float p0 = 0.0f, p1 = 0.0f;
        float length = 0.0f;
        float endLimit = 0.0f;
        bool endKnown = false;
        bool firstAfterStart = false;
        uint32_t loops = 1;
        int32_t start = 0;
        // The blend-out position still to be sent, when pending.
        bool blendOutPending = false;
        float blendOut = 0.0f;
        bool wrapped = false;
    };

    cAnimEventController();
    ~cAnimEventController() override;

    // Stores the time and the host's loop count for the next update.
    void Finish(int32_t time);
    // The start index at the previous position; sets the started-seen flag in the first
    // update after the start.
    int32_t StartIndex(cIEventChannel* channel, float p0, bool backward, bool firstAfterStart);
    void WalkForward(sWalk& walk);
    void WalkBackward(sWalk& walk);
    // Adds the key unless skipped, with the pending blend-out key placed before it when the
    // key lies at or past the blend-out position in the walking direction.
    void AddWalkedKey(sWalk& walk, cIEventKey* key, bool backward, bool skip);
    void AddPendingBlendOut(sWalk& walk);
    void AddKeyAt(cIEventKey* key, float time);
    // Hands the keys from firstKey to the event target or the queue's held objects, then
    // removes them from the list.
    void Send(int32_t time, float position, float distance, float length, bool backward, uint32_t firstKey);

    int32_t mLastTime = kAnimTimeMin;
    float mLastPosition = 0.0f;
    cKRAutoRef<cIEventChannel> mEventChannel;
    cKRAutoRef<cIEventKey> mFinishKey;
    cKRAutoRef<cIEventKey> mEndKey;
    cKRAutoRef<cIEventKey> mBlendOutKey;
    cKRAutoRef<cIEventKey> mStateKey;
    bool mStartedSeen = false;
    bool mBlendOutArmed = false;
    int32_t mKnownEnd = kAnimTimeMax;
    uint32_t mRemainingLoops = 1;
    bool mStateKeySent = false;
};
