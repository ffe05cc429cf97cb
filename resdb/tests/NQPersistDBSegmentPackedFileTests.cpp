/*
 * Checks the game's package segment: making it by class id, translating record groups, and holding
 * changes in a batch until they are committed or dropped. The segment tests take theirs from Make,
 * open it themselves and call Shutdown after Close. The batch tests compare the segment's answers
 * with the file on disk, because the two are meant to differ while a batch is open. The last test
 * makes the same batch calls on a segment registered with the resource manager, which has to let
 * go of it when its file is deleted.
 */
#include "PackedTestSupport.h"
#include "resdb/tests/GameManagerSupport.h"
#include "resdb/tests/TestGroupMapper.h"

#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/packagesets/NQPersistDBSegmentPackedFile.h"
#include "resdb/segments/KRSegmentWriteAccess.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kType = 0x53545223;

class GamePackedFileTest : public PackedFileTest {
protected:
    // A game segment made through the module director's creation function.
    cKRAutoRef<cNQPersistDBSegmentPackedFile> Make(const cKRString& path, uint32_t options = kKRPackedDefaultOptions) {
        cKRAutoRef<cIKRResKeyMapper> mapper;
        EXPECT_TRUE(GetKRPersistCOMDirector()->GetClassObject(cNQPersistDBSegmentPackedFile::kCLSID,
                                                              cIKRResKeyMapper::kIID, mapper.ReceiveVoid()));
        // The object arrived as a cIKRResKeyMapper pointer, so the downcast has to start from that
        // type to give the right address. The new holder adds its own reference, which keeps the
        // segment alive when mapper goes at the end of the function.
        cKRAutoRef<cNQPersistDBSegmentPackedFile> segment(static_cast<cNQPersistDBSegmentPackedFile*>(mapper.Get()));
        segment->Init();
        segment->SetPath(path);
        segment->SetOptions(options);
        return segment;
    }
    // Converts without adding a reference, so the result is good only while the caller's own
    // holder lives.
    static cINQPersistDBSegment* Batch(cNQPersistDBSegmentPackedFile* segment) { return segment; }
};

}  // namespace

TEST_F(GamePackedFileTest, MadeByClassIdAndAnswersItsInterfaces) {
    void* out = nullptr;
    // A known class asked for an interface it lacks must fail, not hand back some other pointer.
    EXPECT_FALSE(GetKRPersistCOMDirector()->GetClassObject(cNQPersistDBSegmentPackedFile::kCLSID, 0x12345678, &out));
    auto segment = Make(ProgramPath("a.package"));
    for (uint32_t iid : {cIKRResKeyMapper::kIID, cIKRResKeyConverter::kIID, cINQPersistDBSegment::kIID,
                         cIKRDBSegmentPackedFile::kIID, cIKRDBSegment::kIID}) {
        cKRAutoRef<cIKRUnknown> answer;
        EXPECT_TRUE(segment->QueryInterface(iid, answer.ReceiveVoid())) << std::hex << iid;
    }
    segment->Shutdown();
}

TEST_F(GamePackedFileTest, AnIdentityRecordSwitchesTheTranslatorsOff) {
    const Bytes data = PatternBytes(80, 1);
    for (const bool identity : {false, true}) {
        const std::string name = identity ? "ptbp.package" : "plain.package";
        // The base segment class writes the package with no translators, so the keys on disk are
        // exactly those given here, with group 1.
        cKRDBSegmentPackedFile* writer = OpenSegment(ProgramPath(name), true);
        ASSERT_NE(writer, nullptr);
        writer->WriteRecord(cKRResKey(kType, 1, 5), data.data(), uint32_t(data.size()));
        // Apart from the file name, this record is the only difference between the two packages.
        if (identity) writer->WriteRecord(cNQPersistDBSegmentPackedFile::kIdentityKey, data.data(), 4);
        EXPECT_TRUE(writer->Close());
        // OpenSegment hands its reference to the caller, so it is given back by hand, after Close
        // has finished the file that is opened again below.
        writer->Release();

        // Stored group 1 is the program's group 0x7F000001 and back.
        cTestGroupMapper fromStored(1, 0x7F000001), toStored(0x7F000001, 1);
        {
            // The inner block destroys the segment before the mCount checks. The translators are
            // locals declared outside it, so they outlive the segment that was given their
            // addresses.
            auto segment = Make(ProgramPath(name));
            // Both are added before Open, so the identity record has to switch off translators
            // that are already in place.
            segment->AddFromStoredTranslator(&fromStored);
            segment->AddToStoredTranslator(&toStored);
            ASSERT_TRUE(segment->Open(true, false));
            EXPECT_EQ(segment->IsIdentity(), identity);
            // In plain.package the record stored as group 1 answers to 0x7F000001 and no longer to
            // 1. In ptbp.package it answers only to 1, just as stored.
            EXPECT_EQ(segment->HasRecord(cKRResKey(kType, 0x7F000001, 5)), !identity) << name;
            EXPECT_EQ(segment->HasRecord(cKRResKey(kType, 1, 5)), identity) << name;
            cKRResKey out;
            segment->ToStoredKey(cKRResKey(kType, 0x7F000001, 5), out);
            EXPECT_EQ(out.mGroup, identity ? 0x7F000001u : 1u);
            segment->Close();
            segment->Shutdown();
        }
        EXPECT_EQ(fromStored.mCount, 0u);
        EXPECT_EQ(toStored.mCount, 0u);
    }
}

TEST_F(GamePackedFileTest, ABatchDefersFlushAndCompactionUntilCommitted) {
    const cKRString path = ProgramPath("batch.package");
    auto segment = Make(path);
    ASSERT_TRUE(segment->Open(true, true));
    const Bytes big = RandomBytes(20000, 1), small = PatternBytes(600, 2);
    ASSERT_TRUE(segment->WriteRecord(cKRResKey(kType, 1, 1), big.data(), uint32_t(big.size())));
    ASSERT_TRUE(segment->WriteRecord(cKRResKey(kType, 1, 2), small.data(), uint32_t(small.size())));
    // Nothing has flushed the two writes yet, so BeginBatch has to save them itself: the segment
    // is clean at once, and the file read below is the baseline for the rest of the test.
    ASSERT_TRUE(Batch(segment.Get())->BeginBatch());
    EXPECT_TRUE(Batch(segment.Get())->IsInBatch());
    EXPECT_TRUE(Batch(segment.Get())->IsClean());
    const Bytes committed = ReadHostFile(HostPath("batch.package"));

    ASSERT_TRUE(segment->DeleteRecord(cKRResKey(kType, 1, 1)));
    EXPECT_FALSE(Batch(segment.Get())->IsClean());
    // Inside a batch this reports success although the delete stays off the disk, as the
    // comparison with the baseline shows.
    EXPECT_TRUE(segment->Flush());
    EXPECT_TRUE(segment->Compact());  // only noted
    EXPECT_EQ(ReadHostFile(HostPath("batch.package")), committed);
    // The pending delete survives this call as well, since the commit below still applies it.
    EXPECT_TRUE(Batch(segment.Get())->DiscardBatch(true));  // keeps the batch
    EXPECT_TRUE(Batch(segment.Get())->IsInBatch());

    ASSERT_TRUE(Batch(segment.Get())->CommitBatch());
    EXPECT_FALSE(Batch(segment.Get())->IsInBatch());
    // The payload drops from 20600 bytes to 600, so the limit of one half leaves ample room for
    // the package's own tables and still fails if the deleted record's space is kept.
    EXPECT_LT(ReadHostFile(HostPath("batch.package")).size(), committed.size() / 2);  // compacted
    EXPECT_FALSE(segment->HasRecord(cKRResKey(kType, 1, 1)));
    EXPECT_EQ(ReadWhole(segment.Get(), cKRResKey(kType, 1, 2)), small);
    segment->Close();
    segment->Shutdown();
}

TEST_F(GamePackedFileTest, DiscardingABatchDropsItsChanges) {
    const Bytes data = PatternBytes(300, 4);
    for (const bool deleteWhenEmpty : {false, true}) {
        const std::string name = deleteWhenEmpty ? "emptied.package" : "kept.package";
        auto segment = Make(ProgramPath(name));
        ASSERT_TRUE(segment->Open(true, true));
        EXPECT_FALSE(Batch(segment.Get())->DiscardBatch(false));  // no batch
        Batch(segment.Get())->SetDeleteWhenEmpty(deleteWhenEmpty);
        ASSERT_TRUE(Batch(segment.Get())->BeginBatch());
        ASSERT_TRUE(segment->WriteRecord(cKRResKey(kType, 3, 3), data.data(), uint32_t(data.size())));
        EXPECT_TRUE(Batch(segment.Get())->DiscardBatch(false));
        EXPECT_FALSE(Batch(segment.Get())->IsInBatch());
        // Open created the file, so it exists in both passes before the discard. Only the pass
        // with SetDeleteWhenEmpty(true) may lose it.
        EXPECT_EQ(std::filesystem::exists(HostPath(name)), !deleteWhenEmpty) << name;
        if (!deleteWhenEmpty) {
            EXPECT_FALSE(segment->HasRecord(cKRResKey(kType, 3, 3)));
            segment->Close();
            segment->Shutdown();
        }
    }
}

namespace {

class GamePackageManagerTest : public GameManagerTest {};

}  // namespace

// A package made empty by a discarded batch leaves the game resource manager's segments
// and the disk when it was told to.
TEST_F(GamePackageManagerTest, AnEmptiedPackageLeavesTheManagerAndTheDisk) {
    Folder("packages");
    const cKRString path(Program("packages\\new.package"));
    ASSERT_TRUE(WritePackage(path.CStr(), {}));
    StartManager();
    ASSERT_TRUE(mManager->AddPackageFile(path));
    // Counted with the new package already in, so its removal must give exactly one less.
    const uint32_t registered = mManager->GetSegmentCount();
    // This holder and batch keep the segment alive while DiscardBatch takes it out of the manager,
    // so the call does not return into a destroyed object.
    cKRAutoRef<cIKRDBSegment> segment;
    ASSERT_TRUE(mManager->FindSegmentByPath(path, segment.Receive()));
    cKRAutoRef<cINQPersistDBSegment> batch;
    ASSERT_TRUE(segment->QueryInterface(cINQPersistDBSegment::kIID, batch.ReceiveVoid()));
    // Registered read only, the package is reopened for writing to be written.
    ASSERT_TRUE(KRReopenForWrite(segment));
    batch->SetDeleteWhenEmpty(true);
    ASSERT_TRUE(batch->BeginBatch());
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(segment->WriteRecord(cKRResKey(kType, 3, 3), bytes, sizeof bytes));
    EXPECT_TRUE(batch->DiscardBatch(false));
    EXPECT_FALSE(std::filesystem::exists(Host("packages/new.package")));
    EXPECT_EQ(mManager->GetSegmentCount(), registered - 1);
    cKRAutoRef<cIKRDBSegment> gone;
    EXPECT_FALSE(mManager->FindSegmentByPath(path, gone.Receive()));
}
