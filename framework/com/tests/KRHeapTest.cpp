/*
 * Checks cKRHeap from its size arithmetic up to eight threads sharing one heap, and then the lock
 * cKRHeapLock by itself. The layout tests call static functions only, while the KRHeap tests each
 * build a heap of their own and compare pointers, region figures and system block counts after
 * chosen calls. Many steps end in a consistency walk, which should report damage that the returned
 * pointers do not show. The region test depends on exact chunk sizes and on the order of its
 * frees, so its steps can't be rearranged.
 */
#include "framework/com/KRHeap.h"

#include "framework/com/tests/KRHeapShadow.h"
#include "platform/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace krheaptest;


constexpr size_t MiB = 1024 * 1024;

// DestroyingTheHeapGivesEverythingBack compares reservations with releases under this option, so
// it covers the first region as well as later ones.
cKRHeap::Options ReleasingEverything() {
    cKRHeap::Options options;
    options.releaseFirstRegion = true;
    return options;
}

// Turns the walk's answer into text, so that a failing EXPECT_EQ prints the problem itself.
std::string Consistency(cKRHeap& heap) {
    std::string problem;
    return heap.CheckConsistency(&problem) ? std::string("ok") : problem;
}

// The expected chunk is the request plus 8 bytes, rounded up to 16, and at least 32. So 24 gives
// 32, while 25 gives 33 and rounds up to 48. A request too big to round answers 0.
TEST(KRHeapLayout, ChunkSizesForRequests) {
    struct Case {
        size_t request, chunk;
    } cases[] = {{0, 32},  {1, 32},  {24, 32}, {25, 48},  {40, 48},      {41, 64},
                 {56, 64}, {57, 80}, {64, 80}, {72, 80}, {73, 96},  {1000, 1008},  {200000, 200016}};
    for (const Case& c : cases) EXPECT_EQ(cKRHeap::ChunkSizeForRequest(c.request), c.chunk) << c.request;
    EXPECT_EQ(cKRHeap::ChunkSizeForRequest(~size_t(0)), 0u);
    // An 80-byte chunk serves requests up to 72 bytes.
    EXPECT_EQ(cKRHeap::FastChunkLimit(), 80u);
    EXPECT_LT(cKRHeap::FastBinIndex(cKRHeap::FastChunkLimit()), cKRHeap::kFastBinSlots);
}

TEST(KRHeapLayout, BinTableCoversEverySizeInOrder) {
    // Small bins hold one size each; large bins cover contiguous ranges in order.
    for (size_t size = cKRHeap::kMinChunk; size < cKRHeap::kSmallBinLimit; size += 16)
        EXPECT_EQ(cKRHeap::BinIndex(size), size / 16);
    EXPECT_EQ(cKRHeap::BinIndex(cKRHeap::kSmallBinLimit), 64u);
    // Starts from the last small bin, so the loop also checks the step from small to large bins.
    uint32_t last = cKRHeap::BinIndex(cKRHeap::kSmallBinLimit - 16);
    // Walks each chunk size in steps of 16. The index may stay or rise by one; a skipped bin or a
    // step back stops the test with the size at fault.
    for (size_t size = cKRHeap::kSmallBinLimit; size < 8 * MiB; size += 16) {
        uint32_t index = cKRHeap::BinIndex(size);
        ASSERT_TRUE(index == last || index == last + 1) << "size " << size << " jumps from bin " << last << " to " << index;
        last = index;
    }
    EXPECT_EQ(last, 126u);
    // Pairs such as 3120 and 3136 lie 16 bytes apart on either side of a bin boundary. The last
    // case shows that bin 126 has no upper limit at 1 TiB.
    struct Case {
        size_t size;
        uint32_t bin;
    } cases[] = {{3120, 96}, {3136, 97}, {10736, 111}, {10752, 112}, {45040, 120}, {163824, 123},
                 {163840, 124}, {786416, 126}, {size_t(1) << 40, 126}};
    for (const Case& c : cases) EXPECT_EQ(cKRHeap::BinIndex(c.size), c.bin) << c.size;
}

TEST(KRHeap, AlignmentAndUsableSize) {
    cKRHeap heap(ReleasingEverything());
    std::vector<void*> blocks;
    for (size_t size : {0, 1, 7, 8, 15, 16, 17, 24, 25, 63, 64, 65, 100, 1000, 1024, 5000, 70000, 140000}) {
        void* p = heap.Allocate(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % 16, 0u) << size;
        EXPECT_GE(heap.GetUsableSize(p), size);
        // Fills every byte the heap says is usable, not just those requested; if that reached into
        // the heap's own data, the walk below should notice.
        std::memset(p, 0xAB, heap.GetUsableSize(p));
        blocks.push_back(p);
    }
    EXPECT_EQ(Consistency(heap), "ok");
    for (void* p : blocks) heap.Free(p);
    EXPECT_EQ(Consistency(heap), "ok");
}

TEST(KRHeap, NullZeroAndImpossibleRequests) {
    cKRHeap heap(ReleasingEverything());
    heap.Free(nullptr);
    void* a = heap.Allocate(0);
    void* b = heap.Allocate(0);
    ASSERT_NE(a, nullptr);
    // Even empty blocks must have addresses of their own, since each is freed separately.
    EXPECT_NE(a, b);
    void* c = heap.Reallocate(nullptr, 40);
    ASSERT_NE(c, nullptr);
    EXPECT_GE(heap.GetUsableSize(c), 40u);
    std::memset(c, 0x5A, 40);
    EXPECT_EQ(heap.Allocate(~size_t(0)), nullptr);
    // Half the address range plus one, a size with only the top bit set.
    EXPECT_EQ(heap.Allocate(~size_t(0) / 2 + 1), nullptr);
    EXPECT_EQ(heap.Allocate(size_t(1) << 62), nullptr);  // more than the system will give
    // A failed reallocation leaves the old block intact.
    EXPECT_EQ(heap.Reallocate(c, ~size_t(0) - 8), nullptr);
    // Byte 39 is the last one written by the memset above.
    EXPECT_EQ(static_cast<unsigned char*>(c)[39], 0x5A);
    heap.Free(a);
    heap.Free(b);
    heap.Free(c);
    EXPECT_EQ(Consistency(heap), "ok");
}

// A 64-byte request takes an 80-byte chunk, exactly the largest size that FastChunkLimit admits.
TEST(KRHeap, SmallFreedChunkIsServedFromItsFastBin) {
    cKRHeap heap(ReleasingEverything());
    void* keep = heap.Allocate(64);
    void* p = heap.Allocate(64);
    heap.Free(p);
    EXPECT_EQ(heap.Allocate(64), p);
    EXPECT_EQ(Consistency(heap), "ok");
    heap.Free(p);
    heap.Free(keep);
}

TEST(KRHeap, FirstAllocationReservesOneRegionAndCommitsOneStep) {
    cKRHeap heap(ReleasingEverything());
    EXPECT_EQ(heap.GetRegionCount(), 0u);
    void* p = heap.Allocate(100);
    // Fatal on failure, because the region query that follows needs region 0 to exist.
    ASSERT_EQ(heap.GetRegionCount(), 1u);
    cKRHeap::RegionInfo info{};
    ASSERT_TRUE(heap.GetRegionInfo(0, &info));
    EXPECT_EQ(info.reserved, 16 * MiB);
    EXPECT_EQ(info.committed, 4 * MiB);
    EXPECT_FALSE(info.mayRelease);
    EXPECT_FALSE(info.mayDecommit);
    heap.Free(p);
}

TEST(KRHeap, LargeRequestIsASystemBlockGivenBackOnFree) {
    cKRHeap heap(ReleasingEverything());
    auto before = platform::GetVirtualMemoryCounters();
    void* p = heap.Allocate(200000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetSystemBlockCount(), 1u);
    // 49 pages of 4096 bytes are 200704; 48 would be 196608, too few for the request.
    EXPECT_EQ(heap.GetSystemBlockBytes(), 200704u);  // 49 pages
    EXPECT_EQ(heap.GetRegionCount(), 0u);
    std::memset(p, 1, 200000);
    EXPECT_EQ(Consistency(heap), "ok");
    heap.Free(p);
    EXPECT_EQ(heap.GetSystemBlockCount(), 0u);
    EXPECT_EQ(heap.GetSystemBlockBytes(), 0u);
    auto after = platform::GetVirtualMemoryCounters();
    // Compares differences, since the counters also hold what earlier tests did.
    EXPECT_GE(after.releases - before.releases, 1u);
}

TEST(KRHeap, ReallocationKeepsContentsAndGrowsInPlaceWhenItCan) {
    cKRHeap heap(ReleasingEverything());
    // On a fresh heap a large request becomes a system block; while it is still large
    // enough, reallocating it keeps it where it is.
    void* big = heap.Allocate(300000);
    ASSERT_EQ(heap.GetSystemBlockCount(), 1u);
    EXPECT_EQ(heap.Reallocate(big, 299000), big);
    // The last byte inside the reduced size of 299000. It is read again after the block has moved,
    // which shows that the copy reaches the end.
    static_cast<unsigned char*>(big)[298999] = 0x77;

    auto* p = static_cast<unsigned char*>(heap.Allocate(100));
    for (int i = 0; i < 100; ++i) p[i] = uint8_t(i);
    // Followed by the top chunk: grows in place.
    auto* q = static_cast<unsigned char*>(heap.Reallocate(p, 5000));
    EXPECT_EQ(q, p);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], uint8_t(i));
    // Shrinking splits the rest off in place.
    EXPECT_EQ(heap.Reallocate(q, 200), q);
    EXPECT_EQ(Consistency(heap), "ok");
    // Hemmed in by a used neighbour: moves, keeping the contents.
    void* wall = heap.Allocate(200);
    auto* r = static_cast<unsigned char*>(heap.Reallocate(q, 3000));
    EXPECT_NE(r, q);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(r[i], uint8_t(i));
    // A system block that must grow moves (here into the region's top) and is released.
    auto* bigger = static_cast<unsigned char*>(heap.Reallocate(big, 600000));
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(bigger[298999], 0x77);
    EXPECT_EQ(heap.GetSystemBlockCount(), 0u);
    EXPECT_EQ(Consistency(heap), "ok");
    heap.Free(bigger);
    heap.Free(wall);
    heap.Free(r);
    EXPECT_EQ(Consistency(heap), "ok");
}

// Fills the first region with 100 KiB chunks until a second one is made, then frees a run
// of about 5 MiB at the end of the second region in one go: 4 MiB of it goes back.
TEST(KRHeap, RegionGrowthAndDecommitOfAFreedTail) {
    cKRHeap heap(ReleasingEverything());
    const size_t chunk = 100 * KiB;
    std::vector<void*> first;
    // A 102400-byte request becomes a 102416-byte chunk, so a 16 MiB region holds at most 163 of
    // them. The last pointer in first belongs to the request that made the second region.
    while (heap.GetRegionCount() < 2) {
        void* p = heap.Allocate(chunk);
        ASSERT_NE(p, nullptr);
        first.push_back(p);
    }
    EXPECT_EQ(heap.GetSystemBlockCount(), 0u);
    cKRHeap::RegionInfo older{}, newer{};
    // Index 0 is the newest region, so the first one has moved to index 1.
    ASSERT_TRUE(heap.GetRegionInfo(1, &older));
    EXPECT_EQ(older.committed, older.reserved);  // the first region grew to its end
    ASSERT_TRUE(heap.GetRegionInfo(0, &newer));
    EXPECT_EQ(newer.reserved, 16 * MiB);
    EXPECT_EQ(newer.committed, 4 * MiB);
    EXPECT_TRUE(newer.mayDecommit);
    // Grow the second region by one commit step.
    std::vector<void*> second;
    // Stops right after the allocation that commits the second step, so nearly 4 MiB of top chunk
    // is still unused.
    while (newer.committed < 8 * MiB) {
        second.push_back(heap.Allocate(chunk));
        ASSERT_TRUE(heap.GetRegionInfo(0, &newer));
    }
    EXPECT_EQ(newer.committed, 8 * MiB);
    EXPECT_EQ(Consistency(heap), "ok");
    // Eat the top chunk but for a sliver: the region then ends with used chunks.
    auto* lastEnd = static_cast<char*>(second.back()) + heap.GetUsableSize(second.back()) + 8 - 16;
    // The 32 bytes taken off are the region's end, which belongs to no allocatable chunk.
    size_t top = size_t(static_cast<const char*>(newer.base) + newer.committed - 32 - lastEnd);
    ASSERT_GT(top, 200u);
    // The chunk for top - 100 bytes is at least top - 92 long, so 92 bytes of top at most are left
    // over.
    second.push_back(heap.Allocate(top - 100));
    // Free chunks ending with the last one so that 5 MiB lies free at the region's end.
    size_t run = 0, freed = heap.GetUsableSize(second.back()) + 8 + 32;
    while (freed + chunk + 16 <= 5 * MiB) {
        ++run;
        freed += chunk + 16;
    }
    ASSERT_LT(run + 1, second.size());
    // Frees the run but not the last chunk. With 42 pointers and a run of 10 these are indices 31
    // to 40; index 41 stays in use and keeps the free space away from the region's end.
    for (size_t i = second.size() - 1 - run; i + 1 < second.size(); ++i) heap.Free(second[i]);
    ASSERT_TRUE(heap.GetRegionInfo(0, &newer));
    EXPECT_EQ(newer.committed, 8 * MiB);  // nothing at the end was free yet
    EXPECT_EQ(Consistency(heap), "ok");
    // This free joins the run, the last chunk and the leftover top into one free tail, which is
    // what makes the decommit happen in a single step.
    heap.Free(second.back());
    ASSERT_TRUE(heap.GetRegionInfo(0, &newer));
    EXPECT_EQ(newer.committed, 4 * MiB);
    // Asks the platform too, since the heap's own figure alone would not prove that the pages were
    // given up.
    EXPECT_EQ(platform::VirtualResidentBytes(static_cast<const char*>(newer.base) + newer.committed, 4 * MiB), 0u);
    EXPECT_EQ(Consistency(heap), "ok");
    // The first region is never decommitted.
    for (void* p : first) heap.Free(p);
    ASSERT_TRUE(heap.GetRegionInfo(1, &older));
    EXPECT_EQ(older.committed, older.reserved);
    // Frees the chunks before the run, indices 0 to 30 in the example above, so that no pointer is
    // freed twice.
    for (size_t i = 0; i + run + 1 < second.size(); ++i) heap.Free(second[i]);
    EXPECT_EQ(Consistency(heap), "ok");
    // Space given back is committed again when needed.
    std::vector<void*> again;
    // 250 chunks need about 24 MiB, more than the 20 MiB now committed in both regions, so the
    // heap must commit again. The memset would fault on a page that was not.
    for (int i = 0; i < 250; ++i) {
        void* p = heap.Allocate(chunk);
        ASSERT_NE(p, nullptr);
        std::memset(p, 7, chunk);
        again.push_back(p);
    }
    EXPECT_EQ(Consistency(heap), "ok");
    for (void* p : again) heap.Free(p);
    EXPECT_EQ(Consistency(heap), "ok");
}

TEST(KRHeap, DestroyingTheHeapGivesEverythingBack) {
    auto before = platform::GetVirtualMemoryCounters();
    {
        cKRHeap heap(ReleasingEverything());
        // 300 chunks come to about 29 MiB, which needs two 16 MiB regions. Nothing is freed here,
        // so the destructor has to find it all.
        for (int i = 0; i < 300; ++i) heap.Allocate(100 * KiB);
        heap.Allocate(500 * KiB);
        EXPECT_EQ(heap.GetRegionCount(), 2u);
    }
    auto after = platform::GetVirtualMemoryCounters();
    EXPECT_EQ(after.reservations - before.reservations, after.releases - before.releases);
}

TEST(KRHeapShadow, MillionRandomOperations) {
    cKRHeap heap(ReleasingEverything());
    EXPECT_EQ(ShadowRun(HeapOps{heap}, 12345, 1000000, 4000, true), "ok");
    EXPECT_EQ(Consistency(heap), "ok");
    // ShadowRun frees its remaining blocks before it answers "ok", so no system block may be left.
    EXPECT_EQ(heap.GetSystemBlockCount(), 0u);
}

TEST(KRHeapShadow, MillionRandomOperationsFromEightThreads) {
    cKRHeap heap(ReleasingEverything());
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    // Each thread has its own seed and writes only its own element of results, which was sized
    // beforehand, so no lock is needed. Only thread 0 walks the heap, once at operation 99999,
    // while the others keep changing it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = ShadowRun(HeapOps{heap}, 1000 + t, 125000, 1000, t == 0); });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(results[t], "ok") << "thread " << t;
    EXPECT_EQ(Consistency(heap), "ok");
    EXPECT_EQ(heap.GetSystemBlockCount(), 0u);
}

TEST(KRHeapLock, IsRecursiveAndCounted) {
    cKRHeapLock lock;
    // Lock, TryLock and Unlock answer the depth after the call; a TryLock that fails answers 0.
    EXPECT_EQ(lock.Lock(), 1);
    EXPECT_EQ(lock.Lock(), 2);
    EXPECT_EQ(lock.TryLock(), 3);
    // Needs a second thread, because the owner's own TryLock would succeed and deepen the lock.
    std::thread other([&] { EXPECT_EQ(lock.TryLock(), 0); });
    other.join();
    EXPECT_EQ(lock.Unlock(), 2);
    EXPECT_EQ(lock.Unlock(), 1);
    EXPECT_EQ(lock.Unlock(), 0);
    // Shows that the last Unlock really let go. The thread unlocks what it took before it ends.
    std::thread again([&] {
        EXPECT_EQ(lock.TryLock(), 1);
        lock.Unlock();
    });
    again.join();
}

}  // namespace
