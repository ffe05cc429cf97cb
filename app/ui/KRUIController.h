#pragma once
#include "app/ui/IKRUIController.h"
#include "app/ui/KRMessageTargetBase.h"
#include "framework/com/KRAutoRef.h"
#include "framework/threads/KRMessageServer2.h"
#include "windows/IKRWin.h"

#include <functional>

class cIKRWinTextEdit;
class cIKRMessage2;

// One dialog for online operations over the layout 0x6ca51461, worked in the state of the
// last Begin operation (see cIKRUIController). The object is the dialog's framed-window
// handler, the controller, the login part and a listener of message server 2. Panels'
// controls report to the dialog window, so that their commands reach the handler.
//
// A preset password goes into its field masked from the start, and no copy of it is kept:
// only what the field held when a login was accepted stays, and it is wiped when replaced
// or when the controller goes. A transfer of 0 bytes shows an empty bar. Ticks and
// finished messages that the controller posts to itself again go to it alone, one batch
// per tick of the server, so that a tick never keeps the server busy.
class cKRUIController final : public cKRMessageTargetBase,
                              public cIKRUIController,
                              public cIKRUILogin,
                              public cIKRMessageTarget2 {
public:
    static constexpr uint32_t kCLSID = cIKRUIController::kCLSID;
    static constexpr uint32_t kLayoutId = 0x6ca51461;
    // Windows of the layout.
    static constexpr uint32_t kCancelId = 0x1001, kOkId = 0x1002, kMessageTextId = 0x1003, kSizeTextId = 0x1004,
                              kThirdControlId = 0x1005;
    static constexpr uint32_t kLoginPanelId = 0x2000, kRememberId = 0x2001, kUserNameId = 0x2002,
                              kPasswordId = 0x2003, kLoginButtonId = 0x2004;
    static constexpr uint32_t kTextPanelId = 0x3000, kTextFieldId = 0x3001;
    static constexpr uint32_t kListPanelId = 0x4000, kListId = 0x4001;
    static constexpr uint32_t kProgressPanelId = 0x5000, kTrackId = 0x5001, kFillId = 0x5002;
    // Texts: group and (table, index) pairs of the game's text service.
    static constexpr uint32_t kTextGroup = 0x7fa7dc7c;
    // Message-server-2 types.
    static constexpr uint32_t kMessageLoginButton = 0x0dd96f8f;
    static constexpr uint32_t kMessageTransferFinished = 0x6d226c4a, kMessageTransferFailed = 0x4e0b6857,
                              kMessageCancelAsked = 0x0c4de331, kMessageTransferCancel = 0xcd254a35;
    static constexpr uint32_t kMessageWaitTick = 0xcd7c23c1, kMessageWaitEnded = 0x6d29f531,
                              kMessageWaitCancel = 0x6d29f540, kMessageWaitEndedOther = 0xce0aaf2f;
    // Window messages of byte progress: a finished chunk (p1 0, p2 bytes) and the chunk under
    // way (p1 1, p2 bytes).
    static constexpr uint32_t kMessageChunkDone = 0x789af322, kMessageChunkProgress = 0x789af323;
    // The wait bar's step, in pixels, and the text field's byte limit.
    static constexpr int32_t kWaitStep = 40;
    static constexpr uint32_t kTextLimit = 256;

    cKRUIController();
    // The class factory: a new controller's cIKRUIController part.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRMessageTargetBase::AddRef(); }
    uint32_t Release() override { return cKRMessageTargetBase::Release(); }

    // The dialog's handler.
    bool DoMessage(cIKRWin* window, cKRWinMessage* message) override;
    bool DoMessageParts(cIKRWin*, uint32_t, uintptr_t, uintptr_t, uintptr_t) override { return false; }
    // Message server 2.
    bool DoMessage(cIKRMessage2* message) override;

    // cIKRUIController
    bool BeginTextEntry(cIKRWin** outWindow, const cIKRString& initialText) override;
    int32_t GetTextResult() override { return mTextResult; }
    void GetEnteredText(cIKRString* out) override;
    bool GetTextSelection(int32_t* start, int32_t* end) override;
    bool SetTextSelection(int32_t start, int32_t end) override;
    bool BeginList(cIKRWin** outWindow, const tKRUIListEntries& entries) override;
    bool FillList(const tKRUIListEntries& entries) override { return FillListCode(entries) == 0; }
    bool GetListSelection(tKRUIListEntries* out) override;
    int32_t GetListResult() override { return mListResult; }
    void ClearListResult() override { mListResult = kResultAccepted; }
    bool BeginTransfer(cIKRWin** outWindow, uint32_t totalBytes, cIKRMessageTarget2* callback) override;
    int32_t GetTransferResult() override { return mTransferResult; }
    int32_t GetOperationState() override { return mOperationState; }
    int32_t GetWaitResult() override { return mWaitResult; }
    bool BeginWait(cIKRWin** outWindow, uint32_t totalBytes, cIKRMessageTarget2* callback) override;
    void CompleteWait() override;
    void RunModal() override;
    bool Close() override;

    // cIKRUILogin
    bool BeginLogin(cIKRWin** outWindow, const cIKRString& userName, const cIKRString& password) override;
    int32_t GetLoginResult() override { return mLoginResult; }
    cKRString GetUserName() override { return mUserName; }
    cKRString GetPassword() override { return mPassword; }

    // FillList with its error code: 0 done, 1 no dialog window, 2 no list panel, 3 no list,
    // 8 a row cannot be inserted, 9 a row text cannot be set.
    int32_t FillListCode(const tKRUIListEntries& entries);
    // The clock of ticks and finished messages, in seconds.
    void SetClock(std::function<uint32_t()> clock) { mClock = std::move(clock); }
    int32_t GetState() const { return mState; }
    int32_t GetProgress() const { return mProgress; }
    int32_t GetTrackWidth() const { return mTrackWidth; }
    bool IsHalted() const { return mHalted; }
    cIKRWin* GetDialogWindow() const { return mDialog.Get(); }
    bool IsListening() const { return mListening != 0; }

protected:
    bool OnAttached(cIKRWin* window, cKRWinMessage*) override;
    bool OnDetached(cIKRWin*, cKRWinMessage*) override;
    bool OnCommand(cIKRWin* window, cKRWinMessage* message) override;
    // Loads the layout anew, takes its window out of its parent, becomes its handler and
    // centres it in the root; true when a dialog window is held.
    virtual bool LoadDialog(cIKRWin** outWindow);

private:
    ~cKRUIController() override;

    cIKRWin* Child(uint32_t id);
    template <class T>
    cKRAutoRef<T> ChildAs(uint32_t id);
    void UpdateDialog();
    void SetChildVisible(uint32_t id, bool visible);
    void Redraw();
    void EndRun();
    void DropDialog();
    void ReportToDialog();
    uint32_t Now() { return mClock(); }

    // Login.
    bool OnKey(cKRWinMessage* preview);
    bool OnLoginKey(cIKRWin* target, uint32_t key);
    bool OnListKey(uint32_t key);
    void OnFieldChanged();
    void AcceptLogin();
    void OnFocus(cIKRWin* window);
    void SelectWhole(cIKRWinTextEdit* field);
    // Text entry.
    void AcceptText();
    void CancelText();
    // Transfer and wait.
    bool ShowProgressDialog(uint32_t totalBytes, cIKRMessageTarget2* callback, int32_t state);
    void SetBar(uint64_t bytes);
    void SetFill(int32_t width);
    void StepWait();
    void CancelProgress(bool escape);
    bool SendCancelRequest();
    void Listen(bool on);
    void RemoveListeners();
    void HideAndEnd();
    void PostToSelf(cIKRMessage2* message);
    void PostNewTick();
    void OnButtonActivated(cIKRWin* window, cKRWinMessage* message);

    cKRAutoRef<cIKRWin> mDialog;
    bool mModal = false;
    int32_t mState = 0;
    int32_t mLoginResult = kResultFailed;
    cKRString mPresetUserName;
    cKRString mUserName;
    cKRString mPassword;
    bool mRemember = false;
    bool mSelectOnFocus = true;
    bool mUserNameUntouched = true;
    bool mPasswordUntouched = true;
    uint32_t mTotalBytes = 0;
    uint32_t mBytesReceived = 0;
    int32_t mProgress = 0;
    int32_t mTrackWidth = 0;
    int32_t mTransferResult = kProgressNotShown;
    int32_t mWaitResult = kProgressNotShown;
    cIKRMessageTarget2* mCallback = nullptr;  // not referenced
    bool mHalted = false;
    int32_t mOperationState = kOperationNone;
    int32_t mTextResult = kResultFailed;
    cKRString mInitialText;
    cKRString mEnteredText;
    int32_t mSelectionStart = 0;
    int32_t mSelectionEnd = 0;
    cKRString mLayoutText;
    int32_t mListResult = kResultFailed;
    cKRAutoRef<cIKRUIListWindow> mList;
    cKRAutoRef<cITovBuffer> mListImage;
    // The state whose listener types are registered (4 or 5), or 0.
    int32_t mListening = 0;
    std::function<uint32_t()> mClock;
};
