/*
 * Runs the application's top window as a two-variable state machine: requests only set
 * mRequestedState, and Update later brings mCurrentState in line with it by replacing the child
 * window. A quit request takes a detour: Update posts a message to the window, DoMessage opens the
 * question from it, and the answer either restores the current state or requests quitting, which
 * the next Update carries out. Button commands, Alt+F4 and the window's close event all end in
 * RequestState. The hook and listener objects are members that refer back to the screen, so
 * Shutdown detaches the close hook and drops the child before the base window shuts down.
 */
#include "app/ui/KPUIScreen.h"

#include "app/ui/KPMessageDialog.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRMessage2.h"
#include "graphics/input/BQCursorSet.h"
#include "graphics/input/KRGraphic4DeviceWindowEvents.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinMgr.h"

namespace {

// Alt+F4 as the keyboard sends it: key-down of F4 with the Alt modifier.
constexpr uint32_t kKeyF4 = 0x73;

// The iid must be the one that belongs to T, because the service fills the reference through an
// untyped pointer. The result is empty when the framework or the requested part is not there, so
// callers test it before use.
template <class T>
cKRAutoRef<T> DeviceWindowPart(uint32_t iid) {
    cKRAutoRef<T> part;
    if (cIKRFrameWork* framework = KRGetFrameWork())
        framework->GetSystemService(nKRGraphic4::kDeviceWindowServiceID, iid, part.ReceiveVoid());
    return part;
}

}  // namespace

cKPUIScreen::cKPUIScreen() = default;

cKPUIScreen::~cKPUIScreen() = default;

bool cKPUIScreen::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKPUIScreen::kIID) {
        if (!out) return false;
        *out = static_cast<cIKPUIScreen*>(this);
        // The caller receives a counted reference. Both bases share the count, since AddRef and
        // Release forward to cKRWin.
        AddRef();
        return true;
    }
    return cKRWin::QueryInterface(iid, out);
}

bool cKPUIScreen::Init() {
    if (mInitialized) return true;
    if (!cKRWin::Init()) return false;
    // Tips of the whole program show in the application's own bubble.
    if (!mToolTips) {
        mToolTips = new cKPToolTipMgr;
        mToolTips->Init();
    }
    // Set only after the base window and the tips are up, so a failed base Init can be tried
    // again, while a repeated call after success changes nothing.
    mInitialized = true;
    return true;
}

bool cKPUIScreen::Shutdown() {
    if (mInitialized) {
        // The close hook goes first, so that no forwarded close event arrives while the child and
        // the tips are being taken down.
        if (mCloseHook) {
            mCloseHook->Detach();
            mCloseHook.Reset();
        }
        DropChild();
        if (mToolTips) {
            mToolTips->Shutdown();
            mToolTips.Reset();
        }
        // With both states equal, a later Update finds nothing to do and cannot build a child in a
        // closed screen.
        mRequestedState = kStateQuitting;
        mCurrentState = kStateQuitting;
        mInitialized = false;
    }
    return cKRWin::Shutdown();
}

void cKPUIScreen::SelectCursor(uint32_t id) {
    cIKRWinMgr* manager = GetWinMgr();
    if (cIBQCursorSet* cursors = manager ? manager->GetCursorSet() : nullptr) cursors->SelectById(id);
}

void cKPUIScreen::DropChild() {
    if (!mChild) return;
    // The hook points at a member of this screen, so it is taken off before the child is let go.
    // mChild and mMainMenu refer to the same menu through two interfaces and are therefore cleared
    // together; otherwise StartSynch would still reach a menu that has been shut down.
    mChild->RemoveMessageHook(&mButtonTarget);
    RemoveChild(mChild.Get());
    mChild->Shutdown();
    mChild.Reset();
    mMainMenu.Reset();
}

void cKPUIScreen::QuitProgram() {
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->Quit(0);
}

void cKPUIScreen::RequestState(int32_t state) {
    if (state == kStateQuitRequested && mCurrentState == kStateLoading) {
        // Nothing to lose while loading: quit without asking.
        Shutdown();
        QuitProgram();
        return;
    }
    mRequestedState = state;
}

bool cKPUIScreen::StartSynch() {
    // Tests the requested state, not the current one: while a quit is requested or being asked
    // about, no synch starts even though the menu is still shown.
    return mRequestedState == kStateMainMenu && mMainMenu && mMainMenu->StartSynch();
}

bool cKPUIScreen::Update(uint32_t) {
    if (mRequestedState == mCurrentState) return true;
    if (mRequestedState == kStateQuitRequested) {
        // The question runs from the window's message, not inside the tick.
        if (cIKRWinMgr* manager = GetWinMgr()) manager->PostMessage(this, kMessageAskQuit, 0, 0, 0);
        // kStateAsking is only ever a requested state, so mCurrentState still names what is on
        // screen. For example, with the main menu current, the request goes from quit requested to
        // asking; answering No sets it back to the main menu, both values match, and the menu
        // stays without being rebuilt.
        mRequestedState = kStateAsking;
        return true;
    }
    if (mRequestedState == kStateAsking) return true;
    SelectCursor(kBusyCursor);
    // The old child leaves before the new state takes effect, so at most one child is attached at
    // a time.
    DropChild();
    mCurrentState = mRequestedState;
    if (mCurrentState == kStateQuitting) {
        // Shutdown repeats DropChild, which returns at once because the child is already gone.
        Shutdown();
        QuitProgram();
        return true;
    }
    if (mCurrentState == kStateMainMenu) {
        HookCloseRequests();
        ShowMainMenu();
    }
    if (mChild) {
        // The hook is added before the child joins the window tree, so the screen sees its button
        // commands from the start.
        mChild->AddMessageHook(&mButtonTarget);
        AddChild(mChild.Get());
    }
    SelectCursor(kArrowCursor);
    return true;
}

// The program window's close request reaches the screen as a forwarded event, which the
// screen answers, so that the window does not close on its own.
void cKPUIScreen::HookCloseRequests() {
    // One subscription serves the screen until Shutdown. If the device window was not available,
    // mCloseHook stays empty and the next switch to the main menu tries again.
    if (mCloseHook) return;
    cKRAutoRef<cIKRConnectable> device = DeviceWindowPart<cIKRConnectable>(nKRGraphic4::kDeviceWindowEventsIID);
    if (!device) return;
    if (!KRCreateInstance(cKRMessageDispatcher::kCLSID, mCloseHook.Receive())) return;
    // The target is set before subscribing, so the first event already has a receiver.
    mCloseHook->SetTarget(&mCloseListener);
    mCloseHook->Subscribe(device.Get(), nKRGraphic4::kMsgCanvasCloseEvent);
}

// The main menu comes by class id; without it the state holds no child.
void cKPUIScreen::ShowMainMenu() {
    cKRAutoRef<cIKPUIMainMenuSynch> menu;
    if (!KRCreateInstance(kKPUIMainMenuCLSID, menu.Receive())) return;
    // The menu gets the list that SetItemList left in mItems at this moment; a list set on the
    // screen later is not passed on to an existing menu.
    menu->SetItemList(mItems);
    cIKRWin* window = menu->GetWindow();
    if (!window || !window->Init()) return;
    // Both members are filled only once the window's Init succeeded. On failure the local
    // reference lets the menu go and Update attaches nothing.
    mMainMenu = menu;
    mChild = window;
}

bool cKPUIScreen::Paint(cKRWinPaintList* list) {
    // The child covers the whole screen.
    if (mChild && (mChild->GetWidth() != GetWidth() || mChild->GetHeight() != GetHeight()))
        mChild->SetSize(GetWidth(), GetHeight());
    return cKRWin::Paint(list);
}

bool cKPUIScreen::IsModalRunning() {
    cIKRWinMgr* manager = GetWinMgr();
    return manager && manager->IsModalActive();
}

void cKPUIScreen::AskQuit() {
    cKRAutoRef<cKPMessageDialog> dialog(new cKPMessageDialog(cKPMessageDialog::kConfirmationLayout));
    if (mDialogFont) dialog->SetFont(mDialogFont.Get());
    dialog->SetTextFromTable(kQuitQuestionTable, kQuitQuestionIndex);
    // 1 is No; anything else, also a question that cannot be shown, quits: the tool holds
    // no unsaved work.
    if (dialog->DoModal(this, true) == 1) {
        // Withdraws the request: equal states make the next Update a no-op.
        mRequestedState = mCurrentState;
        return;
    }
    // The confirmation is sent while the child is still attached, since the child is dropped only
    // by the Update that follows the state change below.
    if (cIKRMessageServer2* server = KRGetMessageServer2()) {
        cKRAutoRef<cIKRMessage2> message;
        if (server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid())) {
            message->SetType(kMessageQuitConfirmed);
            server->SendMessage(message);
        }
    }
    mRequestedState = kStateQuitting;
}

bool cKPUIScreen::OnAltF4(const cKRWinMessage& preview) {
    if (preview.param2 != kKRWinKeyDown || !preview.param3) return false;
    // For a key preview, param3 carries the address of the original key message, which holds the
    // key code in param1 and the modifiers in param2.
    const auto* key = reinterpret_cast<const cKRWinMessage*>(preview.param3);
    if (key->param1 != kKeyF4 || !(key->param2 & kKRWinModAlt)) return false;
    if (!IsModalRunning() && mRequestedState != kStateQuitRequested && mRequestedState != kStateAsking)
        RequestState(kStateQuitRequested);
    // Reports the key as handled even when no request was made, so Alt+F4 during a dialog or a
    // pending question goes no further.
    return true;
}

bool cKPUIScreen::DoMessage(cKRMessage* message) {
    if (message && message->type == kMessageAskQuit) {
        AskQuit();
        return true;
    }
    if (message && message->type == kKRWinKeyPreview && OnAltF4(*message)) return true;
    return cKRWin::DoMessage(message);
}

bool cKPUIScreen::cButtonTarget::QueryInterface(uint32_t iid, void** out) {
    // No reference is counted here: the target is a member of the screen and lives exactly as long
    // as it does.
    if (!out || (iid != 1 && iid != cIKRWinMessageHook::kIID)) return false;
    *out = static_cast<cIKRWinMessageHook*>(this);
    return true;
}

bool cKPUIScreen::cButtonTarget::OnWinMessage(cIKRWin*, cKRWinMessage* message) {
    if (!message || message->type != kKRWinCommand || message->param1 != cIKRWinBtn::kMessageActivated) return false;
    if (message->param2 == kQuitButtonId) {
        mScreen.RequestState(kStateQuitRequested);
        return true;
    }
    if (message->param2 == kMainMenuButtonId) {
        mScreen.RequestState(kStateMainMenu);
        return true;
    }
    return false;
}

bool cKPUIScreen::cCloseListener::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != 1 && iid != cIKRMessageTarget2::kIID)) return false;
    *out = static_cast<cIKRMessageTarget2*>(this);
    return true;
}

bool cKPUIScreen::cCloseListener::DoMessage(cIKRMessage2* message) {
    if (!message || message->GetType() != kKRMsgDispatchedEvent ||
        message->GetData1() != nKRGraphic4::kMsgCanvasCloseEvent)
        return false;
    const int32_t requested = mScreen.mRequestedState;
    // A second close event during a pending question is answered but changes nothing; another
    // request would replace kStateAsking and make Update post the question again.
    if (requested == kStateQuitRequested || requested == kStateAsking) return true;
    cKRAutoRef<nKRGraphic4::cIDeviceWindow> device =
        DeviceWindowPart<nKRGraphic4::cIDeviceWindow>(nKRGraphic4::cIDeviceWindow::kIID);
    if (device && device->IsMinimized()) device->SetStyleFlags(-1);
    if (!mScreen.IsModalRunning()) mScreen.RequestState(kStateQuitRequested);
    return true;
}
