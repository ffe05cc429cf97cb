// The screen window's states: the main menu made by class id, quitting asked for by a
// button, Alt+F4 or the window's close request, confirmed or cancelled, and never while a
// dialog runs.
#include "app/ui/KPMessageDialog.h"
#include "app/ui/KPUIScreen.h"
#include "app/ui/NQWinTextBubble.h"
#include "app/ui/tests/ModalTestSupport.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRMessageDispatcher.h"
#include "framework/text/KRMessage2.h"
#include "graphics/input/KRGraphic4DeviceWindowEvents.h"
#include "windows/IKRWinBtn.h"

namespace {

using namespace uitest;

// The main menu's stand-in: a plain window answering the main menu's interface.
class StandInMenu final : public cKRWin, public cIKPUIMainMenuSynch {
public:
    // Static because the menu is made through its class id and the test never holds the
    // constructor call. The count outlives a test, so SetUp resets it.
    static inline int made = 0;
    static inline tKPItemPointers* items = nullptr;
    static cIKRUnknown* Create() {
        ++made;
        // Going through cIKRWin fixes which base supplies the returned cIKRUnknown pointer, since
        // the class inherits from two interfaces.
        return static_cast<cIKRWin*>(new StandInMenu);
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKPUIMainMenuSynch::kIID) {
            // The output is an untyped pointer, so the cast must pick the menu base explicitly;
            // its address can differ from that of the window base. The caller receives its own
            // reference.
            if (!out) return false;
            *out = static_cast<cIKPUIMainMenuSynch*>(this);
            AddRef();
            return true;
        }
        return cKRWin::QueryInterface(iid, out);
    }
    // Both counting calls go to cKRWin, so references taken through the menu interface and through
    // the window share one count.
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }
    cIKRWin* GetWindow() override { return this; }
    bool StartSynch() override { return true; }
    void SetItemList(tKPItemPointers* list) override { items = list; }
};

class StandInDirector final : public cKRCOMDirector {
public:
    StandInDirector() : cKRCOMDirector(0x7e57d1e9) { AddClass(kKPUIMainMenuCLSID, &StandInMenu::Create); }
};

constexpr uint32_t kKeyF4 = 0x73;

// Puts an initialised screen, still in its loading state, under the root window. The helpers drive
// it by messages and requests, and Update then carries out a requested state.
class Screen : public ModalFixture {
protected:
    void SetUp() override {
        ModalFixture::SetUp();
        static StandInDirector sDirector;
        // The static initialiser links the director once per process, however many tests run. The
        // director is static as well because it stays linked after the test ends.
        static const bool sLinked = (LinkDirectors({&sDirector}), true);
        (void)sLinked;
        StandInMenu::made = 0;
        PutLayout(cKPMessageDialog::kConfirmationLayout, DialogLayout({0x10001, 0x10002}));
        screen.Adopt(new cKPUIScreen);
        screen->AddRef();
        screen->SetArea(0, 0, 792, 566);
        ASSERT_TRUE(screen->Init());
        root->AddChild(screen.Get());
        screen->SetItemList(&itemList);
        // QuitCode removes one waiting quit message per call, so this drains leftovers from
        // earlier tests that would otherwise look like a quit by this screen.
        while (QuitCode() != -1) {
        }
    }
    void TearDown() override {
        // The tooltip test has already shut the screen down, so Shutdown has to tolerate a second
        // call.
        if (screen) screen->Shutdown();
        screen.Reset();
        ModalFixture::TearDown();
    }
    // A request alone does not switch the state; Update does. A failed assertion leaves only this
    // helper, and the calling test carries on.
    void ToMainMenu() {
        screen->RequestState(cIKPUIScreen::kStateMainMenu);
        ASSERT_TRUE(screen->Update(1));
        ASSERT_EQ(screen->GetState(), cIKPUIScreen::kStateMainMenu);
    }
    void AltF4() {
        cKRWinMessage key{kKRWinKeyDown, kKeyF4, kKRWinModAlt, 1};
        // The preview wraps the key message: target window, message kind, then a pointer to the
        // key itself. The key is a local, so it is valid only during this DoMessage call.
        cKRWinMessage preview{kKRWinKeyPreview, reinterpret_cast<uintptr_t>(screen.Get()), kKRWinKeyDown,
                              reinterpret_cast<uintptr_t>(&key)};
        screen->DoMessage(&preview);
    }
    void CloseRequest() {
        cKRAutoRef<cIKRMessage2> message;
        message.Adopt(static_cast<cIKRMessage2*>(cKRMessage2::Create()));
        message->AddRef();
        message->SetType(kKRMsgDispatchedEvent);
        message->SetData1(nKRGraphic4::kMsgCanvasCloseEvent);
        // The listener answers true even when the screen ignores the request, as it does while a
        // dialog runs.
        EXPECT_TRUE(screen->GetCloseListener()->DoMessage(message.Get()));
    }
    // Runs the posted quit question, answering it with the button.
    void Answer(uint32_t button) {
        LoopWatchdog watchdog(std::chrono::seconds(20));
        // The click must be queued before Deliver, which runs the dialog's modal loop and does not
        // return until a button ends it.
        StepInLoop([this, button] { Click(button); });
        Deliver();
    }

    cKRAutoRef<cKPUIScreen> screen;
    tKPItemPointers itemList;
};

TEST_F(Screen, TheMainMenuStateMakesTheMainMenuByClassId) {
    EXPECT_EQ(screen->GetState(), cIKPUIScreen::kStateLoading);
    ToMainMenu();
    EXPECT_EQ(StandInMenu::made, 1);
    EXPECT_EQ(StandInMenu::items, &itemList);
    ASSERT_NE(screen->GetChild(), nullptr);
    EXPECT_EQ(screen->GetChild()->GetParent(), screen.Get());
    // The menu's own StartSynch answers true, so this expects the same answer with the menu in
    // place.
    EXPECT_TRUE(screen->StartSynch());
}

TEST_F(Screen, QuittingAsksFirstAndCancelKeepsTheMainMenu) {
    ToMainMenu();
    const struct {
        const char* how;
        std::function<void()> request;
    } requests[] = {
        {"Alt+F4", [this] { AltF4(); }},
        {"close request", [this] { CloseRequest(); }},
        {"quit button", [this] {
             cKRWinMessage command{kKRWinCommand, cIKRWinBtn::kMessageActivated, cKPUIScreen::kQuitButtonId, 0};
             // The command goes to the menu, not the screen, so this case also depends on it
             // travelling from the child to its parent.
             screen->GetChild()->DoMessage(&command);
         }},
    };
    for (const auto& r : requests) {
        r.request();
        EXPECT_EQ(screen->GetRequestedState(), cIKPUIScreen::kStateQuitRequested) << r.how;
        // A second request before the question shows asks once.
        r.request();
        // Update posts the question and moves the request from kStateQuitRequested to
        // kStateAsking. Answer supplies a single click, so a second question would be left without
        // one.
        screen->Update(2);
        EXPECT_EQ(screen->GetRequestedState(), cIKPUIScreen::kStateAsking) << r.how;
        Answer(0x10002);  // No
        EXPECT_EQ(screen->GetRequestedState(), cIKPUIScreen::kStateMainMenu) << r.how;
        screen->Update(3);
        EXPECT_EQ(screen->GetState(), cIKPUIScreen::kStateMainMenu);
    }
    // Three rounds of asking and cancelling still leave one menu made: returning from the question
    // keeps the existing child.
    EXPECT_EQ(StandInMenu::made, 1);
    EXPECT_EQ(QuitCode(), -1);
}

TEST_F(Screen, ConfirmingQuitsWithZero) {
    ToMainMenu();
    AltF4();
    screen->Update(2);
    Answer(0x10001);  // Yes
    // Yes only changes the requested state; the next Update drops the menu and posts the quit
    // message with code 0.
    EXPECT_EQ(screen->GetRequestedState(), cIKPUIScreen::kStateQuitting);
    screen->Update(3);
    EXPECT_EQ(screen->GetState(), cIKPUIScreen::kStateQuitting);
    EXPECT_EQ(screen->GetChild(), nullptr);
    EXPECT_EQ(QuitCode(), 0);
}

TEST_F(Screen, NeitherAltF4NorACloseRequestActsDuringADialog) {
    ToMainMenu();
    PutLayout(0xbeca0310, DialogLayout({0x10001}));
    cKRAutoRef<cKPMessageDialog> dialog(new cKPMessageDialog(0xbeca0310));
    // Not a value the test expects, so the final check fails if the step inside the loop never
    // ran.
    int32_t during = -1;
    LoopWatchdog watchdog(std::chrono::seconds(20));
    StepInLoop([&] {
        AltF4();
        CloseRequest();
        // The requested state is read because a quit request would show there at once, before an
        // Update.
        during = screen->GetRequestedState();
        Click(0x10001);
    });
    EXPECT_EQ(dialog->DoModal(screen.Get(), true), 0);
    EXPECT_EQ(during, cIKPUIScreen::kStateMainMenu);
}

TEST_F(Screen, QuitWhileLoadingEndsAtOnce) {
    AltF4();
    // No question and no Update come in between: the key press alone moves the state from loading
    // to quitting.
    EXPECT_EQ(screen->GetState(), cIKPUIScreen::kStateQuitting);
    EXPECT_EQ(QuitCode(), 0);
    EXPECT_EQ(StandInMenu::made, 0);
}

}  // namespace

namespace {

TEST_F(Screen, ItsTooltipManagerKeepsAHiddenBubbleUnderTheMainWindowUntilShutdown) {
    ASSERT_NE(screen->GetToolTipMgr(), nullptr);
    EXPECT_TRUE(screen->GetToolTipMgr()->IsStarted());
    // The bubble hangs under the root, not under the screen, so Shutdown has to remove it
    // explicitly. This raw pointer must not be used after that call.
    cIKRWin* bubble = root->FindChild(cNQWinTextBubble::kWindowID);
    ASSERT_NE(bubble, nullptr);
    EXPECT_FALSE(bubble->IsVisible());
    screen->Shutdown();
    EXPECT_EQ(screen->GetToolTipMgr(), nullptr);
    EXPECT_FALSE(root->HasChildWithId(cNQWinTextBubble::kWindowID));
}

}  // namespace
