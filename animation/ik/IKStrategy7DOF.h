#pragma once
#include "animation/ik/IKStrategyBase.h"

// The two-segment limb solver with twist distribution.
class cIKStrategy7DOF final : public cIKStrategyBase {
public:
    static constexpr uint32_t kCLSID = 0x48ee7a41;
    static constexpr uint32_t kOwnIID = 0x48ee7a3c;

    // A new strategy, answered through cIIKStrategy.
    static cIKRUnknown* Create() { return static_cast<cIIKStrategy*>(new cIKStrategy7DOF); }

private:
    cIKStrategy7DOF() : cIKStrategyBase("cIKStrategy7DOF", kCLSID, kOwnIID) {}
};
