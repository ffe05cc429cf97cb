/*
 * Checks how events keep or consume a signal, and how thread names are shortened.
 */
#include "platform/Event.h"
#include "platform/ThreadControl.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::Event;
using platform::WaitResult;

TEST(Event, AutoResetLatchesASignalWithNoWaiter) {
    Event e(false, false);
    e.Set();
    EXPECT_EQ(e.Wait(0), WaitResult::Signaled);
    // The first wait consumed the signal, so this one runs its full timeout.
    EXPECT_EQ(e.Wait(1000), WaitResult::TimedOut);
}

TEST(Event, ManualResetStaysSetForEveryWaiter) {
    Event e(true, false);
    // Set may come before or after this wait begins; the outcome is the same.
    std::thread waiter([&] { EXPECT_EQ(e.Wait(platform::kWaitForever), WaitResult::Signaled); });
    e.Set();
    waiter.join();
    EXPECT_EQ(e.Wait(0), WaitResult::Signaled);
    e.Reset();
    EXPECT_EQ(e.Wait(0), WaitResult::TimedOut);
}

TEST(ThreadControl, LongNamesAreCutForTheSystem) {
    std::string seen;
    std::thread([&] {
        platform::SetCurrentThreadName("cKRLogAsynchOutput");
        seen = platform::CurrentThreadSystemName();
    }).join();
    // Linux keeps 15 characters plus the terminating null.
    EXPECT_EQ(seen, "cKRLogAsynchOut");
}

}  // namespace
