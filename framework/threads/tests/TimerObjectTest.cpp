#include "framework/threads/KRTimerObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/com/KRFrameWork.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/threads/KRTimerService.h"
#include "platform/Clock.h"

namespace {

template <class Condition>
bool WaitFor(Condition condition, int timeoutMillis = 20000) {
    uint64_t end = platform::MonotonicMilliseconds() + uint64_t(timeoutMillis);
    while (!condition()) {
        if (platform::MonotonicMilliseconds() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Count(uintptr_t counter) { ++*reinterpret_cast<std::atomic<int>*>(counter); }

struct Owner : cKRUnknownBaseMT {
    std::atomic<bool>* destroyed;
    explicit Owner(std::atomic<bool>* flag) : destroyed(flag) {}
    ~Owner() override { *destroyed = true; }
};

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
    EXPECT_TRUE(WaitFor([&] { return calls == 1 && !timer.IsRunning(); }));
    EXPECT_TRUE(WaitFor([&] { return ownerGone.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 1);
}

TEST(KRTimerObject, RepeatingTimerFiresUntilStoppedAndPeriodChangeRestarts) {
    std::atomic<int> calls{0};
    cKRTimerObject timer;
    timer.SetCallback(Count, reinterpret_cast<uintptr_t>(&calls));
    ASSERT_TRUE(timer.Start(60u * 60 * 1000, nullptr));
    timer.SetPeriod(1);  // restarts at once with the short period
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(WaitFor([&] { return calls >= 3; }));
    timer.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int settled = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, settled);
}

TEST(KRTimerObject, DestroyedTimerNeverFires) {
    std::atomic<int> calls{0};
    for (int i = 0; i < 50; ++i) {
        auto* timer = new cKRTimerObject;
        timer->SetCallback(Count, reinterpret_cast<uintptr_t>(&calls));
        timer->StartOnce(uint32_t(i % 3), nullptr);
        if (i % 2) std::this_thread::sleep_for(std::chrono::microseconds(300));
        int before = calls;
        delete timer;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        EXPECT_EQ(calls, before) << i;
    }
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
        EXPECT_TRUE(WaitFor([&] { return calls == 1; }));
        EXPECT_TRUE(timer.SetUseService(false));
        EXPECT_EQ(timer.GetCallbackThread(), BQGetStaticCallbackThread());
    }
    framework->RemoveSystemService(service);
    KRClearFrameWork();
    delete framework;  // its Release never destroys it
}

}  // namespace
