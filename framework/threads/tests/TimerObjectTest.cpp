#include "framework/threads/KRTimerObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "framework/com/KRFrameWork.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/threads/KRTimerService.h"
#include "platform/Clock.h"
#include "platform/ThreadControl.h"
#include "platform/tests/TestSupport.h"

namespace {


void Count(uintptr_t counter) { ++*reinterpret_cast<std::atomic<int>*>(counter); }

struct Owner : cKRUnknownBaseMT {
    std::atomic<bool>* destroyed;
    explicit Owner(std::atomic<bool>* flag) : destroyed(flag) {}
    ~Owner() override { *destroyed = true; }
};

// Queues a marker due `delay` milliseconds from now and waits for it: the pass that was
// running is over, and since entries due together fire in queue order, an entry already
// queued that falls due again within the delay has fired again before the marker. The
// marker touches only a static counter, which outlives the waiting test.
void FinishPass(cIBQCallbackThread* thread, uint32_t delay = 0) {
    static std::atomic<int> marks{0};
    int before = marks;
    thread->AddCallback([](uintptr_t) { ++marks; }, 0, delay, true, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return marks > before; }));
}

TEST(KRTimerObject, StartNeedsAFunctionAndIsNotRepeated) {
    cKRTimerObject timer;
    EXPECT_FALSE(timer.Start(10, nullptr));
    EXPECT_FALSE(timer.IsRunning());
    std::atomic<int> calls{0};
    timer.SetCallback(Count, reinterpret_cast<uintptr_t>(&calls));
    EXPECT_TRUE(timer.StartOnce(0, nullptr));  // the stored period, 1000 ms
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_FALSE(timer.Start(10, nullptr));
    uint32_t period = 0;
    timer.GetPeriod(&period);
    EXPECT_EQ(period, 1000u);
    uint32_t first = 0;
    timer.GetFirstInterval(&first);
    EXPECT_EQ(first, 100u);
    EXPECT_TRUE(timer.Stop());
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(calls, 0);
}

TEST(KRTimerObject, OneShotFiresOnceAndReleasesItsOwner) {
    std::atomic<bool> ownerGone{false};
    auto* owner = new Owner(&ownerGone);
    owner->AddRef();
    std::atomic<int> calls{0};
    cKRTimerObject timer;
    timer.SetCallback(Count, reinterpret_cast<uintptr_t>(&calls));
    ASSERT_TRUE(timer.StartOnce(2, owner));
    owner->Release();  // the timer keeps it alive until the call
    EXPECT_TRUE(testsupport::WaitUntil([&] { return calls == 1 && !timer.IsRunning(); }));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ownerGone.load(); }));
    // A marker due one period from now: a timer that fired again would do so before it.
    FinishPass(timer.GetCallbackThread(), 2);
    EXPECT_EQ(calls, 1);
}

TEST(KRTimerObject, RepeatingTimerFiresUntilStoppedAndPeriodChangeRestarts) {
    std::atomic<int> calls{0};
    cKRTimerObject timer;
    timer.SetCallback(Count, reinterpret_cast<uintptr_t>(&calls));
    ASSERT_TRUE(timer.Start(60u * 60 * 1000, nullptr));
    timer.SetPeriod(1);  // restarts at once with the short period
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return calls >= 3; }));
    timer.Stop();
    // A pass already under way may still call it once; a marker queued now fires after it.
    FinishPass(timer.GetCallbackThread());
    int settled = calls;
    // A marker due one period from now: a timer still running would fire again before it.
    FinishPass(timer.GetCallbackThread(), 1);
    EXPECT_EQ(calls, settled);
}

// Holds the callback thread inside a callback until released.
struct Gate {
    std::atomic<bool> entered{false}, open{false};
    static void Hold(uintptr_t self) {
        auto* gate = reinterpret_cast<Gate*>(self);
        gate->entered = true;
        while (!gate->open) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};


TEST(KRTimerObject, TimerDestroyedAfterItsCallWasTakenForThePassNeverRuns) {
    cBQCallbackThread* thread = BQGetStaticCallbackThread();
    Gate first, second;
    thread->AddCallback(Gate::Hold, reinterpret_cast<uintptr_t>(&first), 0, true, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return first.entered.load(); }));
    // While the worker is held, queue a second gate and the timer: both fall due, so the
    // next pass takes both, the gate first.
    thread->AddCallback(Gate::Hold, reinterpret_cast<uintptr_t>(&second), 0, true, false);
    std::atomic<int> calls{0};
    auto* timer = new cKRTimerObject;
    ASSERT_EQ(timer->GetCallbackThread(), thread);
    timer->SetCallback(Count, reinterpret_cast<uintptr_t>(&calls));
    ASSERT_TRUE(timer->StartOnce(1, nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    first.open = true;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return second.entered.load(); }));
    delete timer;  // its call is already in the running pass
    second.open = true;
    // A marker queued behind it shows the pass (and the timer's turn) is over.
    FinishPass(thread);
    EXPECT_EQ(calls, 0);
}

// Stops its timer and starts it again as a long one-shot.
struct Restarter {
    cKRTimerObject* timer;
    static void Run(uintptr_t self) {
        cKRTimerObject* timer = reinterpret_cast<Restarter*>(self)->timer;
        timer->Stop();
        timer->StartOnce(60u * 60 * 1000, nullptr);
    }
};

TEST(KRTimerObject, FiringTakenBeforeARestartDoesNotCountForTheNewStart) {
    std::atomic<int> calls{0};
    cKRTimerObject timer;
    timer.SetCallback(Count, reinterpret_cast<uintptr_t>(&calls));
    cIBQCallbackThread* thread = timer.GetCallbackThread();
    size_t before = BQGetStaticCallbackThread()->GetCallbackCount();
    Gate gate;
    thread->AddCallback(Gate::Hold, reinterpret_cast<uintptr_t>(&gate), 0, true, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return gate.entered.load(); }));
    // The next pass takes the restarter, then the timer's firing of its first start.
    Restarter restarter{&timer};
    thread->AddCallback(Restarter::Run, reinterpret_cast<uintptr_t>(&restarter), 0, true, false);
    ASSERT_TRUE(timer.StartOnce(1, nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    gate.open = true;
    FinishPass(thread);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(timer.IsRunning());  // the new start is still pending
    timer.Stop();
    EXPECT_EQ(BQGetStaticCallbackThread()->GetCallbackCount(), before);  // and Stop took it off
}

TEST(KRTimerObject, NewTimerAtADestroyedTimersAddressGetsNoneOfItsFirings) {
    alignas(cKRTimerObject) unsigned char storage[sizeof(cKRTimerObject)];
    std::atomic<int> oldCalls{0}, newCalls{0};
    auto* old = new (storage) cKRTimerObject;
    old->SetCallback(Count, reinterpret_cast<uintptr_t>(&oldCalls));
    cIBQCallbackThread* thread = old->GetCallbackThread();
    Gate first, second;
    thread->AddCallback(Gate::Hold, reinterpret_cast<uintptr_t>(&first), 0, true, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return first.entered.load(); }));
    // The next pass takes the second gate, then the old timer's firing.
    thread->AddCallback(Gate::Hold, reinterpret_cast<uintptr_t>(&second), 0, true, false);
    ASSERT_TRUE(old->StartOnce(1, nullptr));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    first.open = true;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return second.entered.load(); }));
    old->~cKRTimerObject();
    auto* fresh = new (storage) cKRTimerObject;
    fresh->SetCallback(Count, reinterpret_cast<uintptr_t>(&newCalls));
    ASSERT_TRUE(fresh->StartOnce(60u * 60 * 1000, nullptr));
    second.open = true;
    FinishPass(thread);
    EXPECT_EQ(oldCalls, 0);
    EXPECT_EQ(newCalls, 0);
    EXPECT_TRUE(fresh->IsRunning());
    fresh->~cKRTimerObject();
}

TEST(KRTimerObject, StopAndDestructionTakeTheEntryOffTheThread) {
    cBQCallbackThread* thread = BQGetStaticCallbackThread();
    size_t before = thread->GetCallbackCount();
    std::atomic<int> calls{0};
    cKRTimerObject stopped;
    stopped.SetCallback(Count, reinterpret_cast<uintptr_t>(&calls));
    ASSERT_TRUE(stopped.StartOnce(60u * 60 * 1000, nullptr));
    auto* destroyed = new cKRTimerObject;
    destroyed->SetCallback(Count, reinterpret_cast<uintptr_t>(&calls));
    ASSERT_TRUE(destroyed->Start(60u * 60 * 1000, nullptr));
    EXPECT_EQ(thread->GetCallbackCount(), before + 2);
    stopped.Stop();
    delete destroyed;
    EXPECT_EQ(thread->GetCallbackCount(), before);
    EXPECT_EQ(calls, 0);
}

TEST(KRTimerObject, UsesTheTimerServiceThreadWhenOneIsRegistered) {
    {
        cKRTimerObject alone;
        EXPECT_EQ(alone.GetCallbackThread(), BQGetStaticCallbackThread());
        EXPECT_FALSE(alone.SetUseService(true));
        EXPECT_TRUE(alone.SetUseService(false));
    }
    auto* framework = new cKRFrameWork;
    KRSetFrameWork(framework);
    auto* service = new cKRTimerService;
    ASSERT_TRUE(framework->AddSystemService(service));
    {
        std::atomic<int> calls{0};
        cKRTimerObject timer;
        EXPECT_EQ(timer.GetCallbackThread(), service->GetCallbackThread());
        timer.SetCallback(Count, reinterpret_cast<uintptr_t>(&calls));
        ASSERT_TRUE(timer.StartOnce(1, nullptr));
        EXPECT_TRUE(testsupport::WaitUntil([&] { return calls == 1; }));
        EXPECT_TRUE(timer.SetUseService(false));
        EXPECT_EQ(timer.GetCallbackThread(), BQGetStaticCallbackThread());
    }
    framework->RemoveSystemService(service);
    KRClearFrameWork();
    delete framework;  // its Release never destroys it
}

// Deletes the timer it is the callback of, once the start that armed it has returned: the
// owner's call must not run on a deleted timer, whoever deletes it.
struct SelfDeleting {
    cKRTimerObject* timer = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    uint64_t worker = 0;  // the thread it ran on, written before done
    static void Run(uintptr_t self) {
        auto* deleting = reinterpret_cast<SelfDeleting*>(self);
        deleting->worker = platform::CurrentThreadId();
        if (!testsupport::WaitUntil([&] { return deleting->started.load(); })) return;
        delete deleting->timer;
        deleting->done = true;
    }
};

TEST(KRTimerObject, TimerDeletedInItsCallbackAfterTheServiceWentAway) {
    auto* framework = new cKRFrameWork;
    KRSetFrameWork(framework);
    auto* service = new cKRTimerService;
    ASSERT_TRUE(framework->AddSystemService(service));
    SelfDeleting deleting;
    deleting.timer = new cKRTimerObject;
    ASSERT_EQ(deleting.timer->GetCallbackThread(), service->GetCallbackThread());
    deleting.timer->SetCallback(SelfDeleting::Run, reinterpret_cast<uintptr_t>(&deleting));
    framework->RemoveSystemService(service);  // the timer now holds the thread's last reference
    KRClearFrameWork();
    delete framework;
    ASSERT_TRUE(deleting.timer->StartOnce(1, nullptr));
    deleting.started = true;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return deleting.done.load(); }));
    // The worker leaves its loop, where the sanitizer would catch a freed object, and ends.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::ThreadEnded(deleting.worker); }));
}

}  // namespace
