/*
 * Runs one dialog window in five modes chosen by mState: 1 login, 2 text entry, 3 list, 4
 * transfer, 5 wait. A Begin method loads the layout afresh, sets the state and shows the matching
 * panels; RunModal can then run the dialog, and the key and button handlers store a result before
 * EndRun stops it. Transfer and wait are driven by message-server messages, which the controller
 * listens to from ShowProgressDialog until RemoveListeners, while cancel requests go out to
 * mCallback. Results and entered text live in members, so they can be read after the dialog is
 * gone.
 */
#include "app/ui/KRUIController.h"

#include "app/ui/IKPWinListBox.h"
#include "app/ui/KRUIListAdapter.h"
#include "app/ui/NQLayoutLoader.h"
#include "buffers2d/ITovBuffer.h"
#include "console/NQLocalizedString.h"
#include "controls/IKRWinTextEdit.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRMessage2.h"
#include "platform/Clock.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMgr.h"
#include "windows/IKRWinMsgBox.h"
#include "windows/IKRWinText.h"
#include "windows/layout/IKRWinScript.h"
#include "windows/layout/KRWinScriptResources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27;
// Field style bits the login adds, the text field's, and the password field's clipboard bit.
constexpr uint32_t kLoginFieldFlags = kKRTextEditNotifyOnChange | kKRTextEditNotifyOnGainedFocus;
constexpr uint32_t kTextFieldFlags = kKRTextEditVScrollBar;
constexpr uint32_t kPasswordFontId = 0xad76c7cb;
// Messages of each state: (table, index) of the message text.
constexpr struct {
    // Indexed by mState, so the order must follow the state numbers. Row 0 is a placeholder, since
    // UpdateDialog reads rows 1 to 5.
    uint32_t table, index;
} kStateTexts[] = {{0, 0}, {167, 8}, {167, 5}, {169, 32}, {167, 6}, {167, 7}};
constexpr uint32_t kSizeTable = 167, kSizeIndex = 10;
constexpr uint32_t kRememberTable = 22, kRememberIndex = 13;
// The list's images.
constexpr uint32_t kImageGroup = 0x499db772;
constexpr uint32_t kRowImage = 0xac76e159, kTrackImage = 0xc9090525, kThumbImage = 0xc9090520;
// Row text colours (normal, selected, highlighted, disabled) and a row height without image.
constexpr uint32_t kRowColours[4] = {0xff710605, 0xff710605, 0xff00ff00, 0xff969696};
constexpr int32_t kPlainRowHeight = 16;

// Listen registers either this set or the wait set below, and must later remove the same one.
constexpr uint32_t kTransferTypes[] = {cKRUIController::kMessageTransferFinished,
                                       cKRUIController::kMessageTransferFailed, cKRUIController::kMessageCancelAsked};
constexpr uint32_t kWaitTypes[] = {cKRUIController::kMessageWaitTick, cKRUIController::kMessageWaitEnded,
                                   cKRUIController::kMessageWaitCancel, cKRUIController::kMessageCancelAsked};

cIKRWin* RootWindow() {
    cIKRWinMgr* manager = KRGetWinMgr();
    return manager ? manager->GetRootWindow() : nullptr;
}

// Hands out a plain pointer after its own reference is released. The result is null without a
// framework or service, so callers test it.
cIKRUILoginService* LoginService() {
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRAutoRef<cIKRUILoginService> service;
    if (!framework || !framework->GetSystemService(cIKRUILoginService::kServiceID, cIKRUILoginService::kIID,
                                                  service.ReceiveVoid()))
        return nullptr;
    // The framework keeps it alive.
    return service.Get();
}

// Gives null when there is no message server or the creation fails; callers test the result before
// filling it in.
cKRAutoRef<cIKRMessage2> NewMessage2(uint32_t type) {
    cKRAutoRef<cIKRMessage2> message;
    if (cIKRMessageServer2* server = KRGetMessageServer2())
        if (server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid())) message->SetType(type);
    return message;
}

// The text with its first "%u" or "%d" replaced by the number; a text from the game's
// packages is never used as a format.
std::string WithNumber(const std::string& text, uint32_t number) {
    // "%u" is searched for through the whole text before "%d" is tried. "Size: %u KB" with 12
    // becomes "Size: 12 KB"; a text with neither mark gets a space and the number at its end.
    for (const char* mark : {"%u", "%d"}) {
        const size_t at = text.find(mark);
        if (at != std::string::npos) return text.substr(0, at) + std::to_string(number) + text.substr(at + 2);
    }
    return text + " " + std::to_string(number);
}

// Overwrites a string's bytes before it lets them go.
void Wipe(cKRString& text) {
    // The filler has the text's own length, so it must be built and assigned before the text is
    // emptied: afterwards there would be no length left to go by.
    std::string zeros(text.Length(), '\0');
    text.AssignChars(zeros.data(), uint32_t(zeros.size()));
    text.AssignChars(nullptr, 0);
}

// Takes the length from the field instead of stopping at a zero byte; a field without data gives
// an empty string.
std::string FieldText(cIKRWinTextEdit* field) {
    const char* data = field->GetTextData();
    return data ? std::string(data, field->GetTextLength()) : std::string();
}

// The clock the constructor installs. Milliseconds are cut to whole seconds, so 1999 gives 1.
uint32_t SecondsNow() { return uint32_t(platform::MonotonicMilliseconds() / 1000); }

}  // namespace

cKRUIController::cKRUIController() : mClock(SecondsNow) {}

cKRUIController::~cKRUIController() {
    // Listeners still registered name this object as their target, so they must go before its
    // memory does.
    RemoveListeners();
    Wipe(mPassword);
}

cIKRUnknown* cKRUIController::Create() { return static_cast<cIKRUIController*>(new cKRUIController); }

bool cKRUIController::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    switch (iid) {
        case 1:
        // Each case casts to its own base, because the bases lie at different addresses inside the
        // object and a plain "this" would be wrong for some of them. Id 1 shares the handler's
        // pointer.
        case cIKRWinMessageHandler::kIID: *out = static_cast<cIKRWinMessageHandler*>(this); break;
        case cIKRUIController::kIID: *out = static_cast<cIKRUIController*>(this); break;
        case cIKRUILogin::kIID: *out = static_cast<cIKRUILogin*>(this); break;
        case cIKRMessageTarget2::kIID: *out = static_cast<cIKRMessageTarget2*>(this); break;
        default: return false;
    }
    AddRef();
    return true;
}

// --- the dialog --------------------------------------------------------------------------

cIKRWin* cKRUIController::Child(uint32_t id) { return mDialog ? mDialog->FindDescendant(id) : nullptr; }

template <class T>
cKRAutoRef<T> cKRUIController::ChildAs(uint32_t id) {
    cKRAutoRef<T> part;
    // The lookup's answer is not looked at: part stays null when nothing matches, and callers test
    // that.
    if (mDialog) mDialog->FindDescendantAs(id, T::kIID, part.ReceiveVoid());
    return part;
}

bool cKRUIController::OnAttached(cIKRWin* window, cKRWinMessage*) {
    // LoadDialog counts on this: after its SetHandler call it checks mDialog to learn whether the
    // attach message has arrived.
    mDialog = window;
    return true;
}

bool cKRUIController::OnDetached(cIKRWin*, cKRWinMessage*) {
    mDialog.Reset();
    return true;
}

void cKRUIController::DropDialog() {
    // The local reference keeps the window alive through the teardown. OnDetached clears mDialog
    // too, so the steps below must not go through the member.
    cKRAutoRef<cIKRWin> window = mDialog;
    if (!window) return;
    cKRAutoRef<cIKRWinGen> framed;
    // The handler is taken off first, so that the hiding and shutdown below no longer send their
    // messages to this controller.
    if (window->QueryInterface(cIKRWinGen::kIID, framed.ReceiveVoid())) framed->SetHandler(nullptr);
    mDialog.Reset();
    window->Hide();
    if (cIKRWin* parent = window->GetParent()) parent->RemoveChild(window.Get());
    window->Shutdown();
}

// The panels are plain windows: their controls report to the dialog instead, so that the
// handler sees their commands and notifications.
void cKRUIController::ReportToDialog() {
    // Controls the layout does not have are skipped. This has to run for each newly loaded dialog,
    // since the targets are set on its own controls.
    for (uint32_t id : {kRememberId, kUserNameId, kPasswordId, kLoginButtonId, kTextFieldId, kListId})
        if (cIKRWin* control = Child(id)) control->SetNotifyTarget(mDialog.Get());
}

bool cKRUIController::LoadDialog(cIKRWin** outWindow) {
    // The caller's pointer stays null until every step has succeeded.
    if (outWindow) *outWindow = nullptr;
    DropDialog();
    cIKRWin* root = RootWindow();
    cKRAutoRef<cIKRWinScriptResult> result;
    if (!NQLoadLayout(kLayoutId, root, nullptr, result.Receive(), true) || !result) return false;
    cKRAutoRef<cIKRWin> window(result->GetCount() > 0 ? result->GetWindow(0) : nullptr);
    // The window has to outlive the script result that made it. The reference above is taken
    // first, and the result's own removal is switched off before it is released.
    result->SetRemoveOnDestroy(false);
    result.Reset();
    if (!window) return false;
    // Loaded under the root, the dialog is taken out of the tree again. ShowProgressDialog puts it
    // back for a transfer or wait, and RunModal hands it to DoModal.
    if (cIKRWin* parent = window->GetParent()) parent->RemoveChild(window.Get());
    cKRAutoRef<cIKRWinGen> framed;
    if (!window->QueryInterface(cIKRWinGen::kIID, framed.ReceiveVoid()) || !framed->SetHandler(this)) return false;
    // Centres the window: a dialog 400 wide in a root 1024 wide goes to x = (1024 - 400) / 2 =
    // 312.
    if (root) window->MoveTo((root->GetWidth() - window->GetWidth()) / 2, (root->GetHeight() - window->GetHeight()) / 2);
    if (!mDialog) return false;
    ReportToDialog();
    if (outWindow) *outWindow = mDialog.Get();
    return true;
}

void cKRUIController::SetChildVisible(uint32_t id, bool visible) {
    if (cIKRWin* child = Child(id)) visible ? child->Show() : child->Hide();
}

void cKRUIController::UpdateDialog() {
    if (!mDialog) return;
    // Hidden first and shown again only once its text has been set, so a state without a size, or
    // a missing resource manager, leaves no old figure on screen.
    SetChildVisible(kSizeTextId, false);
    const bool progressState = mState == 4 || mState == 5;
    if (NQGetResourceManager()) {
        // The range test also keeps mState inside kStateTexts.
        if (auto text = ChildAs<cIKRWinText>(kMessageTextId); text && mState >= 1 && mState <= 5) {
            const cNQLocalizedString message(kStateTexts[mState].table, kStateTexts[mState].index, kTextGroup);
            text->SetText(message.CStr());
        }
        if (auto size = ChildAs<cIKRWinText>(kSizeTextId); size && progressState) {
            const cNQLocalizedString format(kSizeTable, kSizeIndex, kTextGroup);
            // The shift turns bytes into whole kilobytes, rounded down: 2500000 bytes are shown as
            // 2441.
            size->SetText(WithNumber(format.CStr(), mTotalBytes >> 10).c_str());
            size->GetWin()->Show();
        }
    }
    SetChildVisible(kMessageTextId, mState != 0);
    SetChildVisible(kLoginPanelId, mState == 1);
    SetChildVisible(kTextPanelId, mState == 2);
    SetChildVisible(kListPanelId, mState == 3);
    // The progress panel and the buttons trade places only if all four exist; otherwise their
    // visibility is left alone.
    if (Child(kProgressPanelId) && Child(kThirdControlId) && Child(kCancelId) && Child(kOkId)) {
        SetChildVisible(kProgressPanelId, progressState);
        for (uint32_t id : {kThirdControlId, kCancelId, kOkId}) SetChildVisible(id, !progressState);
    }
    // Raised among their siblings, so that the progress panel does not cover the texts where they
    // share a parent.
    if (progressState)
        for (uint32_t id : {kMessageTextId, kSizeTextId})
            if (cIKRWin* child = Child(id))
                if (cIKRWin* parent = child->GetParent()) parent->BringChildToTop(child);
}

void cKRUIController::Redraw() {
    if (cIKRWinMgr* manager = KRGetWinMgr()) manager->RepaintAll();
}

void cKRUIController::EndRun() {
    // The 0 carries no outcome. Whoever ends the run must already have stored it in the result
    // member of the current state.
    if (cIKRWinMgr* manager = KRGetWinMgr(); manager && mDialog) manager->EndModal(mDialog.Get(), 0);
}

void cKRUIController::RunModal() {
    if (!mDialog || mModal) return;
    cIKRWinMgr* manager = KRGetWinMgr();
    // Marks the run for the test above, which refuses a nested call, and for Close, which leaves
    // the dialog alone while a run is on.
    mModal = true;
    const int32_t result = manager ? manager->DoModal(mDialog.Get()) : cIKRWinMgr::kModalFailed;
    mModal = false;
    // Only a run that failed overwrites the result here. After a normal run, the value stored by
    // the key and button handlers stands.
    if (result == cIKRWinMgr::kModalFailed) {
        if (mState == 1) mLoginResult = kResultFailed;
        if (mState == 2) mTextResult = kResultFailed;
        if (mState == 3) mListResult = kResultFailed;
        if (mState == 4) mTransferResult = kProgressNotShown;
        if (mState == 5) mWaitResult = kProgressNotShown;
    }
    // The results are kept; the dialog goes, and the next Begin loads it anew.
    if (mState >= 1 && mState <= 3) DropDialog();
}

bool cKRUIController::Close() {
    if (mDialog) {
        mDialog->Hide();
        Redraw();
        EndRun();
    }
    // The current state's listeners go: a closed wait ticks no more.
    if (mState == 5 && mWaitResult == kProgressRunning) mWaitResult = kProgressEnded;
    // Read before RemoveListeners, which clears mModal; the last step needs the old value.
    const bool running = mModal;
    RemoveListeners();
    mModal = false;
    mCallback = nullptr;
    // Takes back the window that ShowProgressDialog gave to the service.
    if (mState == 4 || mState == 5)
        if (cIKRUILoginService* service = LoginService()) service->AcceptWindow(nullptr);
    // The dialog holds the controller as its handler: outside a run it goes now (a modal
    // run lets it go when it returns), and the next Begin loads it anew.
    if (!running) DropDialog();
    return true;
}

// --- messages ----------------------------------------------------------------------------

bool cKRUIController::DoMessage(cIKRWin* window, cKRWinMessage* message) {
    // The cases below take what the controller needs itself. Those that break, and other kinds, go
    // on to the base class, which leads to OnCommand, OnAttached and the rest.
    if (!message) return false;
    switch (message->type) {
        case kKRWinKeyPreview: return OnKey(message);
        case cIKRWinTextEdit::kMessageChanged:
            if (mState == 1) OnFieldChanged();
            break;
        case kKRWinFocusGained:
            if (mState == 1 || mState == 2) {
                // Only the dialog's own focus gain moves the focus on to a field. A field's
                // notification is answered as handled and changes nothing, so the two cannot chase
                // each other.
                if (window == mDialog.Get()) OnFocus(window);
                return true;
            }
            break;
        case kMessageChunkDone:
            if (message->param1 != 0) break;
            // In a wait, a finished chunk means the end of the wait: the callback is told, and no
            // bytes are counted.
            if (mState == 5) {
                if (mCallback)
                    if (auto ended = NewMessage2(kMessageWaitEnded)) mCallback->DoMessage(ended);
                return true;
            }
            if (!mHalted) {
                // The total grows by finished chunks only; progress within a chunk is added for
                // display below and not stored, so no byte counts twice. With 3000 bytes finished,
                // progress of 500 shows 3500, and finishing that chunk at 1000 makes 4000.
                mBytesReceived += uint32_t(message->param2);
                if (mState == 4) SetBar(mBytesReceived);
            }
            return true;
        case kMessageChunkProgress:
            if (message->param1 != 1) break;
            // Widened before the addition, so that the sum of two 32-bit counts cannot wrap round.
            if (mState == 4 && !mHalted) SetBar(uint64_t(mBytesReceived) + uint32_t(message->param2));
            return true;
        default: break;
    }
    return cKRMessageTargetBase::DoMessage(window, message);
}

bool cKRUIController::OnKey(cKRWinMessage* preview) {
    // A preview wraps the real key message: param1 is the target window, param2 the kind of
    // message and param3 a pointer to it. Without that pointer there is no key to read.
    if (preview->param2 != kKRWinKeyDown || !preview->param3) return false;
    const auto* key = reinterpret_cast<const cKRWinMessage*>(preview->param3);
    const uint32_t code = uint32_t(key->param1);
    // Escape comes before the keys of each state, so it works in all of them. States 0 to 3 end
    // the run directly; a transfer or wait goes through CancelProgress, which also tells the
    // callback.
    if (code == kKeyEscape) {
        switch (mState) {
            case 0: EndRun(); return true;
            case 1: mLoginResult = kResultCancelled; EndRun(); return true;
            case 2: CancelText(); EndRun(); return true;
            case 3: mListResult = kResultCancelled; EndRun(); return true;
            default: CancelProgress(true); return true;
        }
    }
    if (mState == 1) return OnLoginKey(reinterpret_cast<cIKRWin*>(preview->param1), code);
    if (mState == 3) return OnListKey(code);
    return false;
}

void cKRUIController::SelectWhole(cIKRWinTextEdit* field) { field->SetSelection(0, field->GetTextLength()); }

bool cKRUIController::OnLoginKey(cIKRWin* target, uint32_t key) {
    cIKRWinMgr* manager = KRGetWinMgr();
    auto user = ChildAs<cIKRWinTextEdit>(kUserNameId);
    auto password = ChildAs<cIKRWinTextEdit>(kPasswordId);
    if (!manager || !user || !password) return false;
    if (key == kKeyTab) {
        // Any target other than the user-name field leads to the user name, so Tab goes round
        // between the two. The field reached is selected whole only while its preset is untouched.
        const bool fromUser = target == user->GetWin();
        cIKRWinTextEdit* next = fromUser ? password.Get() : user.Get();
        manager->SetFocus(next->GetWin());
        if (fromUser ? mPasswordUntouched : mUserNameUntouched) SelectWhole(next);
        return true;
    }
    if (key == kKeyEnter) {
        cIKRWin* ok = Child(kOkId);
        // Enter follows the OK button: while that is disabled, the login cannot be accepted by key
        // either.
        if (!ok || !ok->IsEnabled()) return false;
        AcceptLogin();
        EndRun();
        return true;
    }
    // The first key typed into a field that still shows its preset clears it.
    cIKRWin* focus = manager->GetFocus();
    if (focus == user->GetWin() && mUserNameUntouched) {
        user->SetTextData("", 0, false);
        mUserNameUntouched = false;
    } else if (focus == password->GetWin() && mPasswordUntouched) {
        // The font and the clipboard flag change only now, when typing replaces the preset.
        password->SetTextData("", 0, false);
        mPasswordUntouched = false;
        if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr())
            if (cIKRFont* font = controls->GetFont(kPasswordFontId)) password->SetFont(font);
        password->RemoveFlags(kKRTextEditEnableClipboard);
    }
    // Not handled on purpose: the key that cleared a preset must still reach the field as its
    // first character.
    return false;
}

bool cKRUIController::OnListKey(uint32_t key) {
    if (key != kKeyEnter) return false;
    // Without the list panel the run still ends, but mListResult keeps its earlier value.
    if (Child(kListPanelId)) mListResult = kResultAccepted;
    EndRun();
    return true;
}

void cKRUIController::OnFieldChanged() {
    auto user = ChildAs<cIKRWinTextEdit>(kUserNameId);
    auto password = ChildAs<cIKRWinTextEdit>(kPasswordId);
    cIKRWin* ok = Child(kOkId);
    if (!user || !password || !ok) return;
    // An untouched preset counts as not ready, whatever its length. The flag is then set only if
    // it really changes.
    const bool ready = !mUserNameUntouched && !mPasswordUntouched && user->GetTextLength() > 0 &&
                       password->GetTextLength() > 0;
    if (ok->IsEnabled() != ready) ok->SetFlag(kKRWinFlagEnabled, ready);
}

void cKRUIController::OnFocus(cIKRWin*) {
    // Works once for each time the flag is set, by BeginLogin, BeginTextEntry, CancelText or
    // SetTextSelection. Later focus changes then leave the user's own caret and selection alone.
    if (!mSelectOnFocus) return;
    cIKRWinMgr* manager = KRGetWinMgr();
    if (mState == 1) {
        if (auto user = ChildAs<cIKRWinTextEdit>(kUserNameId)) {
            if (manager) manager->SetFocus(user->GetWin());
            SelectWhole(user);
        }
    } else if (auto field = ChildAs<cIKRWinTextEdit>(kTextFieldId)) {
        if (manager) manager->SetFocus(field->GetWin());
        const uint32_t length = field->GetTextLength();
        // A stored range is used only if the text reaches its end: 2 to 6 needs at least 6
        // characters. With no range stored, the text is selected whole only if it is still the
        // layout's own.
        if (mSelectionStart < mSelectionEnd) {
            if (length >= uint32_t(mSelectionEnd)) field->SetSelection(uint32_t(mSelectionStart), uint32_t(mSelectionEnd));
        } else if (length > 0 && FieldText(field) == std::string(mLayoutText.CStr(), mLayoutText.Length())) {
            SelectWhole(field);
            mSelectionStart = 0;
            mSelectionEnd = int32_t(length);
        }
    }
    mSelectOnFocus = false;
}

bool cKRUIController::OnCommand(cIKRWin* window, cKRWinMessage* message) {
    // For these notifications param1 is the kind, param2 the id of the control and, for a toggle,
    // param3 the new state.
    switch (uint32_t(message->param1)) {
        case cIKRWinBtn::kMessageActivated: OnButtonActivated(window, message); return true;
        case cIKRWinBtn::kMessageToggled:
            if (message->param2 == kRememberId) mRemember = message->param3 != 0;
            return true;
        // Only claims the message; the selected rows are read later, through GetListSelection.
        case cIKPWinListBox::kCMDID_ListBoxSelectionChanged: return mState == 3;
        default: return false;
    }
}

void cKRUIController::OnButtonActivated(cIKRWin*, cKRWinMessage* message) {
    switch (uint32_t(message->param2)) {
        case kCancelId:
        case cIKRWinGen::kCloseButtonID:
            if (mState == 4 || mState == 5) {
                // In a transfer or wait the button merely asks. There is no EndRun here, unlike in
                // the other states, and the dialog waits for a finishing message.
                CancelProgress(false);
                return;
            }
            if (mState == 1) mLoginResult = kResultCancelled;
            if (mState == 2) CancelText();
            if (mState == 3) mListResult = kResultCancelled;
            EndRun();
            return;
        case kOkId:
            // The run ends whatever AcceptLogin decides, so empty fields also close the dialog,
            // with a failed result for the caller to read.
            if (mState == 1) AcceptLogin();
            if (mState == 2) AcceptText();
            if (mState == 3 && Child(kListPanelId)) mListResult = kResultAccepted;
            EndRun();
            return;
        case kLoginButtonId:
            // Goes out through the message server and leaves both the dialog and mLoginResult as
            // they are.
            if (cIKRMessageServer2* server = KRGetMessageServer2())
                if (auto pressed = NewMessage2(kMessageLoginButton)) server->SendMessage(pressed);
            return;
        default: return;
    }
}

// --- login -------------------------------------------------------------------------------

bool cKRUIController::BeginLogin(cIKRWin** outWindow, const cIKRString& userName, const cIKRString& password) {
    if (!LoadDialog(outWindow)) return false;
    // Must come before UpdateDialog, which picks the texts and panels by it. The load comes
    // earlier still, so a failed load leaves the old state in place.
    mState = 1;
    UpdateDialog();
    cIKRUILoginService* service = LoginService();
    // Starts from the service's stored choice, or from false without a service; AcceptLogin
    // compares against that choice again.
    mRemember = service && service->GetRemember();
    if (auto remember = ChildAs<cIKRWinBtn>(kRememberId)) remember->SetToggle(mRemember);
    // An empty name keeps the preset of an earlier call, which is then shown again.
    if (userName.Length() > 0) mPresetUserName.AssignChars(userName.Data(), userName.Length());
    auto user = ChildAs<cIKRWinTextEdit>(kUserNameId);
    auto field = ChildAs<cIKRWinTextEdit>(kPasswordId);
    if (user) {
        user->AddFlags(kLoginFieldFlags);
        if (mPresetUserName.Length() > 0) user->SetTextData(mPresetUserName.Data(), mPresetUserName.Length(), false);
    }
    if (field) {
        // Masked before the preset goes in; the preset is not kept anywhere else.
        field->AddFlags(kLoginFieldFlags | kKRTextEditPasswordMode);
        if (password.Length() > 0) field->SetTextData(password.Data(), password.Length(), false);
    }
    // Set even for empty fields: the first key then has nothing to clear, but it marks the field
    // as touched, which OnFieldChanged asks for before it enables OK.
    mUserNameUntouched = mPasswordUntouched = true;
    mSelectOnFocus = true;
    // With both presets present, the button keeps the state the layout gave it, and the login can
    // be accepted without typing.
    if (mPresetUserName.Length() == 0 || password.Length() == 0)
        if (cIKRWin* ok = Child(kOkId)) ok->SetFlag(kKRWinFlagEnabled, false);
    return true;
}

void cKRUIController::AcceptLogin() {
    auto user = ChildAs<cIKRWinTextEdit>(kUserNameId);
    auto password = ChildAs<cIKRWinTextEdit>(kPasswordId);
    if (user) {
        const std::string text = FieldText(user);
        mUserName.AssignChars(text.data(), uint32_t(text.size()));
    }
    // The old password goes first. If the field is missing, mPassword therefore stays empty and
    // the result below is a failure, not a login with an earlier password.
    Wipe(mPassword);
    // Copied straight from the field, without the temporary string used for the user name, which
    // would leave one more copy of the password in memory.
    if (password) mPassword.AssignChars(password->GetTextData(), password->GetTextLength());
    mLoginResult = mUserName.Length() > 0 && mPassword.Length() > 0 ? kResultAccepted : kResultFailed;
    cIKRUILoginService* service = LoginService();
    const bool kept = service && service->GetRemember();
    // The question comes only when remembering is newly switched on; switching it off needs no
    // consent.
    if (mRemember != kept && mRemember) {
        cIKRWinMgr* manager = KRGetWinMgr();
        const cNQLocalizedString question(kRememberTable, kRememberIndex, kTextGroup);
        cIKRFrameWork* framework = KRGetFrameWork();
        cIKRApp* app = framework ? framework->GetApp() : nullptr;
        const char* caption = app && app->GetName() ? app->GetName() : "";
        const int32_t answer = manager ? manager->MessageBox(question.CStr(), caption, 3) : -1;
        // Any answer but Yes, including the -1 used when there is no window manager, goes back to
        // the stored choice.
        if (uint32_t(answer) != cIKRWinMsgBox::kButtonYes) mRemember = kept;
    }
    if (service) service->SetRemember(mRemember);
}

// --- text entry --------------------------------------------------------------------------

bool cKRUIController::BeginTextEntry(cIKRWin** outWindow, const cIKRString& initialText) {
    if (!LoadDialog(outWindow)) return false;
    mState = 2;
    UpdateDialog();
    if (!Child(kTextPanelId)) return false;
    if (initialText.Length() > 0) {
        mInitialText.AssignChars(initialText.Data(), initialText.Length());
        // The new text starts out selected whole: five characters give the range 0 to 5, which
        // OnFocus applies when the dialog gains the focus.
        mSelectionStart = 0;
        mSelectionEnd = int32_t(initialText.Length());
    }
    if (auto field = ChildAs<cIKRWinTextEdit>(kTextFieldId)) {
        // Read before the initial text replaces it. OnFocus compares against this copy to tell the
        // layout's placeholder from other text.
        const std::string layout = FieldText(field);
        mLayoutText.AssignChars(layout.data(), uint32_t(layout.size()));
        if (initialText.Length() > 0) field->SetTextData(initialText.Data(), initialText.Length(), false);
        field->SetMaxText(kTextLimit);
        field->AddFlags(kTextFieldFlags);
        field->SetCaretOffset(mInitialText.Length());
    }
    mSelectOnFocus = true;
    return true;
}

void cKRUIController::GetEnteredText(cIKRString* out) {
    if (out) out->AssignChars(mEnteredText.Data(), mEnteredText.Length());
}

bool cKRUIController::GetTextSelection(int32_t* start, int32_t* end) {
    if (!start || !end) return false;
    *start = mSelectionStart;
    *end = mSelectionEnd;
    return true;
}

bool cKRUIController::SetTextSelection(int32_t start, int32_t end) {
    // A reversed range changes nothing. An empty one such as 3 to 3 is taken, but OnFocus treats
    // it as no stored selection.
    if (end < start) return false;
    mSelectionStart = start;
    mSelectionEnd = end;
    mTextResult = kResultAccepted;
    mSelectOnFocus = true;
    return true;
}

void cKRUIController::AcceptText() {
    if (auto field = ChildAs<cIKRWinTextEdit>(kTextFieldId)) {
        const std::string text = FieldText(field);
        mEnteredText.AssignChars(text.data(), uint32_t(text.size()));
    }
    mTextResult = kResultAccepted;
}

void cKRUIController::CancelText() {
    mTextResult = kResultCancelled;
    mSelectOnFocus = true;
    // Has to happen before EndRun, because RunModal drops the dialog, and the field with it, once
    // the run is over.
    if (auto field = ChildAs<cIKRWinTextEdit>(kTextFieldId)) {
        uint32_t anchor = 0, end = 0;
        field->GetSelection(&anchor, &end);
        // The anchor lies behind the end when the user selected backwards: 7 and 3 are stored as 3
        // and 7, since OnFocus needs the start below the end.
        mSelectionStart = int32_t(std::min(anchor, end));
        mSelectionEnd = int32_t(std::max(anchor, end));
    }
}

// --- list --------------------------------------------------------------------------------

bool cKRUIController::BeginList(cIKRWin** outWindow, const tKRUIListEntries& entries) {
    if (!LoadDialog(outWindow)) return false;
    mState = 3;
    UpdateDialog();
    // On failure the dialog stays loaded in state 3, with the rows added so far.
    return FillListCode(entries) == 0;
}

int32_t cKRUIController::FillListCode(const tKRUIListEntries& entries) {
    // The code names the step that failed: 1 no dialog, 2 no list panel, 3 no usable list, 8 a row
    // that could not be added, 9 a row whose text could not be set. Zero is success.
    if (!mDialog) return 1;
    if (!Child(kListPanelId)) return 2;
    mList.Reset();
    // The control may offer the list interface itself. If not, a plain list box is wrapped in an
    // adapter, so the rest of the method deals with a single interface.
    if (!mDialog->FindDescendantAs(kListId, cIKRUIListWindow::kIID, mList.ReceiveVoid())) {
        cKRAutoRef<cIKPWinListBox> box = ChildAs<cIKPWinListBox>(kListId);
        if (box) mList.Adopt(new cKRUIListAdapter(box)), mList->AddRef();
    }
    if (!mList) return 3;
    mListImage.Adopt(KRWinScriptGetUIImage(kImageGroup, kRowImage));
    const int32_t imageWidth = mListImage ? mListImage->GetWidth() : 0;
    // The image's height plus 2, or 16 + 2 = 18 without an image. The extra 2 also keeps the
    // divisor below from being zero for an image without height.
    const int32_t rowHeight = (mListImage ? mListImage->GetHeight() : kPlainRowHeight) + 2;
    cIKRWin* window = mList->GetWindow();
    const int32_t listWidth = window ? window->GetWidth() : 0;
    mList->SetSelectionMode(1, 0);
    mList->SetExtendedSelection(1);
    mList->SetRowHeight(rowHeight);
    // Counts whole rows only: a list 100 pixels high with rows of 18 shows 100 / 18 = 5.
    mList->SetVisibleRows(window ? window->GetHeight() / rowHeight : 0);
    // An image 16 wide gives a first column of 16 / 4 + 4 = 8 pixels; what is left of the list's
    // width goes to the second.
    const int32_t first = imageWidth / 4 + 4;
    mList->SetColumnWidths(first, listWidth - first);
    for (const auto& [name, selected] : entries) {
        if (!mList->AppendImageRow(mListImage)) return 8;
        // The row just appended is the last one, hence the count less one.
        const int32_t row = mList->GetRowCount() - 1;
        if (!mList->SetRowText(row, name.c_str(), kRowColours)) return 9;
        if (selected) mList->SelectRow(row);
    }
    cKRAutoRef<cITovBuffer> track, thumb;
    track.Adopt(KRWinScriptGetUIImage(kImageGroup, kTrackImage));
    thumb.Adopt(KRWinScriptGetUIImage(kImageGroup, kThumbImage));
    mList->SetScrollbar(1, 0, nullptr, track, thumb, 0);
    mList->SetTransparentBackground(0);
    mList->SetHorizontalMargin(3);
    if (window) window->Show();
    return 0;
}

bool cKRUIController::GetListSelection(tKRUIListEntries* out) {
    if (!mList || !out) return false;
    const int32_t rows = mList->GetRowCount();
    // An empty list, like one with nothing selected further down, is a success that leaves the
    // caller's entries untouched.
    if (rows == 0) return true;
    std::vector<int32_t> selected;
    mList->GetSelectedRows(&selected);
    // More selected rows than rows is an inconsistent answer, so nothing is written.
    if (selected.size() > size_t(rows)) return false;
    if (selected.empty()) return true;
    for (int32_t row = 0; row < rows; ++row) {
        std::string name;
        // Once something is selected, unselected rows are written too, as false. Entries are keyed
        // by text, so of two rows with the same text the later one decides.
        if (mList->GetCellText(row, 1, &name))
            (*out)[name] = std::find(selected.begin(), selected.end(), row) != selected.end();
    }
    return true;
}

// --- transfer and wait -------------------------------------------------------------------

bool cKRUIController::ShowProgressDialog(uint32_t totalBytes, cIKRMessageTarget2* callback, int32_t state) {
    // Unhooks an earlier transfer or wait before its state is overwritten. This also clears
    // mCallback, so the new callback can be stored only after it.
    RemoveListeners();
    mBytesReceived = 0;
    mProgress = 0;
    mTrackWidth = 0;
    mHalted = false;
    mState = state;
    mTotalBytes = totalBytes;
    UpdateDialog();
    if (cIKRWin* ok = Child(kOkId)) ok->SetFlag(kKRWinFlagEnabled, false);
    // The track's width is the full length of the bar in pixels. It stays 0 if the layout has no
    // track, and SetBar then holds the bar at 0.
    if (cIKRWin* track = Child(kTrackId)) mTrackWidth = track->GetWidth();
    SetFill(1);
    if (cIKRUILoginService* service = LoginService()) service->AcceptWindow(mDialog.Get());
    cIKRWin* root = RootWindow();
    // Puts the dialog back under the root, from which LoadDialog had removed it. The callback and
    // listeners are set up below even if this fails.
    const bool shown = root && mDialog && root->AddChild(mDialog.Get());
    if (shown) {
        mDialog->Show();
        mDialog->Invalidate();
        Redraw();
    }
    mCallback = callback;
    Listen(true);
    mOperationState = kOperationRunning;
    return shown;
}

bool cKRUIController::BeginTransfer(cIKRWin** outWindow, uint32_t totalBytes, cIKRMessageTarget2* callback) {
    if (!LoadDialog(outWindow)) return false;
    mTransferResult = kProgressNotShown;
    const bool shown = ShowProgressDialog(totalBytes, callback, 4);
    mTransferResult = kProgressRunning;
    return shown;
}

bool cKRUIController::BeginWait(cIKRWin** outWindow, uint32_t totalBytes, cIKRMessageTarget2* callback) {
    if (!LoadDialog(outWindow)) return false;
    mWaitResult = kProgressNotShown;
    const bool shown = ShowProgressDialog(totalBytes, callback, 5);
    if (shown) mWaitResult = kProgressRunning;
    // The first tick of the wait: data 1 is the current time, data 2 the seconds until the bar
    // moves. It must follow ShowProgressDialog, whose Listen call registers the tick type; later
    // ticks are posted straight to this object.
    if (cIKRMessageServer2* server = KRGetMessageServer2())
        if (auto tick = NewMessage2(kMessageWaitTick)) {
            tick->SetData1(Now());
            tick->SetData2(uint32_t(1));
            server->PostMessage(tick, false);
        }
    return shown;
}

void cKRUIController::Listen(bool on) {
    cIKRMessageServer2* server = KRGetMessageServer2();
    if (!server) return;
    // Removal goes by mListening, not mState, which may have moved on: BeginLogin after a wait
    // sets state 1 while the wait's set is still registered.
    const bool wait = (on ? mState : mListening) == 5;
    const uint32_t* types = wait ? kWaitTypes : kTransferTypes;
    const size_t count = wait ? std::size(kWaitTypes) : std::size(kTransferTypes);
    for (size_t i = 0; i < count; ++i)
        on ? server->AddNotification(this, types[i]) : server->RemoveNotification(this, types[i]);
    // Messages already posted to this object go as well; a tick still in the queue would otherwise
    // arrive after the listening has ended.
    if (!on) server->RemovePostedMessagesTo(this);
    mListening = on ? mState : 0;
}

void cKRUIController::RemoveListeners() {
    // mListening is 0 when nothing is registered, so repeated calls do no harm. The callback is
    // dropped below, so whoever still needs it must use it before calling this.
    if (mListening) Listen(false);
    mModal = false;
    mCallback = nullptr;
    mHalted = false;
    mOperationState = kOperationNone;
}

void cKRUIController::SetFill(int32_t width) {
    // mProgress may be 0, but the fill window is kept at least 1 pixel wide.
    if (cIKRWin* fill = Child(kFillId)) fill->SetWidth(std::max(width, 1));
}

void cKRUIController::SetBar(uint64_t bytes) {
    // An empty transfer has nothing to show: no division by its size.
    const int32_t pixels =
        mTotalBytes == 0 ? 0 : int32_t(static_cast<long double>(bytes) / mTotalBytes * mTrackWidth);
    // 500 of 2000 bytes on a track of 300 pixels give 75. The bar does not move back when a
    // smaller count comes in, and bytes beyond the total stop at the track's end.
    mProgress = std::min(std::max(mProgress, pixels), mTrackWidth);
    SetFill(mProgress);
    Redraw();
}

void cKRUIController::StepWait() {
    if (mProgress <= 0) {
        mProgress = kWaitStep;
    } else if (mProgress < mTrackWidth) {
        mProgress += kWaitStep;
        // A remainder shorter than a step is taken at once. If kWaitStep were 10 and the track 35
        // wide, the bar would go 10, 20, 35 and then back to 0, round and round, as a wait has no
        // measured progress.
        if (mProgress > mTrackWidth || mTrackWidth - mProgress < kWaitStep) mProgress = mTrackWidth;
    } else {
        mProgress = 0;
    }
    SetFill(mProgress);
    Redraw();
}

void cKRUIController::CompleteWait() {
    if (mState != 5 || mTrackWidth == 0) return;
    // The next tick sees this and is not posted again, so the bar stays full instead of starting
    // over.
    mHalted = true;
    mProgress = mTrackWidth;
    SetFill(mProgress);
    Redraw();
}

void cKRUIController::PostToSelf(cIKRMessage2* message) {
    // Aimed at this object alone, not at every listener of the type. Posting a message back is how
    // DoMessage looks at it again later without blocking.
    if (cIKRMessageServer2* server = KRGetMessageServer2()) server->PostMessageTo(message, this);
}

void cKRUIController::PostNewTick() {
    if (auto tick = NewMessage2(kMessageWaitTick)) {
        tick->SetData1(Now());
        tick->SetData2(uint32_t(1));
        PostToSelf(tick);
    }
}

bool cKRUIController::SendCancelRequest() {
    // False can mean no callback, no message or the callback's own refusal; CancelProgress treats
    // them alike.
    if (!mCallback) return false;
    auto request = NewMessage2(mState == 5 ? kMessageWaitCancel : kMessageTransferCancel);
    if (!request) return false;
    cIKRUILoginService* service = LoginService();
    request->SetData1(service ? service->GetCancelValue() : 0u);
    return mCallback->DoMessage(request);
}

void cKRUIController::CancelProgress(bool escape) {
    // Set before the callback is asked, so that chunks and ticks arriving meanwhile do not move
    // the bar.
    mHalted = true;
    mOperationState = kOperationCancelAsked;
    // Escape does not wait for consent: the callback is told, its answer ignored, and the run
    // ends.
    if (escape) {
        SendCancelRequest();
        mCallback = nullptr;
        EndRun();
        return;
    }
    if (!mCallback) return;
    // A request that was taken puts the operation back to running until a finishing message
    // arrives. A refused one leaves the bar halted and lets the callback go, so a later press has
    // nobody to ask.
    if (SendCancelRequest()) {
        mHalted = false;
        mOperationState = kOperationRunning;
        // A tick that arrives while mHalted is set is not posted again, so the wait needs a new
        // one to keep moving.
        if (mState == 5) PostNewTick();
    } else {
        mOperationState = kOperationCancelRefused;
        mCallback = nullptr;
    }
}

void cKRUIController::HideAndEnd() {
    // The results, the callback and the listeners are left to the caller, because the finished
    // case still needs mCallback after this.
    if (mDialog) mDialog->Hide();
    Redraw();
    EndRun();
    if (cIKRUILoginService* service = LoginService()) service->AcceptWindow(nullptr);
}

bool cKRUIController::DoMessage(cIKRMessage2* message) {
    if (!message) return false;
    switch (message->GetType()) {
        case kMessageTransferFinished: {
            // The same message passes through here several times. The first pass fills the bar and
            // stamps the time into data 2; the next ones post it back until the clock is past the
            // stamp. Stamped at second 41, it closes the dialog at 42.
            if (mProgress < mTrackWidth) {
                // The full bar stays up until the clock's second moves on.
                mProgress = mTrackWidth;
                SetFill(mProgress);
                Redraw();
                message->SetData2(Now());
                PostToSelf(message);
                return true;
            }
            // A message without a stamp, which came when the bar was already full, goes straight
            // on.
            if (message->HasData2() && message->GetData2() >= Now()) {
                PostToSelf(message);
                return true;
            }
            HideAndEnd();
            // Fetched and called before RemoveListeners, which clears mCallback. The callback runs
            // with the dialog already hidden but mTransferResult not yet set to finished.
            cIKRMessageTarget2* callback = mCallback;
            if (callback) callback->DoMessage(message);
            mTransferResult = kProgressFinished;
            RemoveListeners();
            return true;
        }
        case kMessageTransferFailed:
            // A failure closes at once, without filling the bar first.
            HideAndEnd();
            mTransferResult = kProgressEnded;
            RemoveListeners();
            return true;
        case kMessageCancelAsked:
            // Passes the request on in a transfer only, and only if data 2 is not zero. The
            // callback's answer is not used, so the bar is not halted.
            if (mState == 4 && message->GetData2() != 0) SendCancelRequest();
            return true;
        case kMessageWaitTick:
            // Returning without posting the tick back is what ends the chain.
            if (mListening != 5 || mHalted) return true;
            // Data 1 is the time of the last step and data 2 the gap: with 100 and 1, the bar
            // moves at second 101. The 64-bit sum cannot wrap near the top of the 32-bit clock.
            if (uint64_t(Now()) >= uint64_t(message->GetData1()) + message->GetData2()) {
                message->SetData1(Now());
                StepWait();
            }
            // An early tick goes back unchanged; after a step it carries the new time. Either way
            // one tick keeps the wait going.
            PostToSelf(message);
            return true;
        case kMessageWaitEnded:
        case kMessageWaitEndedOther:
            HideAndEnd();
            mWaitResult = kProgressEnded;
            RemoveListeners();
            return true;
        default: return false;
    }
}
