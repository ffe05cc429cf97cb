#include "graphics/draw2d/KRGraphic4TexturePagePacker.h"

#include <gtest/gtest.h>

namespace {

using nKRGraphic4::cTexturePagePacker;

bool Same(const cKRRect& a, const cKRRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A request much less high than wide: the root splits into a strip of its height and the
// rest below, the strip into the slot and the rest of the strip to its right.
TEST(TexturePagePackerTest, SplitsTheRootAcrossThenTheStripDown) {
    cTexturePagePacker packer;
    packer.Init(256, 256);
    const int32_t slot = packer.Allocate(100, 20);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(Same(packer.GetRect(slot), cKRRect{0, 0, 100, 20}));
    const int32_t strip = packer.GetFirstChild(0), below = packer.GetSecondChild(0);
    EXPECT_TRUE(Same(packer.GetNodeRect(strip), cKRRect{0, 0, 256, 20}));
    EXPECT_TRUE(Same(packer.GetNodeRect(below), cKRRect{0, 20, 256, 256}));
    EXPECT_EQ(packer.GetFirstChild(strip), slot);
    EXPECT_TRUE(Same(packer.GetNodeRect(packer.GetSecondChild(strip)), cKRRect{100, 0, 256, 20}));
    EXPECT_EQ(packer.GetUsedCount(), 1u);
    EXPECT_EQ(packer.GetFreeArea(), 256 * 256 - 100 * 20);
}

TEST(TexturePagePackerTest, FreeingMergesSiblingsBackIntoTheRoot) {
    cTexturePagePacker packer;
    packer.Init(256, 256);
    const int32_t a = packer.Allocate(100, 20);
    const int32_t b = packer.Allocate(30, 200);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_GT(packer.GetNodeCount(), 1u);
    packer.Free(a);
    EXPECT_EQ(packer.GetUsedCount(), 1u);
    packer.Free(a);  // not in use any more: ignored
    EXPECT_EQ(packer.GetUsedCount(), 1u);
    packer.Free(b);
    EXPECT_EQ(packer.GetUsedCount(), 0u);
    EXPECT_EQ(packer.GetFreeArea(), 256 * 256);
    EXPECT_EQ(packer.GetNodeCount(), 1u);
    EXPECT_EQ(packer.GetFirstChild(0), -1);
    // The freed nodes are reused and the whole page is available again.
    EXPECT_GE(packer.Allocate(256, 256), 0);
}

TEST(TexturePagePackerTest, RefusesWhatDoesNotFit) {
    struct Case {
        int32_t width, height;
    };
    for (const Case c : {Case{257, 1}, Case{1, 257}, Case{0, 5}, Case{5, -1}}) {
        cTexturePagePacker packer;
        packer.Init(256, 256);
        EXPECT_EQ(packer.Allocate(c.width, c.height), -1) << c.width << " x " << c.height;
        EXPECT_EQ(packer.GetUsedCount(), 0u);
    }
    cTexturePagePacker full;
    full.Init(64, 64);
    ASSERT_GE(full.Allocate(64, 64), 0);
    EXPECT_EQ(full.Allocate(1, 1), -1);
    full.Clear();
    EXPECT_EQ(full.Allocate(1, 1), -1);  // cleared: no root until initialised
}

}  // namespace
