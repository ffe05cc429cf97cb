#include "controls/KRWinModalEnd.h"

#include "windows/IKRWin.h"
#include "windows/IKRWinMgr.h"

#include <atomic>

namespace {

// The modal-end event of the window manager's queue: kind 15 for the window with the result
// (pointer-sized), handled by the modal loop on the main thread.
bool PostModalEnd(cIKRWin* window, intptr_t result) {
    cIKRWinMgr* manager = window ? window->GetWinMgr() : nullptr;
    return manager && manager->PostMessage(window, kKRWinModalEnd, reinterpret_cast<uintptr_t>(window),
                                           uintptr_t(result), 0);
}

std::atomic<tKRWinEndModal> gEndModal{PostModalEnd};

}  // namespace

void KRSetWinEndModal(tKRWinEndModal function) {
    gEndModal = function ? function : PostModalEnd;
}

bool KRWinEndModal(cIKRWin* window, intptr_t result) {
    return gEndModal.load()(window, result);
}
