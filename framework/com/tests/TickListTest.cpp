/*
 * Tests how the framework passes ticks and idle calls to its services and how its message loop
 * ends. Services write what they receive into a shared journal, and With picks the events with a
 * given prefix and strips it, so the expected lists show both order and tick number. The lifetime
 * tests change the lists from inside a callback and watch the count of live services. The loop
 * tests end MessageLoop by a posted quit or by a flag, and the last ones cover the frame clock and
 * nested ticks.
 */
#include "FrameWorkTestSupport.h"
#include "framework/com/KRFrameClock.h"

#include <thread>

namespace {

using TickListTest = FrameWorkFixture;

// Takes no reference for the caller: a cKRAutoRef, a list or the framework's registration must
// hold the service to keep it alive.
TestService* Ticker(Journal* journal, uint32_t id, int32_t tickPriority, const char* name) {
    auto* service = new TestService(id, 0, journal, name);
    service->SetTickPriority(tickPriority);
    return service;
}

}  // namespace

// The auto references keep the services alive whatever the list does, so this test sees order
// alone.
TEST_F(TickListTest, TickOrderIsDescendingAndEqualPrioritiesKeepTheirOrder) {
    cKRAutoRef<cIKRSystemService> five(Ticker(&mJournal, 1, 5, "5")), three(Ticker(&mJournal, 2, 3, "3old")),
        newThree(Ticker(&mJournal, 3, 3, "3new")), seven(Ticker(&mJournal, 4, 7, "7"));
    // Added as 5, 3old, 3new: an equal priority goes behind the entries already there.
    for (auto* s : {five.Get(), three.Get(), newThree.Get()}) EXPECT_TRUE(mFrameWork->AddToTickList(s));
    mFrameWork->OnTick(0);
    EXPECT_EQ(mJournal.With("tick "), (std::vector<std::string>{"5 0", "3old 0", "3new 0"}));
    mJournal.events.clear();
    // Added last but ticked first, because 7 is the highest priority.
    EXPECT_TRUE(mFrameWork->AddToTickList(seven));
    EXPECT_TRUE(mFrameWork->AddToTickList(three));  // already there: still one entry
    mFrameWork->OnTick(1);
    EXPECT_EQ(mJournal.With("tick "), (std::vector<std::string>{"7 1", "5 1", "3old 1", "3new 1"}));
    EXPECT_TRUE(mFrameWork->RemoveFromTickList(five));
    EXPECT_FALSE(mFrameWork->RemoveFromTickList(five));
}

TEST_F(TickListTest, IdlePassesComeEveryIntervalTicksAndCountFromOne) {
    cKRAutoRef<cIKRSystemService> ticker(Ticker(&mJournal, 1, 0, "t")), idler(Ticker(&mJournal, 2, 0, "i"));
    mFrameWork->AddToTickList(ticker);
    EXPECT_TRUE(mFrameWork->AddToIdleList(idler));
    EXPECT_FALSE(mFrameWork->AddToIdleList(idler));
    // With an interval of 4, eight ticks give idle passes after ticks 3 and 7. The number passed
    // to an idler is that of the idle pass, not of the tick.
    EXPECT_EQ(mFrameWork->GetIdleInterval(), 4u);
    for (int i = 0; i < 8; ++i) mFrameWork->Tick();
    EXPECT_EQ(mJournal.events, (std::vector<std::string>{"tick t 0", "tick t 1", "tick t 2", "tick t 3", "idle i 1",
                                                          "tick t 4", "tick t 5", "tick t 6", "tick t 7",
                                                          "idle i 2"}));
    mJournal.events.clear();
    // An interval of 0 is raised to 1, so each further tick brings an idle pass; the pass count
    // carries on at 3 and 4.
    mFrameWork->SetIdleInterval(0);
    EXPECT_EQ(mFrameWork->GetIdleInterval(), 1u);
    mFrameWork->Tick();
    mFrameWork->Tick();
    EXPECT_EQ(mJournal.With("idle "), (std::vector<std::string>{"i 3", "i 4"}));
}

TEST_F(TickListTest, ServicesRemovedDuringAPassLiveUntilItEnds) {
    auto* self = Ticker(&mJournal, 1, 9, "self");
    auto* victim = Ticker(&mJournal, 2, 1, "victim");
    auto* added = Ticker(&mJournal, 3, 0, "added");
    // Not on a list until the callback adds it, so this reference keeps it alive until then and
    // accounts for the one service left at the end.
    cKRAutoRef<cIKRSystemService> holdAdded(added);
    mFrameWork->AddToTickList(self);
    mFrameWork->AddToTickList(victim);
    // The framework's list references are the only ones left.
    self->onTick = [&](uint32_t) {
        mFrameWork->RemoveFromTickList(self);
        mFrameWork->RemoveFromTickList(victim);
        mFrameWork->AddToTickList(added);
        EXPECT_EQ(TestService::sLive, 3);  // nothing destroyed during the pass
    };
    mFrameWork->OnTick(0);
    // The victim was in the pass's copy and still received the tick; the added service
    // waits for the next pass.
    EXPECT_EQ(mJournal.With("tick "), (std::vector<std::string>{"self 0", "victim 0"}));
    // The pass has dropped its references, so self and victim are gone and only the held service
    // remains.
    EXPECT_EQ(TestService::sLive, 1);
    mJournal.events.clear();
    mFrameWork->OnTick(1);
    EXPECT_EQ(mJournal.With("tick "), (std::vector<std::string>{"added 1"}));
}

TEST_F(TickListTest, IdleServiceRemovingItselfSurvivesThePass) {
    auto* idler = Ticker(&mJournal, 1, 0, "i");
    mFrameWork->AddToIdleList(idler);
    // An interval of 1 makes the single Tick below run an idle pass too.
    mFrameWork->SetIdleInterval(1);
    idler->onIdle = [&](uint32_t) {
        mFrameWork->RemoveFromIdleList(idler);
        // The idler is still inside its own callback here; destroying it now would free the object
        // and the lambda being run.
        EXPECT_EQ(TestService::sLive, 1);
    };
    mFrameWork->Tick();
    EXPECT_EQ(TestService::sLive, 0);
}

// Removing services from the framework during a pass keeps their list references alive
// until the pass ends, as removing them from the lists does.
TEST_F(TickListTest, ServicesUnregisteredDuringAPassLiveUntilItEnds) {
    auto* self = Ticker(&mJournal, 1, 9, "self");
    auto* victim = Ticker(&mJournal, 2, 1, "victim");
    auto* idler = Ticker(&mJournal, 3, 0, "idler");
    // The framework takes ownership through registration, and the lists add further references.
    // RemoveSystemService must drop both kinds.
    for (auto* s : {self, victim, idler}) ASSERT_TRUE(mFrameWork->AddSystemService(s));
    mFrameWork->AddToTickList(self);
    mFrameWork->AddToTickList(victim);
    mFrameWork->AddToIdleList(idler);
    mFrameWork->SetIdleInterval(1);
    self->onTick = [&](uint32_t) {
        EXPECT_TRUE(mFrameWork->RemoveSystemService(victim));
        EXPECT_TRUE(mFrameWork->RemoveSystemService(self));
        EXPECT_EQ(TestService::sLive, 3);
    };
    idler->onIdle = [&](uint32_t) {
        EXPECT_TRUE(mFrameWork->RemoveSystemService(idler));
        // The tick pass has already ended and released self and victim, so only the idler is alive
        // during the idle pass of the same Tick.
        EXPECT_EQ(TestService::sLive, 1);
    };
    mFrameWork->Tick();
    EXPECT_EQ(mJournal.With("tick "), (std::vector<std::string>{"self 0", "victim 0"}));
    EXPECT_EQ(mJournal.With("idle "), (std::vector<std::string>{"idler 1"}));
    EXPECT_EQ(TestService::sLive, 0);
}

TEST_F(TickListTest, QuitPostedFromAnotherThreadEndsTheLoopWithItsCode) {
    cKRAutoRef<cIKRSystemService> ticker(Ticker(&mJournal, 1, 0, "t"));
    mFrameWork->AddToTickList(ticker);
    mFrameWork->SetIdleTicking(true);
    // The quit may arrive before or after MessageLoop starts waiting; the code must come through
    // in both cases.
    std::thread quitter([this] { mFrameWork->Quit(5); });
    int32_t code = mFrameWork->MessageLoop();
    quitter.join();
    EXPECT_EQ(code, 5);
    EXPECT_EQ(KRGetExitCode(), 5);
}

TEST_F(TickListTest, LoopWaitsWithoutTickingAndDispatchesToWindows) {
    // Static because the window procedure is a lambda without captures, as a plain function
    // pointer requires. It is cleared first since it would keep its contents if the test ran again
    // in the same process.
    static std::vector<uint32_t> seen;
    seen.clear();
    platform::WindowHandle window = platform::CreateWindowHandle(
        [](platform::WindowHandle, uint32_t message, platform::WParam, platform::LParam) -> platform::LResult {
            seen.push_back(message);
            return 0;
        });
    cKRAutoRef<cIKRSystemService> ticker(Ticker(&mJournal, 1, 0, "t"));
    mFrameWork->AddToTickList(ticker);
    mFrameWork->SetIdleTicking(false);
    std::thread poster([window] {
        platform::PostMessage(window, platform::WM_USER + 1, 0, 0);
        platform::PostMessage(window, platform::WM_USER + 2, 0, 0);
        // Posted after the two user messages, so the loop must dispatch both before it ends with
        // -1.
        platform::PostQuitMessage(-1);
    });
    int32_t code = mFrameWork->MessageLoop();
    poster.join();
    EXPECT_EQ(code, -1);
    EXPECT_EQ(seen, (std::vector<uint32_t>{platform::WM_USER + 1, platform::WM_USER + 2}));
    EXPECT_TRUE(mJournal.events.empty());  // no tick while idle ticking is off
    platform::DestroyWindowHandle(window);
}

TEST_F(TickListTest, QuitByFlagEndsAfterTheTick) {
    mFrameWork->SetQuitByFlag(true);
    mFrameWork->SetIdleTicking(true);
    auto* quitter = Ticker(&mJournal, 1, 0, "q");
    mFrameWork->AddToTickList(quitter);
    quitter->onTick = [&](uint32_t n) {
        // Ticks are numbered from 0, so quitting in tick 2 lets that tick finish and leaves a tick
        // count of 3.
        if (n == 2) mFrameWork->Quit(7);
    };
    EXPECT_EQ(mFrameWork->MessageLoop(), 7);
    EXPECT_EQ(KRGetExitCode(), 7);
    EXPECT_EQ(mFrameWork->GetTickCount(), 3u);
    // Quitting by flag must leave no quit message in the queue, where a later loop would find it.
    EXPECT_EQ(platform::PendingMessageCount(), 0u);
}

TEST_F(TickListTest, FrameClockLimitsItsStep) {
    // The steps between readings are 16, 5000 and 16. The clock cuts the middle one to 2000, so
    // its time runs 0, 16, 2016, 2032. The last step is again 16 because it is measured from the
    // previous raw reading, not from the shortened time.
    const uint32_t readings[] = {0, 16, 5016, 5032};
    size_t next = 0;
    // The reader captures next by reference, so the loop below moves the clock's source simply by
    // advancing the index.
    auto* clock = new cKRFrameClock([&] { return readings[next]; });
    ASSERT_TRUE(mFrameWork->AddSystemService(clock));
    ASSERT_TRUE(clock->Init());
    const uint32_t times[] = {0, 16, 2016, 2032}, steps[] = {0, 16, 2000, 16};
    for (next = 0; next < 4; ++next) {
        mFrameWork->OnTick(uint32_t(next));
        EXPECT_EQ(clock->GetCurrentTime(), times[next]) << next;
        EXPECT_EQ(clock->GetLastStep(), steps[next]) << next;
    }
    EXPECT_EQ(clock->GetTickCount(), 4u);
    EXPECT_TRUE(clock->Shutdown());
    cKRAutoRef<cIKRFrameClock> face;
    // Shutdown does not unregister the clock: the framework still finds it by its service id.
    EXPECT_TRUE(mFrameWork->GetSystemService(cKRFrameClock::kServiceID, cIKRFrameClock::kIID, face.ReceiveVoid()));
}

TEST_F(TickListTest, AServiceMayTickTheFrameWorkFromItsOwnTick) {
    auto* outer = Ticker(&mJournal, 1, 9, "outer");
    auto* inner = Ticker(&mJournal, 2, 1, "inner");
    mFrameWork->AddToTickList(outer);
    mFrameWork->AddToTickList(inner);
    outer->onTick = [&](uint32_t n) {
        if (n == 0) {
            mFrameWork->RemoveFromTickList(inner);  // released only when the outer pass ends
            // The nested pass takes number 1 and no longer contains inner. It calls this lambda
            // again, where the test for n == 0 stops the recursion.
            mFrameWork->Tick();
            // The end of the nested pass must not release inner, because the outer pass still has
            // to tick it.
            EXPECT_EQ(TestService::sLive, 2);
        }
    };
    mFrameWork->Tick();
    EXPECT_EQ(mJournal.With("tick "), (std::vector<std::string>{"outer 0", "outer 1", "inner 0"}));
    EXPECT_EQ(TestService::sLive, 1);
}
