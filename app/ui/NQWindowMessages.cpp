/*
 * Forwards window messages two ways: a post goes through the window's own manager, while a send
 * runs DoMessage before returning and passes back its answer.
 */
#include "app/ui/NQWindowMessages.h"

#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinMgr.h"

bool NQPostWindowMessage(cIKRWin* window, const cKRWinMessage& message) {
    if (!window) return false;
    cIKRWinMgr* manager = window->GetWinMgr();
    return manager && manager->PostMessage(window, &message);
}

bool NQPostWindowMessageParts(cIKRWin* window, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    return NQPostWindowMessage(window, cKRWinMessage{kind, p1, p2, p3});
}

bool NQSendWindowMessage(cIKRWin* window, cKRWinMessage* message) {
    return window && message && window->DoMessage(message);
}

// The manager comes from the service lookup here, not from the window.
bool NQEndModal(cIKRWin* window, int32_t value) {
    cIKRWinMgr* manager = KRGetWinMgr();
    return manager && manager->EndModal(window, value);
}
