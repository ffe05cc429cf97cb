/*
 * Ends a dialog's modal run with a result and turns hot keys into focus changes. EndDialog records
 * the result, then asks the window manager to finish the run.
 */
#include "controls/KRWinDlg.h"

#include "windows/IKRWinMgr.h"

bool cKRWinDlg::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinDlg::kIID) {
        *out = static_cast<cIKRWinDlg*>(this);
        AddRef();
        return true;
    }
    return cKRWin::QueryInterface(iid, out);
}

bool cKRWinDlg::EndDialog(int32_t result) {
    // The result is recorded first, so HasEnded and GetResult answer even when there is no manager
    // and the call returns false.
    mEnded = true;
    mResult = result;
    cIKRWinMgr* manager = GetWinMgr();
    if (!manager) return false;
    // The end travels through the queue, so it arrives after the input that caused it.
    return manager->EndModal(static_cast<cIKRWin*>(this), result);
}

bool cKRWinDlg::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) {
    cIKRWin* child = FindChildByHotKey(key, uint32_t(modifiers));
    if (!child) return false;
    if (cIKRWinMgr* manager = GetWinMgr()) manager->SetFocus(child);
    return SendMessage(child, kKRWinKeyDown, key, modifiers, repeat);
}
