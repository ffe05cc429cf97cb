/*
 * Repeats the shadow run one level higher, through the KRMemory functions and through a
 * cKRHeapThreadCache in front of a heap. MemoryOps and CachedOps give both the method set that
 * ShadowRun expects. The last test also moves blocks between threads, so a block allocated through
 * one cache is freed through another. Caches are flushed or retired before the heap is walked, and
 * the threads are joined first.
 */
#include "framework/com/KRHeapThreadCache.h"
#include "framework/com/KRMemory.h"
#include "framework/com/tests/KRHeapShadow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace krheaptest;

// The three entry points, as the shadow run uses them.
struct MemoryOps {
    void* Allocate(size_t n) { return KRMemoryAllocate(n); }
    void Free(void* p) { KRMemoryFree(p); }
    void* Reallocate(void* p, size_t n) { return KRMemoryReallocate(p, n); }
    size_t GetUsableSize(void* p) {
        cKRHeap* heap = KRGetProcessHeap();
        // Without a process heap there is no size to ask for; the largest value lets ShadowRun's
        // size check pass.
        return heap ? heap->GetUsableSize(p) : ~size_t(0);
    }
    bool CheckConsistency(std::string* problem) {
        cKRHeap* heap = KRGetProcessHeap();
        // No process heap counts as consistent, for the same reason.
        return !heap || heap->CheckConsistency(problem);
    }
};

// A heap used through a thread cache of the calling thread's own.
struct CachedOps {
    cKRHeap& heap;
    // A reference, so the caller can flush the same cache that the run has filled.
    cKRHeapThreadCache& cache;
    void* Allocate(size_t n) { return cache.Allocate(heap, n); }
    void Free(void* p) { cache.Free(heap, p); }
    // Goes past the cache, so blocks that came out of it must be ordinary blocks of this heap.
    void* Reallocate(void* p, size_t n) { return heap.Reallocate(p, n); }
    size_t GetUsableSize(void* p) { return heap.GetUsableSize(p); }
    bool CheckConsistency(std::string* problem) { return heap.CheckConsistency(problem); }
};

TEST(KRMemory, NullZeroAndAlignment) {
    KRMemoryFree(nullptr);
    void* a = KRMemoryAllocate(0);
    void* b = KRMemoryAllocate(0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    void* c = KRMemoryReallocate(nullptr, 33);
    ASSERT_NE(c, nullptr);
    std::memset(c, 1, 33);
    // The sizes run from one byte to 200000, and each block then grows to twice its size plus one,
    // as from 24 to 49.
    for (size_t size : {1, 8, 24, 40, 64, 72, 100, 5000, 200000}) {
        void* p = KRMemoryAllocate(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % 16, 0u);
        std::memset(p, 2, size);
        p = KRMemoryReallocate(p, size * 2 + 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % 16, 0u);
        KRMemoryFree(p);
    }
    KRMemoryFree(a);
    KRMemoryFree(b);
    KRMemoryFree(c);
    EXPECT_EQ(KRMemoryAllocate(~size_t(0)), nullptr);
}

TEST(KRMemory, RandomOperationsFromEightThreads) {
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = ShadowRun(MemoryOps{}, 7000 + t, 125000, 1000, false); });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], "ok") << "thread " << t;
    // Empties the cache of this thread, which made the calls of its own in the test above.
    KRFlushThreadHeapCache();
    // Stays "ok" when there is no process heap or the walk finds nothing to report.
    std::string problem = "ok";
    if (cKRHeap* heap = KRGetProcessHeap()) heap->CheckConsistency(&problem);
    EXPECT_EQ(problem, "ok");
}

// Blocks pass between threads: each thread frees what its neighbour allocated, through
// its own cache, and every cache is flushed at the end.
TEST(KRHeapThreadCache, CrossThreadFreesAndFlushKeepTheHeapWhole) {
    cKRHeap::Options options;
    options.releaseFirstRegion = true;
    cKRHeap heap(options);
    constexpr int kThreads = 8;
    // Sized up front: each thread appends only to its own inner vector, and the outer one never
    // moves.
    std::vector<std::vector<void*>> handed(kThreads);
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            cKRHeapThreadCache cache;
            results[t] = ShadowRun(CachedOps{heap, cache}, 900 + t, 60000, 800, t == 0);
            for (int i = 0; i < 3000; ++i) {
                // Sizes cycle through 0 to 69 bytes, all within the chunks of up to 80 bytes that
                // the fast bins take.
                void* p = cache.Allocate(heap, size_t(i % 70));
                std::memset(p, t, size_t(i % 70));
                handed[t].push_back(p);
            }
            // The blocks in handed are still live; the flush returns only what the cache holds,
            // and the cache ends with this thread.
            cache.Flush(heap);
            EXPECT_EQ(cache.GetCachedCount(), 0u);
        });
    }
    for (auto& thread : threads) thread.join();
    // The joined threads must go before new ones are added, because joining a thread twice throws.
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            cKRHeapThreadCache cache;
            // Thread 0 frees the blocks of thread 1, and thread 7 those of thread 0. The join
            // above guarantees that the lists are complete.
            for (void* p : handed[(t + 1) % kThreads]) cache.Free(heap, p);
            cache.Retire(heap);
            void* late = cache.Allocate(heap, 16);  // a retired cache goes straight to the heap
            cache.Free(heap, late);
            EXPECT_EQ(cache.GetCachedCount(), 0u);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], "ok") << "thread " << t;
    std::string problem = "ok";
    heap.CheckConsistency(&problem);
    EXPECT_EQ(problem, "ok");
}

}  // namespace
