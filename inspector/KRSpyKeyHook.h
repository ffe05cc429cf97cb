#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "windows/IKRWin.h"

#include <functional>

// The inspector's installation: a hook that sees every key before the windows do. A Pause
// or Break key going down opens the inspector and is consumed; Alt held with it asks for
// interrupt mode. Nothing else is touched.
class cKRSpyKeyHook final : public cKRUnknownOf<cIKRWinMessageHook> {
public:
    static constexpr uint32_t kPauseKey = 19;
    static constexpr uint32_t kBreakKey = 3;
    static constexpr uint32_t kInterruptModifier = kKRWinModAlt;

    // opener: what the key does (the inspector's opening unless a test gives another).
    explicit cKRSpyKeyHook(std::function<void(bool interrupt)> opener = {});

    bool QueryInterface(uint32_t iid, void** out) override;
    bool OnWinMessage(cIKRWin* window, cKRWinMessage* message) override;

private:
    ~cKRSpyKeyHook() override = default;
    std::function<void(bool interrupt)> mOpener;
};
