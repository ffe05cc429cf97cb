/*
 * Lets the user pick a folder. PrepareWindow finds the file browser and sets it up, DoMessage and
 * MapResult turn the buttons into answers, and GetSelectedPath asks the browser for the choice.
 * The browser reference is kept past the modal run, until the next PrepareWindow replaces it.
 */
#include "app/ui/KPFileDialog.h"

#include "app/ui/NQWindowMessages.h"
#include "controls/IKRWinFileBrowser.h"
#include "windows/IKRWin.h"

bool cKPFileDialog::DoMessage(cIKRWin*, cKRWinMessage* message) {
    const uint32_t button = ActivatedButton(message);
    if (button == 0) return false;
    // An activated button other than these two ends the run with 4, which MapResult passes
    // through.
    const int32_t result = button == kOKButtonId ? kModalOK : button == kCancelButtonId ? kModalCancel : kResultNotShown;
    NQEndModal(DialogWindow(), result);
    return false;
}

bool cKPFileDialog::PrepareWindow(cIKRWin* window) {
    mBrowser.Reset();
    if (window) window->FindDescendantAs(kBrowserWindowId, kBrowserMarkerIID, mBrowser.ReceiveVoid());
    cKRAutoRef<cIKRWinFileBrowser> browser;
    if (mBrowser && mBrowser->QueryInterface(cIKRWinFileBrowser::kIID, browser.ReceiveVoid())) {
        browser->RemoveStyle(cIKRWinFileBrowser::kStyleFiles);
        if (!mStartFolder.empty()) browser->ChangePath(mStartFolder.c_str());
    }
    // A missing browser does not stop the dialog; GetSelectedPath then answers false.
    return true;
}

// Replaces the base mapping, so the OnResult hooks are not called: 0x10003 becomes 2 and 0x10001
// becomes 0.
int32_t cKPFileDialog::MapResult(int32_t modal) {
    if (modal == kModalCancel) return 0;
    if (modal == kModalOK) return 2;
    return modal;
}

bool cKPFileDialog::GetSelectedPath(std::string& out) {
    // Cleared first, so a false answer leaves an empty path, not an earlier one.
    out.clear();
    cKRAutoRef<cIKRWinFileBrowser> browser;
    if (!mBrowser || !mBrowser->QueryInterface(cIKRWinFileBrowser::kIID, browser.ReceiveVoid())) return false;
    cKRFileBrowserSelection selection;
    if (browser->GetSelection(&selection) && selection.type == cKRFileBrowserSelection::kDirectory) {
        out.assign(selection.fullPath.CStr(), selection.fullPath.Length());
        return true;
    }
    // With no folder picked in the list (only the way back is highlighted), OK means the
    // folder being shown, as in any folder chooser.
    if (selection.type != cKRFileBrowserSelection::kBackDir) return false;
    cKRString current;
    if (!browser->GetCurrentPath(&current) || current.Length() == 0) return false;
    out.assign(current.CStr(), current.Length());
    return true;
}
