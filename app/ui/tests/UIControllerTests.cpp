// The UI controller over the program's own layout: the login, text, list, transfer and wait
// states, with the window manager's modal loop running as in the program.
#include "app/ui/KPWinListBox.h"
#include "app/ui/KRUIController.h"
#include "app/ui/KRUIControllerCOMDirector.h"
#include "app/ui/KRUILoginService.h"
#include "app/ui/tests/ModalTestSupport.h"
#include "controls/IKRWinTextEdit.h"
#include "framework/text/KRMessage2.h"
#include "platform/tests/TestSupport.h"
#include "windows/IKRWinBtn.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace uitest;

// Ties the list box's class id to its creation function, so that a list box can be made by class
// id once this director is linked.
class ListBoxDirector final : public cKRCOMDirector {
public:
    ListBoxDirector() : cKRCOMDirector(0x7e5a00c1) { AddClass(cKPWinListBox::kCLSID, &cKPWinListBox::Create); }
};

// The caller's receiver of cancel requests and end messages.
class Callback final : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // A null out pointer and every id but the message target's are refused, the one of
        // cIKRUnknown included.
        if (!out || iid != cIKRMessageTarget2::kIID) return false;
        *out = static_cast<cIKRMessageTarget2*>(this);
        return true;
    }
    // The counts are fixed because a Callback is a local of its test: its scope ends its life, and
    // no Release may delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // Each message is noted before the answer goes back, so a refused request is recorded as well.
    bool DoMessage(cIKRMessage2* message) override {
        types.push_back(message->GetType());
        words.push_back(message->GetData1());
        return answer;
    }
    // Both grow by one entry for each message, so the same index in types and words belongs to the
    // same message.
    std::vector<uint32_t> types, words;
    // What DoMessage returns; a test sets it to false to refuse a cancel request.
    bool answer = true;
};

// Gives each test a new controller and login service over the real layout file, with time under
// the test's control. Tests open a dialog through the controller's interfaces, act on it with
// Type, Press or Escape, and look at the result through ui, which points at the same object as
// controller.
class UIController : public ModalFixture {
protected:
    void SetUp() override {
        ModalFixture::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so without this test the
        // code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        static ListBoxDirector director;
        // SetUp runs for each test, but the static initializer links the directors once per
        // process. The director is static too, since it must outlive the fixture that links it.
        // The comma expression just gives the variable a value.
        static const bool sLinked = (LinkDirectors({&director, GetKRUIControllerCOMDirector()}), true);
        (void)sLinked;
        // The text is also kept in a member, so that a test can store a changed copy under the
        // same id.
        layout = testsupport::ReadHostFile(std::string(KR_SOURCE_DIR) + "/data/UI/Layouts/6CA51461-ui-controller.layout");
        ASSERT_FALSE(layout.empty());
        PutLayout(cKRUIController::kLayoutId, layout);
        ASSERT_TRUE(KRQueryInterface(cKRUILoginService::Create(), login.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(login));
        font = ctrltest::OpenDejaVuSans(12);
        ASSERT_TRUE(controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font.Get()));
        ASSERT_TRUE(KRCreateInstance(cKRUIController::kCLSID, controller.Receive()));
        // A borrowed pointer to the concrete class, for the inspection calls that the interface
        // lacks. It is valid as long as controller holds its reference.
        ui = static_cast<cKRUIController*>(controller.Get());
        // The controller reads the member at each call, so a test moves time on with ++seconds and
        // needs no sleep.
        ui->SetClock([this] { return seconds; });
    }
    void TearDown() override {
        // ui is still null when SetUp stopped early. The dialog is closed first, while the window
        // manager, the login service and the font are still there.
        if (ui) ui->Close();
        controller.Reset();
        ui = nullptr;
        login.Reset();
        font.Reset();
        ModalFixture::TearDown();
    }
    cKRUILoginService* Login() { return static_cast<cKRUILoginService*>(login.Get()); }
    // Null without a dialog, or when the dialog has no text field with the id. The pointer must
    // not be used after the dialog closes.
    cIKRWinTextEdit* Field(uint32_t id) {
        cKRAutoRef<cIKRWinTextEdit> field;
        if (ui->GetDialogWindow()) ui->GetDialogWindow()->FindDescendantAs(id, cIKRWinTextEdit::kIID, field.ReceiveVoid());
        return field.Get();  // the dialog holds it
    }
    std::string Text(uint32_t id) {
        cIKRWinTextEdit* field = Field(id);
        // The marker tells a missing field from an empty one, which gives an empty string.
        return field ? std::string(field->GetTextData(), field->GetTextLength()) : "(none)";
    }
    cIKRWin* Window(uint32_t id) { return ui->GetDialogWindow() ? ui->GetDialogWindow()->FindDescendant(id) : nullptr; }
    // A key as the window manager hands it round: the preview to the focused window's
    // ancestors, then the key itself; a character follows a printable key.
    void Type(uint32_t key, char character = 0) {
        cKRWinMessage down{kKRWinKeyDown, key, 0, 1};
        manager->ProcessKeyMessage(&down);
        if (character) {
            // Going through uint8_t keeps a character above 127 from being sign-extended: where
            // char is signed, 0xE9 would otherwise arrive as 0xFFFFFFE9.
            cKRWinMessage typed{kKRWinCharacter, uint32_t(uint8_t(character)), 0, 1};
            manager->ProcessKeyMessage(&typed);
        }
    }
    // A command of a control as the dialog's handler receives it.
    void Press(uint32_t id, uint32_t command = cIKRWinBtn::kMessageActivated, uintptr_t value = 0) {
        cKRWinMessage message{kKRWinCommand, command, id, value};
        ui->DoMessage(ui->GetDialogWindow(), &message);
    }
    void Escape() {
        cKRWinMessage key{kKRWinKeyDown, 27, 0, 1};
        // The preview wraps the key message: it carries the dialog window, the key's type and the
        // address of the key, which is a local and therefore valid just for this direct call. 27
        // is the Escape key.
        cKRWinMessage preview{kKRWinKeyPreview, reinterpret_cast<uintptr_t>(ui->GetDialogWindow()), kKRWinKeyDown,
                              reinterpret_cast<uintptr_t>(&key)};
        ui->DoMessage(ui->GetDialogWindow(), &preview);
    }
    // Runs the dialog modally with the step inside its loop; false when the loop had to be
    // ended by the watchdog.
    bool RunWith(std::function<void()> action) {
        LoopWatchdog watchdog(std::chrono::seconds(20));
        // The step has to be handed over before RunModal, which does not return until the loop
        // ends.
        StepInLoop(std::move(action));
        ui->RunModal();
        // Callers assert this value, so a dialog that fails to close shows up as a failed test
        // after 20 seconds and not as a hang.
        return !watchdog.Fired();
    }
    cIKRMessageServer2* Server2() { return KRGetMessageServer2(); }

    std::string layout;
    cKRAutoRef<cIKRSystemService> login;
    cKRAutoRef<cIKRFont> font;
    cKRAutoRef<cIKRUIController> controller;
    cKRUIController* ui = nullptr;
    // The time the controller sees, in whole seconds. The tests depend on its changes and not on
    // the starting value.
    uint32_t seconds = 100;
};

TEST_F(UIController, MadeByClassIdWithItsFourParts) {
    for (uint32_t iid : {cIKRUIController::kIID, cIKRUILogin::kIID, cIKRMessageTarget2::kIID,
                         cIKRWinMessageHandler::kIID}) {
        cKRAutoRef<cIKRUnknown> part;
        EXPECT_TRUE(controller->QueryInterface(iid, part.ReceiveVoid())) << std::hex << iid;
    }
    cKRAutoRef<cIKRUnknown> other;
    // A window interface is refused: the controller handles a window's messages but is not a
    // window.
    EXPECT_FALSE(controller->QueryInterface(cIKRWin::kIID, other.ReceiveVoid()));
    // These are the values before any dialog has been opened.
    EXPECT_EQ(ui->GetState(), 0);
    EXPECT_EQ(ui->GetLoginResult(), cIKRUIController::kResultFailed);
    EXPECT_EQ(ui->GetTransferResult(), cIKRUIController::kProgressNotShown);
}

TEST_F(UIController, TheLoginMasksThePresetPasswordAndTheFirstKeyClearsAPreset) {
    cKRAutoRef<cIKRUILogin> loginPart;
    ASSERT_TRUE(controller->QueryInterface(cIKRUILogin::kIID, loginPart.ReceiveVoid()));
    cIKRWin* window = nullptr;
    // This opens the dialog and hands its window back without running the modal loop, so the test
    // can look at it and type into it directly.
    ASSERT_TRUE(loginPart->BeginLogin(&window, cKRString("alice"), cKRString("secret")));
    ASSERT_NE(window, nullptr);
    // One layout holds the panels of all states, so the login has to show its own and hide the
    // others.
    EXPECT_TRUE(Window(cKRUIController::kLoginPanelId)->IsVisible());
    EXPECT_FALSE(Window(cKRUIController::kTextPanelId)->IsVisible());
    EXPECT_FALSE(Window(cKRUIController::kProgressPanelId)->IsVisible());
    EXPECT_TRUE(Field(cKRUIController::kPasswordId)->TestFlags(kKRTextEditPasswordMode));
    EXPECT_EQ(Text(cKRUIController::kUserNameId), "alice");
    // Both fields have a preset text, which is enough for OK.
    EXPECT_TRUE(Window(cKRUIController::kOkId)->IsEnabled());

    // Tab goes between the two fields.
    root->AddChild(window);
    manager->SetFocus(Window(cKRUIController::kUserNameId));
    // 9 is the Tab key; no character follows it, so neither text changes.
    Type(9);
    EXPECT_EQ(manager->GetFocus(), Window(cKRUIController::kPasswordId));
    Type(9);
    EXPECT_EQ(manager->GetFocus(), Window(cKRUIController::kUserNameId));
    // The first key replaces the whole preset: "alice" becomes "b" and not "aliceb".
    Type('B', 'b');
    EXPECT_EQ(Text(cKRUIController::kUserNameId), "b");
    // The clearing happens once, so the second key adds to the text and gives "bo".
    Type('O', 'o');
    EXPECT_EQ(Text(cKRUIController::kUserNameId), "bo");
}

TEST_F(UIController, OkNeedsBothFieldsTypedInto) {
    cIKRWin* window = nullptr;
    cKRAutoRef<cIKRUILogin> loginPart;
    ASSERT_TRUE(controller->QueryInterface(cIKRUILogin::kIID, loginPart.ReceiveVoid()));
    ASSERT_TRUE(loginPart->BeginLogin(&window, cKRString("alice"), cKRString()));
    cIKRWin* ok = Window(cKRUIController::kOkId);
    EXPECT_FALSE(ok->IsEnabled());
    root->AddChild(window);
    manager->SetFocus(Window(cKRUIController::kUserNameId));
    Type('B', 'b');
    // The user name has text, but the password is still empty, so OK stays disabled.
    EXPECT_FALSE(ok->IsEnabled());
    manager->SetFocus(Window(cKRUIController::kPasswordId));
    Type('X', 'x');
    EXPECT_TRUE(ok->IsEnabled());
    EXPECT_EQ(Text(cKRUIController::kPasswordId), "x");
    // The clipboard flag is off on the password field, along with the masking.
    EXPECT_FALSE(Field(cKRUIController::kPasswordId)->TestFlags(kKRTextEditEnableClipboard));

    // 13 is the Enter key. It goes to the focused password field and ends the loop as OK would.
    ASSERT_TRUE(RunWith([&] { Type(13); }));
    EXPECT_EQ(loginPart->GetLoginResult(), cIKRUIController::kResultAccepted);
    // The results are the typed texts, so the preset "alice" must be gone here.
    EXPECT_STREQ(loginPart->GetUserName().CStr(), "b");
    EXPECT_STREQ(loginPart->GetPassword().CStr(), "x");
}

TEST_F(UIController, EscapeCancelsTheLoginAndTheRememberBoxReachesTheService) {
    // Set explicitly, so that the test does not depend on what the service starts with.
    Login()->SetRemember(false);
    cKRAutoRef<cIKRUILogin> loginPart;
    ASSERT_TRUE(controller->QueryInterface(cIKRUILogin::kIID, loginPart.ReceiveVoid()));
    ASSERT_TRUE(loginPart->BeginLogin(nullptr, cKRString("alice"), cKRString("secret")));
    ASSERT_TRUE(RunWith([&] { Escape(); }));
    EXPECT_EQ(loginPart->GetLoginResult(), cIKRUIController::kResultCancelled);

    // Switching remembering off needs no question; the service takes it on OK.
    Login()->SetRemember(true);
    ASSERT_TRUE(loginPart->BeginLogin(nullptr, cKRString("alice"), cKRString("secret")));
    ASSERT_TRUE(RunWith([&] {
        // The value 0 says that the box is now off. The toggle has to come before OK, which closes
        // the dialog and passes the setting on.
        Press(cKRUIController::kRememberId, cIKRWinBtn::kMessageToggled, 0);
        Press(cKRUIController::kOkId);
    }));
    EXPECT_EQ(loginPart->GetLoginResult(), cIKRUIController::kResultAccepted);
    EXPECT_FALSE(Login()->GetRemember());
}

TEST_F(UIController, TextEntryKeepsItsSelectionAndRefusesAReversedOne) {
    // A start behind the end is refused; the pair 2 and 5 on the next line is in order and is
    // stored.
    EXPECT_FALSE(controller->SetTextSelection(5, 2));
    EXPECT_TRUE(controller->SetTextSelection(2, 5));
    // The -1 values cannot pass for a stored selection, so the checks below prove that both were
    // written.
    int32_t start = -1, end = -1;
    EXPECT_TRUE(controller->GetTextSelection(&start, &end));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);
    // Both out pointers are required.
    EXPECT_FALSE(controller->GetTextSelection(&start, nullptr));

    ASSERT_TRUE(controller->BeginTextEntry(nullptr, cKRString("hello world")));
    EXPECT_EQ(Text(cKRUIController::kTextFieldId), "hello world");
    EXPECT_EQ(Field(cKRUIController::kTextFieldId)->GetMaxText(), cKRUIController::kTextLimit);
    EXPECT_TRUE(controller->GetTextSelection(&start, &end));
    // Opening the dialog replaces the earlier selection: its end is now 11, the length of "hello
    // world", and no longer 5.
    EXPECT_EQ(end, 11);
    ASSERT_TRUE(RunWith([&] {
        // The field is given its selection backwards, from 8 to 3. The controller must hand it
        // back in order, as 3 and 8, and must keep it even though the dialog is cancelled.
        Field(cKRUIController::kTextFieldId)->SetSelection(8, 3);
        Press(cKRUIController::kCancelId);
    }));
    EXPECT_EQ(controller->GetTextResult(), cIKRUIController::kResultCancelled);
    EXPECT_TRUE(controller->GetTextSelection(&start, &end));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 8);

    ASSERT_TRUE(controller->BeginTextEntry(nullptr, cKRString("typed")));
    ASSERT_TRUE(RunWith([&] { Press(cKRUIController::kOkId); }));
    EXPECT_EQ(controller->GetTextResult(), cIKRUIController::kResultAccepted);
    cKRString entered;
    // Read after the run has ended, so the text must outlast the dialog's acceptance.
    controller->GetEnteredText(&entered);
    EXPECT_STREQ(entered.CStr(), "typed");
}

TEST_F(UIController, TheListShowsTheEntriesAndReportsTheSelectionByName) {
    ASSERT_TRUE(controller->BeginList(nullptr, {{"alpha", false}, {"beta", true}, {"gamma", false}}));
    EXPECT_TRUE(Window(cKRUIController::kListPanelId)->IsVisible());
    tKRUIListEntries chosen;
    ASSERT_TRUE(controller->GetListSelection(&chosen));
    // The answer lists each entry with its flag and in the order given, not just the selected
    // "beta".
    EXPECT_EQ(chosen, (tKRUIListEntries{{"alpha", false}, {"beta", true}, {"gamma", false}}));
    ASSERT_TRUE(RunWith([&] { Type(13); }));
    EXPECT_EQ(controller->GetListResult(), cIKRUIController::kResultAccepted);
    EXPECT_FALSE(controller->GetListSelection(nullptr));
}

// The layout with a progress track of the width.
std::string WithTrack(std::string script, int32_t width) {
    const std::string from = "id=0x00005001 area=(0,10,408,30)";
    // When the text is not found the script comes back unchanged; the check of the track width in
    // the test below then fails for both of its widths. The left edge is 0, so the third number of
    // the area is the width.
    const size_t at = script.find(from);
    if (at != std::string::npos)
        script.replace(at, from.size(), "id=0x00005001 area=(0,10," + std::to_string(width) + ",30)");
    return script;
}

TEST_F(UIController, TheWaitBarStepsOnceASecondAndStartsAgain) {
    // A step is 40 wide. On a track of 200 five steps fill the bar, and the next second empties
    // it. On a track of 100 the second step goes to the full 100 instead of 80, where just 20
    // would remain.
    const struct {
        int32_t track;
        std::vector<int32_t> widths;
    } cases[] = {{200, {40, 80, 120, 160, 200, 0, 40}}, {100, {40, 100, 0, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        // The changed script must be stored before BeginWait, which builds the dialog from it.
        PutLayout(cKRUIController::kLayoutId, WithTrack(layout, c.track));
        Callback callback;
        ASSERT_TRUE(controller->BeginWait(nullptr, 4096, &callback));
        EXPECT_EQ(ui->GetTrackWidth(), c.track);
        EXPECT_TRUE(Window(cKRUIController::kProgressPanelId)->IsVisible());
        EXPECT_FALSE(Window(cKRUIController::kOkId)->IsVisible());
        EXPECT_EQ(controller->GetWaitResult(), cIKRUIController::kProgressRunning);
        // Within one second nothing moves, however often the server ticks.
        for (int i = 0; i < 3; ++i) Server2()->DispatchPostedMessages();
        EXPECT_EQ(ui->GetProgress(), 0);
        std::vector<int32_t> widths;
        for (size_t n = 0; n < c.widths.size(); ++n) {
            // The clock moves before the tick, so each dispatch sees a new second and makes one
            // step.
            ++seconds;
            Server2()->DispatchPostedMessages();
            widths.push_back(ui->GetProgress());
            // The fill window is kept at least 1 wide: with a progress of 0 its width is still 1.
            EXPECT_EQ(Window(cKRUIController::kFillId)->GetWidth(), std::max(ui->GetProgress(), 1));
        }
        EXPECT_EQ(widths, c.widths);
        // The end message closes it and the ticks stop.
        auto ended = cKRAutoRef<cIKRMessage2>();
        ASSERT_TRUE(Server2()->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, ended.ReceiveVoid()));
        ended->SetType(cKRUIController::kMessageWaitEnded);
        // SendMessage delivers at once, so the result can be checked without a dispatch in
        // between.
        Server2()->SendMessage(ended);
        EXPECT_EQ(controller->GetWaitResult(), cIKRUIController::kProgressEnded);
        EXPECT_FALSE(ui->IsListening());
        // A tick still waiting in the queue would be counted here.
        EXPECT_EQ(Server2()->GetPostedMessageCount(), 0u);
        controller->Close();
    }
}

TEST_F(UIController, TransferBytesFillTheBarAndAZeroTotalShowsItEmpty) {
    Callback callback;
    ASSERT_TRUE(controller->BeginTransfer(nullptr, 1000, &callback));
    const int32_t track = ui->GetTrackWidth();
    ASSERT_EQ(track, 408);
    cIKRWin* dialog = ui->GetDialogWindow();
    // 250 of 1000 bytes on a track of 408 give 250 * 408 / 1000 = 102.
    cKRWinMessage chunk{cKRUIController::kMessageChunkDone, 0, 250, 0};
    EXPECT_TRUE(ui->DoMessage(dialog, &chunk));
    EXPECT_EQ(ui->GetProgress(), 102);
    // The bytes under way are added to the 250 already done: 750 * 408 / 1000 = 306.
    cKRWinMessage underway{cKRUIController::kMessageChunkProgress, 1, 500, 0};
    EXPECT_TRUE(ui->DoMessage(dialog, &underway));
    EXPECT_EQ(ui->GetProgress(), 306);
    // Progress never goes back, and never past the track.
    cKRWinMessage small{cKRUIController::kMessageChunkProgress, 1, 0, 0};
    ui->DoMessage(dialog, &small);
    EXPECT_EQ(ui->GetProgress(), 306);
    // With 100250 bytes of 1000 the sum would be 40902, so the bar is held at 408.
    cKRWinMessage huge{cKRUIController::kMessageChunkDone, 0, 100000, 0};
    ui->DoMessage(dialog, &huge);
    EXPECT_EQ(ui->GetProgress(), track);
    controller->Close();

    // With a total of 0 there is no share to work out, so the same 250 bytes leave the progress at
    // 0.
    ASSERT_TRUE(controller->BeginTransfer(nullptr, 0, &callback));
    ui->DoMessage(ui->GetDialogWindow(), &chunk);
    EXPECT_EQ(ui->GetProgress(), 0);
    EXPECT_EQ(Window(cKRUIController::kFillId)->GetWidth(), 1);
}

TEST_F(UIController, TheFinishedTransferKeepsTheFullBarUntilTheSecondChanges) {
    Callback callback;
    ASSERT_TRUE(controller->BeginTransfer(nullptr, 1000, &callback));
    cKRAutoRef<cIKRMessage2> finished;
    ASSERT_TRUE(Server2()->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, finished.ReceiveVoid()));
    finished->SetType(cKRUIController::kMessageTransferFinished);
    // The message is queued, unlike one that is sent, and takes effect in the dispatches below.
    Server2()->PostMessage(finished, false);
    // Several ticks within one second show that the clock ends the wait and not the number of
    // ticks.
    for (int i = 0; i < 4; ++i) Server2()->DispatchPostedMessages();
    EXPECT_EQ(ui->GetProgress(), ui->GetTrackWidth());
    EXPECT_TRUE(ui->GetDialogWindow()->IsVisible());
    EXPECT_EQ(controller->GetTransferResult(), cIKRUIController::kProgressRunning);
    ++seconds;
    Server2()->DispatchPostedMessages();
    EXPECT_EQ(controller->GetTransferResult(), cIKRUIController::kProgressFinished);
    // The whole list is compared, so a second end message to the callback would fail the test.
    EXPECT_EQ(callback.types, std::vector<uint32_t>{cKRUIController::kMessageTransferFinished});
    EXPECT_FALSE(ui->IsListening());
}

TEST_F(UIController, CancelAsksTheCallbackAndKeepsTheDialogWhileEscapeEndsTheRun) {
    // This value comes back as the first data word of the cancel request, which the callback
    // stores in words.
    Login()->SetCancelValue(0x5eed);
    Callback callback;
    ASSERT_TRUE(controller->BeginTransfer(nullptr, 1000, &callback));
    Press(cKRUIController::kCancelId);
    EXPECT_EQ(callback.types, std::vector<uint32_t>{cKRUIController::kMessageTransferCancel});
    EXPECT_EQ(callback.words, std::vector<uint32_t>{0x5eed});
    // Agreeing to the cancel does not end the transfer by itself: the operation goes on running
    // and the dialog stays open.
    EXPECT_EQ(controller->GetOperationState(), cIKRUIController::kOperationRunning);
    EXPECT_FALSE(ui->IsHalted());
    EXPECT_TRUE(ui->GetDialogWindow()->IsVisible());

    callback.answer = false;
    Press(cKRUIController::kCancelId);
    // A refusal changes the operation state but leaves the dialog open as well.
    EXPECT_EQ(controller->GetOperationState(), cIKRUIController::kOperationCancelRefused);
    EXPECT_TRUE(ui->GetDialogWindow()->IsVisible());
    // The refusing callback is forgotten: a further cancel asks nobody.
    Press(cKRUIController::kCancelId);
    // Two requests were recorded before, so the third press must not add one.
    EXPECT_EQ(callback.types.size(), 2u);

    // A new transfer brings its own callback and begins without a Close of the first.
    Callback second;
    ASSERT_TRUE(controller->BeginTransfer(nullptr, 1000, &second));
    second.answer = false;
    // Escape asks the callback once, like Cancel, but ends the modal loop even though the answer
    // is a refusal.
    ASSERT_TRUE(RunWith([&] { Escape(); }));
    EXPECT_EQ(second.types, std::vector<uint32_t>{cKRUIController::kMessageTransferCancel});
    // Forgotten: the failed message reaches nobody, and the dialog closes.
    EXPECT_EQ(controller->GetTransferResult(), cIKRUIController::kProgressRunning);
}

}  // namespace
