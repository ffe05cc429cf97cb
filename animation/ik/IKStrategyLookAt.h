#pragma once
#include "animation/ik/IKStrategyBase.h"

// The head and neck solver of the look-at controller.
class cIKStrategyLookAt final : public cIKStrategyBase {
public:
    static constexpr uint32_t kCLSID = 0x09f9e87e;
    static constexpr uint32_t kOwnIID = 0x09f9e875;

    // A new strategy, answered through cIIKStrategy.
    static cIKRUnknown* Create() { return static_cast<cIIKStrategy*>(new cIKStrategyLookAt); }

private:
    cIKStrategyLookAt() : cIKStrategyBase("cIKStrategyLookAt", kCLSID, kOwnIID) {}
};
