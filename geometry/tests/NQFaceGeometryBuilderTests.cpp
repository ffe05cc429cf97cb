// The face-mesh settings builder: made by class id through the character director, its
// clamped settings, its region records, and the empty block it keeps in a record.
#include "geometry/builders/NQFaceGeometryBuilder.h"

#include "framework/com/KRCOMDirector.h"
#include "geometry/tests/BuilderResource.h"
#include "geometry/tests/GeometryTestSupport.h"

using namespace geomtest;

namespace {

// Each test starts from a fresh builder, made through its class id and held through two interfaces
// of one object, so a setting made through face belongs to the builder that a record is written
// from.
class NQFaceGeometryTest : public GeometryFixture {
protected:
    void SetUp() override {
        GeometryFixture::SetUp();
        // The directors are linked first because the class id is looked up through them. A failed
        // ASSERT here keeps the test body from running on null pointers.
        LinkGameDirectors();
        ASSERT_TRUE(KRCreateInstance(kNQFaceGeometryBuilderCLSID, builder.Receive()));
        ASSERT_TRUE(builder->QueryInterface(cINQFaceGeometryBuilder::kIID, face.ReceiveVoid()));
    }
    cKRAutoRef<cIGeometryBuilder> builder;
    cKRAutoRef<cINQFaceGeometryBuilder> face;
};

TEST_F(NQFaceGeometryTest, MadeByClassIdWithItsDefaults) {
    EXPECT_STREQ(builder->GetName(), "FaceGeometryBuilder");
    EXPECT_EQ(face->GetSettingA(), 1);
    EXPECT_EQ(face->GetSettingB(), 0);
    EXPECT_EQ(face->GetSettingC(), 0);
    EXPECT_EQ(face->GetValueA(), 0u);
    // All 32 bits come back, unlike the settings, which are clamped.
    face->SetValueA(0xdeadbeef);
    face->SetValueB(3);
    EXPECT_EQ(face->GetValueA(), 0xdeadbeefu);
}

// Each case calls a setter through a member pointer and then reads the setting back. A is held to
// 1 through 5, so 0 becomes 1 and 9 becomes 5; B stops at 6 and C at 3.
TEST_F(NQFaceGeometryTest, SettingsAreClamped) {
    const struct {
        uint8_t (cINQFaceGeometryBuilder::*set)(uint8_t);
        uint8_t (cINQFaceGeometryBuilder::*get)();
        uint8_t value, stored;
    } cases[] = {
        {&cINQFaceGeometryBuilder::SetSettingA, &cINQFaceGeometryBuilder::GetSettingA, 0, 1},
        {&cINQFaceGeometryBuilder::SetSettingA, &cINQFaceGeometryBuilder::GetSettingA, 3, 3},
        {&cINQFaceGeometryBuilder::SetSettingA, &cINQFaceGeometryBuilder::GetSettingA, 9, 5},
        {&cINQFaceGeometryBuilder::SetSettingB, &cINQFaceGeometryBuilder::GetSettingB, 6, 6},
        {&cINQFaceGeometryBuilder::SetSettingB, &cINQFaceGeometryBuilder::GetSettingB, 255, 6},
        {&cINQFaceGeometryBuilder::SetSettingC, &cINQFaceGeometryBuilder::GetSettingC, 0, 0},
        {&cINQFaceGeometryBuilder::SetSettingC, &cINQFaceGeometryBuilder::GetSettingC, 4, 3},
    };
    for (const auto& k : cases) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(k.value));
        // The setter returns what it stored, not its argument: 255 given to B returns 6.
        EXPECT_EQ((face.Get()->*k.set)(k.value), k.stored);
        EXPECT_EQ((face.Get()->*k.get)(), k.stored);
    }
}

TEST_F(NQFaceGeometryTest, RegionListsAreCopiedPerRecord) {
    tNQFaceRegionLists lists(2);
    lists[0].push_back({{1, 2, 3}});
    lists[1].push_back({{4, 5, 6}});
    lists[1].push_back({{7, 8, 9}});
    face->SetRegionLists(lists, 1, 5);
    lists[0][0].words[0] = 99;  // the builder keeps its own copy
    const tNQFaceRegionLists* stored = face->GetRegionLists(1, 5);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0], (tNQFaceVertexList{{{1, 2, 3}}}));
    EXPECT_EQ((*stored)[1], (tNQFaceVertexList{{{4, 5, 6}}, {{7, 8, 9}}}));
    // A valid record that was not set gives an empty list, not null; null is the answer for
    // indices outside 0 to 1 and 0 to 5.
    ASSERT_TRUE(face->GetRegionLists(0, 5));
    EXPECT_TRUE(face->GetRegionLists(0, 5)->empty());
    EXPECT_FALSE(face->GetRegionLists(2, 0));
    EXPECT_FALSE(face->GetRegionLists(0, 6));
    face->SetRegionLists(lists, 0, 6);  // no such record: nothing changes
    face->SetRegionLists({}, 1, 5);
    EXPECT_TRUE(face->GetRegionLists(1, 5)->empty());
}

// Its block is empty, not even a class header: the record holds its class id alone and
// reads back.
TEST_F(NQFaceGeometryTest, ItsRecordBlockIsEmpty) {
    // A is moved off its default of 1, so the block is shown to be empty with a changed setting
    // too.
    face->SetSettingA(4);
    const buildertest::Bytes record = buildertest::WriteRecord(builder.Get());
    ASSERT_FALSE(record.empty());
    EXPECT_TRUE(buildertest::BlockOf(record).empty());
    cKRAutoRef<cIKRPersistInputSerializer> reader;
    ASSERT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, reader.Receive()));
    cKRAutoRef<cIGeometryBuilder> read = buildertest::ReadRecord(reader, record);
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->GetName(), "FaceGeometryBuilder");
}

}  // namespace
