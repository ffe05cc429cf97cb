/*
 * Tests tables of interactions: reading several record versions, writing them back, editing,
 * dumping as text and keeping their names in a separate set of texts. Records are put together
 * field by field, so each expected value can be traced to the bytes that hold it. The first tests
 * read the body straight from a memory stream, while the later ones run a resource manager over
 * small package files, because names are looked up there through the table's group and instance.
 */
#include "content/NQBehaviorFunction.h"
#include "content/NQInteraction.h"
#include "content/NQInteractionTable.h"
#include "content/tests/RecordBytes.h"
#include "framework/files/KRStreamText.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "resdb/persist/KRStringSetRecord.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/persist/KRStringSetResourceFactory.h"
#include "resdb/tests/GameManagerSupport.h"

#include <gtest/gtest.h>

namespace {

cKRAutoRef<cNQInteractionTable> Fresh() { return cKRAutoRef<cNQInteractionTable>(new cNQInteractionTable(0)); }

// An interaction of the current layout: two rows of two motives, the rest empty.
void CurrentInteraction(RecordBytes& r, int16_t action, int32_t index, uint32_t flags) {
    r.U16(uint16_t(action)).U16(7);
    // Rows 0 and 2 hold two entries each, which makes the four entries written by the loop at the
    // end.
    const int counts[7] = {2, 0, 2, 0, 0, 0, 0};
    for (int c : counts) r.U32(uint32_t(c));
    // In order: flags, index, attenuation, custom attenuation, autonomy threshold, join index,
    // display type, facial animation type, memory multiplier, icon GUID and icon table index. The
    // dump test shows each of them under its label.
    r.U32(flags).U32(uint32_t(index)).U32(3).F32(0.25f).U32(60).U32(uint32_t(-1)).U16(4).U32(2).F32(0.75f).U32(99).U32(5);
    // Entries are stored as min, range, personality and run on from row to row. The second entry
    // of row 2 is the fourth overall, so its min is 13.
    for (int row = 0; row < 4; ++row) r.U16(uint16_t(10 + row)).U16(20).U16(30);
}

std::vector<uint8_t> CurrentTable() {
    RecordBytes r;
    // Two 0xFFFF words mark the newer header, in which a 32-bit version and, later, the count
    // follow. Older records have the count and the version in those two places.
    r.Name("Chair table").U16(0xFFFF).U16(0xFFFF).U32(79).U32(0).U16(2);
    // Flags 0x50 take the interaction away from children and adults; the next one's 0x80 marks it
    // as debug only and leaves both available.
    CurrentInteraction(r, 4101, 0, 0x50);
    CurrentInteraction(r, 4102, 1, 0x80);
    r.Str("Chair interactions");
    return r.Bytes();
}

bool ReadBody(cNQInteractionTable* table, const std::vector<uint8_t>& bytes) {
    cKRMemoryStream stream;
    stream.WriteBytes(bytes.data(), uint32_t(bytes.size()));
    // ReadBody expects the stream to stand behind the 64-byte name field that opens a record.
    stream.Skip(64);
    return table->ReadBody(stream.GetIStream());
}

// A text stream that keeps what it is given.
class TextCapture final : public cKRTextOStream {
public:
    // Each piece is appended and reported as written, so a dump into this stream meets no write
    // error.
    bool WriteCString(const char* text) override {
        mText += text;
        return true;
    }
    bool Flush() override { return true; }
    std::string mText;
};

}  // namespace

TEST(InteractionTable, ReadsTheCurrentLayoutAndWritesItBack) {
    auto table = Fresh();
    ASSERT_TRUE(ReadBody(table.Get(), CurrentTable()));
    EXPECT_EQ(table->GetNameRef().View(), "Chair interactions");
    ASSERT_EQ(table->GetInteractionCount(), 2);
    const cNQInteraction* first = table->GetInteraction(0);
    EXPECT_EQ(first->GetActionTree(), 4101);
    EXPECT_EQ(first->GetCheckTree(), 7);
    EXPECT_EQ(first->GetRowCount(1, false), 0);
    // Row 1 has no entries of its own; with true the call answers with the count of a filled row
    // instead.
    EXPECT_EQ(first->GetRowCount(1, true), 2);
    EXPECT_EQ(first->GetMotiveEntry(1, 2, false)->min, 13);
    EXPECT_EQ(first->GetIconTableIndex(), 5);
    EXPECT_FALSE(first->GetAvailableToChildren());
    EXPECT_FALSE(first->GetAvailableToAdults());
    EXPECT_EQ(first->IsAvailableToAny(), 0u) << "flags 0x50";
    EXPECT_EQ(table->FindByIndex(1), table->GetInteraction(1));

    cKRMemoryStream stream;
    table->WriteBody(stream.GetOStream());
    const std::vector<uint8_t> original = CurrentTable();
    // WriteBody leaves out the 64-byte name, so the output is compared with the original from byte
    // 64 on.
    ASSERT_EQ(stream.GetSize(), original.size() - 64);
    EXPECT_TRUE(std::equal(original.begin() + 64, original.end(), stream.GetData()));
}

TEST(InteractionTable, ReadsOlderVersions) {
    // Old header (count 3, version 66): one motive count for row 0 only.
    RecordBytes old;
    old.Name("").U16(3).U16(66).U8(0xAA);
    for (int i = 0; i < 3; ++i) {
        // This layout has a single motive count, 2, and ends after the join index; the six numbers
        // below are that row's two entries.
        old.U16(uint16_t(100 + i)).U16(0).U32(2).U32(0).U32(uint32_t(i)).U32(3).F32(0).U32(50).U32(uint32_t(-1));
        old.U16(1).U16(2).U16(3).U16(4).U16(5).U16(6);
    }
    auto table = Fresh();
    ASSERT_TRUE(ReadBody(table.Get(), old.Bytes()));
    ASSERT_EQ(table->GetInteractionCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(table->GetInteraction(i)->GetRowCount(0, false), 2);
        for (int row = 1; row < 7; ++row) EXPECT_EQ(table->GetInteraction(i)->GetRowCount(row, false), 0);
    }
    // The entries are 1, 2, 3 and 4, 5, 6, and personality comes last in a record, so entry 1 of
    // row 0 has 6.
    EXPECT_EQ(table->GetInteraction(2)->GetMotiveEntry(1, 0, false)->personality, 6);

    // Versions 68 and 74 through the current header.
    for (uint32_t version : {68u, 74u}) {
        RecordBytes r;
        r.Name("").U16(0xFFFF).U16(0xFFFF).U32(version).U32(0).U16(1);
        r.U16(1).U16(2);
        // Seven zero counts mean that no motive entries follow the fixed fields.
        for (int i = 0; i < 7; ++i) r.U32(0);
        r.U32(0).U32(0).U32(3).F32(0).U32(50).U32(uint32_t(-1));
        // Version 68 stops before these fields, and the reader fills in defaults: display type 0,
        // facial animation type 3 and multiplier 0.5.
        if (version >= 74) r.U16(9).U32(1).F32(2.5f).Str("");
        auto t = Fresh();
        ASSERT_TRUE(ReadBody(t.Get(), r.Bytes())) << version;
        const cNQInteraction* interaction = t->GetInteraction(0);
        EXPECT_EQ(interaction->GetUIDisplayType(), version == 68 ? 0 : 9);
        EXPECT_EQ(interaction->GetFacialAnimType(), version == 68 ? 3 : 1);
        EXPECT_EQ(interaction->GetMemIterativeMult(), version == 68 ? 0.5f : 2.5f);
    }

    // Below version 8 nothing is read; negative and oversized counts are refused.
    for (const auto& bytes : {RecordBytes().Name("").U16(1).U16(7).Bytes(),
                              RecordBytes().Name("").U16(0xFFFF).U16(0xFFFF).U32(79).U32(0).U16(0xFFFE).Bytes(),
                              RecordBytes().Name("").U16(0xFFFF).U16(0xFFFF).U32(79).U32(0).U16(5).Bytes()}) {
        auto t = Fresh();
        EXPECT_FALSE(ReadBody(t.Get(), bytes));
        EXPECT_EQ(t->GetInteractionCount(), 0);
    }
    RecordBytes motives;
    // An entry takes six bytes, so a count of 0x7FFFFFFF could never fit in the 80 bytes that
    // follow, and its size in bytes would not even fit in 32 bits.
    motives.Name("").U16(0xFFFF).U16(0xFFFF).U32(79).U32(0).U16(1).U16(1).U16(2).U32(0x7FFFFFFF);
    for (int i = 0; i < 20; ++i) motives.U32(0);
    auto t = Fresh();
    EXPECT_FALSE(ReadBody(t.Get(), motives.Bytes())) << "a motive count beyond the record";
}

TEST(InteractionTable, AddsInteractionsAfterTheHighestIndex) {
    auto table = Fresh();
    for (int16_t tree : {1, 2, 3}) ASSERT_TRUE(table->AddInteraction(tree, tree));
    // The highest index, 4, now belongs to the middle interaction. The next one added gets 5,
    // which shows that neither the count nor the last interaction decides it.
    table->GetInteraction(1)->SetIndex(4);
    table->GetInteraction(2)->SetIndex(2);
    ASSERT_TRUE(table->AddInteraction(9, 9));
    EXPECT_EQ(table->GetInteraction(3)->GetIndex(), 5);
    // The same pair of trees is already in the table, so it is refused.
    EXPECT_FALSE(table->AddInteraction(9, 9));
    EXPECT_TRUE(table->RemoveInteraction(table->GetInteraction(0)));
    EXPECT_EQ(table->GetInteractionCount(), 3);
}

TEST(InteractionTable, DumpsAsTabSeparatedText) {
    auto table = Fresh();
    ASSERT_TRUE(ReadBody(table.Get(), CurrentTable()));
    table->GetInteraction(0)->SetName(cKRString("Sit"));
    // The braces fill personality, min and range, while the dump prints min, range and
    // personality, so 1, 2, 3 comes out as 2, 3, 1. The motive number is not the column number:
    // the heading has nine groups, yet entry 13 is printed.
    table->GetInteraction(1)->SetMotiveEntry(13, sNQMotiveEntry{1, 2, 3}, 0);
    cKRAutoRef<TextCapture> text(new TextCapture);
    // The result is the number of lines: 2 for the opening, 18 for each of the two interactions
    // and 1 blank line at the end. The 18 are 3 lines of fields, 10 of flags, 2 of heading, 2 of
    // values and 1 blank.
    EXPECT_EQ(table->Dump(text.Get(), 0), 2 + 18 + 18 + 1);
    const std::string heading =
        "Ad Values\tMood\t\t\tEnergy\t\t\tComfort\t\t\tHunger\t\t\tHygiene\t\t\tBladder\t\t\tEnvironment\t\t\tSocial\t\t\tFun\n"
        "\tMin\tRange\tPersonality\tMin\tRange\tPersonality\tMin\tRange\tPersonality\tMin\tRange\tPersonality"
        "\tMin\tRange\tPersonality\tMin\tRange\tPersonality\tMin\tRange\tPersonality\tMin\tRange\tPersonality"
        "\tMin\tRange\tPersonality\t\n";
    // Just the three values that differ between the two interactions are parameters; the other
    // flags are false for both.
    const auto flags = [](const char* children, const char* adults, const char* debug) {
        return std::string("Avail to:\t\t\tFlags\n") +
               "Visitors\tfalse\t\tAllow SubQueue\tfalse\n"
               "Teens\tfalse\t\tType SubQueue\tfalse\n"
               "Elders\tfalse\t\tAllow On Self\tfalse\n"
               "Toddlers\tfalse\t\tOverride Disable\tfalse\n"
               "Children\t" + children + "\t\tReset Motive Decay\tfalse\n"
               "Adults\t" + adults + "\t\tParental Control\tfalse\n"
               "Babies\tfalse\t\tRun Immediate\tfalse\n"
               "\t\t\tDebug Only\t" + debug + "\n"
               "\t\t\tAuto First Select\tfalse\n";
    };
    const std::string golden =
        "\nTable Name\tChair interactions\n"
        "Index\t0\tName\tSit\tCheck Tree\t7\tAction Tree\t4101\n"
        "Attenuation\t3\tCustom Attenuation\t0.25\tAutonomy Threshold\t60\tMem Iterative Mult\t0.75\tFacial Anim Type\t2\tAffects Ownership\tfalse\n"
        "UI Display type\t4\tCan Join\tfalse\tJoin Index\t-1\tIcon table Index\t5\tIcon GUID\t99\n" +
        flags("false", "false", "false") + heading +
        "Adult\t\n"
        "Toddler\t\n"
        "\n"
        "Index\t1\tName\t\tCheck Tree\t7\tAction Tree\t4102\n"
        "Attenuation\t3\tCustom Attenuation\t0.25\tAutonomy Threshold\t60\tMem Iterative Mult\t0.75\tFacial Anim Type\t2\tAffects Ownership\tfalse\n"
        "UI Display type\t4\tCan Join\tfalse\tJoin Index\t-1\tIcon table Index\t5\tIcon GUID\t99\n" +
        flags("true", "true", "true") + heading +
        "Adult\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t2\t3\t1\t\n"
        "Toddler\t\n"
        "\n"
        "\n";
    EXPECT_EQ(text->mText, golden);
}

namespace {

// Records are written with this group, but once the package is added they are looked up under the
// group GetSetId gives for its name.
constexpr uint32_t kLocal = 0xffffffff;

class InteractionTextsTest : public GameManagerTest {
protected:
    void SetUp() override {
        GameManagerTest::SetUp();
        StartManager();
        // Without this factory the manager could not turn a text record into the string set that
        // the tests ask for.
        ASSERT_TRUE(mManager->RegisterFactory(cKRStringSetResourceFactory::kCLSID, kKRTreeTableStringsType,
                                              static_cast<cKRPersistResourceFactory*>(cKRStringSetResourceFactory::Create())));
    }
    // A package "things" with the table's texts (entry 2 empty) and one behavior function.
    uint32_t WriteThings(const std::string& package) {
        Folder("pkg");
        const std::string path = Program("pkg\\" + package + ".package");
        // Texts are numbered from 1 while interaction indexes start at 0, so index 0 reads "Sit
        // down" and index 1 reads the empty entry 2.
        tKRStringSetTexts strings{{0, {cKRString("Sit down"), cKRString(""), cKRString("Stand")}}};
        std::vector<uint8_t> set;
        cKRString problem;
        EXPECT_TRUE(KRWriteStringSetRecord(cKRString("texts"), strings, {}, set, problem));
        std::vector<sTestRecord> records{{{kKRTreeTableStringsType, kLocal, 0x80}, set}};
        // The function's number 4102 is the second interaction's action tree. It is put in
        // "things" only, so a package of another name shows what happens without it.
        if (package == "things") records.push_back({{kNQBehaviorFunctionType, kLocal, 4102}, NamedRecord("Lie down")});
        EXPECT_TRUE(WritePackage(path, records));
        EXPECT_TRUE(mManager->AddPackageFile(cKRString(path)));
        return mManager->GetSetId(package.c_str());
    }
    cKRAutoRef<cNQInteractionTable> ReadTable(uint32_t group) {
        cKRAutoRef<cKRDBMemoryRecord> record(static_cast<cKRDBMemoryRecord*>(new cKRDBMemoryRecord));
        const std::vector<uint8_t> bytes = CurrentTable();
        record->WriteBytes(bytes.data(), uint32_t(bytes.size()));
        // Writing leaves the position at the end, so it is set back before the table reads.
        record->SetPosition(0);
        // The key has to be set before Read: its group and instance, 0x80, are what lead to the
        // texts stored under the same numbers.
        record->SetKey(cKRResKey(kNQInteractionTableType, group, 0x80, 0));
        auto table = Fresh();
        EXPECT_TRUE(table->Read(record->GetDBRecord()));
        return table;
    }
};

}  // namespace

TEST_F(InteractionTextsTest, NamesComeFromTheTextsThenTheActionTree) {
    auto table = ReadTable(WriteThings("things"));
    ASSERT_EQ(table->GetInteractionCount(), 2);
    EXPECT_EQ(table->GetInteraction(0)->GetNameRef().View(), "Sit down");
    // With no text of its own, the interaction takes the name of the behavior function that its
    // action tree points to.
    EXPECT_EQ(table->GetInteraction(1)->GetNameRef().View(), "Lie down") << "entry 2 is empty";

    auto other = ReadTable(WriteThings("others"));
    // When that fails too, the name is a question mark followed by the action tree's number.
    EXPECT_EQ(other->GetInteraction(1)->GetNameRef().View(), "?4102") << "no such behavior function";
}

TEST_F(InteractionTextsTest, SavingTheTextsEndsAndMarksDebugOnlyOnce) {
    const uint32_t group = WriteThings("things");
    auto table = ReadTable(group);
    // Index 6 goes to entry 7, past the three texts in the package, so saving also has to extend
    // the set.
    table->GetInteraction(1)->SetIndex(6);
    table->GetInteraction(1)->SetName(cKRString("Nap"));
    // The second save starts from texts that already carry the debug mark, which must not be added
    // again.
    for (int save = 0; save < 2; ++save) ASSERT_TRUE(table->SaveTexts(group, 0x80));
    cKRAutoRef<cIKRPersistResourceManager> manager;
    ASSERT_TRUE(KRGetResourceManager(manager.Receive()));
    cKRAutoRef<cIKRStringSet> set;
    ASSERT_TRUE(manager->GetResource(cKRResKey(kKRTreeTableStringsType, group, 0x80, 0), cIKRStringSet::kIID,
                                     set.ReceiveVoid(), 0, 0));
    cKRString text, comment;
    set->GetString(&text, 7, 0);
    EXPECT_EQ(text.View(), "Nap");
    set->GetComment(&comment, 7);
    EXPECT_EQ(comment.View(), "!") << "debug-only interactions are marked once";
    // Entry 3 held "Stand" in the package, but the interactions now have indexes 0 and 6, which
    // use entries 1 and 7.
    set->GetString(&text, 3, 0);
    EXPECT_EQ(text.View(), "") << "entries no interaction names are emptied";
}

// A record that refuses the bytes (here: one opened for reading) makes the write fail, and
// no texts are saved for a table that was not written.
TEST_F(InteractionTextsTest, AFailedWriteIsReported) {
    const uint32_t group = WriteThings("things");
    auto table = ReadTable(group);
    // The new name exists in memory only; it would show up in entry 1 below if the texts were
    // saved in spite of the failed write.
    table->GetInteraction(0)->SetName(cKRString("Never saved"));
    const cKRString path(Program("pkg\\things.package"));
    cKRAutoRef<cIKRDBSegment> segment;
    ASSERT_TRUE(mManager->FindSegmentByPath(path, segment.Receive()));
    // The texts' own record serves: it has the table's group and instance.
    const cKRResKey key(kKRTreeTableStringsType, group, 0x80, 0);
    cKRAutoRef<cIKRDBRecord> record;
    // Opened for reading, so the record refuses the table's bytes and Write has to report it.
    ASSERT_TRUE(segment->OpenRecord(key, record.Receive(), kKRDBAccessRead));
    EXPECT_FALSE(table->Write(record));
    record->Close();
    cKRAutoRef<cIKRPersistResourceManager> manager;
    ASSERT_TRUE(KRGetResourceManager(manager.Receive()));
    cKRAutoRef<cIKRStringSet> set;
    ASSERT_TRUE(manager->GetResource(key, cIKRStringSet::kIID, set.ReceiveVoid(), 0, 0));
    cKRString text;
    set->GetString(&text, 1, 0);
    EXPECT_EQ(text.View(), "Sit down");
}
