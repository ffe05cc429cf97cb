#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRMessageServer2.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "windows/IKRWinMsgBox.h"
#include "windows/tests/WinTestSupport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Writes down the modal begin and end records the manager posts through the message server.
class RecordListener final : public cIKRWinMessageReceiver {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cKRMessage* record) override {
        records.push_back(*record);
        return true;
    }
    std::vector<cKRMessage> records;
};

// The manager with a device window that posts into the thread's queue for a window whose
// procedure runs what the test scripts for each WM_USER message.
class WinModal : public WinFixture {
protected:
    void SetUp() override {
        WinFixture::SetUp();
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), server.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(server));
        ASSERT_TRUE(server->Init());
        ASSERT_NE(KRGetMessageServer(), nullptr);
        KRGetMessageServer()->AddListener(&records, kKRWinModalBeginRecord);
        KRGetMessageServer()->AddListener(&records, kKRWinModalEndRecord);
        sScript = &script;
        device.queueWindow = platform::CreateWindowHandle(&WinModal::Procedure);
        ASSERT_NE(device.queueWindow, 0u);
        ASSERT_TRUE(manager->AttachDeviceWindow(&device));
        behind = Add({10, 10, 200, 200}, nullptr, 0, new TestWin(&journal, "behind"));
        outer = Add({20, 20, 120, 120}, nullptr, 0, new TestWin(&journal, "outer"));
        inner = new TestWin(&journal, "inner");
        keep.emplace_back(inner);
        inner->SetArea(30, 30, 60, 60);
        manager->SetFocus(behind);
    }
    void TearDown() override {
        KRGetMessageServer()->RemoveListener(&records, kKRWinModalBeginRecord);
        KRGetMessageServer()->RemoveListener(&records, kKRWinModalEndRecord);
        manager->AttachDeviceWindow(nullptr);
        platform::DestroyWindowHandle(device.queueWindow);
        sScript = nullptr;
        WinFixture::TearDown();
    }
    static platform::LResult Procedure(platform::WindowHandle, uint32_t message, platform::WParam,
                                       platform::LParam) {
        if (sScript && message >= platform::WM_USER) (*sScript)(message - platform::WM_USER);
        return 0;
    }
    void Post(uint32_t step) { platform::PostMessage(device.queueWindow, platform::WM_USER + step, 0, 0); }
    // The records delivered so far as {kind, window, depth}.
    std::vector<std::array<uintptr_t, 3>> Records() {
        KRGetMessageServer()->DispatchPostedMessages();
        std::vector<std::array<uintptr_t, 3>> out;
        for (const cKRMessage& record : records.records) out.push_back({record.type, record.param2, record.param3});
        return out;
    }
    static uintptr_t Id(cIKRWin* window) { return reinterpret_cast<uintptr_t>(window); }

    static inline std::function<void(uint32_t)>* sScript = nullptr;
    std::function<void(uint32_t)> script;
    cKRAutoRef<cIKRSystemService> server;
    RecordListener records;
    FakeDeviceWindow device;
    TestWin* behind = nullptr;
    TestWin* outer = nullptr;
    TestWin* inner = nullptr;
};

// WM_QUIT inside two nested dialogs ends both with the quit result and reaches the main
// loop with its exit code. With idle ticking on, the loop ticks the framework (and so
// the manager's posted messages) as the main loop does.
TEST_F(WinModal, QuitEndsEveryNestedLoopAndTheMainLoop) {
    LoopWatchdog watchdog(std::chrono::seconds(20));
    mFrameWork->SetIdleTicking(true);
    manager->PostMessage(behind, kKRWinCommand, 1, 0, 0);
    int32_t innerResult = 0;
    int32_t depthInside = 0;
    bool deliveredByTheLoop = false;
    script = [&](uint32_t step) {
        if (step != 1) return;
        deliveredByTheLoop = std::count(journal.begin(), journal.end(), "behind kind 3") == 1;
        depthInside = manager->GetModalDepth() + 1;
        platform::PostQuitMessage(7);
        innerResult = manager->DoModal(inner);
    };
    Post(1);
    EXPECT_EQ(manager->DoModal(outer), cIKRWinMgr::kModalQuit);
    EXPECT_EQ(innerResult, cIKRWinMgr::kModalQuit);
    EXPECT_EQ(depthInside, 2);
    EXPECT_TRUE(deliveredByTheLoop);
    EXPECT_FALSE(manager->IsModalActive());
    EXPECT_EQ(mFrameWork->MessageLoop(), 7);
    EXPECT_FALSE(watchdog.Fired());
}

// An outer dialog's end that arrives while the inner one runs ends the outer one right
// after the inner one, with its own result; focus and modal window are restored at each
// step, and the begin and end records carry the depth outside each dialog.
TEST_F(WinModal, AnOuterEndDuringTheInnerLoopEndsTheOuterDialogNext) {
    LoopWatchdog watchdog(std::chrono::seconds(20));
    int32_t innerResult = 0;
    cIKRWin* focusInInner = nullptr;
    cIKRWin* focusAfterInner = nullptr;
    cIKRWin* modalAfterInner = nullptr;
    script = [&](uint32_t step) {
        switch (step) {
            case 1:
                manager->EndModal(outer, 5);
                Post(2);
                innerResult = manager->DoModal(inner);
                focusAfterInner = manager->GetFocus();
                modalAfterInner = manager->GetModalWindow();
                break;
            case 2:
                focusInInner = manager->GetFocus();
                EXPECT_TRUE(inner->TestFlag(kKRWinFlagModal));
                manager->EndModal(inner, -3);
                break;
        }
    };
    Post(1);
    EXPECT_EQ(manager->DoModal(outer), 5);
    EXPECT_EQ(innerResult, -3);
    EXPECT_EQ(focusInInner, inner);
    EXPECT_EQ(focusAfterInner, outer);
    EXPECT_EQ(modalAfterInner, outer);
    EXPECT_EQ(manager->GetFocus(), behind);
    EXPECT_EQ(manager->GetModalWindow(), nullptr);
    EXPECT_FALSE(outer->TestFlag(kKRWinFlagModal));
    // The inner dialog had no parent: it joined the root for the dialog only.
    EXPECT_EQ(inner->GetParent(), nullptr);
    EXPECT_EQ(outer->GetParent(), root);
    const std::vector<std::array<uintptr_t, 3>> expected{
        {kKRWinModalBeginRecord, Id(outer), 0},
        {kKRWinModalBeginRecord, Id(inner), 1},
        {kKRWinModalEndRecord, Id(inner), 1},
        {kKRWinModalEndRecord, Id(outer), 0},
    };
    EXPECT_EQ(Records(), expected);
    EXPECT_FALSE(watchdog.Fired());
}

// The modal end travels through the device window as pointer-sized words.
TEST_F(WinModal, TheEndMessageCarriesTheWholeDialogPointer) {
    device.posted.clear();
    EXPECT_TRUE(manager->EndModal(inner, -1));
    ASSERT_EQ(device.posted.size(), 1u);
    EXPECT_EQ(device.posted[0], (std::array<uint64_t, 3>{kKRWinModalEndMessage, Id(inner), uint64_t(-1)}));
    platform::ClearMessageQueue();
}

TEST_F(WinModal, ADialogThatCannotRunFails) {
    cKRAutoRef<cIKRWin> stranger(new TestWin);
    ASSERT_TRUE(manager->UnregisterWindow(stranger));  // no longer live
    EXPECT_EQ(manager->DoModal(stranger), cIKRWinMgr::kModalFailed);
    EXPECT_EQ(manager->DoModal(nullptr), cIKRWinMgr::kModalFailed);
    EXPECT_EQ(Records(), (std::vector<std::array<uintptr_t, 3>>{}));
    EXPECT_EQ(manager->GetFocus(), behind);
}

// Without a device window the end goes into the thread's queue and still ends the loop.
TEST_F(WinModal, WithoutADeviceWindowADialogStillEnds) {
    LoopWatchdog watchdog(std::chrono::seconds(20));
    manager->AttachDeviceWindow(nullptr);
    ASSERT_TRUE(manager->EndModal(outer, 12));
    EXPECT_EQ(manager->DoModal(outer), 12);
    EXPECT_FALSE(watchdog.Fired());
}

// With idle ticking off (as while an exception is reported) the loop still ticks the
// framework on every pass: posted messages reach their windows and the dialog's own ticks
// come, so a dialog that ends itself from its tick can end at all.
TEST_F(WinModal, TheLoopTicksWithIdleTickingOff) {
    LoopWatchdog watchdog(std::chrono::seconds(20));
    mFrameWork->SetIdleTicking(false);
    manager->PostMessage(behind, kKRWinCommand, 1, 0, 0);
    bool deliveredBeforeTheEnd = false;
    outer->onTick = [&] {
        if (outer->ticks.size() != 3) return;
        deliveredBeforeTheEnd = std::count(journal.begin(), journal.end(), "behind kind 3") == 1;
        manager->EndModal(outer, 21);
    };
    outer->SetFlag(kKRWinFlagTicks, true);
    EXPECT_EQ(manager->DoModal(outer), 21);
    EXPECT_TRUE(deliveredBeforeTheEnd);
    EXPECT_FALSE(watchdog.Fired());
}

// A window that writes down its area when it starts.
class AreaAtInit final : public TestWin {
public:
    bool Init() override {
        GetArea(&areaAtInit);
        return TestWin::Init();
    }
    cKRRect areaAtInit{-1, -1, -1, -1};
};

// A root set on a started manager covers the device window's client area before its Init.
TEST_F(WinModal, ANewRootTakesTheClientAreaBeforeItsInit) {
    device.client = {10, 20, 330, 260};
    cKRAutoRef<cIKRWin> oldRoot(root);
    cKRAutoRef<AreaAtInit> newRoot(new AreaAtInit);
    ASSERT_TRUE(manager->SetRootWindow(newRoot));
    EXPECT_EQ(newRoot->areaAtInit, (cKRRect{0, 0, 320, 240}));
    EXPECT_EQ(manager->GetFocus(), newRoot.Get());
    manager->SetRootWindow(oldRoot);
    newRoot->Shutdown();
}

// A message box as another library would supply it: ends its own run on its first tick
// with the result it was made with, and writes down how it was set up.
class FakeBox final : public TestWin, public cIKRWinMsgBox {
public:
    explicit FakeBox(int32_t result) : mResult(result) {
        onTick = [this] {
            if (ticks.size() == 1) GetWinMgr()->EndModal(static_cast<cIKRWin*>(this), mResult);
        };
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRWinMsgBox::kIID) return KRAnswerInterface<cIKRWinMsgBox>(this, out);
        return TestWin::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return TestWin::AddRef(); }
    uint32_t Release() override { return TestWin::Release(); }
    cIKRWin* GetWin() override { return this; }
    void SetText(const char*, uint32_t) override {}
    bool Setup(const char* text, const char* caption, uint32_t style) override {
        setup = std::string(text) + "|" + caption + "|" + std::to_string(style);
        SetFlag(kKRWinFlagTicks, true);
        return true;
    }
    bool Shutdown() override {
        shutDown = true;
        return TestWin::Shutdown();
    }
    void SetTitleColorRGB(uint8_t, uint8_t, uint8_t) override {}
    void SetTitleColor(uint32_t) override {}
    cIKRWin* GetFirstButton() override { return nullptr; }
    cIKRWin* GetLastButton() override { return nullptr; }

    std::string setup;
    bool shutDown = false;

private:
    int32_t mResult;
};

// The box class of the controls, made only while a test says it is there.
FakeBox* gMadeBox = nullptr;
bool gBoxClassAvailable = false;
cIKRUnknown* MakeFakeBox() {
    if (!gBoxClassAvailable) return nullptr;
    gMadeBox = new FakeBox(30);
    gMadeBox->AddRef();  // the test reads it after the manager lets it go
    return static_cast<cIKRWinMsgBox*>(gMadeBox);
}
class BoxClassDirector final : public cKRCOMDirector {
public:
    BoxClassDirector() : cKRCOMDirector(0x7e57b0c5) { AddClass(cIKRWinMsgBox::kCLSID, &MakeFakeBox); }
};

// Answers the message-box request with its own box.
class BoxSupplier final : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cIKRMessage2* message) override {
        wanted = message->GetData1();
        message->SetObject2(static_cast<cIKRWinMsgBox*>(box));
        return true;
    }
    FakeBox* box = nullptr;
    uint32_t wanted = 0;
};

class WinMessageBox : public WinModal {
protected:
    void SetUp() override {
        WinModal::SetUp();
        if (HasFatalFailure()) return;
        static BoxClassDirector director;
        LinkDirectors({&director});
        gBoxClassAvailable = false;
        gMadeBox = nullptr;
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer2::Create(), server2.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(server2));
        KRResetCachedServices();
        ASSERT_NE(KRGetMessageServer2(), nullptr);
    }
    void TearDown() override {
        gBoxClassAvailable = false;
        if (gMadeBox) gMadeBox->Release();
        gMadeBox = nullptr;
        WinModal::TearDown();
    }
    cKRAutoRef<cIKRSystemService> server2;
};

// First the second message server is asked: a box supplied there runs, and the component
// system is not asked.
TEST_F(WinMessageBox, ABoxSuppliedOnTheSecondServerRunsFirst) {
    LoopWatchdog watchdog(std::chrono::seconds(20));
    gBoxClassAvailable = true;
    BoxSupplier supplier;
    cKRAutoRef<FakeBox> supplied(new FakeBox(40));
    supplier.box = supplied;
    KRGetMessageServer2()->AddNotification(&supplier, kKRWinMessageBoxRequest);
    EXPECT_EQ(manager->MessageBox("Go on?", "Asking", cIKRWinMsgBox::kStyleYesNo), 40);
    KRGetMessageServer2()->RemoveNotification(&supplier, kKRWinMessageBoxRequest);
    EXPECT_EQ(supplier.wanted, cIKRWinMsgBox::kIID);
    EXPECT_EQ(supplied->setup, "Go on?|Asking|3");
    EXPECT_TRUE(supplied->shutDown);
    EXPECT_EQ(gMadeBox, nullptr);
    EXPECT_FALSE(watchdog.Fired());
}

// Unanswered, the box class is made through the component system and runs.
TEST_F(WinMessageBox, UnansweredTheBoxClassRuns) {
    LoopWatchdog watchdog(std::chrono::seconds(20));
    gBoxClassAvailable = true;
    platform::ScriptedMessageBoxes system;
    EXPECT_EQ(manager->MessageBox("Saved.", "", cIKRWinMsgBox::kStyleOK), 30);
    ASSERT_NE(gMadeBox, nullptr);
    EXPECT_EQ(gMadeBox->setup, "Saved.||0");
    EXPECT_TRUE(gMadeBox->shutDown);
    EXPECT_EQ(system.Count(), 0u);
    EXPECT_FALSE(watchdog.Fired());
}

// Without a box class the system's box asks the question, with the same buttons, and its
// answer comes back as the button id.
TEST_F(WinMessageBox, WithoutTheBoxClassTheSystemBoxAsks) {
    const struct {
        uint32_t style, systemButtons;
        int32_t answer;
        uint32_t button;
    } cases[] = {
        {cIKRWinMsgBox::kStyleOK, platform::MB_OK, platform::IDOK, cIKRWinMsgBox::kButtonOK},
        {cIKRWinMsgBox::kStyleOKCancel, platform::MB_OKCANCEL, platform::IDCANCEL, cIKRWinMsgBox::kButtonCancel},
        {cIKRWinMsgBox::kStyleRetryCancel, platform::MB_RETRYCANCEL, platform::IDRETRY, cIKRWinMsgBox::kButtonRetry},
        {cIKRWinMsgBox::kStyleYesNo, platform::MB_YESNO, platform::IDNO, cIKRWinMsgBox::kButtonNo},
        {cIKRWinMsgBox::kStyleYesNoCancel, platform::MB_YESNOCANCEL, platform::IDYES, cIKRWinMsgBox::kButtonYes},
        {cIKRWinMsgBox::kStyleAbortRetryIgnore, platform::MB_ABORTRETRYIGNORE, platform::IDIGNORE,
         cIKRWinMsgBox::kButtonIgnore},
        {cIKRWinMsgBox::kStyleAbortRetryIgnore, platform::MB_ABORTRETRYIGNORE, platform::IDABORT,
         cIKRWinMsgBox::kButtonAbort},
    };
    for (const auto& c : cases) {
        platform::ScriptedMessageBoxes system({c.answer});
        EXPECT_EQ(manager->MessageBox("Delete it?", "Deleting", c.style), int32_t(c.button)) << c.style;
        const std::vector<platform::MessageBoxRequest> asked = system.Requests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "Delete it?");
        EXPECT_EQ(asked[0].caption, "Deleting");
        EXPECT_EQ(asked[0].flags & platform::MB_TYPEMASK, c.systemButtons) << c.style;
    }
    EXPECT_EQ(gMadeBox, nullptr);
}

}  // namespace
