#pragma once
#include "windows/IKRWin.h"

#include <functional>

// The inspector's installation: a hook that sees every key before the windows do. A Pause
// or Break key going down opens the inspector and is consumed; Alt held with it asks for
// interrupt mode. Nothing else is touched.
class cKRSpyKeyHook final : public cIKRWinMessageHook {
public:
    static constexpr uint32_t kPauseKey = 19;
    static constexpr uint32_t kBreakKey = 3;
    static constexpr uint32_t kInterruptModifier = kKRWinModAlt;

    // opener: what the key does (the inspector's opening unless a test gives another).
    explicit cKRSpyKeyHook(std::function<void(bool interrupt)> opener = {});

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;
    bool OnWinMessage(cIKRWin* window, cKRWinMessage* message) override;

private:
    ~cKRSpyKeyHook() override = default;
    uint32_t mRefCount = 0;
    std::function<void(bool interrupt)> mOpener;
};
