#include "app/ui/KPFileDialog.h"

#include "app/ui/NQWindowMessages.h"
#include "windows/IKRWin.h"

bool cKPFileDialog::DoMessage(cIKRWin*, cKRWinMessage* message) {
    const uint32_t button = ActivatedButton(message);
    if (button == 0) return false;
    const int32_t result = button == kOKButtonId ? kModalOK : button == kCancelButtonId ? kModalCancel : kResultNotShown;
    NQEndModal(DialogWindow(), result);
    return false;
}

bool cKPFileDialog::PrepareWindow(cIKRWin* window) {
    mBrowser.Reset();
    if (window) window->FindDescendantAs(kBrowserWindowId, kBrowserMarkerIID, mBrowser.ReceiveVoid());
    return true;
}

int32_t cKPFileDialog::MapResult(int32_t modal) {
    if (modal == kModalCancel) return 0;
    if (modal == kModalOK) return 2;
    return modal;
}

bool cKPFileDialog::GetSelectedPath(std::string& out) {
    // The browser's selection interface comes with the browser itself.
    out.clear();
    return false;
}
