// Messaging and timers: posted-message throughput from another thread to delivery on the
// ticking thread, and the lateness of a 10 ms timer. Each is timed beside a plain
// standard-library reference doing the same hand-over.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/threads/BQCallbackThread.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRMessageServer2.h"
#include "platform/Clock.h"

namespace {

// In the throughput tests a spawned thread posts while the benchmark thread polls, and a round
// ends when the receiver's count reaches kMessages. Starting and joining that thread is timed for
// the servers and the reference alike. The lateness tests collect timestamps on a worker and turn
// them into counters once the samples are complete, while the wake-up tests compute each interval
// themselves and report it as manual time.
constexpr int kMessages = 20000;

// Lives on the benchmark's stack, so AddRef and Release return a constant and never delete it; it
// must be removed from the server before the function returns. The two totals are plain integers,
// so DoMessage has to run on the thread that polls count.
struct CountingTarget final : cIKRWinMessageReceiver {
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cKRMessage* record) override {
        sum += record->param1;
        ++count;
        return true;
    }
    // Not reset between rounds; each full round adds 0 + 1 + ... + 19999 = 199,990,000.
    uint64_t sum = 0;
    int count = 0;
};

// Follows the same lifetime and threading rules as CountingTarget, but reads its payload through
// the message interface.
struct CountingListener2 final : cIKRMessageTarget2 {
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cIKRMessage2* message) override {
        sum += message->GetData1();
        ++count;
        return true;
    }
    uint64_t sum = 0;
    int count = 0;
};

// One poster thread; the benchmark thread ticks the server until every record arrived.
void BM_PostToDelivery_MessageServer(benchmark::State& state) {
    // The outer cast goes down from the interface to the concrete class and applies any base-class
    // offset. Neither cast is checked at run time.
    cKRAutoRef<cKRMessageServer> server(
        static_cast<cKRMessageServer*>(static_cast<cIKRSystemService*>(cKRMessageServer::Create())));
    CountingTarget target;
    server->AddListener(&target, 1);
    for (auto _ : state) {
        // Has to be reset before the poster starts. Left at 20000 from the previous round, it
        // would end the polling loop at once.
        target.count = 0;
        std::thread poster([&] {
            for (int i = 0; i < kMessages; ++i) {
                // The record is a local of the loop body, so its lifetime ends right after
                // PostMessage returns.
                cKRMessage record{1, uintptr_t(i), 0, 0};
                server->PostMessage(&record, false);
            }
        });
        while (target.count < kMessages) server->DispatchPostedMessages();
        // The lambda captures locals by reference, and destroying a thread that is still joinable
        // would terminate the program.
        poster.join();
    }
    server->RemoveListener(&target, 1);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
// Wall time is used because the work is spread over two threads, and the CPU time of the benchmark
// thread alone would miss the poster. The option also adds "/real_time" to the name that main has
// to match.
BENCHMARK(BM_PostToDelivery_MessageServer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostToDelivery_MessageServer2(benchmark::State& state) {
    cKRAutoRef<cKRMessageServer2> server(
        static_cast<cKRMessageServer2*>(static_cast<cIKRSystemService*>(cKRMessageServer2::Create())));
    CountingListener2 listener;
    server->AddNotification(&listener, 1);
    for (auto _ : state) {
        listener.count = 0;
        std::thread poster([&] {
            for (int i = 0; i < kMessages; ++i) {
                // A new message is created for each post, so creation is timed along with
                // delivery. The poster's own reference is dropped at the end of each pass.
                cKRAutoRef<cIKRMessage2> message;
                server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid());
                message->SetType(1);
                message->SetData1(uint32_t(i));
                server->PostMessage(message, false);
            }
        });
        while (listener.count < kMessages) server->DispatchPostedMessages();
        poster.join();
    }
    server->RemoveNotification(&listener, 1);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostToDelivery_MessageServer2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: a mutex-guarded deque drained by the consumer in the same polling pattern.
void BM_PostToDelivery_Reference_MutexDeque(benchmark::State& state) {
    std::mutex lock;
    std::deque<cKRMessage> queue;
    uint64_t sum = 0;
    for (auto _ : state) {
        int delivered = 0;
        std::thread poster([&] {
            for (int i = 0; i < kMessages; ++i) {
                std::lock_guard guard(lock);
                queue.push_back(cKRMessage{1, uintptr_t(i), 0, 0});
            }
        });
        while (delivered < kMessages) {
            // Drains until the queue is empty; the break leaves only this inner loop and releases
            // the guard, then the outer loop tests delivered and polls again. The lock covers just
            // the copy and the pop, so the poster is not held up by the summing.
            for (;;) {
                cKRMessage record;
                {
                    std::lock_guard guard(lock);
                    if (queue.empty()) break;
                    record = queue.front();
                    queue.pop_front();
                }
                sum += record.param1;
                ++delivered;
            }
        }
        poster.join();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostToDelivery_Reference_MutexDeque)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kTimerSamples = 100;
constexpr uint64_t kPeriodMicros = 10000;

// Sorts the caller's vector in place and needs at least one sample. With 100 samples the median is
// index 50 and p99 is index 99, the largest value.
void ReportLateness(benchmark::State& state, std::vector<int64_t>& lateness) {
    std::sort(lateness.begin(), lateness.end());
    state.counters["median_late_us"] = double(lateness[lateness.size() / 2]);
    state.counters["p99_late_us"] = double(lateness[lateness.size() * 99 / 100]);
}

// A repeating 10 ms entry on a callback thread: lateness of each firing against the ideal
// schedule measured from the previous firing (the entry reschedules from the pass).
void BM_TimerLateness10ms_CallbackThread(benchmark::State& state) {
    // Declared outside the loop so that it outlives each callback thread, which receives its
    // address as an integer.
    struct Samples {
        std::mutex lock;
        std::vector<uint64_t> times;
        std::condition_variable done;
    } samples;
    for (auto _ : state) {
        samples.times.clear();
        cBQCallbackThread thread(false);
        // Taken before the entry is added, so the first sample also contains the cost of adding
        // it.
        uint64_t start = platform::MonotonicMicroseconds();
        thread.AddCallback(
            [](uintptr_t self) {
                auto* s = reinterpret_cast<Samples*>(self);
                std::lock_guard guard(s->lock);
                s->times.push_back(platform::MonotonicMicroseconds());
                // Equality makes the notification happen once, although the entry goes on firing
                // and appending after that.
                if (s->times.size() == kTimerSamples) s->done.notify_all();
            },
            reinterpret_cast<uintptr_t>(&samples), uint32_t(kPeriodMicros / 1000), false, false);
        std::unique_lock held(samples.lock);
        // The predicate covers spurious wake-ups and samples that were complete before the wait
        // began. It uses >= because more firings may arrive before this thread gets the lock back.
        samples.done.wait(held, [&] { return samples.times.size() >= kTimerSamples; });
        std::vector<int64_t> lateness;
        uint64_t previous = start;
        for (int i = 0; i < kTimerSamples; ++i) {
            // With start at 0 and firings at 10150 and 20200, the samples are 150 and 50. The
            // subtraction from the period is signed, so a firing after 9900 gives -100.
            lateness.push_back(int64_t(samples.times[i] - previous) - int64_t(kPeriodMicros));
            previous = samples.times[i];
        }
        // Until the thread object goes away the entry may still fire, and its callback needs this
        // lock.
        held.unlock();
        ReportLateness(state, lateness);
    }
}
// A single iteration already takes about a second, 100 firings of 10 ms each.
BENCHMARK(BM_TimerLateness10ms_CallbackThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: a thread sleeping 10 ms at a time with std::this_thread::sleep_for.
void BM_TimerLateness10ms_Reference_SleepFor(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<int64_t> lateness;
        std::thread sleeper([&] {
            for (int i = 0; i < kTimerSamples; ++i) {
                // A fresh start time in each pass keeps the cost of push_back out of the next
                // sample. The vector needs no lock because it is read only after the join.
                uint64_t before = platform::MonotonicMicroseconds();
                std::this_thread::sleep_for(std::chrono::microseconds(kPeriodMicros));
                lateness.push_back(int64_t(platform::MonotonicMicroseconds() - before) - int64_t(kPeriodMicros));
            }
        });
        sleeper.join();
        ReportLateness(state, lateness);
    }
}
BENCHMARK(BM_TimerLateness10ms_Reference_SleepFor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wake-up latency: an entry due at once, added to an idle worker, until it runs.
void BM_WakeLatency_CallbackThread(benchmark::State& state) {
    cBQCallbackThread thread(false);
    std::atomic<uint64_t> ranAt{0};
    auto note = [](uintptr_t cell) {
        reinterpret_cast<std::atomic<uint64_t>*>(cell)->store(platform::MonotonicNanoseconds());
    };
    for (auto _ : state) {
        // Zero means "has not run yet". Clearing it after AddCallback could erase the worker's
        // stamp and leave the loop below spinning forever.
        ranAt = 0;
        uint64_t added = platform::MonotonicNanoseconds();
        thread.AddCallback(note, reinterpret_cast<uintptr_t>(&ranAt), 0, true, false);
        while (ranAt.load() == 0) {
        }
        // The end time is the worker's own stamp, so a delay in leaving the spin loop does not
        // count. The library wants seconds: 5000 ns becomes 0.000005.
        state.SetIterationTime(double(ranAt.load() - added) / 1e9);
    }
}
BENCHMARK(BM_WakeLatency_CallbackThread)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_WakeLatency_Reference_ConditionVariable(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable changed;
    bool pending = false, stop = false;
    std::atomic<uint64_t> ranAt{0};
    std::thread worker([&] {
        std::unique_lock held(lock);
        for (;;) {
            // The predicate is tested before sleeping, so a request made while the worker was
            // still busy is not lost. stop is checked first and wins over a pending request.
            changed.wait(held, [&] { return pending || stop; });
            if (stop) return;
            pending = false;
            ranAt.store(platform::MonotonicNanoseconds());
        }
    });
    for (auto _ : state) {
        ranAt = 0;
        uint64_t added = platform::MonotonicNanoseconds();
        {
            std::lock_guard guard(lock);
            pending = true;
        }
        // Notifying after the guard is gone lets the woken worker take the lock without first
        // blocking on this thread.
        changed.notify_one();
        while (ranAt.load() == 0) {
        }
        state.SetIterationTime(double(ranAt.load() - added) / 1e9);
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    changed.notify_one();
    worker.join();
}
BENCHMARK(BM_WakeLatency_Reference_ConditionVariable)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

// The timers compare their median lateness; the others their time.
int main(int argc, char** argv) {
    // The names must include the suffixes added by the registration options. Both servers are
    // measured against the same deque reference, and the third string selects a counter in place
    // of the time.
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_PostToDelivery_MessageServer/real_time", "BM_PostToDelivery_Reference_MutexDeque/real_time"},
        {"BM_PostToDelivery_MessageServer2/real_time", "BM_PostToDelivery_Reference_MutexDeque/real_time"},
        {"BM_TimerLateness10ms_CallbackThread/iterations:1/real_time",
         "BM_TimerLateness10ms_Reference_SleepFor/iterations:1/real_time", "median_late_us"},
        {"BM_WakeLatency_CallbackThread/iterations:2000/manual_time",
         "BM_WakeLatency_Reference_ConditionVariable/iterations:2000/manual_time"},
    });
}
