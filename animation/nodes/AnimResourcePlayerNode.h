#pragma once
#include "animation/nodes/AnimPlayerNode.h"
#include "animation/nodes/IAnimResourcePlayerNode.h"
#include "framework/text/KRString.h"

#include <cstdint>

// The look request (kind 4): a player node whose target node is what to look at, with
// the look's parameters. The look-at controller moves the head and writes the look state,
// hold time, weight and envelope back; the node's own update only takes its weight from
// the envelope. It neither loops nor changes rate.
class cAnimResourcePlayerNode final : public cAnimPlayerNode, public cIAnimResourcePlayerNode {
public:
    static constexpr uint32_t kCLSID = 0x2a6f2e97;
    static constexpr uint32_t kVersion = 5;
    static constexpr int32_t kKind = 4;
    // 135 degrees per second.
    static constexpr float kDefaultSpeed = 2.3561945f;
    static constexpr int32_t kDefaultTime = 1000;
    static constexpr int32_t kIdleState = 9900;

    // A new node, answered through cIAnimNode.
    static cIKRUnknown* Create() { return static_cast<cIAnimNode*>(new cAnimResourcePlayerNode); }

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cAnimPlayerNode::AddRef(); }
    uint32_t Release() override { return cAnimPlayerNode::Release(); }

    // A damaged stream (versions 2 to 5 are read) answers false with the reason logged, and
    // the request keeps its values.
    bool Read(cIKRIStream* stream) override;
    bool Write(cIKROStream* stream) override;
    void Update(int32_t time) override;
    int32_t GetKind() const override { return kKind; }
    int32_t PredictEndTime(bool ignoreEndless) override;
    int32_t TimeForAmount(float amount) override;
    // The look-at controller's remaining time while this is its current request, else 0.
    int32_t RemainingTime(bool currentLoopOnly) override;
    void SetLoopCount(uint32_t) override { cAnimPlayerNode::SetLoopCount(1); }
    void SetRate(float) override { cAnimPlayerNode::SetRate(1.0f); }

    void SetLookTargetName(const char* name) override { mLookTargetName = name ? name : ""; }
    void SetLookSpeed(float speed) override { mLookSpeed = speed; }
    void SetReturnSpeed(float speed) override { mReturnSpeed = speed; }
    void SetReservedTime(int32_t time) override { mReservedTime = time; }
    void SetKeepLooking(bool keep) override { mKeepLooking = keep; }
    void SetLookState(int32_t state) override { mLookState = state; }
    void SetHoldTime(int32_t time) override { mHoldTime = time; }
    void SetBodyTwist(bool twist) override { mBodyTwist = twist; }
    void SetDebugDisplay(bool display) override { mDebugDisplay = display; }
    const char* GetLookTargetName() override { return mLookTargetName.CStr(); }
    float GetLookSpeed() override { return mLookSpeed; }
    float GetReturnSpeed() override { return mReturnSpeed; }
    int32_t GetReservedTime() override { return mReservedTime; }
    bool GetKeepLooking() override { return mKeepLooking; }
    int32_t GetLookState() override { return mLookState; }
    int32_t GetHoldTime() override { return mHoldTime; }
    bool GetBodyTwist() override { return mBodyTwist; }
    bool GetDebugDisplay() override { return mDebugDisplay; }

private:
    cAnimResourcePlayerNode() = default;
    ~cAnimResourcePlayerNode() override = default;
    // The look's own part of a record of the version; false (nothing changed) when it ends
    // early.
    bool ReadLook(cIKRIStream* stream, uint32_t version);

    cKRString mLookTargetName;
    float mLookSpeed = kDefaultSpeed;
    float mReturnSpeed = kDefaultSpeed;
    int32_t mReservedTime = kDefaultTime;
    bool mKeepLooking = false;
    int32_t mLookState = kIdleState;
    int32_t mHoldTime = kDefaultTime;
    bool mBodyTwist = false;
    bool mDebugDisplay = false;
};
