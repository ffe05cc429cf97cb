/*
 * Exercises the window manager's shared state: capture, focus and mouse-over, the queue of posted
 * messages, deferred deletions, the tick list and the global hooks. Named windows write each
 * message into one journal, so a test can compare the exact order in which they were told. Other
 * windows carry callbacks that post, delete or change flags while the manager is still walking its
 * lists. Posted messages wait until a test calls DeliverPostedMessages or OnTick.
 */
#include "framework/com/KRUnknownBase.h"
#include "windows/tests/WinTestSupport.h"

#include <atomic>
#include <new>
#include <thread>

namespace {

using WinMgr = WinFixture;

// The window that loses something is told before the one that gains it. Moving the focus from a to
// b gives "a kind 16" and then "b kind 17"; moving the mouse-over gives "a kind 20" and then "b
// kind 19".
TEST_F(WinMgr, CaptureFocusAndMouseOverTellTheWindowsInOrder) {
    TestWin* a = Add({0, 0, 10, 10}, nullptr, 0, new TestWin(&journal, "a"));
    TestWin* b = Add({20, 0, 30, 10}, nullptr, 0, new TestWin(&journal, "b"));
    journal.clear();
    EXPECT_TRUE(manager->SetCapture(a));
    EXPECT_TRUE(manager->SetCapture(b));
    EXPECT_FALSE(manager->ReleaseCapture(a));  // a does not hold it
    EXPECT_TRUE(manager->ReleaseCapture(b));
    EXPECT_EQ(manager->SetFocus(a), a);
    EXPECT_EQ(manager->SetFocus(b), b);
    EXPECT_TRUE(manager->SetMouseOver(a));
    // False means that nothing changed, and the journal gets no entry for this call.
    EXPECT_FALSE(manager->SetMouseOver(a));
    EXPECT_TRUE(manager->SetMouseOver(b));
    EXPECT_EQ(journal, (std::vector<std::string>{"a kind 18", "a kind 18", "b kind 18", "b kind 18", "a kind 17",
                                                 "a kind 16", "b kind 17", "a kind 19", "a kind 20", "b kind 19"}));
    // Windows that do not accept the focus, and dead ones, do not get it.
    a->SetFlag(kKRWinFlagAcceptFocus, false);
    EXPECT_EQ(manager->SetFocus(a), b);
    // The journal's address stands for a window the manager does not know. It has to be looked up
    // among the live windows before any call is made through it, as there is no window object
    // behind it.
    EXPECT_EQ(manager->SetFocus(reinterpret_cast<cIKRWin*>(&journal)), b);
    EXPECT_FALSE(manager->SetCapture(reinterpret_cast<cIKRWin*>(&journal)));
}

TEST_F(WinMgr, DeletedOrHiddenWindowsLeaveNoCaptureFocusOrMouseOver) {
    TestWin* dialog = Add({0, 0, 100, 100});
    TestWin* field = Add({10, 10, 20, 20}, dialog);
    TestWin* other = Add({200, 0, 300, 100});
    // The target lies outside the dialog, so it is still alive when the dialog takes the field
    // down with it.
    field->SetNotifyTarget(other);
    manager->SetCapture(field);
    manager->SetFocus(field);
    manager->SetMouseOver(field);
    EXPECT_TRUE(root->DeleteChild(dialog));
    // Only the pointer's value is used here; the field must not be called any more.
    EXPECT_FALSE(manager->IsWindowValid(field));
    EXPECT_EQ(manager->GetCapture(), nullptr);
    EXPECT_EQ(manager->GetMouseOver(), nullptr);
    EXPECT_EQ(manager->GetFocus(), other);  // the field's notify target
    // Hiding hands the focus to the notify target and drops the mouse-over.
    TestWin* button = Add({0, 0, 10, 10}, other);
    manager->SetFocus(button);
    manager->SetMouseOver(button);
    button->Hide();
    EXPECT_EQ(manager->GetMouseOver(), nullptr);
    EXPECT_EQ(manager->GetFocus(), other);
    // Neither button nor other was given a target in this test, and in both cases the focus goes
    // to the parent: from button to other, and from other to the root.
    other->Hide();
    EXPECT_EQ(manager->GetFocus(), root);
    // Disabling releases the capture.
    manager->SetCapture(other);
    other->SetFlag(kKRWinFlagEnabled, false);
    EXPECT_EQ(manager->GetCapture(), nullptr);
}

TEST_F(WinMgr, HiddenWindowsHandTheFocusOnWithoutLoopingForEver) {
    TestWin* a = Add({0, 0, 10, 10});
    TestWin* b = Add({0, 0, 10, 10});
    TestWin* shown = Add({0, 0, 10, 10});
    a->SetNotifyTarget(b);
    b->SetNotifyTarget(shown);
    a->Hide();
    b->Hide();
    EXPECT_EQ(manager->SetFocus(a), shown);  // a to b to the visible window
    b->SetNotifyTarget(a);  // a ring of hidden windows
    manager->SetFocus(a);
    // In a ring there is no right window to choose, so either is accepted. What counts is that
    // SetFocus returns.
    EXPECT_TRUE(manager->GetFocus() == a || manager->GetFocus() == b);
}

// Windows that always take the same address, so that a new window sits where a deleted
// one was.
class SlotWin final : public TestWin {
public:
    using TestWin::TestWin;
    // There is one slot, so a second window made before the first is destroyed fails the check. If
    // the class outgrows the 1024 bytes, the slot has to grow with it.
    static void* operator new(size_t size) {
        EXPECT_FALSE(sUsed);
        EXPECT_LE(size, sizeof(sSlot));
        sUsed = true;
        return sSlot;
    }
    // Only the mark is cleared, which lets the next new return the same address.
    static void operator delete(void*) { sUsed = false; }
    alignas(std::max_align_t) static inline unsigned char sSlot[1024];
    static inline bool sUsed = false;
};

TEST_F(WinMgr, PostedMessagesForGoneWindowsAreDropped) {
    SlotWin* first = Add<SlotWin>({0, 0, 10, 10}, nullptr, 0, new SlotWin(&journal, "first"));
    EXPECT_TRUE(first->PostMessage(first, kKRWinCommand, 7, 0, 0));
    EXPECT_TRUE(root->DeleteChild(first));
    SlotWin* second = Add<SlotWin>({0, 0, 10, 10}, nullptr, 0, new SlotWin(&journal, "second"));
    // Without equal addresses the test would prove nothing: a queue that compared bare pointers
    // would also drop the message.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));  // the same address
    journal.clear();
    EXPECT_TRUE(manager->DeliverPostedMessages());
    EXPECT_TRUE(journal.empty());
    // Posted to the new window, it arrives; posting to nothing reaches every window.
    second->PostMessage(second, kKRWinCommand, 8, 0, 0);
    second->PostMessage(nullptr, kKRWinCommand, 9, 0, 0);
    manager->DeliverPostedMessages();
    EXPECT_EQ(journal, (std::vector<std::string>{"second kind 3", "second kind 3"}));
    // Frees the static slot, so that the test can run again in the same process.
    root->DeleteChild(second);
}

TEST_F(WinMgr, DeletionsWaitWhileDeferredAndBroadcastsDeferThem) {
    TestWin* a = Add({0, 0, 10, 10});
    TestWin* b = Add({0, 0, 10, 10}, a);
    // Deferral is counted. After two begins the first end leaves one open and a stays valid; the
    // second end carries out the deletions.
    manager->BeginDeferDeletions();
    manager->BeginDeferDeletions();
    // The child is queued before its parent, so b is due both by itself and as part of a, and must
    // still be destroyed only once.
    EXPECT_TRUE(manager->DeleteWindow(b));
    EXPECT_TRUE(manager->DeleteWindow(a));
    EXPECT_TRUE(manager->IsPendingDeletion(b));  // its parent is pending too
    manager->EndDeferDeletions();
    EXPECT_TRUE(manager->IsWindowValid(a));
    manager->EndDeferDeletions();
    manager->EndDeferDeletions();  // never below zero
    EXPECT_FALSE(manager->IsWindowValid(a));
    EXPECT_FALSE(manager->IsWindowValid(b));

    // A broadcast whose handler deletes another window: that one still gets the message
    // (it is alive until the broadcast ends) and goes afterwards.
    TestWin* killer = Add({0, 0, 10, 10}, nullptr, 0, new TestWin(&journal, "killer"));
    TestWin* victim = Add({0, 0, 10, 10}, nullptr, 0, new TestWin(&journal, "victim"));
    // The killer was added first and gets the broadcast first, so the deletion is asked for before
    // the victim's turn.
    killer->onMessage = [&](cKRWinMessage* m) {
        if (m->type == kKRWinCommand) manager->DeleteWindow(victim);
        return false;
    };
    journal.clear();
    manager->PostMessage(nullptr, kKRWinCommand, 1, 0, 0);
    manager->DeliverPostedMessages();
    EXPECT_EQ(journal, (std::vector<std::string>{"killer kind 3", "victim kind 3"}));
    EXPECT_FALSE(manager->IsWindowValid(victim));
}

TEST_F(WinMgr, MessagesPostedDuringDeliveryWaitForTheNextTick) {
    TestWin* w = Add({0, 0, 10, 10}, nullptr, 0, new TestWin(&journal, "w"));
    w->onMessage = [&](cKRWinMessage* m) {
        // Message 1 posts 2, 2 posts 3, and 3 posts nothing. Ticks 0 to 2 deliver one each, and
        // tick 3 finds the queue empty.
        if (m->param1 < 3) w->PostMessage(w, kKRWinCommand, m->param1 + 1, 0, 0);
        return true;
    };
    journal.clear();
    w->PostMessage(w, kKRWinCommand, 1, 0, 0);
    manager->OnTick(0);
    EXPECT_EQ(journal.size(), 1u);
    manager->OnTick(1);
    manager->OnTick(2);
    manager->OnTick(3);
    EXPECT_EQ(journal.size(), 3u);
    EXPECT_EQ(manager->GetPostedCount(), 0u);
}

TEST_F(WinMgr, TicksReachTickingWindowsAndSurviveRemovalDuringTheWalk) {
    TestWin* a = Add({0, 0, 10, 10}, nullptr, kKRWinFlagTicks);
    TestWin* b = Add({0, 0, 10, 10}, nullptr, kKRWinFlagTicks);
    TestWin* c = Add({0, 0, 10, 10}, nullptr, kKRWinFlagTicks);
    // a stops b from ticking and deletes c during the walk.
    a->onTick = [&] {
        b->SetFlag(kKRWinFlagTicks, false);
        root->DeleteChild(c);
    };
    // The windows are given the fixture's clock and not the argument of OnTick, hence 4321 and not
    // 0 below.
    now = 4321;
    manager->OnTick(0);
    EXPECT_EQ(a->ticks, (std::vector<uint32_t>{4321}));
    EXPECT_TRUE(b->ticks.empty());
    // The callback would delete c a second time, so it is removed before the next tick.
    a->onTick = nullptr;
    a->Shutdown();  // leaves the tick list with its flag
    now = 5000;
    manager->OnTick(1);
    EXPECT_EQ(a->ticks.size(), 1u);
}

TEST_F(WinMgr, PostingFromFourThreadsLosesAndReordersNothing) {
    constexpr int kThreads = 4, kEach = 2000;
    TestWin* w = Add({0, 0, 10, 10});
    // Needs no lock: the handler that fills it runs only inside DeliverPostedMessages, which is
    // called on this thread alone.
    std::vector<std::vector<uintptr_t>> seen(kThreads);
    w->onMessage = [&](cKRWinMessage* m) {
        seen[m->param1].push_back(m->param2);
        return true;
    };
    // Holds the threads back until all are started, so that their posts overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) manager->PostMessage(w, kKRWinCommand, uintptr_t(t), uintptr_t(i), 0);
        });
    go = true;
    // Delivery runs on this thread while the others post.
    for (int pass = 0; pass < 100000; ++pass) {
        // The number of passes is limited, so a lost message ends in a failed count below and not
        // in an endless loop.
        manager->DeliverPostedMessages();
        size_t total = 0;
        for (auto& s : seen) total += s.size();
        if (total == size_t(kThreads) * kEach) break;
        std::this_thread::yield();
    }
    // After the join no more posts can come, so one last delivery empties the queue before the
    // counts are checked.
    for (auto& thread : threads) thread.join();
    manager->DeliverPostedMessages();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kEach)) << "thread " << t;
        // Order is promised per posting thread only; how the four streams mix is left open.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], uintptr_t(i));
    }
}

class CountingHook final : public cKRUnknownBase, public cIKRWinMessageHook {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRWinMessageHook::kIID) return KRAnswerInterface<cIKRWinMessageHook>(this, out);
        return cKRUnknownBase::QueryInterface(iid, out);
    }
    // Both bases declare the reference calls, so they are forwarded to the one count in
    // cKRUnknownBase.
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    bool OnWinMessage(cIKRWin* window, cKRWinMessage*) override {
        sawNullWindow = window == nullptr;
        // The first call answers false and later ones true, so the test sees OfferToGlobalHooks
        // pass on both answers.
        return ++calls > 1;
    }
    int calls = 0;
    bool sawNullWindow = false;
};

TEST_F(WinMgr, GlobalHooksAreAddedOnceAndCalledWithoutAWindow) {
    cKRAutoRef<CountingHook> hook(new CountingHook);
    EXPECT_TRUE(manager->AddGlobalHook(hook));
    EXPECT_FALSE(manager->AddGlobalHook(hook));
    cKRWinMessage m{kKRWinKeyPreview, 0, 0, 0};
    EXPECT_FALSE(manager->OfferToGlobalHooks(&m));
    EXPECT_TRUE(manager->OfferToGlobalHooks(&m));
    EXPECT_TRUE(hook->sawNullWindow);
    EXPECT_TRUE(manager->RemoveGlobalHook(hook));
    // The refused second add left no extra entry, so one removal is enough.
    EXPECT_FALSE(manager->RemoveGlobalHook(hook));
}

}  // namespace
