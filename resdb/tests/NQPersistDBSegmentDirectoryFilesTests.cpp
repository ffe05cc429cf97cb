/*
 * Drives the game's folder segment, in which the files of a folder are records, over a real
 * temporary folder. A file name is an eight-digit instance, and its extension stands for the type.
 * The main subject is the batch: changes made in one go to an overlay folder named ".0", reach the
 * real files at commit or at Shutdown, and vanish at discard. The tests compare two views
 * throughout, what the segment reports and what lies on disk.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "platform/tests/TempFolder.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/packagesets/NQPersistDBSegmentDirectoryFiles.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTextType = 0x7e570001;
// The segment treats this type specially: its records are written straight to the folder even
// during a batch.
constexpr uint32_t kDirType = cNQPersistDBSegmentDirectoryFiles::kDirectoryRecordType;
constexpr uint32_t kGroup = 0x10;

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Every file below the folder with its bytes, as "relative/name=bytes".
std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            out.push_back(std::filesystem::relative(entry.path(), folder).string() + "=" + testsupport::ReadHostFile(entry.path()));
    // Directory iteration has no defined order, and the lists are compared element by element.
    // Folders themselves are not listed, so an empty one leaves no trace here.
    std::sort(out.begin(), out.end());
    return out;
}

std::string ReadRecord(cIKRDBSegment* segment, const cKRResKey& key) {
    uint32_t size = 0;
    // The first call passes no buffer and asks just for the length; the second one fetches the
    // bytes. A negative length means there is no record.
    const int32_t length = segment->ReadRecord(key, nullptr, size);
    if (length < 0) return "<none>";
    std::string bytes(size_t(length), '\0');
    size = uint32_t(bytes.size());
    segment->ReadRecord(key, bytes.data(), size);
    // Cuts the text to the size the second call reports.
    bytes.resize(size);
    return bytes;
}

bool WriteRecord(cIKRDBSegment* segment, const cKRResKey& key, const std::string& bytes, bool create) {
    cKRAutoRef<cIKRDBRecord> record;
    const bool opened = create ? segment->CreateRecord(key, record.Receive())
                               : segment->OpenRecord(key, record.Receive(), kKRDBAccessWrite);
    if (!opened) return false;
    // Emptied first, because writing alone might leave the tail of a longer old text: "ab" over
    // "one" could end up as "abe".
    const bool written = record->SetSize(0) && record->Write(bytes.data(), uint32_t(bytes.size()));
    // Close stands on the left so that it runs even when the write failed; the other way round,
    // the short-circuit would skip it.
    return record->Close() && written;
}

std::vector<cKRResKey> Sorted(std::vector<cKRResKey> keys) {
    std::sort(keys.begin(), keys.end(), cKRResKeyLess());
    return keys;
}

std::vector<cKRResKey> Keys(cIKRDBSegment* segment) {
    cKRResKeyList keys;
    const uint32_t count = segment->GetRecordKeys(&keys, nullptr);
    // Checked inside the helper, so every listing also proves that the count, the list and
    // GetRecordCount agree.
    EXPECT_EQ(count, keys.size());
    EXPECT_EQ(segment->GetRecordCount(nullptr), count);
    return Sorted(keys);
}

class GameDirectorySegmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The files exist before the segment is opened, so the tests start with three records that
        // the segment did not write itself.
        WriteFile(mFolder.HostPath("00000001.txt"), "one");
        WriteFile(mFolder.HostPath("00000002.txt"), "two");
        WriteFile(mFolder.HostPath("00000003.dir"), "directory");
    }
    void TearDown() override {
        // Null when a test never got through Open or has already shut the segment down itself.
        if (mSegment) mSegment->Shutdown();
    }
    // The game's folder segment on the temporary folder, made by its class id.
    void Open() {
        ASSERT_TRUE(GetKRPersistCOMDirector()->GetClassObject(cNQPersistDBSegmentDirectoryFiles::kCLSID,
                                                              cINQPersistDBSegment::kIID, mBatch.ReceiveVoid()));
        // A borrowed pointer that the fixture does not release; mBatch must be held as long as it
        // is used.
        mSegment = mBatch->GetSegment();
        cKRAutoRef<cIKRPersistDBSegment> folder;
        ASSERT_TRUE(mSegment->QueryInterface(cIKRPersistDBSegment::kIID, folder.ReceiveVoid()));
        mSegment->Init();
        // Path, group and extensions are set between Init and Open, because opening needs them to
        // turn the file names into keys: "00000001.txt" becomes type kTextType, group 0x10,
        // instance 1.
        folder->SetPath(cKRString(mFolder.Program()));
        folder->SetGroup(kGroup);
        folder->AddTypeExtension(kTextType, cKRString("txt"));
        folder->AddTypeExtension(kDirType, cKRString("dir"));
        ASSERT_TRUE(mSegment->Open(true, true));
    }
    std::string Overlay() const { return mFolder.HostPath(".0"); }
    std::string Marker() const {
        return mFolder.HostPath(std::string(".0/") + cNQPersistDBSegmentDirectoryFiles::kOverlayMarkerName);
    }
    static cKRResKey Key(uint32_t instance, uint32_t type = kTextType) { return cKRResKey(type, kGroup, instance); }

    TempFolder mFolder;
    cKRAutoRef<cINQPersistDBSegment> mBatch;
    cIKRDBSegment* mSegment = nullptr;
};

}  // namespace

TEST(GameDirectorySegment, OverlayPathIsInsideAFolderPathAndBesideAnyOther) {
    // Either slash at the end marks a folder path, and the overlay goes inside it with a backslash
    // added. Without one, ".0" is simply appended, which makes the overlay a neighbour of "a".
    EXPECT_STREQ(cNQPersistDBSegmentDirectoryFiles::OverlayPath(cKRString("c:\\a\\")).CStr(), "c:\\a\\.0\\");
    EXPECT_STREQ(cNQPersistDBSegmentDirectoryFiles::OverlayPath(cKRString("c:/a/")).CStr(), "c:/a/.0\\");
    EXPECT_STREQ(cNQPersistDBSegmentDirectoryFiles::OverlayPath(cKRString("c:\\a")).CStr(), "c:\\a.0");
}

TEST_F(GameDirectorySegmentTest, AnswersItsInterfacesAndTranslatesNoKey) {
    Open();
    cKRAutoRef<cIKRResKeyMapper> mapper;
    ASSERT_TRUE(mSegment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid()));
    EXPECT_EQ(mapper->GetGroup(), kGroup);
    const cKRResKey key(kTextType, 1, 2);
    cKRResKey out;
    // False means that nothing was translated, but the output still receives the key unchanged, so
    // a caller can go on with it in either case.
    EXPECT_FALSE(mapper->ToStoredKey(key, out));
    EXPECT_EQ(out, key);
    EXPECT_FALSE(mapper->FromStoredKey(key, out));
    EXPECT_EQ(out, key);
    // -1 stands for no mode. Setting -1 therefore removes the entry, and the second removal below
    // reports false because nothing is left to remove.
    EXPECT_EQ(mapper->GetTypeMode(kTextType), -1);
    EXPECT_TRUE(mapper->SetTypeMode(kTextType, 3));
    EXPECT_EQ(mapper->GetTypeMode(kTextType), 3);
    EXPECT_TRUE(mapper->SetTypeMode(kTextType, -1));
    EXPECT_FALSE(mapper->SetTypeMode(kTextType, -1));
    cKRAutoRef<cIKRUnknown> converter;
    EXPECT_FALSE(mSegment->QueryInterface(cIKRResKeyConverter::kIID, converter.ReceiveVoid()));
}

TEST_F(GameDirectorySegmentTest, ABatchKeepsTheFolderAsItWasUntilCommitted) {
    Open();
    const std::vector<std::string> before = Tree(mFolder.Host());
    EXPECT_FALSE(mBatch->IsInBatch());
    ASSERT_TRUE(mBatch->BeginBatch());
    EXPECT_TRUE(mBatch->IsInBatch());
    // Clean means that no change was recorded yet; the overlay folder with its marker file already
    // exists at this point.
    EXPECT_TRUE(mBatch->IsClean());
    EXPECT_TRUE(std::filesystem::is_regular_file(Marker()));

    ASSERT_TRUE(WriteRecord(mSegment, Key(1), "uno", false));
    ASSERT_TRUE(WriteRecord(mSegment, Key(4), "four", true));
    ASSERT_TRUE(mSegment->DeleteRecord(Key(2)));
    EXPECT_FALSE(mSegment->DeleteRecord(Key(2)));  // already gone from the batch's view
    EXPECT_FALSE(mBatch->IsClean());

    // The batch's view: the overlay's records, the deleted key hidden.
    EXPECT_EQ(ReadRecord(mSegment, Key(1)), "uno");
    EXPECT_EQ(mSegment->GetRecordSize(Key(1)), 3);
    EXPECT_EQ(ReadRecord(mSegment, Key(4)), "four");
    EXPECT_FALSE(mSegment->HasRecord(Key(2)));
    EXPECT_EQ(Keys(mSegment), Sorted({Key(1), Key(3, kDirType), Key(4)}));
    // The folder itself is untouched until the commit (the overlay lives in ".0").
    std::vector<std::string> now;
    // rfind limited to position 0 tests for a prefix, so this drops the overlay's own files from
    // the comparison.
    for (const std::string& entry : Tree(mFolder.Host()))
        if (entry.rfind(".0/", 0) != 0) now.push_back(entry);
    EXPECT_EQ(now, before);

    ASSERT_TRUE(mBatch->CommitBatch());
    EXPECT_FALSE(mBatch->IsInBatch());
    EXPECT_FALSE(std::filesystem::exists(Overlay()));
    // The deletion of record 2 has reached the disk as well, and the marker did not move into the
    // folder with the records.
    EXPECT_EQ(Tree(mFolder.Host()),
              (std::vector<std::string>{"00000001.txt=uno", "00000003.dir=directory", "00000004.txt=four"}));
    EXPECT_EQ(Keys(mSegment), Sorted({Key(1), Key(3, kDirType), Key(4)}));
}

TEST_F(GameDirectorySegmentTest, DiscardingABatchLeavesTheFolderUntouchedAndRemovesTheOverlay) {
    Open();
    const std::vector<std::string> before = Tree(mFolder.Host());
    EXPECT_FALSE(mBatch->DiscardBatch(false));  // no batch
    ASSERT_TRUE(mBatch->BeginBatch());
    ASSERT_TRUE(WriteRecord(mSegment, Key(1), "changed", false));
    ASSERT_TRUE(WriteRecord(mSegment, Key(5), "new", true));
    ASSERT_TRUE(mSegment->DeleteRecord(Key(2)));
    ASSERT_TRUE(mBatch->DiscardBatch(false));
    EXPECT_FALSE(mBatch->IsInBatch());
    EXPECT_FALSE(std::filesystem::exists(Overlay()));
    EXPECT_EQ(Tree(mFolder.Host()), before);
    EXPECT_EQ(ReadRecord(mSegment, Key(1)), "one");
    EXPECT_EQ(Keys(mSegment), Sorted({Key(1), Key(2), Key(3, kDirType)}));
}

TEST_F(GameDirectorySegmentTest, ADeletedKeyComesBackWhenCreatedAgain) {
    Open();
    ASSERT_TRUE(mBatch->BeginBatch());
    ASSERT_TRUE(mSegment->DeleteRecord(Key(2)));
    EXPECT_EQ(ReadRecord(mSegment, Key(2)), "");
    cKRAutoRef<cIKRDBRecord> record;
    EXPECT_FALSE(mSegment->OpenRecord(Key(2), record.Receive(), kKRDBAccessRead));
    // Creating the key again must lift the deletion noted in the batch, or the commit would remove
    // the file instead of replacing it.
    ASSERT_TRUE(WriteRecord(mSegment, Key(2), "again", true));
    EXPECT_TRUE(mSegment->HasRecord(Key(2)));
    EXPECT_EQ(ReadRecord(mSegment, Key(2)), "again");
    ASSERT_TRUE(mBatch->CommitBatch());
    EXPECT_EQ(testsupport::ReadHostFile(mFolder.HostPath("00000002.txt")), "again");
}

TEST_F(GameDirectorySegmentTest, DirectoryRecordsSkipTheBatch) {
    Open();
    ASSERT_TRUE(mBatch->BeginBatch());
    ASSERT_TRUE(WriteRecord(mSegment, Key(3, kDirType), "rewritten", false));
    // Looked up on disk while the batch is still open, which shows that the write did not wait for
    // a commit.
    EXPECT_EQ(testsupport::ReadHostFile(mFolder.HostPath("00000003.dir")), "rewritten");
    ASSERT_TRUE(mSegment->DeleteRecord(Key(3, kDirType)));
    EXPECT_FALSE(std::filesystem::exists(mFolder.HostPath("00000003.dir")));
    EXPECT_TRUE(mBatch->IsClean());
    ASSERT_TRUE(mBatch->DiscardBatch(false));
    // Discarding cannot bring the record back, because its deletion was never part of the batch.
    EXPECT_FALSE(mSegment->HasRecord(Key(3, kDirType)));
}

TEST_F(GameDirectorySegmentTest, ShutdownCommitsAnOpenBatch) {
    Open();
    ASSERT_TRUE(mBatch->BeginBatch());
    ASSERT_TRUE(WriteRecord(mSegment, Key(1), "kept", false));
    mSegment->Shutdown();
    // Cleared so that TearDown does not shut the segment down a second time.
    mSegment = nullptr;
    EXPECT_EQ(testsupport::ReadHostFile(mFolder.HostPath("00000001.txt")), "kept");
    EXPECT_FALSE(std::filesystem::exists(Overlay()));
}

// Beginning a batch removes an overlay folder left by an earlier run only when it carries
// the marker; anything else at the path stays as it is and the batch does not begin.
TEST_F(GameDirectorySegmentTest, OnlyAnOverlayFolderOfOursIsRemoved) {
    Open();
    // The target for the link case. It carries a valid marker, so code that followed the link
    // would take it for a stale overlay and delete the file next to it.
    const std::string elsewhere = mFolder.HostPath("elsewhere");
    std::filesystem::create_directory(elsewhere);
    WriteFile(elsewhere + "/" + cNQPersistDBSegmentDirectoryFiles::kOverlayMarkerName, "marker");
    WriteFile(elsewhere + "/00000009.txt", "precious");
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; both paths are
        // handed in.
        void (*make)(const std::string& overlay, const std::string& elsewhere);
        bool begins;
    };
    const Case cases[] = {
        {"a folder without the marker",
         [](const std::string& overlay, const std::string&) {
             std::filesystem::create_directory(overlay);
             WriteFile(overlay + "/00000009.txt", "precious");
         },
         false},
        {"a file", [](const std::string& overlay, const std::string&) { WriteFile(overlay, "precious"); }, false},
        {"a link to a folder with the marker",
         [](const std::string& overlay, const std::string& target) {
             std::filesystem::create_directory_symlink(target, overlay);
         },
         false},
        {"a stale overlay of ours",
         [](const std::string& overlay, const std::string&) {
             std::filesystem::create_directory(overlay);
             WriteFile(overlay + "/" + cNQPersistDBSegmentDirectoryFiles::kOverlayMarkerName, "marker");
             WriteFile(overlay + "/00000009.txt", "stale");
         },
         true},
    };
    for (const Case& c : cases) {
        c.make(Overlay(), elsewhere);
        // Taken after the case is set up, so the later comparison shows what BeginBatch did to the
        // link's target.
        const std::vector<std::string> target = Tree(elsewhere);
        EXPECT_EQ(mBatch->BeginBatch(), c.begins) << c.what;
        EXPECT_EQ(mBatch->IsInBatch(), c.begins) << c.what;
        EXPECT_EQ(Tree(elsewhere), target) << c.what;
        if (c.begins) {
            // Record 9 existed just in the stale overlay, so seeing it now would mean that old
            // contents had leaked into the new batch.
            EXPECT_FALSE(mSegment->HasRecord(Key(9))) << c.what << ": the stale record was dropped";
            EXPECT_TRUE(mBatch->IsClean()) << c.what;
            ASSERT_TRUE(mBatch->DiscardBatch(false));
        } else if (std::filesystem::is_directory(std::filesystem::symlink_status(Overlay()))) {
            // symlink_status does not follow links, so this branch takes real folders, and the
            // link case goes to the one below along with the plain file.
            EXPECT_EQ(testsupport::ReadHostFile(Overlay() + "/00000009.txt"), "precious") << c.what;
        } else {
            // Asks for the entry itself, be it file or link, without looking at what a link points
            // to.
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(Overlay()))) << c.what;
        }
        // Frees the path for the next case. For a link, remove_all removes the link and leaves its
        // target alone.
        std::filesystem::remove_all(Overlay());
    }
}
