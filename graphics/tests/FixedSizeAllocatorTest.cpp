/*
 * Checks how the pool allocator rounds a requested size, how many blocks it puts in a page, and in
 * what order it hands out fresh and freed blocks. Each test builds its own allocator, so page
 * counts start from zero and no state passes between tests.
 */
#include "graphics/base/KRFixedSizeAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

TEST(FixedSizeAllocator, PageSizesFollowTheBlockSize) {
    struct Case {
        uint32_t asked, blockSize, blocksPerPage;
    };
    // Block sizes round up to a multiple of 16, with 0 treated as 16: 5000 gives 313 * 16 = 5008.
    // The count per page follows the size asked, not the rounded one: 511 and 512 both give blocks
    // of 512, yet 128 and 32 of them.
    const Case cases[] = {
        {0, 16, 128},   {1, 16, 128},   {8, 16, 128},    {16, 16, 128},   {28, 32, 128},  {32, 32, 128},
        {511, 512, 128}, {512, 512, 32}, {2047, 2048, 32}, {2048, 2048, 16}, {5000, 5008, 16},
    };
    for (const Case& c : cases) {
        cKRFixedSizeAllocator allocator;
        allocator.SetBlockSize(c.asked);
        EXPECT_EQ(allocator.GetBlockSize(), c.blockSize) << c.asked;
        EXPECT_EQ(allocator.GetPageSize() / allocator.GetBlockSize(), c.blocksPerPage) << c.asked;
        EXPECT_EQ(allocator.GetPageSize() % allocator.GetBlockSize(), 0u) << c.asked;
    }
    // Static instances are ready without a call.
    static cKRFixedSizeAllocator sPool(28);
    EXPECT_EQ(sPool.GetPageSize(), 32u * 128u);
}

TEST(FixedSizeAllocator, FreshPagesGiveAlignedBlocksInAddressOrder) {
    cKRFixedSizeAllocator allocator(28);
    EXPECT_EQ(allocator.GetPageCount(), 0u);
    std::vector<std::byte*> blocks;
    for (int i = 0; i < 128; ++i) blocks.push_back(static_cast<std::byte*>(allocator.Allocate()));
    EXPECT_EQ(allocator.GetPageCount(), 1u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % cKRFixedSizeAllocator::kBlockAlignment, 0u);
        if (i > 0) {
            EXPECT_EQ(blocks[i] - blocks[i - 1], 32);
        }
    }
    // The 129th block needs a second page.
    std::byte* next = static_cast<std::byte*>(allocator.Allocate());
    EXPECT_EQ(allocator.GetPageCount(), 2u);
    // The second page may lie below or above the first in memory, so either side is accepted.
    EXPECT_TRUE(next < blocks.front() || next > blocks.back());
    // Every block may be written whole without touching another.
    for (std::byte* block : blocks) std::fill(block, block + 28, std::byte{0xab});
}

TEST(FixedSizeAllocator, FreedBlocksComeBackLastInFirstOut) {
    cKRFixedSizeAllocator allocator(64);
    void* a = allocator.Allocate();
    void* b = allocator.Allocate();
    void* c = allocator.Allocate();
    allocator.Free(a);
    allocator.Free(c);
    EXPECT_EQ(allocator.Allocate(), c);
    EXPECT_EQ(allocator.Allocate(), a);
    // Then the fresh blocks of the page continue where they left off.
    void* d = allocator.Allocate();
    // a, b and c took the first three slots, so d is the fourth, one block of 64 bytes past c.
    // Freed blocks are used up before fresh ones.
    EXPECT_EQ(static_cast<std::byte*>(d) - static_cast<std::byte*>(c), 64);
    EXPECT_NE(d, b);
    EXPECT_EQ(allocator.GetPageCount(), 1u);
}

}  // namespace
