/*
 * Checks that three kinds of content record survive being read and written, and that damaged ones
 * are refused. Each test builds bytes by hand or fills an object, sends them through ReadRecord
 * and WriteRecord, and compares getters or whole byte strings. An area placement contains an area,
 * so its tests also cover how rotation changes the size and inner edges of that area, and how an
 * older record is upgraded when written.
 */
#include "content/NQAreaPlacement.h"
#include "content/NQAreaRecord.h"
#include "content/NQBehaviorConstants.h"
#include "content/tests/RecordBytes.h"
#include "framework/com/KRAutoRef.h"

#include <gtest/gtest.h>

TEST(BehaviorConstants, KeepsTheFlagWordAndEveryIndexSet) {
    // The first word packs two things: the top bit of 0x8003 is the flag, and the low 15 bits are
    // the count, 3. The values are signed, so the stored 0xFFFE reads back as -2.
    const std::vector<uint8_t> record = RecordBytes().Name("Tuning").U16(0x8003).U16(10).U16(uint16_t(-2)).U16(30).Bytes();
    cKRAutoRef<cNQBehaviorConstants> constants(new cNQBehaviorConstants);
    ASSERT_TRUE(ReadRecord(constants.Get(), record));
    EXPECT_EQ(constants->GetCount(), 3);
    EXPECT_EQ(constants->GetFlag(), 1);
    EXPECT_EQ(constants->GetConstant(1), -2);
    // An index past the count reads as 0 and is no error.
    EXPECT_EQ(constants->GetConstant(9), 0);
    EXPECT_EQ(WriteRecord(constants.Get()), record);

    cKRAutoRef<cNQBehaviorConstants> sparse(new cNQBehaviorConstants);
    // Setting index 5 on an empty object raises the count to 6, which is the first word written
    // below.
    sparse->SetConstant(5, 7);
    const std::vector<uint8_t> written = WriteRecord(sparse.Get());
    EXPECT_EQ(written, RecordBytes().Name("").U16(6).U16(0).U16(0).U16(0).U16(0).U16(0).U16(7).Bytes())
        << "index 5 is kept, the indexes below it written as 0";

    cKRAutoRef<cNQBehaviorConstants> shortRecord(new cNQBehaviorConstants);
    // The word claims 32767 values but only one follows. The object must stay empty after the
    // refusal.
    EXPECT_FALSE(ReadRecord(shortRecord.Get(), RecordBytes().Name("X").U16(0x7FFF).U16(1).Bytes()))
        << "a count beyond the record is refused before reading";
    EXPECT_EQ(shortRecord->GetCount(), 0);
}

TEST(AreaRecord, TakesExactlyTheCornerValuesOfItsSize) {
    cKRAutoRef<cNQAreaRecord> area(new cNQAreaRecord);
    // A grid of 2 by 3 has 3 by 4 corner points, hence 12 values. The 11 tried first are refused
    // and nothing is stored, so the getter fails too.
    area->SetSize(2, 3);
    EXPECT_FALSE(area->SetCornerValues(std::vector<float>(11, 1.0f)));
    std::vector<float> corners;
    EXPECT_FALSE(area->GetCornerValues(corners));
    EXPECT_TRUE(area->SetCornerValues(std::vector<float>(12, 1.5f)));
    ASSERT_TRUE(area->GetCornerValues(corners));
    EXPECT_EQ(corners.size(), 12u);
    area->SetSideFlag(0, true);
    area->SetSideFlag(3, true);
    uint32_t w = 0, h = 0;
    // Sides 0 and 3 lie on different axes, so each takes one from a different dimension: 2 by 3
    // becomes 1 by 2.
    area->GetInnerSize(w, h);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 2u);

    area->SetNameChars("Garden");
    cKRAutoRef<cNQAreaRecord> back(new cNQAreaRecord);
    ASSERT_TRUE(ReadRecord(back.Get(), WriteRecord(area.Get())));
    EXPECT_EQ(back->GetNameRef().View(), "Garden");
    ASSERT_TRUE(back->GetCornerValues(corners));
    EXPECT_EQ(corners[11], 1.5f);
    EXPECT_TRUE(back->GetSideFlag(3));

    // Corner counts that a record cannot hold are refused.
    for (uint32_t count : {0x40000000u, 0xFFFFFFFFu, 2u}) {
        cKRAutoRef<cNQAreaRecord> damaged(new cNQAreaRecord);
        // Only one float follows the count. In 32 bits 0x40000000 times 4 bytes wraps to 0, so a
        // size check done that way would let it pass; the count of 2 is simply one float too many.
        const auto bytes = RecordBytes().U16(6).U32(1).U32(1).U8(0).U8(0).U8(0).U32(0).Str("").Str("").U32(count).F32(1).Bytes();
        EXPECT_FALSE(ReadRecord(damaged.Get(), bytes)) << count;
    }
}

TEST(AreaPlacement, RotatesTheAreaAndReadsOldVersions) {
    cKRAutoRef<cNQAreaPlacement> placement(new cNQAreaPlacement);
    placement->GetArea()->SetSize(4, 2);
    uint32_t w = 0, h = 0;
    // Odd turns swap width and height, and a half turn leaves them alone.
    for (const auto& [rotation, width, height] : {std::tuple{1, 2u, 4u}, std::tuple{2, 4u, 2u}, std::tuple{3, 2u, 4u}}) {
        placement->SetRotation(uint8_t(rotation));
        placement->GetSize(w, h);
        EXPECT_EQ(w, width) << rotation;
        EXPECT_EQ(h, height) << rotation;
    }
    placement->SetRotation(1);
    placement->SetLocation(10, 20);
    placement->GetArea()->SetSideFlag(0, true);
    cNQAreaPlacement::sRect rect;
    // Turned once, the area is 2 wide and 4 high, so at (10, 20) its bottom edge would be 24. The
    // flagged side brings it to 23, and the left edge doesn't move.
    placement->GetInnerRect(rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 23) << "side 0 of an area turned once moves the bottom edge up";

    placement->RaisePriority(5);
    // A lower value doesn't replace a higher one, but 0 resets the priority.
    placement->RaisePriority(3);
    EXPECT_EQ(placement->GetPriority(), 5);
    placement->RaisePriority(0);
    EXPECT_EQ(placement->GetPriority(), 0);

    // Version 9: the area's name follows the area; no description.
    RecordBytes v9;
    v9.U16(9).U16(4).U32(3).U32(1).U8(0).U8(0).U8(2).U32(0);
    v9.Str("Porch").U32(7).U32(8).F32(1.0f).U32(0x10).U32(uint32_t(-1));
    v9.U8(3);
    cKRAutoRef<cNQAreaPlacement> old(new cNQAreaPlacement);
    ASSERT_TRUE(ReadRecord(old.Get(), v9.Bytes()));
    EXPECT_EQ(old->GetAreaName().View(), "Porch");
    EXPECT_EQ(old->GetDescriptionRef().Length(), 0u);
    EXPECT_TRUE(old->GetArea()->HasFlagBits(0x10));
    EXPECT_EQ(old->GetRotation(), 3);
    EXPECT_EQ(old->GetRelativeRotation(), 1);

    const std::vector<uint8_t> written = WriteRecord(old.Get());
    // Old records are written in version 13, so the bytes can't be compared with the version 9
    // input. Writing, reading and writing again must give the same bytes instead.
    EXPECT_EQ(written[0], 13);
    cKRAutoRef<cNQAreaPlacement> back(new cNQAreaPlacement);
    ASSERT_TRUE(ReadRecord(back.Get(), written));
    EXPECT_EQ(WriteRecord(back.Get()), written);
    EXPECT_EQ(back->GetAreaName().View(), "Porch");
}
