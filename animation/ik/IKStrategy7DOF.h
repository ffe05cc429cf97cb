#pragma once
#include "animation/ik/IKStrategyBase.h"

// The two-segment limb solver with twist distribution: the upper bone swings toward the
// target in the plane of the pole, the middle joint bends by the law of cosines, and with
// five channels twist bones take a share of each segment's twist.
class cIKStrategy7DOF final : public cIKStrategyBase {
public:
    static constexpr uint32_t kCLSID = 0x48ee7a41;
    static constexpr uint32_t kOwnIID = 0x48ee7a3c;
    // The share of the upper bone's Y angle the first twist bone takes.
    static constexpr float kUpperTwistShare = 0.65f;
    // The share of the end rotation's twist the second twist bone takes.
    static constexpr float kLowerTwistShare = 0.75f;

    // A new strategy, answered through cIIKStrategy.
    static cIKRUnknown* Create() { return static_cast<cIIKStrategy*>(new cIKStrategy7DOF); }

    bool SolveTarget(cIAnimController* controller, const Vector3f& target, const Vector3f& pole) override;
    bool SolveRotation(cIAnimController* controller, const Quaternionf& rotation) override;
    // Three channels: split 2, roles 1, 4, 6; otherwise split 3, roles 2, 3, 4, 7, 8, then 0.
    void SetUp(cIAnimController* controller) override;

private:
    cIKStrategy7DOF() : cIKStrategyBase("cIKStrategy7DOF", kCLSID, kOwnIID) {}
};
