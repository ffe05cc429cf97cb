#pragma once
#include "animation/nodes/AnimNode.h"
#include "animation/nodes/IAnimTimeNode.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "math/Vector3f.h"

#include <cstdint>

// The time node (kind 2), created by class id: each update moves its position (a distance
// along its path) by speed, rate and elapsed time or by its speed profile, wraps it while
// loops remain or follows a sync master's phase, and works out its phase, weight, heading
// and point on the path, then runs the node base update. Its own fields are not persisted.
class cAnimTimeNode final : public cAnimNode, public cIAnimTimeNode {
public:
    static constexpr uint32_t kCLSID = 0x9c1d008c;
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kKind = 2;

    // A new node, answered through cIAnimNode.
    static cIKRUnknown* Create() { return static_cast<cIAnimNode*>(new cAnimTimeNode); }

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cAnimNode::AddRef(); }
    uint32_t Release() override { return cAnimNode::Release(); }

    bool Read(cIKRIStream* stream) override;
    bool Write(cIKROStream* stream) override;
    void Update(int32_t time) override;
    // The node base's stop, then the walk's locomotion controller drops its plan.
    void Stop() override;
    void SetMirrored(bool) override { cAnimNode::SetMirrored(false); }
    int32_t GetKind() const override { return kKind; }
    int32_t PredictEndTime(bool ignoreEndless) override;
    int32_t TimeForAmount(float amount) override;
    int32_t RemainingTime(bool currentLoopOnly) override;
    bool IsFinished() override;

    void SetPath(cIAnimKeyedPointList* path) override { mPath = path; }
    void SetStartHeading(float radians) override { mStartHeading = radians; }
    void SetEndHeading(float radians) override { mEndHeading = radians; }
    void SetLocoValueD(float value) override { mLocoValueD = value; }
    void SetLocoState(int32_t state) override { mLocoState = state; }
    void SetSpeedPerSecond(float unitsPerSecond) override { SetSpeed(unitsPerSecond * kMillisecondsPerSecondInverse); }
    void SetSpeed(float unitsPerMillisecond) override;
    void SetSpeedProfile(cIAnimPlayback* profile) override { mSpeedProfile = profile; }
    void SetLocoValueA(float value) override { mLocoValueA = value; }
    void SetExternalPhase(float phase) override { mExternalPhase = phase; }
    void SetLocoValueB(float value) override { mLocoValueB = value; }
    void SetExternalWeight(float weight) override { mExternalWeight = weight; }
    void SetExternalRemainingTime(int32_t milliseconds) override { mExternalRemainingTime = milliseconds; }
    void SetLocoValueC(float value) override { mLocoValueC = value; }
    void SetLocoParam(int32_t index, float value) override;
    void SetAuxObject(cIKRUnknown* object) override { mAuxObject = object; }
    void SetLinkedObject(cIKRUnknown* object) override { mLinkedObject = object; }
    void StartLocomotion(int32_t time, int32_t a, int32_t b) override;
    cIAnimKeyedPointList* GetPath() const override { return mPath.Get(); }
    float GetStartHeading() const override { return mStartHeading; }
    float GetEndHeading() const override { return mEndHeading; }
    float GetLocoValueD() const override { return mLocoValueD; }
    int32_t GetLocoState() const override { return mLocoState; }
    float GetSpeedPerSecond() const override { return mSpeed * kMillisecondsPerSecond; }
    float GetSpeed() const override { return mSpeed; }
    cIAnimPlayback* GetSpeedProfile() const override { return mSpeedProfile.Get(); }
    float GetLocoValueA() const override { return mLocoValueA; }
    float GetExternalPhase() const override { return mExternalPhase; }
    float GetExternalWeight() const override { return mExternalWeight; }
    int32_t GetExternalRemainingTime() const override { return mExternalRemainingTime; }
    float GetLocoValueB() const override { return mLocoValueB; }
    float GetLocoValueC() const override { return mLocoValueC; }
    float GetLocoParam(int32_t index) const override;
    cIKRUnknown* GetAuxObject() const override { return mAuxObject.Get(); }
    cIKRUnknown* GetLinkedObject() const override { return mLinkedObject.Get(); }
    const Vector3f* GetPathPosition() const override { return &mPathPosition; }
    float GetHeading() const override { return mHeading; }
    float GetFinalHeading() const override { return mFinalHeading; }

protected:
    bool BlendOutPathAdvance(float sinceStart, float sinceBlendOutStart, float* length, float* advance) const override;

private:
    static constexpr float kMillisecondsPerSecond = 1000.0f;
    static constexpr float kMillisecondsPerSecondInverse = 0.001f;

    cAnimTimeNode();
    ~cAnimTimeNode() override;

    float PathLength() const { return mPath ? mPath->GetLength() : 0.0f; }
    // Follows the sync master to time (step 2 of the update).
    void FollowMaster(int32_t time, float length);
    // Travels by speed or profile from the previous update to time (step 3).
    void Travel(int32_t time, float sinceStart, float length);
    // Wraps the position into [0, length], counting the loops used.
    void WrapLoops(float length);
    // Heading, final heading and point on the path (step 5).
    void Place(float sinceStart, float length);
    float WaitTime() const;
    float ElapsedTime() const;
    // Without rate, without speed or profile, or before any update.
    bool Unpredictable() const;

    cKRAutoRef<cIAnimKeyedPointList> mPath;
    cKRAutoRef<cIKRUnknown> mAuxObject;
    cKRAutoRef<cIKRUnknown> mLinkedObject;
    cKRAutoRef<cIAnimPlayback> mSpeedProfile;
    float mStartHeading = 0.0f;
    float mEndHeading = 0.0f;
    float mLocoValueD = 0.0f;
    int32_t mLocoState = 0;
    float mSpeed = 0.0f;
    float mAbsoluteSpeed = 0.0f;
    float mLocoValueA = -1.0f;
    float mExternalPhase = 0.0f;
    float mExternalWeight = 0.0f;
    int32_t mExternalRemainingTime = kAnimTimeMax;
    float mLocoValueB = -1.0f;
    float mLocoValueC = 0.5f;
    float mLocoParams[kLocoParamCount] = {};
    Vector3f mPathPosition;
    float mHeading = 0.0f;
    float mFinalHeading = 0.0f;
};
