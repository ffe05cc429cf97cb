#pragma once
#include "animation/ik/IKStrategyBase.h"

// The head and neck solver of the look-at controller: with two channels the head bone
// turns so that the head's end, offset along the bone, lies on the line to the target in
// the plane of the pole; with four channels the neck and spine share the rotation's yaw.
class cIKStrategyLookAt final : public cIKStrategyBase {
public:
    static constexpr uint32_t kCLSID = 0x09f9e87e;
    static constexpr uint32_t kOwnIID = 0x09f9e875;
    // The yaw shares of the four channels of the rotation solve, first to last.
    static constexpr float kYawShares[4] = {0.2f, 0.08f, 0.05f, 0.1f};

    // A new strategy, answered through cIIKStrategy.
    static cIKRUnknown* Create() { return static_cast<cIIKStrategy*>(new cIKStrategyLookAt); }

    bool SolveTarget(cIAnimController* controller, const Vector3f& target, const Vector3f& pole) override;
    bool SolveRotation(cIAnimController* controller, const Quaternionf& rotation) override;
    // Two channels: split 1, roles 1 and 9; any other count: split 0, every role 6.
    void SetUp(cIAnimController* controller) override;

private:
    cIKStrategyLookAt() : cIKStrategyBase("cIKStrategyLookAt", kCLSID, kOwnIID) {}
};
