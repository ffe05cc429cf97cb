#pragma once
#include "animation/nodes/AnimNode.h"
#include "animation/nodes/IAnimPlayerNode.h"

#include <cstdint>
#include <vector>

// The player node (kind 1), created by class id: advances its position through the clip
// by elapsed time and rate, wraps it while loops remain or follows a sync master's phase,
// takes its weight from its envelope, then runs the node base update. The look request
// derives from it.
class cAnimPlayerNode : public cAnimNode, public cIAnimPlayerNode {
public:
    static constexpr uint32_t kCLSID = 0xc9de69b6;
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kKind = 1;

    // A new node, answered through cIAnimNode.
    static cIKRUnknown* Create() { return static_cast<cIAnimNode*>(new cAnimPlayerNode); }

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cAnimNode::AddRef(); }
    uint32_t Release() override { return cAnimNode::Release(); }

    bool Read(cIKRIStream* stream) override;
    bool Write(cIKROStream* stream) override;
    void Update(int32_t time) override;
    int32_t GetKind() const override { return kKind; }
    int32_t PredictEndTime(bool ignoreEndless) override;
    int32_t TimeForAmount(float amount) override;
    int32_t RemainingTime(bool currentLoopOnly) override;

    void AddTargetNode(cIKRUnknown* node, const cKRRigidTransform* transform) override;
    void RemoveTargetNode(int32_t index) override;
    void SetOwnerNode(cIChannelMotionSource* owner) override { mOwnerNode = owner; }
    void SetPaused(bool paused) override { mPaused = paused; }
    cIKRUnknown* GetTargetNode(int32_t index) const override;
    const cKRRigidTransform* GetTargetNodeTransform(int32_t index) const override;
    int32_t GetTargetNodeCount() const override { return int32_t(mTargetNodes.size()); }
    cIChannelMotionSource* GetOwnerNode() const override { return mOwnerNode; }
    bool IsPaused() const override { return mPaused; }

protected:
    cAnimPlayerNode() = default;
    ~cAnimPlayerNode() override;

private:
    // The clip's duration in milliseconds, 0 without a clip.
    float ClipDuration() const;
    // Moves position and phase by the time since the last update (or follows the master).
    void Advance(int32_t time, int64_t sinceStart);
    // Sets position and phase from a phase b reached.
    void SetPhaseReached(float b, float clipDuration);
    // Wraps the position into the clip, counting the loops used.
    void WrapLoops(float clipDuration);
    // Milliseconds still to wait before the start (0 once started).
    float WaitTime() const;
    bool Unpredictable() const;

    std::vector<cKRAutoRef<cIKRUnknown>> mTargetNodes;
    std::vector<cKRRigidTransform> mTargetTransforms;
    cIChannelMotionSource* mOwnerNode = nullptr;
    bool mPaused = false;
};
