/*
 * Checks when a signal is kept, consumed or lost for the two kinds of event. An auto-reset event
 * hands each signal to one waiter, while a manual-reset event stays set until it is reset or
 * pulsed. Tests with blocked threads use a helper that starts the waiters, holds the test back
 * until they are counted as waiting, and tallies those released by a signal.
 */
#include "framework/threads/BQEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/threads/BQThread.h"

namespace {

TEST(BQEvent, AutoResetSignalSetWithoutWaiterIsKeptForOneWaiter) {
    cBQEvent event(0);
    EXPECT_TRUE(event.IsValid());
    EXPECT_FALSE(event.IsManualReset());
    EXPECT_EQ(event.Wait(0), kBQWaitTimedOut);
    event.Set();
    EXPECT_EQ(event.Wait(0), kBQWaitSignaled);
    EXPECT_EQ(event.Wait(0), kBQWaitTimedOut);
}

TEST(BQEvent, ManualResetStaysSignalledUntilReset) {
    cBQEvent event(1);
    event.Set();
    EXPECT_EQ(event.Wait(1000), kBQWaitSignaled);
    // Returns at once even without a time limit, because the wait before it did not consume the
    // signal.
    EXPECT_EQ(event.Wait(kBQWaitForever), kBQWaitSignaled);
    event.Reset();
    EXPECT_EQ(event.Wait(999), kBQWaitTimedOut);
}

TEST(BQEvent, PulseWithoutWaiterIsLostAndClearsTheSignal) {
    for (int32_t manual : {0, 1}) {
        cBQEvent event(manual);
        event.Pulse();
        EXPECT_EQ(event.Wait(0), kBQWaitTimedOut);
        event.Set();
        event.Pulse();
        EXPECT_EQ(event.Wait(0), kBQWaitTimedOut) << manual;
    }
}

// Waiters blocked on the event; counts how many got through.
struct Waiters {
    cBQEvent& event;
    std::atomic<int> released{0};
    std::vector<std::thread> threads;
    // Returns only when the event counts all the threads as waiting; a Pulse sent earlier would be
    // lost on those not yet blocked.
    Waiters(cBQEvent& e, int count) : event(e) {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] {
                if (event.Wait(30u * 1000 * 1000) == kBQWaitSignaled) ++released;
            });
        while (event.GetWaiterCount() < count) KRSleepMicroseconds(1000);
    }
    // Must run before the object is destroyed, since destroying a std::thread that is still
    // joinable ends the program.
    void Join() {
        for (auto& t : threads) t.join();
    }
};

TEST(BQEvent, ManualPulseReleasesEveryWaiterAutoPulseOne) {
    cBQEvent manual(1);
    Waiters all(manual, 3);
    manual.Pulse();
    all.Join();
    EXPECT_EQ(all.released, 3);
    EXPECT_EQ(manual.Wait(0), kBQWaitTimedOut);

    cBQEvent automatic(0);
    Waiters some(automatic, 2);
    automatic.Pulse();
    while (some.released < 1) KRSleepMicroseconds(1000);
    EXPECT_EQ(automatic.GetWaiterCount(), 1);  // the other still waits
    EXPECT_EQ(some.released, 1);
    // Frees the second waiter; without it Join would block until that wait ran out, and released
    // would stay at 1.
    automatic.Set();
    some.Join();
    EXPECT_EQ(some.released, 2);
}

TEST(BQEvent, EachSetReleasesOneAutoResetWaiter) {
    cBQEvent event(0);
    Waiters waiters(event, 4);
    // A Set on an event still set is not counted twice, so each waits for its waiter.
    for (int i = 0; i < 4; ++i) {
        event.Set();
        while (waiters.released < i + 1) KRSleepMicroseconds(1000);
        EXPECT_EQ(event.Wait(0), kBQWaitTimedOut);  // taken by exactly one waiter
    }
    waiters.Join();
    EXPECT_EQ(waiters.released, 4);
}

}  // namespace
