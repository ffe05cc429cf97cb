#include "controls/KRWinModalEnd.h"

#include "windows/IKRWin.h"
#include "windows/IKRWinMgr.h"

#include <atomic>

namespace {

// The window manager's modal end: it reaches the dialog's loop through the queue.
bool PostModalEnd(cIKRWin* window, intptr_t result) {
    cIKRWinMgr* manager = window ? window->GetWinMgr() : nullptr;
    return manager && manager->EndModal(window, int32_t(result));
}

std::atomic<tKRWinEndModal> gEndModal{PostModalEnd};

}  // namespace

void KRSetWinEndModal(tKRWinEndModal function) {
    gEndModal = function ? function : PostModalEnd;
}

bool KRWinEndModal(cIKRWin* window, intptr_t result) {
    return gEndModal.load()(window, result);
}
