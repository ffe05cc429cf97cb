#include "framework/threads/BQCallbackThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/tests/TestSupport.h"

namespace {


struct Log {
    std::mutex lock;
    std::vector<uintptr_t> calls;
    static void Record(uintptr_t argument) {
        Log* log = Instance();
        std::lock_guard guard(log->lock);
        log->calls.push_back(argument);
    }
    static Log*& Instance() {
        static Log* current = nullptr;
        return current;
    }
    size_t Count(uintptr_t argument) {
        std::lock_guard guard(lock);
        return size_t(std::count(calls.begin(), calls.end(), argument));
    }
    size_t Size() {
        std::lock_guard guard(lock);
        return calls.size();
    }
};

// Returns once a marker entry due `delay` milliseconds from now has fired. Every pass that
// began before the call has finished by then; and since entries due together fire in queue
// order, an entry already queued that falls due again within the delay (a one-shot kept,
// a removed entry still there) has fired again before the marker.
void FireMarker(cBQCallbackThread& thread, uint32_t delay = 0) {
    static std::atomic<int> marks{0};
    int before = marks;
    thread.AddCallback([](uintptr_t) { ++marks; }, 0, delay, true, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return marks > before; }));
}

class CallbackThreadTest : public ::testing::Test {
protected:
    void SetUp() override { Log::Instance() = &log; }
    void TearDown() override { Log::Instance() = nullptr; }
    Log log;
};

TEST_F(CallbackThreadTest, IdsCountFromOneAndOneShotFiresOnce) {
    cBQCallbackThread thread(false);
    EXPECT_EQ(thread.AddCallback(Log::Record, 1, 0, true, false), 1u);
    EXPECT_EQ(thread.AddCallback(Log::Record, 2, 1, true, false), 2u);
    uint32_t third = thread.AddCallback(Log::Record, 3, 3, true, false);
    EXPECT_EQ(third, 3u);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Size() == 3; }));
    FireMarker(thread, 3);  // the longest interval: a one-shot kept would fire again first
    EXPECT_EQ(log.Size(), 3u);
    EXPECT_FALSE(thread.RemoveCallback(third));
    EXPECT_EQ(thread.GetCallbackCount(), 0u);
    EXPECT_NE(thread.GetThreadId(), 0u);
}

TEST_F(CallbackThreadTest, EntriesDueTogetherFireInQueueOrder) {
    cBQCallbackThread thread(false);
    // Added inside one callback, so all are queued before the next pass looks at them.
    static cBQCallbackThread* target = nullptr;
    target = &thread;
    thread.AddCallback(
        [](uintptr_t) {
            for (uintptr_t i = 10; i < 15; ++i) target->AddCallback(Log::Record, i, 0, true, false);
        },
        0, 0, true, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Size() == 5; }));
    std::lock_guard guard(log.lock);
    EXPECT_EQ(log.calls, (std::vector<uintptr_t>{10, 11, 12, 13, 14}));
}

TEST_F(CallbackThreadTest, RepeatingEntryFiresUntilRemoved) {
    cBQCallbackThread thread(false);
    uint32_t id = thread.AddCallback(Log::Record, 7, 1, false, false);
    uint32_t rate = thread.AddCallback(Log::Record, 8, 1, false, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Count(7) >= 3 && log.Count(8) >= 3; }));
    EXPECT_TRUE(thread.RemoveCallback(id));
    EXPECT_TRUE(thread.RemoveCallback(rate));
    EXPECT_FALSE(thread.RemoveCallback(id));
    // A pass already under way may still call each once.
    FireMarker(thread);
    size_t settled = log.Size();
    FireMarker(thread, 1);  // their interval: an entry left queued would fire again first
    EXPECT_EQ(log.Size(), settled);
}

TEST_F(CallbackThreadTest, IdleWorkerWakesForAnEntryAddedLater) {
    cBQCallbackThread thread(false);
    thread.AddCallback(Log::Record, 1, 0, true, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return log.Size() == 1; }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return thread.IsWorkerParked(); }));
    // A long entry first, then a short one: the short one must not wait for the long one.
    thread.AddCallback(Log::Record, 2, 60u * 60 * 1000, true, false);
    thread.AddCallback(Log::Record, 3, 1, true, false);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return log.Count(3) == 1; }));
    EXPECT_EQ(log.Count(2), 0u);
}

// Thousands of one-shots from several threads, added while the worker parks and runs;
// a lost wake-up would leave some unfired past the deadline.
TEST_F(CallbackThreadTest, StressAllOneShotsFromSeveralThreadsFire) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2500;
    static std::atomic<int> fired{0};
    fired = 0;
    cBQCallbackThread thread(false);
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t) {
        adders.emplace_back([&thread, t] {
            for (int i = 0; i < kPerThread; ++i) {
                uint32_t delay = uint32_t((i * 7 + t) % 5);
                EXPECT_NE(thread.AddCallback([](uintptr_t) { ++fired; }, 0, delay, true, false), 0u);
                if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    for (auto& a : adders) a.join();
    EXPECT_TRUE(testsupport::WaitUntil([] { return fired == kThreads * kPerThread; }, std::chrono::seconds(30))) << fired;
    EXPECT_EQ(thread.GetCallbackCount(), 0u);
}

TEST_F(CallbackThreadTest, ReferenceCountingIsOptional) {
    cBQCallbackThread plain(false);
    EXPECT_EQ(plain.AddRef(), 1u);
    EXPECT_EQ(plain.Release(), 1u);

    auto* counted = new cBQCallbackThread(true);
    EXPECT_EQ(counted->AddRef(), 1u);
    counted->AddCallback(Log::Record, 1, 60000, false, false);
    cIBQCallbackThread* queried = nullptr;
    EXPECT_TRUE(counted->QueryInterface(cIBQCallbackThread::kIID, reinterpret_cast<void**>(&queried)));
    EXPECT_EQ(queried->Release(), 1u);
    EXPECT_EQ(counted->Release(), 0u);  // stops and joins its worker
}

// Holds the worker in a callback until opened.
struct Gate {
    std::atomic<bool> entered{false}, open{false};
    static void Hold(uintptr_t self) {
        auto* gate = reinterpret_cast<Gate*>(self);
        gate->entered = true;
        while (!gate->open) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

// A callback that destroys the thread running it: by its last Release or by delete.
struct SelfDestruction {
    cBQCallbackThread* thread;
    bool counted;
    std::atomic<bool> done{false};
    static void Destroy(uintptr_t self) {
        auto* destruction = reinterpret_cast<SelfDestruction*>(self);
        if (destruction->counted)
            destruction->thread->Release();
        else
            delete destruction->thread;
        destruction->done = true;
    }
};

TEST_F(CallbackThreadTest, ACallbackMayDestroyItsOwnThread) {
    for (bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "last release" : "delete");
        auto* thread = new cBQCallbackThread(counted);
        thread->AddRef();
        SelfDestruction destruction{thread, counted};
        // With the worker held, the destroying entry and one behind it fall due together.
        Gate gate;
        thread->AddCallback(Gate::Hold, reinterpret_cast<uintptr_t>(&gate), 0, true, false);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return gate.entered.load(); }));
        const uint32_t worker = thread->GetThreadId();
        thread->AddCallback(SelfDestruction::Destroy, reinterpret_cast<uintptr_t>(&destruction), 0, true, false);
        thread->AddCallback(Log::Record, 7, 0, true, false);
        gate.open = true;
        ASSERT_TRUE(testsupport::WaitUntil([&] { return destruction.done.load(); }));
        // The worker leaves its loop once the callback returns, and a touch of the freed
        // object on the way out is what the sanitizer catches: wait until it has ended.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::ThreadEnded(worker); }));
        EXPECT_EQ(log.Count(7), 0u);  // nothing starts once the object is gone
    }
}

TEST_F(CallbackThreadTest, PriorityReachesTheWorker) {
    cBQCallbackThread thread(false);
    EXPECT_EQ(thread.GetPriority(), 3);
    EXPECT_TRUE(thread.SetPriority(2));
    thread.AddCallback(Log::Record, 1, 0, true, false);
    EXPECT_EQ(thread.GetPriority(), 2);
}

}  // namespace
