#pragma once
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/controllers/AnimBoneController.h"
#include "animation/ik/IAnimHeadIKController.h"
#include "animation/time/AnimTimes.h"
#include "framework/com/KRAutoRef.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"

#include <cstdint>

class cIAnimPlayerNode;
class cIAnimResource;
class cIAnimTarget;
class cIChannelUberOutlet;
class cIIKChain;

// Drives one IK chain of a character from channels: a target and a pole position and a
// rotation arrive through three uber outlets, and the chain's strategy turns them into
// the angles of the chain's bone channels (mode 2), which ask for the solve when they are
// evaluated. Without a host it binds the chain's bones; with one it binds the IK chains
// of the host's animation to head IK controllers of the entry.
class cAnimHeadIKController : public cAnimBoneController, public cIAnimHeadIKController {
public:
    static constexpr uint32_t kCLSID = 0x3d558ff8;
    static constexpr int32_t kKind = 2;

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cAnimBoneController::AddRef(); }
    uint32_t Release() override { return cAnimBoneController::Release(); }

    void ShiftTimes(int32_t delta) override;
    void SetUp() override;
    void Flush(bool final) override;
    int32_t GetControllerKind() override { return kKind; }

    bool SolveTarget(int32_t time) override;
    bool SolveRotation(int32_t time) override;
    void SetChain(cIIKChain* chain) override { mChain = chain; }
    void SetTargetOutlet(cIChannelUberOutlet* outlet) override;
    void SetRotationOutlet(cIChannelUberOutlet* outlet) override;
    void SetPoleOutlet(cIChannelUberOutlet* outlet) override;
    void SetChannelSplit(int32_t count) override { mChannelSplit = count; }
    void ResetSolveTimes() override;
    cIIKChain* GetChain() override { return mChain.Get(); }
    cIKRUnknown* GetFirstBinding() override { return mFirstBone.Get(); }
    cIKRUnknown* GetSecondBinding() override { return mSecondBone.Get(); }
    cIChannelUberOutlet* GetTargetOutlet() override { return mTargetOutlet.Get(); }
    cIChannelUberOutlet* GetRotationOutlet() override { return mRotationOutlet.Get(); }
    cIChannelUberOutlet* GetPoleOutlet() override { return mPoleOutlet.Get(); }
    int32_t GetChannelSplit() override { return mChannelSplit; }
    int32_t GetLastTargetSolveTime() override { return mLastTargetSolveTime; }
    cITransformNode* GetCharacterNode() override;
    int32_t GetLastRotationSolveTime() override { return mLastRotationSolveTime; }

    // The set-up with a host: every IK chain of the host's animation gets a head IK
    // controller of the entry (found or new), bound to the animation's channels.
    virtual void SetUpChains();
    // Binds the resource chain's rotation, target and pole channels to the controller's
    // outlets through new channels of this controller.
    virtual void BindToResource(cIAnimPlayerNode* player, cIAnimResource* resource, cIAnimTarget* target,
                                cIIKChain* chain, cAnimHeadIKController* controller);
    // The set-up without a host: finds the chain's bones, puts a mode-2 rotation channel on
    // every bone from the second up to the first, and lets the strategy give them roles.
    virtual void BindTargets();
    // Record the outlet's connection count for the channels it feeds.
    virtual void ConnectTargetChannels();
    virtual void ConnectRotationChannels();
    virtual void ConnectPoleChannels();

    // The channels the target outlet had when they were last connected.
    int32_t GetTargetConnections() const { return mTargetConnections; }

protected:
    cAnimHeadIKController() = default;
    ~cAnimHeadIKController() override;

    // True when the owner entry's queue has an owner node that is a transform node.
    bool HasSkeleton();
    // The controller's head IK interface as the strategy receives it.
    cIAnimController* AsController() { return static_cast<cAnimControllerBase*>(this); }

private:
    cKRAutoRef<cIIKChain> mChain;
    cKRAutoRef<cIChannelUberOutlet> mTargetOutlet;
    cKRAutoRef<cIChannelUberOutlet> mPoleOutlet;
    cKRAutoRef<cIChannelUberOutlet> mRotationOutlet;
    cKRAutoRef<cIKRUnknown> mFirstBone;
    cKRAutoRef<cIKRUnknown> mSecondBone;
    Vector3f mTarget;
    Vector3f mPole;
    Quaternionf mRotation{0.0f, 0.0f, 0.0f, 0.0f};
    float mWeight = 1.0f;
    int32_t mLastTargetSolveTime = kAnimTimeMin;
    int32_t mLastRotationSolveTime = kAnimTimeMin;
    bool mTargetSolved = false;
    bool mRotationSolved = false;
    int32_t mChannelSplit = 0;
    int32_t mTargetConnections = 0;
    int32_t mPoleConnections = 0;
    int32_t mRotationConnections = 0;
    // The top-band weights the bones' outlets reserve for the solved rotations (their lead
    // channels): the weight times the solve's outlet weight, 0 after a failed solve.
    float mTargetLeadBases[cIChannelUberOutlet::kBands] = {};
    float mRotationLeadBases[cIChannelUberOutlet::kBands] = {};
};
