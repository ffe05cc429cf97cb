/*
 * Checks how cKRNodePagePool cuts pages from cKRBlockPools into equal nodes and moves those pages
 * between its ring and its full list. The tests follow a page as it fills, leaves the ring, comes
 * back after enough frees and is given up once empty. Others cover a refused page and long random
 * use. In each test the block pools are declared before the node pool that points to them, so they
 * outlive it.
 */
#include "framework/com/KRBlockPool.h"
#include "framework/com/KRNodePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

TEST(KRNodePagePool, NodeCountsAndReturnThresholdsForTheNodeTypes) {
    // 64-bit layout: a 32-byte page header.
    struct Case {
        size_t node;
        // Nodes are the page size less 32, divided by the node size; the threshold is three
        // quarters of that, both rounded down. For 20 bytes and shift 11, 2016 / 20 gives 100 and
        // a threshold of 75.
        uint32_t shift, nodes, threshold;
    } cases[] = {{16, 11, 126, 94}, {20, 11, 100, 75}, {24, 11, 84, 63}, {28, 11, 72, 54},
                 {32, 12, 127, 95}, {40, 12, 101, 75}, {92, 13, 88, 66},  {412, 15, 79, 59}};
    cKRBlockPools blocks;
    for (const Case& c : cases) {
        cKRNodePagePool pool(c.node, c.shift, &blocks);
        EXPECT_EQ(pool.GetNodesPerPage(), c.nodes) << c.node;
        EXPECT_EQ(pool.GetReturnThreshold(), c.threshold) << c.node;
        EXPECT_EQ(pool.GetPageSize(), size_t(1) << c.shift);
    }
}

TEST(KRNodePagePool, FullPageLeavesTheRingAndComesBackAtThreeQuarters) {
    cKRBlockPools blocks;
    cKRNodePagePool pool(16, 11, &blocks);
    const uint32_t n = pool.GetNodesPerPage();
    std::vector<void*> first;
    // Takes exactly the 126 nodes of one page. The page is now full but stays in the ring until
    // another node is asked for.
    for (uint32_t i = 0; i < n; ++i) first.push_back(pool.AllocateNode());
    cKRNodePagePool::Page* page = pool.PageOf(first[0]);
    // Handed out in address order, right after the header.
    EXPECT_EQ(static_cast<char*>(first[0]), reinterpret_cast<char*>(page) + cKRNodePagePool::kPageHeader);
    EXPECT_EQ(static_cast<char*>(first[1]), static_cast<char*>(first[0]) + 16);
    for (void* node : first) EXPECT_EQ(pool.PageOf(node), page);
    EXPECT_EQ(pool.GetRingPageCount(), 1u);
    EXPECT_EQ(pool.GetFullPageCount(), 0u);

    void* next = pool.AllocateNode();
    EXPECT_NE(pool.PageOf(next), page);
    EXPECT_EQ(pool.GetRingPageCount(), 1u);
    EXPECT_EQ(pool.GetFullPageCount(), 1u);
    // A page in the full list carries kInFullList on top of its count, so code reading used must
    // allow for it.
    EXPECT_EQ(page->used, cKRNodePagePool::kInFullList + n);

    // 126 - 94 = 32 frees are needed. After 31 the page has 95 nodes in use and stays in the full
    // list; the 32nd brings it to 94 and back into the ring.
    uint32_t toFree = n - pool.GetReturnThreshold();
    for (uint32_t i = 0; i + 1 < toFree; ++i) pool.FreeNode(first[i]);
    EXPECT_EQ(pool.GetFullPageCount(), 1u);
    pool.FreeNode(first[toFree - 1]);
    EXPECT_EQ(pool.GetFullPageCount(), 0u);
    EXPECT_EQ(pool.GetRingPageCount(), 2u);
    EXPECT_EQ(page->used, pool.GetReturnThreshold());
    // The last free node pushed is the next one handed out from that page.
    for (uint32_t i = toFree; i < n; ++i) pool.FreeNode(first[i]);
    EXPECT_EQ(pool.GetRingPageCount(), 1u);  // the emptied page went back to the block pools
    pool.FreeNode(next);
}

TEST(KRNodePagePool, TheOnlyPageIsKeptWhenItEmpties) {
    cKRBlockPools blocks;
    cKRNodePagePool pool(24, 11, &blocks);
    // The pool already has a current page before its first allocation.
    cKRNodePagePool::Page* page = pool.GetCurrentPage();
    void* node = pool.AllocateNode();
    pool.FreeNode(node);
    pool.FreeNode(nullptr);
    EXPECT_EQ(pool.GetCurrentPage(), page);
    EXPECT_EQ(pool.GetRingPageCount(), 1u);
    EXPECT_EQ(page->used, 0u);
    // The freed node comes straight back, and from the same page.
    EXPECT_EQ(pool.AllocateNode(), node);
    pool.FreeNode(node);
}

TEST(KRNodePagePool, RefusedPageAnswersNullWithoutHarm) {
    cKRBlockPools blocks;
    // Set before the node pool is built, so that the limit holds from its first page on.
    blocks.GetLargePool().SetSystemChunkLimit(1);  // 16 pages of 32 KiB at most
    cKRNodePagePool pool(412, 15, &blocks);
    std::vector<void*> nodes;
    for (;;) {
        void* node = pool.AllocateNode();
        if (!node) break;
        nodes.push_back(node);
        // Ends the loop should the limit not take effect; the expected total is 16 * 79 = 1264
        // nodes.
        ASSERT_LT(nodes.size(), 100000u);
    }
    EXPECT_EQ(nodes.size(), 16u * pool.GetNodesPerPage());
    EXPECT_EQ(pool.AllocateNode(), nullptr);  // still refuses, still sound
    pool.FreeNode(nodes.back());
    nodes.pop_back();
    // One freed node is enough to serve again, with no new page.
    EXPECT_NE(pool.AllocateNode(), nullptr);
}

TEST(KRNodePagePool, RandomUseKeepsNodesDistinctAndOnTheirPages) {
    cKRBlockPools blocks;
    cKRNodePagePool pool(40, 12, &blocks);
    std::mt19937 rng(5);
    std::vector<void*> live;
    std::set<void*> seen;
    for (int op = 0; op < 200000; ++op) {
        // Below 5000 live nodes 55 of 100 steps allocate, above it 45, so the number climbs to
        // about 5000 and hovers there, spread over some 50 pages of 101 nodes.
        if (live.empty() || (rng() % 100) < (live.size() < 5000 ? 55u : 45u)) {
            void* node = pool.AllocateNode();
            ASSERT_NE(node, nullptr);
            ASSERT_TRUE(seen.insert(node).second) << "node handed out twice";
            // A node must lie past the page header and a whole number of 40-byte nodes from it.
            uintptr_t offset = uintptr_t(node) - uintptr_t(pool.PageOf(node));
            ASSERT_GE(offset, cKRNodePagePool::kPageHeader);
            ASSERT_EQ((offset - cKRNodePagePool::kPageHeader) % 40, 0u);
            // Writes the whole node, so that a link or count kept inside a live node would be
            // destroyed and upset later calls.
            std::fill_n(static_cast<char*>(node), 40, char(op));
            live.push_back(node);
        } else {
            size_t at = rng() % live.size();
            // Forgotten before the free, since the pool may hand out the same address again.
            seen.erase(live[at]);
            pool.FreeNode(live[at]);
            live[at] = live.back();
            live.pop_back();
        }
    }
    for (void* node : live) pool.FreeNode(node);
    EXPECT_EQ(pool.GetRingPageCount(), 1u);
    EXPECT_EQ(pool.GetFullPageCount(), 0u);
}

}  // namespace
