/*
 * Tests a segment that presents a folder tree of packed files as one read-only set of records. The
 * fixture writes real packed files into a temporary folder before each test, and the tests then
 * open a set over that folder and read through it by key. Two files share one key with different
 * text, so the text that comes back shows which file answered. The same overlap separates counts
 * made per file from counts of distinct keys. The tests also cover refused writes, filtering by
 * file name, and copying the records into another segment or a single merged file.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/text/KRString.h"
#include "platform/tests/TempFolder.h"
#include "resdb/segments/KRDBSegmentPackedFileSet.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/tests/MemorySegment.h"
#include "resdb/tests/PackedTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kType = 0x7e570002;
// This key is also written to other.pkg with different text, so reading it shows which filter
// chose the files.
const cKRResKey kOnlyFirst(kType, 1, 1);
const cKRResKey kShared(kType, 1, 2);
const cKRResKey kOnlySecond(kType, 1, 3);

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Under a framework whose component system makes the persistence classes.
class PackedFileSetTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // The probe asks whether the class can already be made, and the director is added only
        // when it can't. This keeps a later SetUp from adding it again while it is still
        // registered.
        cKRAutoRef<cIKRUnknown> probe;
        if (!KRGetCOMDirector()->GetClassObject(cKRDBSegmentPackedFileSet::kCLSID, cIKRUnknown::kIID,
                                                probe.ReceiveVoid()))
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        // The folder's own file first, then the sub-folder's: the later one serves kShared.
        WritePackage("first.dat", {{kOnlyFirst, "first only"}, {kShared, "from first"}});
        // The sub-folder must exist before second.dat can be written into it.
        std::filesystem::create_directory(mFolder.HostPath("sub"));
        WritePackage("sub/second.dat", {{kShared, "from second"}, {kOnlySecond, "second only"}});
        // The default filter passes over this file: the tests that set no filter count two
        // segments, not three.
        WritePackage("other.pkg", {{kOnlyFirst, "other"}});
    }
    // A failed ASSERT here leaves only this helper, so SetUp carries on with the next package.
    void WritePackage(const std::string& name, const std::map<cKRResKey, std::string>& records) {
        cKRDBSegmentPackedFile* file = OpenSegment(cKRString(mFolder.Program(name)), true);
        ASSERT_TRUE(file) << name;
        for (const auto& [key, text] : records) ASSERT_TRUE(file->WriteRecord(key, text.data(), uint32_t(text.size())));
        ASSERT_TRUE(file->Close());
        file->Shutdown();
        file->Release();
    }
    // Returns a set that is initialised and has its path but is not yet open, so a test can still
    // set a filter. The path has to come before Open, because an open set refuses SetPath.
    cKRAutoRef<cIKRDBSegment> MakeSet() {
        cKRAutoRef<cIKRDBSegment> set;
        EXPECT_TRUE(KRGetCOM()->CreateInstance(cKRDBSegmentPackedFileSet::kCLSID, cIKRDBSegment::kIID,
                                               set.ReceiveVoid()));
        set->Init();
        set->SetPath(cKRString(mFolder.Program()));
        return set;
    }
    TempFolder mFolder;
};

std::string Text(cIKRDBSegment* segment, const cKRResKey& key) {
    const std::vector<uint8_t> bytes = ReadWhole(segment, key);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST_F(PackedFileSetTest, TheFileOpenedLaterServesASharedKey) {
    auto set = MakeSet();
    ASSERT_TRUE(set->Open(true, false));
    EXPECT_EQ(Text(set, kOnlyFirst), "first only");
    EXPECT_EQ(Text(set, kShared), "from second");
    EXPECT_EQ(Text(set, kOnlySecond), "second only");

    cKRAutoRef<cIKRDBRecord> record;
    ASSERT_TRUE(set->OpenRecord(kShared, record.Receive(), kKRDBAccessRead));
    // "from second" is 11 characters and the record holds no terminator, so the string below is
    // built with an explicit length.
    char bytes[11] = {};
    ASSERT_TRUE(record->Read(bytes, 11));
    EXPECT_EQ(std::string(bytes, 11), "from second");
    EXPECT_TRUE(set->CloseRecord(record));

    // Listed once per file, counted once.
    cKRResKeyList keys;
    // Two files with two records each list 4 keys, kShared twice; the distinct keys number 3.
    EXPECT_EQ(set->GetRecordKeys(&keys, nullptr), 4u);
    EXPECT_EQ(keys.size(), 4u);
    EXPECT_EQ(set->GetRecordCount(nullptr), 3u);

    cKRAutoRef<cIKRDBSegmentPackedFileSet> files;
    ASSERT_TRUE(set->QueryInterface(cIKRDBSegmentPackedFileSet::kIID, files.ReceiveVoid()));
    ASSERT_EQ(files->GetSegmentCount(), 2u);
    cKRAutoRef<cIKRDBSegment> server;
    ASSERT_TRUE(files->FindSegmentOfKey(kShared, server.Receive()));
    EXPECT_EQ(server.Get(), files->GetSegment(1));
    // One entry is removed although two files hold the key. The set does not fall back to
    // first.dat afterwards: the key is simply gone until SetKeySegment assigns it a file again.
    EXPECT_EQ(files->RemoveKey(kShared), 1u);
    EXPECT_FALSE(set->HasRecord(kShared));
    files->SetKeySegment(kShared, files->GetSegment(0));
    EXPECT_EQ(Text(set, kShared), "from first");
    set->Close();
    set->Shutdown();
}

TEST_F(PackedFileSetTest, TheSetIsReadOnlyAndAnswersZeroForUnknownKeys) {
    // A file that is not a packed file is skipped and left as it is.
    const std::vector<uint8_t> junk = Bytes("not a packed resource file at all");
    std::ofstream(mFolder.HostPath("junk.dat"), std::ios::binary).write(reinterpret_cast<const char*>(junk.data()), std::streamsize(junk.size()));
    auto set = MakeSet();
    // Asking for write access fails even together with read, and so does asking for neither. Both
    // refusals leave the set able to open for reading.
    EXPECT_FALSE(set->Open(true, true));
    EXPECT_FALSE(set->Open(false, false));
    ASSERT_TRUE(set->Open(true, false));
    EXPECT_FALSE(set->IsOpenForWrite());
    EXPECT_FALSE(set->SetPath(cKRString("elsewhere")));
    const cKRResKey unknown(kType, 1, 99);
    EXPECT_EQ(set->GetRecordSize(unknown), 0);
    uint32_t size = 8;
    char buffer[8];
    EXPECT_EQ(set->ReadRecord(unknown, buffer, size), 0);
    // "first only" is 5 + 1 + 4 = 10 bytes.
    EXPECT_EQ(set->GetRecordSize(kOnlyFirst), 10);
    cKRAutoRef<cIKRDBRecord> record;
    EXPECT_FALSE(set->CreateRecord(unknown, record.Receive()));
    EXPECT_FALSE(set->WriteRecord(unknown, "x", 1));
    // The key exists, so the refusal comes from the set being read-only and not from a failed
    // lookup.
    EXPECT_FALSE(set->DeleteRecord(kOnlyFirst));
    EXPECT_TRUE(set->HasRecord(kOnlyFirst));
    cKRAutoRef<cIKRDBSegmentPackedFileSet> files;
    ASSERT_TRUE(set->QueryInterface(cIKRDBSegmentPackedFileSet::kIID, files.ReceiveVoid()));
    // first.dat and sub/second.dat count; junk.dat does not.
    EXPECT_EQ(files->GetSegmentCount(), 2u);
    set->Shutdown();
    std::ifstream in(mFolder.HostPath("junk.dat"), std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), junk);
    // There was no Close before Shutdown, so this shows that Shutdown alone ends the open state
    // and drops the keys.
    EXPECT_FALSE(set->IsOpen());
    EXPECT_FALSE(set->HasRecord(kOnlyFirst));
}

TEST_F(PackedFileSetTest, TheFilterChoosesTheFilesAndAnEmptyFolderDoesNotOpen) {
    auto set = MakeSet();
    cKRAutoRef<cIKRDBSegmentPackedFileSet> files;
    ASSERT_TRUE(set->QueryInterface(cIKRDBSegmentPackedFileSet::kIID, files.ReceiveVoid()));
    // The filter takes effect when Open gathers the files, so it is set first.
    files->SetFilter(cKRString("*.pkg"));
    ASSERT_TRUE(set->Open(true, false));
    EXPECT_EQ(files->GetSegmentCount(), 1u);
    EXPECT_EQ(Text(set, kOnlyFirst), "other");
    set->Shutdown();

    files->SetFilter(cKRString("*.none"));
    // Shutdown ended the earlier use, so the set is initialised again before the next Open.
    set->Init();
    EXPECT_FALSE(set->Open(true, false));
    EXPECT_FALSE(set->IsOpen());
}

TEST_F(PackedFileSetTest, RecordsMergeIntoOneFileWithTheLaterFileWinning) {
    auto set = MakeSet();
    ASSERT_TRUE(set->Open(true, false));
    cKRAutoRef<cIKRDBSegmentPackedFileSet> files;
    ASSERT_TRUE(set->QueryInterface(cIKRDBSegmentPackedFileSet::kIID, files.ReceiveVoid()));

    cKRAutoRef<MemorySegment> target(new MemorySegment);
    // The result counts records copied, not distinct keys: 2 + 2 = 4. kShared is written twice,
    // and the second write replaces the first, so the files must be copied in the order they were
    // opened.
    EXPECT_EQ(files->TransferRecords(target, nullptr), 4u);
    EXPECT_EQ(target->Get(kShared), Bytes("from second"));

    // This also reports 4 copies, while the reopened file holds 3 records because the two writes
    // of kShared end as one.
    EXPECT_EQ(files->MergeIntoFile(cKRString(mFolder.Program("merged.pkg")), nullptr), 4);
    cKRDBSegmentPackedFile* merged = OpenSegment(cKRString(mFolder.Program("merged.pkg")), false);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->GetRecordCount(nullptr), 3u);
    EXPECT_EQ(Text(merged, kShared), "from second");
    EXPECT_EQ(Text(merged, kOnlyFirst), "first only");
    merged->Close();
    merged->Shutdown();
    merged->Release();
    // The sources keep their records.
    EXPECT_EQ(Text(set, kOnlyFirst), "first only");

    // The parent folder does not exist, so the file can't be created. Failure is -1, which keeps
    // it distinct from a merge that copied 0 records.
    EXPECT_EQ(files->MergeIntoFile(cKRString(mFolder.Program("missing\\folder\\merged.pkg")), nullptr), -1);
    set->Shutdown();
}
