#include "inspector/KRSpyKeyHook.h"

#include "inspector/KRSpyPanel.h"

#include <utility>

cKRSpyKeyHook::cKRSpyKeyHook(std::function<void(bool interrupt)> opener) : mOpener(std::move(opener)) {
    if (!mOpener) mOpener = [](bool interrupt) { KRSpyOpen(interrupt); };
}

bool cKRSpyKeyHook::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRWinMessageHook::kIID && iid != cIKRUnknown::kIID) return false;
    *out = static_cast<cIKRWinMessageHook*>(this);
    AddRef();
    return true;
}

// The window manager offers each key first as a preview record {kind, focus window, key
// message kind, the key message}.
bool cKRSpyKeyHook::OnWinMessage(cIKRWin*, cKRWinMessage* message) {
    if (!message || message->type != kKRWinKeyPreview || message->param2 != kKRWinKeyDown || !message->param3)
        return false;
    const auto* key = reinterpret_cast<const cKRWinMessage*>(message->param3);
    if (key->param1 != kPauseKey && key->param1 != kBreakKey) return false;
    cKRAutoRef<cKRSpyKeyHook> hold(this);  // the opening may run a modal loop
    mOpener((key->param2 & kInterruptModifier) != 0);
    return true;
}
