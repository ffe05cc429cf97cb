/*
 * Exercises cBQThread and the free sleep, suspend and main-thread calls on real threads. Most
 * tests hand Start a function or a runnable and join with WaitForExit before they read the exit
 * code or the plain fields the body wrote. Where a test must act while the thread is still
 * running, an atomic gate or phase counter holds the body until the test moves it on.
 */
#include "framework/threads/BQThread.h"
#include "framework/threads/KRMainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/ThreadControl.h"

namespace {

// The argument is the number itself, not an address, so Start with 5 must end in exit code 5.
uint32_t ReturnArgument(void* argument) { return uint32_t(reinterpret_cast<uintptr_t>(argument)); }

// Blocks until released, so tests control how long the thread runs.
struct Gate {
    std::atomic<bool> open{false};
    static uint32_t Body(void* self) {
        auto* gate = static_cast<Gate*>(self);
        while (!gate->open.load()) KRSleepMicroseconds(1000);
        return 7;
    }
};

// Run writes these fields on the started thread without a lock, so a test may read them only after
// WaitForExit has returned.
struct RecordingRunnable : cIBQRunnable {
    cBQThread* seen = nullptr;
    std::string systemName;
    uint32_t selfWait = 99;
    uint32_t Run(cBQThread* thread) override {
        seen = thread;
        systemName = platform::CurrentThreadSystemName();
        // The thread waits here for its own end. Unless that is refused, Run never returns and the
        // test hangs.
        selfWait = uint32_t(thread->WaitForExit(kBQWaitForever));
        return 42;
    }
};

TEST(BQThread, RunsFunctionAndReportsExitCodeAndCanRestart) {
    cBQThread thread;
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start(ReturnArgument, reinterpret_cast<void*>(uintptr_t(5))));
    EXPECT_EQ(thread.WaitForExit(kBQWaitForever), kBQWaitSignaled);
    uint32_t code = 0;
    EXPECT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 5u);
    // Starts at 1 so that the 0 checked below must have been written by the failing call.
    uint32_t id = 1;
    EXPECT_FALSE(thread.GetThreadId(&id));
    EXPECT_EQ(id, 0u);

    ASSERT_TRUE(thread.Start(ReturnArgument, reinterpret_cast<void*>(uintptr_t(6))));
    EXPECT_EQ(thread.WaitForExit(kBQWaitForever), kBQWaitSignaled);
    EXPECT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 6u);
}

TEST(BQThread, StartWhileRunningFailsAndWaitTimesOut) {
    Gate gate;
    cBQThread thread;
    ASSERT_TRUE(thread.Start(Gate::Body, &gate));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start(Gate::Body, &gate));
    uint32_t id = 0;
    EXPECT_TRUE(thread.GetThreadId(&id));
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, KRGetCurrentThreadId(nullptr));
    EXPECT_EQ(thread.WaitForExit(2000), kBQWaitTimedOut);
    uint32_t code = 0;
    EXPECT_FALSE(thread.GetExitCode(&code));
    // Opening has to come before the endless wait, which would otherwise never return. That wait
    // also keeps the gate, a local, alive until the body has stopped reading it.
    gate.open = true;
    EXPECT_EQ(thread.WaitForExit(kBQWaitForever), kBQWaitSignaled);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.GetExitCode(&code));
    EXPECT_EQ(code, 7u);
}

TEST(BQThread, RunnableGetsItsThreadAndSelfWaitFails) {
    RecordingRunnable runnable;
    cBQThread thread;
    ASSERT_TRUE(thread.Start(&runnable));
    EXPECT_EQ(thread.WaitForExit(kBQWaitForever), kBQWaitSignaled);
    EXPECT_EQ(runnable.seen, &thread);
    EXPECT_EQ(runnable.selfWait, uint32_t(kBQWaitFailed));
    uint32_t code = 0;
    thread.GetExitCode(&code);
    EXPECT_EQ(code, 42u);
}

TEST(BQThread, NameAndPriorityBeforeStartAreKeptAndApplied) {
    cBQThread thread;
    EXPECT_EQ(thread.GetPriority(), kBQPriorityNormal);
    EXPECT_TRUE(thread.SetPriority(kBQPriorityBelowNormal));
    EXPECT_EQ(thread.GetPriority(), kBQPriorityBelowNormal);
    // Both values are refused without touching the stored priority, which still reads BelowNormal
    // at the end of the test.
    EXPECT_FALSE(thread.SetPriority(7));
    EXPECT_FALSE(thread.SetPriority(-1));

    const char* longName = "cKRResourcePackageOpener";
    EXPECT_FALSE(thread.SetName(longName));  // no thread yet to take it
    EXPECT_EQ(thread.GetName(), longName);

    RecordingRunnable runnable;
    ASSERT_TRUE(thread.Start(&runnable));
    thread.WaitForExit(kBQWaitForever);
    // The 24-character name reaches the system cut to 15, as cKRResourcePack, while GetName still
    // gives it whole.
    EXPECT_EQ(runnable.systemName, std::string(longName).substr(0, 15));
    EXPECT_EQ(thread.GetName(), longName);
    EXPECT_EQ(thread.GetPriority(), kBQPriorityBelowNormal);
}

// The thread reads its own system name once the gate opens.
struct NamingGate {
    std::atomic<bool> open{false};
    std::string systemName;
    static uint32_t Body(void* self) {
        auto* gate = static_cast<NamingGate*>(self);
        while (!gate->open.load()) KRSleepMicroseconds(1000);
        gate->systemName = platform::CurrentThreadSystemName();
        return 0;
    }
};

TEST(BQThread, NameGivenWhileRunningReachesTheSystem) {
    NamingGate gate;
    cBQThread thread;
    ASSERT_TRUE(thread.Start(NamingGate::Body, &gate));
    EXPECT_TRUE(thread.SetName("cBQCallbackThread"));
    EXPECT_TRUE(thread.SetPriority(kBQPriorityLowest));
    EXPECT_EQ(thread.GetPriority(), kBQPriorityLowest);
    gate.open = true;
    thread.WaitForExit(kBQWaitForever);
    // The name has 17 characters: a smaller system limit cuts it, and substr leaves it whole under
    // a larger one.
    EXPECT_EQ(gate.systemName, std::string("cBQCallbackThread").substr(0, platform::kSystemThreadNameMax));
}

struct Exiter {
    // Body gets a null argument, so the object it must call Exit on reaches it through this
    // static, which has to be set before Start.
    static cBQThread* thread;
    static uint32_t Body(void*) {
        struct Guard {
            bool* flag;
            ~Guard() { *flag = true; }
        };
        static bool unwound = false;
        Guard guard{&unwound};
        thread->Exit(11);
        return 0;  // not reached
    }
};
cBQThread* Exiter::thread = nullptr;

TEST(BQThread, ExitEndsTheThreadWithItsCode) {
    cBQThread thread;
    Exiter::thread = &thread;
    ASSERT_TRUE(thread.Start(Exiter::Body, nullptr));
    thread.WaitForExit(kBQWaitForever);
    uint32_t code = 0;
    EXPECT_TRUE(thread.GetExitCode(&code));
    // 11 comes from Exit; had that call returned, Body's own 0 would be here.
    EXPECT_EQ(code, 11u);
}

TEST(BQThread, WakeEndsSleepEarlyAndIsKeptUntilTheNextSleep) {
    struct Sleeper {
        cBQThread* thread;
        // 1 means about to sleep, 2 that the first sleep is over, 3 that the second Wake has been
        // sent. The body sets 1 and 2, the test sets 3.
        std::atomic<int> phase{0};
        uint32_t first = 0, second = 0;
        static uint32_t Body(void* self) {
            auto* s = static_cast<Sleeper*>(self);
            s->phase = 1;
            s->first = s->thread->Sleep(60u * 1000 * 1000);  // ended by Wake
            s->phase = 2;
            // A plain sleep here: an alertable one would take the pending Wake.
            while (s->phase != 3) std::this_thread::sleep_for(std::chrono::microseconds(500));
            s->second = s->thread->Sleep(60u * 1000 * 1000);  // Wake came before
            return 0;
        }
    } sleeper;
    cBQThread thread;
    sleeper.thread = &thread;
    ASSERT_TRUE(thread.Start(Sleeper::Body, &sleeper));
    while (sleeper.phase != 1) KRSleepMicroseconds(500);
    // Phase 1 is set just before Sleep, so this may arrive a moment early; the wake is then kept
    // and the sleep ends all the same.
    thread.Wake();
    while (sleeper.phase != 2) KRSleepMicroseconds(500);
    thread.Wake();
    // Only now, with the wake already pending, may the body enter its second sleep.
    sleeper.phase = 3;
    EXPECT_EQ(thread.WaitForExit(30u * 1000 * 1000), kBQWaitSignaled);
    EXPECT_EQ(sleeper.first, kBQSleepWoken);
    EXPECT_EQ(sleeper.second, kBQSleepWoken);
}

TEST(BQThread, SleepRoundsUpToWholeMilliseconds) {
    struct Case {
        uint32_t micros;
        uint64_t minimumMicros;
    };
    // Part of a millisecond counts as a whole one: 1 sleeps at least 1000 and 1001 at least 2000.
    // Only the lower bound is checked, as the system may oversleep.
    for (Case c : {Case{0, 0}, Case{1, 1000}, Case{1000, 1000}, Case{1001, 2000}}) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(KRSleepMicroseconds(c.micros), kBQSleepElapsed);
        auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(uint64_t(took.count()), c.minimumMicros) << c.micros;
    }
}

TEST(BQThread, SelfSuspensionWaitsForResumeAndAnEarlyResumeIsKept) {
    struct Parker {
        std::atomic<int> passes{0};
        static uint32_t Body(void* self) {
            auto* p = static_cast<Parker*>(self);
            // Three suspensions meet exactly three resumes: if early resumes were merged or one
            // were lost, the body would stay parked and the wait below would time out.
            for (int i = 0; i < 3; ++i) {
                BQSuspendCurrentThread();
                ++p->passes;
            }
            return 0;
        }
    } parker;
    cBQThread thread;
    ASSERT_TRUE(thread.Start(Parker::Body, &parker));
    for (int i = 0; i < 3; ++i) thread.Resume();  // may come before or after each suspension
    EXPECT_EQ(thread.WaitForExit(30u * 1000 * 1000), kBQWaitSignaled) << parker.passes;
    EXPECT_FALSE(BQSuspendCurrentThread());  // not a cBQThread thread
}

TEST(BQThread, ObjectDestroyedWhileRunningLeavesTheThreadRunning) {
    // Static because the thread outlives the object and, should the test give up waiting, the
    // test's own frame too.
    static std::atomic<bool> finished{false};
    static Gate gate;
    struct Body {
        static uint32_t Run(void*) {
            Gate::Body(&gate);
            finished = true;
            return 0;
        }
    };
    auto* thread = new cBQThread;
    ASSERT_TRUE(thread->Start(Body::Run, nullptr));
    thread->Destroy();
    gate.open = true;
    // No object is left to wait on, so this polls, giving up after 10000 sleeps of at least 1 ms,
    // ten seconds or more.
    for (int i = 0; i < 10000 && !finished; ++i) KRSleepMicroseconds(1000);
    EXPECT_TRUE(finished);
}

}  // namespace

namespace {

// The main thread is the process's first one: the test runner's, not a started thread's.
TEST(BQThread, OnlyTheFirstThreadIsTheMainThread) {
    EXPECT_TRUE(KRIsMainThread());
    // Starts true so that only the other thread's answer can make it false; join orders that write
    // before the check.
    bool other = true;
    std::thread([&other] { other = KRIsMainThread(); }).join();
    EXPECT_FALSE(other);
}

}  // namespace
