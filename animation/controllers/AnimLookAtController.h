#pragma once
#include "animation/controllers/AnimHeadIKController.h"
#include "animation/nodes/IAnimLookAtController.h"
#include "framework/com/KRAutoRef.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"

#include <cstdint>
#include <vector>

class cIAnimNode;
class cIAnimPlayback;
class cIAnimResourcePlayerNode;
class cIEventChannel;
class cIEventKey;
class cIChoreoQueue;
class cICompositionTreeNode;
class cITransformNode;

// Turns a character's head and neck toward the targets of its look requests: one request
// at a time moves the head with its own speed profile within the look limits, through the
// look states 9900 to 9906, each change reported as a "look_state" event. The result goes
// through three channels into a head and a neck head IK controller.
class cAnimLookAtController final : public cAnimHeadIKController, public cIAnimLookAtController {
public:
    static constexpr uint32_t kCLSID = 0x6a6fd053;
    static constexpr int32_t kKind = 1;
    enum eLookState : int32_t {
        kLookStateIdle = 9900,
        kLookStateTurning = 9901,
        kLookStateHolding = 9902,
        kLookStateReturning = 9903,
        kLookStateAborting = 9904,
        kLookStateDone = 9905,
        kLookStateAborted = 9906,
    };
    static constexpr uint32_t kHeadChainId = 0x833d8054;
    static constexpr uint32_t kNeckChainId = 0x171b63b7;
    static constexpr uint32_t kHeadEndBoneId = 0xd08f50db;
    static constexpr float kTooCloseDistance = 0.3f;
    // 200 degrees per second.
    static constexpr float kTooCloseSpeed = 3.4906585f;
    // The speed a caller's look or return speed at or below 0 is raised to: 0.3 of the
    // default 135 degrees per second, so that no time becomes infinite.
    static constexpr float kLowestSpeed = 0.3f * 2.3561945f;

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cAnimHeadIKController::AddRef(); }
    uint32_t Release() override { return cAnimHeadIKController::Release(); }

    void Update(int32_t time) override;
    void ShiftTimes(int32_t delta) override;
    void SetUp() override { SetUpChains(); }
    int32_t GetUseCount() override { return int32_t(mRequests.size()); }
    int32_t GetControllerKind() override { return kKind; }
    // The look chains: a head and a neck head IK controller of the entry, found or new.
    void SetUpChains() override;

    void AddRequest(cIAnimNode* request) override;
    void RemoveRequest(uint32_t index) override;
    void SetRequestState(cIAnimNode* request, int32_t state, int32_t time, int32_t elapsed,
                         int32_t eventTime) override;
    void TakeOver(cIAnimNode* request, const float* angles, int32_t state, int32_t time,
                  int32_t remainingTime) override;
    cIAnimNode* GetRequest(uint32_t index) override;
    int32_t FindRequest(cIAnimNode* request) override;
    uint32_t GetRequestCount() override { return uint32_t(mRequests.size()); }
    int32_t GetLastUpdateTime() override { return mLastUpdateTime; }
    cIAnimNode* GetCurrentRequest() override { return mCurrentRequest.Get(); }
    // Whole milliseconds; kAnimTimeMax while the look is open-ended.
    int32_t GetRemainingTime() override;
    int32_t GetState() override { return mState; }
    const float* GetAngles() override { return mAngles; }

    // Channels on the head controller's target and pole outlets, or on the neck
    // controller's rotation outlet.
    virtual void BindHeadController(cAnimHeadIKController* head);
    virtual void BindNeckController(cAnimHeadIKController* neck);
    // No current request, state 9900, no remaining time, no debug boxes.
    virtual void ResetLook();
    virtual void RemoveDebugBoxes();

    // For tests: the twist (radians) and the remaining time as kept (milliseconds).
    float GetTwist() const { return mTwist; }
    float GetTwistTarget() const { return mTwistTarget; }
    float GetRemainingTimeValue() const { return mRemainingTime; }
    cICompositionTreeNode* GetDebugBox(int index) const;

private:
    struct sFrame;
    struct sMotion;

    cAnimLookAtController();
    ~cAnimLookAtController() override;

    // Choosing the update's active request: null when none.
    cIAnimNode* ChooseActive(int32_t time, int32_t previousUpdate, int32_t* span, int32_t* dt);
    // Finding the request's frame nodes: false (the request aborted and the look reset) when
    // it cannot be carried out.
    bool FindFrameNodes(cIAnimNode* request, sFrame* frame);
    void BuildFrame(sFrame* frame);
    void UpdateTwist(cIAnimResourcePlayerNode* look, const sFrame& frame, int32_t span, float* change);
    void Move(cIAnimNode* request, sMotion& motion);
    void MoveToward(cIAnimNode* request, sMotion& motion, int32_t state);
    void MoveToRest(cIAnimNode* request, sMotion& motion, int32_t state);
    void FinishUpdate(cIAnimNode* request, sMotion& motion, int32_t time);
    void WriteOutput(cIAnimNode* request, const sFrame& frame, float distance);
    // Boxes at the head target and the pole, children of the character's node.
    void ShowDebugBoxes(const sFrame& frame, const Vector3f& target, const Vector3f& pole);
    static cKRAutoRef<cICompositionTreeNode> MakeDebugBox(const sFrame& frame, const char* material);
    // Builds the current rotation from the current angles.
    void RotationFromAngles();
    void AnglesFromRotation();
    // The event of a state change, fired at the request's event target.
    void FireStateEvent(cIAnimNode* request, int32_t state, int32_t time, int32_t elapsed, int32_t eventTime);
    // Creates the envelope a request plays while the head moves.
    static cKRAutoRef<cIAnimPlayback> MakePlayback(float initial, float full, float final, float blendIn,
                                                   float blendOut, float duration, bool shortTransitions);

    std::vector<cKRAutoRef<cIAnimNode>> mRequests;
    cKRAutoRef<cIAnimNode> mCurrentRequest;
    int32_t mLastUpdateTime = kAnimTimeMin;
    int32_t mState = kLookStateIdle;
    float mRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float mAngles[3] = {};
    float mTwist = 0.0f;
    // What the twist moved toward in the last update.
    float mTwistTarget = 0.0f;
    float mRemainingTime = 0.0f;
    bool mWithinLimits = false;
    float mSlowDownAngle = 0.0f;
    float mSpeed = 0.0f;
    float mAccelerationTime = 25.0f;
    float mStartRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float mLookSpeedScale = 1.0f;
    float mReturnSpeedScale = 1.0f;
    float mReferenceRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The weight of the request that was current before the present one (0.001 without).
    float mPreviousWeight = 0.001f;
    cKRAutoRef<cIEventChannel> mEventChannel;
    cKRAutoRef<cIEventKey> mEventKey;
    cKRAutoRef<cICompositionTreeNode> mDebugBoxes[2];
};
