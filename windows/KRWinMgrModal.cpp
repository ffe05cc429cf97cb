// The window manager's modal dialogs: DoModal runs a dialog in a nested loop over the
// thread's message queue until the modal-end message for it arrives. End messages for
// outer dialogs that arrive meanwhile are kept and posted again when the inner one ends.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer2.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "windows/IKRWinMsgBox.h"
#include "windows/KRWin.h"
#include "windows/KRWinMgr.h"
#include "windows/KRWinSystemMessageBox.h"

namespace {

// The loop never waits for a message; it gives up its time slice every few passes.
constexpr uint32_t kPassesPerYield = 4;

uintptr_t IdOf(cIKRWin* window) { return reinterpret_cast<uintptr_t>(window); }

}  // namespace

int32_t cKRWinMgr::RunModalLoop(uintptr_t id, cIKRFrameWork* framework, int32_t failResult, int32_t quitResult) {
    int32_t result = failResult;
    bool ended = false;
    for (uint32_t pass = 0; !ended; ++pass) {
        TickModalPass(framework, pass);
        platform::Message message;
        // After the awaited end the rest of the queue belongs to the loop outside.
        while (!ended && platform::PeekMessage(&message, 0, 0, 0, platform::PM_REMOVE)) {
            if (message.message == platform::WM_QUIT) {
                // Every loop outside this one, up to the main loop, must see it too.
                platform::PostQuitMessage(int32_t(uint32_t(message.wParam)));
                return quitResult;
            }
            if (message.message != kKRWinModalEndMessage) {
                platform::TranslateMessage(&message);
                platform::DispatchMessage(&message);
            } else if (message.wParam != id) {
                RecordModalEnd(message.wParam, int32_t(message.lParam));
            } else {
                result = int32_t(message.lParam);
                ended = true;
            }
        }
    }
    return result;
}

// Every pass ticks the framework, whether or not idle ticking is on: a dialog shown while
// ticking is paused (an exception report, say) must still see its posted messages and
// window ticks, or nothing inside it could end it.
void cKRWinMgr::TickModalPass(cIKRFrameWork* framework, uint32_t pass) {
    if (framework) framework->Tick();
    if (pass % kPassesPerYield == 0) platform::SleepMicroseconds(0);
}

bool cKRWinMgr::RecordModalEnd(uintptr_t id, int32_t result) {
    mModalResults[id] = result;
    return true;
}

bool cKRWinMgr::EndModal(uintptr_t id, int32_t result) {
    const auto lparam = uintptr_t(intptr_t(result));
    if (SimulateInput(kKRWinModalEnd, id, lparam)) return true;
    // Without a device window the end goes straight into the thread's queue, where the
    // modal loop looks for it; a dialog must be able to end either way.
    return platform::PostMessage(0, kKRWinModalEndMessage, id, platform::LParam(lparam));
}

bool cKRWinMgr::PostModalRecord(uint32_t kind, cIKRWin* window) {
    cIKRMessageServer* server = KRGetMessageServer();
    if (!server) return false;
    const cKRMessage record{kind, window->GetId(), IdOf(window), uintptr_t(intptr_t(mModalDepth))};
    return server->PostMessage(&record, false);
}

int32_t cKRWinMgr::DoModal(cIKRWin* window) {
    if (!IsWindowValid(window)) return kModalFailed;
    const bool hadParent = IsWindowValid(window->GetParent());
    if (!hadParent && !IsWindowValid(mRoot)) return kModalFailed;
    if (!KRGetMessageServer()) return kModalFailed;
    cKRAutoRef<cIKRWin> dialog(window);
    cKRAutoRef<cIKRWin> focus(mFocus);
    cKRAutoRef<cIKRWin> outerModal(mModal);
    // The dialog joins the root before anything is announced: a dialog that cannot run
    // leaves no begin record without its end.
    if (!hadParent) {
        cKRAutoRef<cIKRWin> root(mRoot);
        if (!root->AddChild(window)) return kModalFailed;
    }
    PostModalRecord(kKRWinModalBeginRecord, window);

    SetFocus(window);
    if (mModalReleasesCapture && mCapture && mCapture != window) ReleaseCapture(mCapture);
    if (mModalShows) window->Show();
    if (mModalBringsToTop) window->BringToTop();
    Hold(mModal, window);
    window->SetFlag(kKRWinFlagModal, true);
    ++mModalDepth;
    const int32_t result = RunModalLoop(IdOf(window), mFrameWork, kModalFailed, kModalQuit);
    --mModalDepth;
    window->SetFlag(kKRWinFlagModal, false);
    Hold(mModal, IsWindowValid(outerModal) ? outerModal.Get() : nullptr);

    // An outer dialog whose end arrived while this one ran ends next.
    if (mModal) {
        auto recorded = mModalResults.find(IdOf(mModal));
        if (recorded != mModalResults.end()) {
            const int32_t outerResult = recorded->second;
            mModalResults.erase(recorded);
            EndModal(mModal, outerResult);
        }
    }
    cIKRWin* parent = window->GetParent();
    const bool remove = hadParent ? mModalRemovesFromParent : mModalRemovesAddedToRoot;
    if (remove && IsWindowValid(parent)) {
        cKRAutoRef<cIKRWin> holder(parent);
        holder->RemoveChild(window);
    }
    RestoreFocusAfterModal(window, focus, outerModal);
    if (mFrameWork) mFrameWork->Tick();
    PostModalRecord(kKRWinModalEndRecord, window);
    return result;
}

// The focus goes back to where it was before the dialog, else to the dialog outside it;
// it never stays inside the dialog that ended.
void cKRWinMgr::RestoreFocusAfterModal(cIKRWin* dialog, cIKRWin* focus, cIKRWin* modal) {
    for (cIKRWin* candidate : {focus, modal}) {
        if (IsWindowValid(candidate) && !IsInside(candidate, dialog)) {
            SetFocus(candidate);
            return;
        }
    }
    if (IsInside(mFocus, dialog)) SetFocus(nullptr);
}

int32_t cKRWinMgr::MessageBox(const char* text, const char* caption, uint32_t style) {
    // Whoever answers the request supplies the dialog; else the box class of the controls,
    // made through the component system; else the system's own box.
    cKRAutoRef<cIKRWinMsgBox> box;
    if (!RequestMessageBox(box) && !KRCreateInstance(cIKRWinMsgBox::kCLSID, box.Receive())) box.Reset();
    if (!box) return KRShowSystemMessageBox(text, caption, style);
    if (!box->Setup(text, caption, style)) return -1;
    const int32_t result = DoModal(box->GetWin());
    box->Shutdown();
    return result;
}

bool cKRWinMgr::RequestMessageBox(cKRAutoRef<cIKRWinMsgBox>& box) {
    cIKRMessageServer2* server = KRGetMessageServer2();
    if (!server) return false;
    cKRAutoRef<cIKRMessage2> request;
    if (!server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, request.ReceiveVoid())) return false;
    request->SetType(kKRWinMessageBoxRequest);
    request->SetData1(cIKRWinMsgBox::kIID);
    server->SendMessage(request);
    cIKRUnknown* answer = request->GetObject2();
    return answer && answer->QueryInterface(cIKRWinMsgBox::kIID, box.ReceiveVoid()) && box;
}
