/*
 * Measures what the framework's thread-safe reference counting and scoped critical-section lock
 * cost on a single thread, each paired with its standard library counterpart for a ratio.
 */
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/KRAutoLock.h"

#include <memory>
#include <mutex>

namespace {

class Counted : public cKRUnknownBaseMT {};

// AddRef/Release pairs on the thread-safe base against a shared_ptr copy.
void BM_UnknownBaseMTAddRefRelease(benchmark::State& state) {
    // The holder keeps its own reference, so the count never falls to zero in the loop and no
    // destruction is timed.
    cKRAutoRef<Counted> holder(new Counted);
    for (auto _ : state) {
        holder->AddRef();
        benchmark::DoNotOptimize(holder->Release());
    }
}
BENCHMARK(BM_UnknownBaseMTAddRefRelease);

void BM_SharedPtrCopy(benchmark::State& state) {
    auto shared = std::make_shared<int>(1);
    for (auto _ : state) {
        // The copy dies at the end of each pass, which makes one increment and one decrement, like
        // the pair above.
        auto copy = shared;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtrCopy);

// An uncontended scoped lock of the critical section against std::recursive_mutex.
void BM_CriticalSectionAutoLock(benchmark::State& state) {
    cBQCriticalSection section;
    for (auto _ : state) {
        cKRAutoLock lock(section);
        // Keeps the compiler from moving memory accesses across the locked region; the lock is
        // released right after it.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CriticalSectionAutoLock);

void BM_RecursiveMutexLockGuard(benchmark::State& state) {
    std::recursive_mutex mutex;
    for (auto _ : state) {
        std::lock_guard lock(mutex);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecursiveMutexLockGuard);

}  // namespace

int main(int argc, char** argv) {
    // Ours first, then the reference, by registered function name.
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_UnknownBaseMTAddRefRelease", "BM_SharedPtrCopy"},
        {"BM_CriticalSectionAutoLock", "BM_RecursiveMutexLockGuard"},
    });
}
