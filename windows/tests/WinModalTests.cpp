#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/MessageQueue.h"
#include "windows/tests/WinTestSupport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Writes down the modal begin and end records the manager posts through the message server.
class RecordListener final : public cIKRMessageTarget {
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

}  // namespace
