/*
 * Checks pools that hand out blocks of a power of two, named by their shift: 9 means 512 bytes and
 * 19 means 512 KiB. Shifts from 14 up are cut from 512 KiB chunks of the large pool, smaller ones
 * from 16 KiB blocks that the small pool takes from the large one. Free is given the same shift as
 * the allocation. Most tests make their own pools, so chunk counts start at zero; the last one
 * shares the process's pools between threads.
 */
#include "framework/com/KRBlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr uintptr_t KiB = 1024;

TEST(KRBlockPool, WholeChunkBlocksReturnFromTheFullMap) {
    cKRBlockPools pools;
    cKRBlockPool& large = pools.GetLargePool();
    void* a = pools.Allocate(19);
    void* b = pools.Allocate(19);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(uintptr_t(a) % (512 * KiB), 0u);
    // A block of shift 19 fills a whole chunk, so each one goes straight to the full map and no
    // partial chunk appears.
    EXPECT_EQ(large.GetFullChunkCount(), 2u);
    EXPECT_EQ(large.GetPartialChunkCount(), 0u);
    pools.Free(a, 19);
    // The chunk came back from the full map, so it is kept (empty) for the next request.
    EXPECT_EQ(large.GetFullChunkCount(), 1u);
    EXPECT_EQ(large.GetPartialChunkCount(), 1u);
    EXPECT_EQ(pools.Allocate(19), a);
    pools.Free(a, 19);
    pools.Free(b, 19);
}

TEST(KRBlockPool, BlocksFollowEachOtherAlignedToTheirSize) {
    cKRBlockPools pools;
    uintptr_t base = 0;
    for (uintptr_t i = 0; i < 4; ++i) {
        auto p = uintptr_t(pools.Allocate(14));
        if (i == 0) base = p;
        EXPECT_EQ(p, base + i * 16 * KiB);
    }
    // Four blocks of 16 KiB end at 64 KiB, which is a multiple of 32 KiB, so the larger block
    // follows without a gap.
    EXPECT_EQ(uintptr_t(pools.Allocate(15)), base + 64 * KiB);
    EXPECT_EQ(pools.GetLargePool().GetPartialChunkCount(), 1u);
}

TEST(KRBlockPool, SmallBlocksComeFromALargePoolUnit) {
    cKRBlockPools pools;
    void* p = pools.Allocate(9);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uintptr_t(p) % (512 * KiB), 0u);  // the first unit of the first 16 KiB block
    EXPECT_EQ(pools.GetSmallPool().GetPartialChunkCount(), 1u);
    EXPECT_EQ(pools.GetLargePool().GetPartialChunkCount(), 1u);
    EXPECT_EQ(uintptr_t(pools.Allocate(9)), uintptr_t(p) + 512);
    EXPECT_EQ(uintptr_t(pools.Allocate(10)), uintptr_t(p) + 1024);
    // The first 2 KiB are in use and the block must start at a multiple of 8 KiB, so it lands in
    // the upper half of the 16 KiB unit.
    EXPECT_EQ(uintptr_t(pools.Allocate(13)), uintptr_t(p) + 8 * KiB);
}

TEST(KRBlockPool, EverySizeIsAlignedAndUsableAndGoesBack) {
    cKRBlockPools pools;
    std::vector<std::pair<void*, uint32_t>> blocks;
    for (int round = 0; round < 3; ++round) {
        for (uint32_t k = kKRBlockPoolSmallestShift; k <= kKRBlockPoolLargestShift; ++k) {
            void* p = pools.Allocate(k);
            ASSERT_NE(p, nullptr) << k;
            EXPECT_EQ(uintptr_t(p) & ((uintptr_t(1) << k) - 1), 0u) << k;
            std::memset(p, int(k), size_t(1) << k);
            blocks.emplace_back(p, k);
        }
    }
    for (auto& [p, k] : blocks) EXPECT_EQ(*static_cast<unsigned char*>(p), k);
    for (auto& [p, k] : blocks) pools.Free(p, k);
    EXPECT_EQ(pools.GetSmallPool().GetFullChunkCount(), 0u);
    EXPECT_EQ(pools.GetLargePool().GetFullChunkCount(), 0u);
}

TEST(KRBlockPool, OutOfRangeUnknownAndNullAreRefusedOrIgnored) {
    cKRBlockPools pools;
    EXPECT_EQ(pools.Allocate(8), nullptr);
    EXPECT_EQ(pools.Allocate(20), nullptr);
    pools.Free(nullptr, 12);
    int local = 0;
    pools.Free(&local, 12);  // in no chunk: ignored
    void* p = pools.Allocate(12);
    pools.Free(p, 12);
}

TEST(KRBlockPool, RefusedChunkAnswersNull) {
    cKRBlockPools pools;
    pools.GetLargePool().SetSystemChunkLimit(1);
    void* a = pools.Allocate(19);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pools.Allocate(19), nullptr);
    // Even 512 bytes fail here, since the small pool needs a 16 KiB block from the large pool,
    // whose one chunk is taken. Freeing a empties that chunk, and the last request then succeeds
    // within the limit.
    EXPECT_EQ(pools.Allocate(9), nullptr);
    pools.Free(a, 19);
    EXPECT_NE(pools.Allocate(9), nullptr);
}

TEST(KRBlockPool, ProcessPoolsFromEightThreads) {
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed, and the counts are read after
    // the threads are joined.
    std::vector<int> faults(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(t);
            std::vector<std::pair<unsigned char*, uint32_t>> live;
            for (int op = 0; op < 4000; ++op) {
                if (live.size() < 40 && (live.empty() || rng() % 2)) {
                    uint32_t k = 9 + rng() % 11;
                    auto* p = static_cast<unsigned char*>(KRBlockPoolAllocate(k));
                    if (!p) {
                        ++faults[t];
                        continue;
                    }
                    // Stamping both ends of the block lets the check before the free notice a
                    // foreign write; thread 2 with shift 9 stamps 11.
                    p[0] = p[(size_t(1) << k) - 1] = uint8_t(t + k);
                    live.emplace_back(p, k);
                } else {
                    size_t at = rng() % live.size();
                    auto [p, k] = live[at];
                    if (p[0] != uint8_t(t + k) || p[(size_t(1) << k) - 1] != uint8_t(t + k)) ++faults[t];
                    KRBlockPoolFree(p, k);
                    // Removes the entry by moving the last one into its place, which keeps the
                    // list dense for the random pick.
                    live[at] = live.back();
                    live.pop_back();
                }
            }
            for (auto [p, k] : live) KRBlockPoolFree(p, k);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(faults[t], 0) << t;
}

}  // namespace
