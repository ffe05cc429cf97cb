#include "PackedTestSupport.h"

#include "framework/files/KRFile.h"
#include "resdb/segments/KRDBPackedFreeSpace.h"

using HoleMap = cKRDBPackedFreeSpace::HoleMap;

TEST(PackedFreeSpace, HolesMergeWithTouchingNeighbours) {
    HoleMap holes;
    cKRDBPackedFreeSpace::AddHole(holes, 1000, 100);
    cKRDBPackedFreeSpace::AddHole(holes, 1100, 100);
    EXPECT_EQ(holes, (HoleMap{{1000, 200}}));
    cKRDBPackedFreeSpace::AddHole(holes, 900, 100);
    EXPECT_EQ(holes, (HoleMap{{900, 300}}));
    cKRDBPackedFreeSpace::AddHole(holes, 1300, 50);
    cKRDBPackedFreeSpace::AddHole(holes, 1200, 100);  // bridges both
    EXPECT_EQ(holes, (HoleMap{{900, 450}}));
    cKRDBPackedFreeSpace::AddHole(holes, 900, 5);  // same offset: not added
    EXPECT_EQ(holes, (HoleMap{{900, 450}}));
}

TEST_F(PackedFileTest, AllocatorPicksTheSmallestFittingHoleOrTheEnd) {
    cKRFile file(ProgramPath("alloc.bin"));
    ASSERT_TRUE(file.Open(kKRFileAccessReadWrite, kKRFileCreateAlways, kKRFileShareNone));
    ASSERT_TRUE(file.SetLength(10000));
    cKRDBPackedFreeSpace space;
    space.Main() = {{2000, 300}, {5000, 200}};
    uint32_t offset = 0;
    ASSERT_TRUE(space.Allocate(file, 150, true, offset));
    EXPECT_EQ(offset, 5000u);
    EXPECT_EQ(space.Main(), (HoleMap{{2000, 300}, {5150, 50}}));
    // Without reuse blocks go to the end.
    ASSERT_TRUE(space.Allocate(file, 100, false, offset));
    EXPECT_EQ(offset, 10000u);
    EXPECT_EQ(file.Length(), 10100);
    // A last hole that ends at the end of the file is extended.
    space.Main() = {{10000, 100}};
    ASSERT_TRUE(space.Allocate(file, 250, true, offset));
    EXPECT_EQ(offset, 10000u);
    EXPECT_EQ(file.Length(), 10250);
    EXPECT_TRUE(space.Main().empty());
    // Holes beyond the end of the file are dropped when met.
    space.Main() = {{20000, 10}, {10200, 100}};
    ASSERT_TRUE(space.Allocate(file, 5, true, offset));
    EXPECT_EQ(offset, 10250u);
    EXPECT_TRUE(space.Main().empty());
    // Deferred reuse keeps freed blocks pending.
    space.ReleaseSpace(400, 50, false, true);
    space.ReleaseSpace(600, 50, true, true);
    EXPECT_EQ(space.Pending(), (HoleMap{{400, 50}}));
    EXPECT_EQ(space.Main(), (HoleMap{{600, 50}}));
    uint32_t count = 0;
    uint64_t bytes = 0;
    space.Totals(count, bytes);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(bytes, 100u);
    file.Close();
}
