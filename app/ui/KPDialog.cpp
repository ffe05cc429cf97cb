/*
 * Runs a layout's framed window as a modal dialog. DoModal loads the layout, lets PrepareWindow
 * fill it, makes the dialog the window's handler and enters the manager's loop. A result button
 * reaches DoMessage, which ends the loop with a number that MapResult turns into the answer. Close
 * undoes the load and also clears up after a failed one.
 */
#include "app/ui/KPDialog.h"

#include "app/ui/NQLayoutLoader.h"
#include "app/ui/NQWindowMessages.h"
#include "windows/IKRWinGen.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinMgr.h"

cKPDialog::cKPDialog(uint32_t layoutId) : mLayoutId(layoutId) {}

cKPDialog::~cKPDialog() = default;

bool cKPDialog::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != 1 && iid != cIKRWinMessageHandler::kIID)) return false;
    *out = static_cast<cIKRWinMessageHandler*>(this);
    AddRef();
    return true;
}

void cKPDialog::SetFont(cIKRFont* font) { mFont = font; }

uint32_t cKPDialog::ActivatedButton(cKRWinMessage* message) {
    // A hidden or already released window yields 0, so a late button message ends nothing.
    if (!message || !mWindow || !mWindow->IsVisible()) return 0;
    if (message->type != kKRWinCommand || message->param1 != cIKRWinBtn::kMessageActivated) return 0;
    return uint32_t(message->param2);
}

bool cKPDialog::DoMessage(cIKRWin*, cKRWinMessage* message) {
    const uint32_t button = ActivatedButton(message);
    // Button 0x10002 gives 0x10002 - 0x10001 = 1. The 0 that stands for "no button" lies below the
    // range and is passed over.
    if (button >= kFirstResultButtonId && button <= kLastResultButtonId)
        NQEndModal(mWindow.Get(), int32_t(button - kFirstResultButtonId));
    return false;
}

bool cKPDialog::Load(cIKRWin* parent) {
    if (mLoaded) return true;
    mLoaded = NQLoadLayout(mLayoutId, parent, this, nullptr, true);
    if (!mLoaded) return false;
    mWindow = parent ? parent->FindDescendant(kFramedWindowId) : nullptr;
    // Without a parent, or when the parent has no such window below it, the search starts at the
    // root window.
    if (!mWindow) {
        if (cIKRWinMgr* manager = KRGetWinMgr())
            if (cIKRWin* root = manager->GetRootWindow()) mWindow = root->FindDescendant(kFramedWindowId);
    }
    return mWindow.Get() != nullptr;
}

int32_t cKPDialog::MapResult(int32_t modal) {
    switch (modal) {
        case 0: return OnResult0();
        case 1: return OnResult1();
        case 2: return OnResult2();
        default: return modal;
    }
}

int32_t cKPDialog::DoModal(cIKRWin* parent, bool centre) {
    int32_t result = kResultNotShown;
    if (!Load(parent)) {
        // mLoaded can be set although no framed window was found; Close clears it, so the next run
        // loads again instead of taking Load's early return.
        Close();
        return result;
    }
    cIKRWin* host = mWindow->GetParent();
    // A host 800 wide and a dialog 300 wide give x = 250.
    if (centre && host)
        mWindow->MoveTo((host->GetWidth() - mWindow->GetWidth()) / 2, (host->GetHeight() - mWindow->GetHeight()) / 2);
    // Where its windows lie on the screen, for the clicks the modal run routes to them.
    mWindow->UpdateAbsoluteArea();
    cIKRWinMgr* manager = KRGetWinMgr();
    // A refusal here, or no manager, skips the loop and leaves the result at 4.
    if (manager && PrepareWindow(mWindow.Get())) {
        cKRAutoRef<cIKRWinGen> framed;
        if (mWindow->QueryInterface(cIKRWinGen::kIID, framed.ReceiveVoid())) framed->SetHandler(this);
        mWindow->Show();
        result = MapResult(manager->DoModal(mWindow.Get()));
    }
    if (!mKeepLoaded) Close();
    return result;
}

void cKPDialog::Close() {
    // mWindow is emptied first, so a message or a second Close during the teardown finds no
    // window. The local reference holds the window until Shutdown has run, after its parent has
    // let it go.
    cKRAutoRef<cIKRWin> window = std::move(mWindow);
    mLoaded = false;
    if (!window) return;
    // The framed window holds the dialog as its handler: let go, so neither keeps the other.
    cKRAutoRef<cIKRWinGen> framed;
    if (window->QueryInterface(cIKRWinGen::kIID, framed.ReceiveVoid())) framed->SetHandler(nullptr);
    window->Hide();
    if (cIKRWin* parent = window->GetParent()) parent->RemoveChild(window.Get());
    window->Shutdown();
}
