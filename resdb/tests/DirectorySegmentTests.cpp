/*
 * Checks a segment that presents the files of a folder as resource records, using real files in a
 * temporary folder. Most tests take their segment from one fixture, which sets path, group and
 * type extension before Open, because Open builds the key list with them. From then on a file such
 * as 0000002a.txt and the key (kTextType, kGroup, 0x2a) stand for each other. Tests look at both
 * sides: the answers and reports of the segment, and the files left on disk. The last ones cover
 * the cached key list, settings from the name service and a refresh running on a second thread.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRNameMap.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRByteOrder.h"
#include "framework/text/KRString.h"
#include "platform/tests/TempFolder.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegmentDirectoryFiles.h"
#include "resdb/segments/KRDirectoryChangeStamp.h"
#include "resdb/segments/KRDirectoryFileName.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/managers/KRResTypeExtensionMap.h"
#include "resdb/tests/MemorySegment.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kTextType = 0x7e570001;
// MakeSegment gives this to the segment as its ID, so names without group digits yield it.
constexpr uint32_t kGroup = 0x10;

// Keeps every message the segment reports.
class ReportingSegment final : public cKRDBSegmentDirectoryFiles {
public:
    // Messages are kept whole, with their closing newline, so expected texts must contain it too.
    void Report(const char* message) override { reports.push_back(message); }
    std::vector<std::string> reports;

private:
    // Private because instances are reference counted: they are held in a cKRAutoRef and cannot be
    // put on the stack.
    ~ReportingSegment() override = default;
};

// Replaces an existing file. The stream closes on return, so a segment opened afterwards finds the
// complete bytes.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Sorted because directory_iterator promises no order. Every entry is listed, so a leftover
// working file of an unfinished write would make a comparison fail.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class DirectorySegmentTest : public ::testing::Test {
protected:
    // A segment on the temporary folder, group kGroup, "txt" holding kTextType.
    cKRAutoRef<ReportingSegment> MakeSegment() {
        cKRAutoRef<ReportingSegment> segment(new ReportingSegment);
        segment->Init();
        segment->SetPath(cKRString(mFolder.Program()));
        segment->SetSegmentID(kGroup);
        segment->AddTypeExtension(kTextType, cKRString("txt"));
        return segment;
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed Open is
    // noted and the segment is still returned.
    cKRAutoRef<ReportingSegment> OpenSegment(bool write = true) {
        auto segment = MakeSegment();
        EXPECT_TRUE(segment->Open(true, write));
        return segment;
    }
    // The path for the test's own file access; the segment itself is given the Program form of the
    // folder.
    std::string Host(const std::string& name) const { return mFolder.HostPath(name); }

    TempFolder mFolder;
};

// Turns a refusal into nullopt, so a table of cases can hold "no key" as an expected value.
std::optional<cKRResKey> KeyOf(cIKRPersistDBSegment* segment, const char* stem, const char* extension) {
    cKRResKey key;
    if (!segment->GetKeyFromFileName(cKRString(stem), cKRString(extension), key)) return std::nullopt;
    return key;
}

}  // namespace

TEST_F(DirectorySegmentTest, FileNamesAndKeysConvertBothWays) {
    auto segment = MakeSegment();
    struct sNameCase {
        const char* stem;
        const char* extension;
        bool prefix, suffix, asInstance;
        std::optional<cKRResKey> key;
    };
    // "0000002a00000007" has 16 digits: instance 0x2a, then group 7. In "00000007abc" the letters
    // are hex digits as well, a run of 11, of which the first eight give instance 7. Seven digits
    // are too few under either rule. "readme" gets a key only with the name as instance:
    // 0xff000000 joined with the CRC 0xd3fb13. An extension missing from the map is read as a hex
    // type, which works for "1c4a276c" but not for "doc".
    const sNameCase names[] = {
        {"0000002a", "txt", true, false, false, cKRResKey(kTextType, kGroup, 0x2a)},
        {"0000002A", "TXT", true, false, false, cKRResKey(kTextType, kGroup, 0x2a)},
        {"0000002a00000007", "txt", true, false, false, cKRResKey(kTextType, 7, 0x2a)},
        {"0000002axyz", "txt", true, false, false, cKRResKey(kTextType, kGroup, 0x2a)},
        {"00000007abc", "txt", true, false, false, cKRResKey(kTextType, kGroup, 7)},
        {"0000002a", "1c4a276c", true, false, false, cKRResKey(0x1c4a276c, kGroup, 0x2a)},
        {"readme", "txt", true, false, false, std::nullopt},
        {"readme", "txt", true, false, true, cKRResKey(kTextType, kGroup, 0xffd3fb13)},
        {"xyz0000002a", "txt", false, true, false, cKRResKey(kTextType, kGroup, 0x2a)},
        {"x0000002a00000007", "txt", false, true, false, cKRResKey(kTextType, 7, 0x2a)},
        {"xyz0000002a", "txt", true, false, false, std::nullopt},
        {"0000002", "txt", true, true, false, std::nullopt},
        {"0000002a", "doc", true, false, false, std::nullopt},
    };
    for (const sNameCase& c : names) {
        // One segment serves all cases, so the three switches are set anew for each; none may
        // carry over from the case before.
        segment->SetNameParsing(c.prefix, c.suffix);
        segment->SetFileNameAsInstanceId(c.asInstance);
        const auto key = KeyOf(segment.Get(), c.stem, c.extension);
        // Stops the test on a mismatch, since the comparison below reads both optionals once the
        // first holds a key.
        ASSERT_EQ(key.has_value(), c.key.has_value()) << c.stem << "." << c.extension;
        if (key) {
            EXPECT_EQ(*key, *c.key) << c.stem << "." << c.extension;
        }
    }

    struct sKeyCase {
        cKRResKey key;
        const char* name;  // null: no file name
    };
    // Instance 0xdeadbeef with high word 5 becomes plain "deadbeef": the 5 is lost in the name.
    // Type 0x1234 has no extension in the map and gets no name, although a hex extension is
    // accepted in the other direction.
    const sKeyCase keys[] = {
        {cKRResKey(kTextType, kGroup, 0x2a), "0000002a.txt"},
        {cKRResKey(kTextType, 7, 0x2a), "0000002a00000007.txt"},
        {cKRResKey(kTextType, kGroup, 0xdeadbeef, 5), "deadbeef.txt"},
        {cKRResKey(0x1234, kGroup, 1), nullptr},
    };
    for (const sKeyCase& c : keys) {
        cKRString stem, extension;
        const bool named = segment->GetFileNameFromKey(c.key, stem, extension);
        ASSERT_EQ(named, c.name != nullptr) << KRResKeyText(c.key);
        if (named) {
            EXPECT_EQ(stem.ToStdString() + "." + extension.ToStdString(), c.name);
        }
    }
    // The refused key stands last in the table, so its message is the latest one.
    EXPECT_EQ(segment->reports.back(), "cKRDBSegmentDirectoryFiles::GetFileNameFromKey: Unrecognized resource type.\n");
}

TEST(DirectoryFileName, PlainNamesOnlyBecomePaths) {
    // "..x" is accepted because just the whole names "." and ".." are special, not names that
    // begin with dots.
    for (const char* good : {"0000002a.txt", "..x", "a b.txt"}) EXPECT_TRUE(KRIsPlainFileName(good)) << good;
    // The length is given because the literal would otherwise end at its zero byte and arrive as
    // the harmless name "a".
    const std::string nul("a\0b", 3);
    for (std::string bad : {std::string(), std::string("."), std::string(".."), std::string("../x.txt"),
                            std::string("..\\x.txt"), std::string("c:x.txt"), std::string("/etc/passwd"), nul,
                            std::string(256, 'a')})
        EXPECT_FALSE(KRIsPlainFileName(bad)) << bad;
}

TEST(DirectoryFileName, ConfigurationValuesFillTheTypeMap) {
    struct sCase {
        const char* value;
        std::vector<std::pair<uint32_t, std::string>> pairs;
        bool asInstance;
    };
    // Blanks around items are dropped and "TXT" is stored as "txt"; type 2 is visited before
    // 0x1c4a276c though it was written second. In "1:a,,2:b" the empty item ends the list, so type
    // 2 never arrives. "png" without a colon is taken as an extension for type 0.
    const sCase cases[] = {
        {"1c4a276c:txt:filenameasinstanceid", {{0x1c4a276c, "txt"}}, true},
        {" 1C4A276C:TXT , 2:bin", {{2, "bin"}, {0x1c4a276c, "txt"}}, false},
        {"1:a,,2:b", {{1, "a"}}, false},
        {"png", {{0, "png"}}, false},
    };
    for (const sCase& c : cases) {
        cKRAutoRef<cKRResTypeExtensionMap> map(new cKRResTypeExtensionMap);
        bool asInstance = false;
        KRParseTypeExtensionList(c.value, *map, asInstance);
        std::vector<std::pair<uint32_t, std::string>> pairs;
        // The callback captures nothing; the vector reaches it through the user pointer.
        map->ForEach([](uint32_t type, const cKRString& extension, void* user) {
            static_cast<std::vector<std::pair<uint32_t, std::string>>*>(user)->push_back({type, extension.ToStdString()});
        }, &pairs);
        EXPECT_EQ(pairs, c.pairs) << c.value;
        EXPECT_EQ(asInstance, c.asInstance) << c.value;
    }
}

TEST_F(DirectorySegmentTest, ScanReportsDuplicatesInAStableOrder) {
    // Three names of one key; the listing order, not the file system's, decides the winner.
    for (const char* name : {"0000002a00000010.txt", "0000002a.txt", "0000002A.TXT", "notes.doc", "0000002b.txt"})
        WriteFile(Host(name), name);
    // A folder whose name looks like a resource must not become a record.
    std::filesystem::create_directory(Host("0000002c.txt"));
    auto segment = OpenSegment();
    // The two records are 0x2a and 0x2b. The three spellings of 0x2a count once, as 00000010
    // merely spells out the segment's own group, and notes.doc has no known type.
    EXPECT_EQ(segment->GetRecordCount(nullptr), 2u);
    cKRString stored;
    ASSERT_TRUE(segment->GetStoredFileName(cKRResKey(kTextType, kGroup, 0x2a), stored));
    // The expected order agrees with byte order: "A" sorts before "a", and "." before "0". So
    // 0000002A.TXT comes first and keeps the key, and the two others are reported in that same
    // order.
    EXPECT_EQ(stored.ToStdString(), "0000002A.TXT");
    const std::string dir = mFolder.Program() + "\\";
    const std::vector<std::string> expected = {
        "cKRDBSegmentDirectoryFiles::BuildKeyList: Duplicate resource key encountered: \"" + dir +
            "0000002a.txt\" conflicts with existing \"0000002A.TXT\"\n",
        "cKRDBSegmentDirectoryFiles::BuildKeyList: Duplicate resource key encountered: \"" + dir +
            "0000002a00000010.txt\" conflicts with existing \"0000002A.TXT\"\n",
    };
    EXPECT_EQ(segment->reports, expected);
}

TEST_F(DirectorySegmentTest, OneWriterOrAnyNumberOfReadersPerKey) {
    WriteFile(Host("0000002a.txt"), "old bytes");
    auto segment = OpenSegment();
    const cKRResKey key(kTextType, kGroup, 0x2a);
    cKRAutoRef<cIKRDBRecord> reader1, reader2, writer, refused;
    ASSERT_TRUE(segment->OpenRecord(key, reader1.Receive(), kKRDBAccessRead));
    ASSERT_TRUE(segment->OpenRecord(key, reader2.Receive(), kKRDBAccessRead));
    // Two readers may share the record, but a writer is refused while they hold it.
    EXPECT_FALSE(segment->OpenRecord(key, writer.Receive(), kKRDBAccessWrite));
    EXPECT_EQ(segment->reports.back(), "cKRDBSegmentDirectoryFiles::OpenRecordInternal: Trying to open a record for "
                                       "write access when it is already open.\n");
    // Deleting counts as a change as well and is refused while readers are open.
    EXPECT_FALSE(segment->DeleteRecord(key));
    char bytes[16] = {};
    ASSERT_TRUE(reader1->Read(bytes, 3));
    EXPECT_EQ(std::string(bytes, 3), "old");
    EXPECT_TRUE(reader1->Close());
    EXPECT_TRUE(reader2->Close());

    // Works now because both readers have been closed; the earlier refusal left no lock behind.
    ASSERT_TRUE(segment->OpenRecord(key, writer.Receive(), kKRDBAccessWrite));
    ASSERT_TRUE(writer->Write("new", 3));
    EXPECT_FALSE(writer->Read(bytes, 1));
    // The size is that of the new bytes, 3, while the file on disk still holds the 9 old ones.
    EXPECT_EQ(segment->GetRecordSize(key), 3);
    EXPECT_FALSE(segment->OpenRecord(key, refused.Receive(), kKRDBAccessRead));
    EXPECT_EQ(segment->reports.back(), "cKRDBSegmentDirectoryFiles::OpenRecordInternal: Trying to open a record for "
                                       "read access when it is already open for write access.\n");
    EXPECT_FALSE(segment->OpenRecord(key, refused.Receive(), kKRDBAccessWrite));
    // Set to the full buffer size first, so the 0 checked below must have been written by the
    // failing call.
    uint32_t size = sizeof bytes;
    EXPECT_EQ(segment->ReadRecord(key, bytes, size), -1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(segment->reports.back(),
              "cKRDBSegmentDirectoryFiles::DoReadRecord: Trying to read a record that is already open for writing.\n");
    // Starts at 1 to show that the call itself stores 0, the stamp of a record with an open
    // writer.
    uint32_t stamp = 1;
    EXPECT_TRUE(segment->GetRecordStamp(key, stamp));
    EXPECT_EQ(stamp, 0u);
    // The old file stays whole until the writer is committed.
    EXPECT_EQ(testsupport::ReadHostFile(Host("0000002a.txt")), "old bytes");
    // Close is the commit: the new bytes take the place of the old file here, not at Write.
    EXPECT_TRUE(writer->Close());
    EXPECT_EQ(testsupport::ReadHostFile(Host("0000002a.txt")), "new");

    size = sizeof bytes;
    EXPECT_EQ(segment->ReadRecord(key, bytes, size), 3);
    EXPECT_EQ(size, 3u);
    // Without a buffer the call returns the record's size, so a caller can ask for it before
    // allocating.
    EXPECT_EQ(segment->ReadRecord(key, nullptr, size), 3);
    EXPECT_EQ(segment->ReadRecord(cKRResKey(kTextType, kGroup, 0x99), bytes, size), -1);
    EXPECT_EQ(segment->reports.back(), "cKRDBSegmentDirectoryFiles::DoReadRecord: Record is unknown.\n");
    EXPECT_EQ(segment->GetRecordSize(cKRResKey(kTextType, kGroup, 0x99)), -1);
    EXPECT_TRUE(segment->GetRecordStamp(key, stamp));
    EXPECT_NE(stamp, 0u);
}

TEST_F(DirectorySegmentTest, RewriteAndCreateEitherCommitWholeOrLeaveNothing) {
    WriteFile(Host("0000002a.txt"), "old bytes");
    auto segment = OpenSegment();
    const cKRResKey existing(kTextType, kGroup, 0x2a);
    const cKRResKey fresh(kTextType, kGroup, 0x2b);

    cKRAutoRef<cIKRDBRecord> record;
    ASSERT_TRUE(segment->OpenRecord(existing, record.Receive(), kKRDBAccessWrite));
    ASSERT_TRUE(record->Write("replacement", 11));
    // Abort drops the 11 new bytes. The listing is checked too, since the replacement must not
    // stay behind under some other name.
    EXPECT_TRUE(record->Abort());
    EXPECT_EQ(testsupport::ReadHostFile(Host("0000002a.txt")), "old bytes");
    EXPECT_EQ(FilesIn(mFolder.Host()), std::vector<std::string>{"0000002a.txt"});

    // Creating a key whose file exists fails; rewriting a key without a file fails.
    EXPECT_FALSE(segment->CreateRecord(existing, record.Receive()));
    EXPECT_FALSE(segment->OpenRecord(fresh, record.Receive(), kKRDBAccessWrite));

    ASSERT_TRUE(segment->CreateRecord(fresh, record.Receive()));
    ASSERT_TRUE(record->Write("partial", 7));
    // A record being created is already known to the segment before its commit; Abort has to take
    // the key out again.
    EXPECT_TRUE(segment->HasRecord(fresh));
    EXPECT_TRUE(record->Abort());
    EXPECT_FALSE(segment->HasRecord(fresh));
    EXPECT_EQ(FilesIn(mFolder.Host()), std::vector<std::string>{"0000002a.txt"});

    // The same key can be created after the abort, which shows that neither a lock nor a key list
    // entry survived.
    ASSERT_TRUE(segment->CreateRecord(fresh, record.Receive()));
    ASSERT_TRUE(record->Write("created", 7));
    EXPECT_TRUE(record->Close());
    EXPECT_EQ(testsupport::ReadHostFile(Host("0000002b.txt")), "created");
    EXPECT_EQ(FilesIn(mFolder.Host()), (std::vector<std::string>{"0000002a.txt", "0000002b.txt"}));

    EXPECT_TRUE(segment->DeleteRecord(fresh));
    EXPECT_FALSE(std::filesystem::exists(Host("0000002b.txt")));
    // The first deletion removed both file and key, so the second finds an unknown record.
    EXPECT_FALSE(segment->DeleteRecord(fresh));
    EXPECT_EQ(segment->reports.back(),
              "cKRDBSegmentDirectoryFiles::DoDeleteRecord: Attempting to delete an unknown record.\n");

    cKRResKey unique(0, 0, 0, 0);
    ASSERT_TRUE(segment->MakeUniqueKey(kTextType, unique));
    // The segment fills in its own group and begins with instance 1, which is free because the
    // folder holds just 0x2a.
    EXPECT_EQ(unique, cKRResKey(kTextType, kGroup, 1));
}

TEST_F(DirectorySegmentTest, RefreshFollowsFilesThatComeAndGo) {
    WriteFile(Host("0000002a.txt"), "a");
    WriteFile(Host("0000002B.TXT"), "b");
    auto segment = OpenSegment();
    // The return value tells whether the key list changed; directly after Open there is nothing
    // new.
    EXPECT_FALSE(segment->Refresh());
    EXPECT_EQ(segment->GetRecordCount(nullptr), 2u);

    std::filesystem::remove(Host("0000002a.txt"));
    std::filesystem::remove(Host("0000002B.TXT"));
    EXPECT_TRUE(segment->Refresh());
    EXPECT_EQ(segment->GetRecordCount(nullptr), 0u);

    WriteFile(Host("0000002C.TXT"), "c");
    // Has no type in the map, so it adds no key and the count below is 1.
    WriteFile(Host("readme.doc"), "no resource");
    EXPECT_TRUE(segment->Refresh());
    cKRResKeyList keys;
    EXPECT_EQ(segment->GetRecordKeys(&keys, nullptr), 1u);
    EXPECT_EQ(keys.at(0), cKRResKey(kTextType, kGroup, 0x2c));
    // The file keeps its own spelling, so it can be opened where names have case.
    char byte = 0;
    uint32_t size = 1;
    EXPECT_EQ(segment->ReadRecord(keys[0], &byte, size), 1);
    EXPECT_EQ(byte, 'c');
}

TEST_F(DirectorySegmentTest, OpenRefusesWithoutDirectoryOrAccess) {
    cKRAutoRef<ReportingSegment> segment(new ReportingSegment);
    // Refused before Init has run.
    EXPECT_FALSE(segment->Open(true, false));
    segment->Init();
    // Initialised now, but still without a path.
    EXPECT_FALSE(segment->Open(true, false));
    EXPECT_EQ(segment->reports.back(), "cKRDBSegmentDirectoryFiles::Open: Unable to open for one of various reasons.\n");
    segment->SetPath(cKRString(mFolder.Program("missing")));
    EXPECT_FALSE(segment->Open(true, false));
    EXPECT_FALSE(segment->IsOpen());
    // The path was set without a closing backslash, yet the message shows it with one.
    EXPECT_EQ(segment->reports.back(), "cKRDBSegmentDirectoryFiles::BuildKeyList: Directory doesn't exist: \"" +
                                           mFolder.Program("missing") + "\\\"\n");
    // With this switch a missing folder is refused by Open itself for write access, hence another
    // message than the one from the scan.
    segment->SetRequireWriteDirectory(true);
    EXPECT_FALSE(segment->Open(true, true));
    EXPECT_EQ(segment->reports.back(),
              "cKRDBSegmentDirectoryFiles::Open: Directory open for write access doesn't exist.\n");
}

TEST_F(DirectorySegmentTest, AutoOpenOpensAClosedSegmentOnFirstUse) {
    WriteFile(Host("0000002a.txt"), "a");
    auto segment = MakeSegment();
    // A closed segment answers false even though the file exists, as long as opening on use is
    // off.
    EXPECT_FALSE(segment->HasRecord(cKRResKey(kTextType, kGroup, 0x2a)));
    // The first value switches on opening at first use, the second is the write access for it: 0
    // gives a segment open for reading.
    segment->SetOpenOptions(1, 0);
    EXPECT_TRUE(segment->HasRecord(cKRResKey(kTextType, kGroup, 0x2a)));
    EXPECT_TRUE(segment->IsOpen());
    EXPECT_FALSE(segment->IsOpenForWrite());
}

TEST_F(DirectorySegmentTest, KeyListCacheIsReusedAndItsNamesMustStayInTheDirectory) {
    WriteFile(Host("0000002a.txt"), "a");
    cKRAutoRef<MemorySegment> cache(new MemorySegment);
    {
        // The first segment scans the folder and leaves its key list in the cache. The block ends
        // its life, so later segments can share nothing with it but the cache.
        auto segment = MakeSegment();
        segment->SetCacheSegment(cache);
        ASSERT_TRUE(segment->Open(true, false));
    }
    const uint32_t stamp = KRGetDirectoryChangeStamp(cKRString(mFolder.Program()));
    ASSERT_NE(stamp, 0u);
    cKRResKeyList cached;
    ASSERT_EQ(cache->GetRecordKeys(&cached, nullptr), 1u);
    const cKRResKey cacheKey = cached[0];
    EXPECT_EQ(cacheKey.mType, cKRDBSegmentDirectoryFiles::kCacheRecordType);
    const std::vector<uint8_t> written = cache->Get(cacheKey);
    // Eight bytes hold the stamp and the entry count. Each entry has 16 bytes for type, group,
    // instance and name length, followed by the name: 12 bytes for "0000002a.txt", 36 in all.
    ASSERT_EQ(written.size(), 8u + 16u + 12u);
    EXPECT_EQ(KRReadLE32(written.data()), stamp);
    EXPECT_EQ(KRReadLE32(written.data() + 4), 1u);

    // A current cache record is believed: its name (of a file that is not there) is used.
    auto record = [&](const std::string& name) {
        // Builds a record in the layout checked above with one entry: header up to offset 8, the
        // four fields at 8, 12, 16 and 20, the name from 24. It carries the folder's real stamp,
        // so a refusal must come from the contents.
        std::vector<uint8_t> bytes(8 + 16 + name.size());
        KRWriteLE32(bytes.data(), stamp);
        KRWriteLE32(bytes.data() + 4, 1);
        KRWriteLE32(bytes.data() + 8, kTextType);
        KRWriteLE32(bytes.data() + 12, kGroup);
        KRWriteLE32(bytes.data() + 16, 0x77);
        KRWriteLE32(bytes.data() + 20, uint32_t(name.size()));
        std::copy(name.begin(), name.end(), bytes.begin() + 24);
        return bytes;
    };
    cache->Put(cacheKey, record("00000077.txt"));
    {
        auto segment = MakeSegment();
        segment->SetCacheSegment(cache);
        ASSERT_TRUE(segment->Open(true, false));
        EXPECT_TRUE(segment->HasRecord(cKRResKey(kTextType, kGroup, 0x77)));
        // A scan would have found 0x2a. Its absence proves that the list came from the cache and
        // the folder was not read.
        EXPECT_FALSE(segment->HasRecord(cKRResKey(kTextType, kGroup, 0x2a)));
    }
    // A name that leaves the directory, or a count the record cannot hold, makes the
    // segment scan instead.
    std::vector<uint8_t> huge = record("00000077.txt");
    // 0x10000000 entries of 16 bytes make 2^32 bytes, which becomes 0 in 32-bit arithmetic. A size
    // check that multiplies in 32 bits would therefore let this count through.
    KRWriteLE32(huge.data() + 4, 0x10000000);
    for (const std::vector<uint8_t>& bad : {record("../0000002a.txt"), record("sub\\0000002a.txt"), huge}) {
        // Put back for each case, so no segment meets a record left by the one before.
        cache->Put(cacheKey, bad);
        auto segment = MakeSegment();
        segment->SetCacheSegment(cache);
        ASSERT_TRUE(segment->Open(true, false));
        cKRString stored;
        // The whole record is dropped, not just its bad name: 0x77 is unknown and the scan
        // supplies 0x2a.
        EXPECT_FALSE(segment->GetStoredFileName(cKRResKey(kTextType, kGroup, 0x77), stored));
        ASSERT_TRUE(segment->GetStoredFileName(cKRResKey(kTextType, kGroup, 0x2a), stored));
        EXPECT_EQ(stored.ToStdString(), "0000002a.txt");
    }
}

TEST_F(DirectorySegmentTest, HighInstanceRulesFindKeysWrittenWithOtherHighWords) {
    auto segment = OpenSegment();
    cKRAutoRef<cIKRDBRecord> record;
    ASSERT_TRUE(segment->CreateRecord(cKRResKey(kTextType, kGroup, 0x31, 9), record.Receive()));
    ASSERT_TRUE(record->Close());
    const cKRResKey zeroHigh(kTextType, kGroup, 0x31, 0);
    // The same key apart from the high word, 0 instead of 9. The exact comparison misses it until
    // the switch below is on.
    EXPECT_FALSE(segment->HasRecord(zeroHigh));
    segment->SetMatchAnyHighInstance(true);
    EXPECT_TRUE(segment->HasRecord(zeroHigh));

    // Names carry no high word: after a rescan the key has high word 0.
    auto rescanned = OpenSegment();
    rescanned->SetHighInstanceFallsBackToZero(true);
    // The file 00000031.txt gives high word 0 on a scan, so asking for 5 succeeds through the
    // second try with 0.
    EXPECT_TRUE(rescanned->HasRecord(cKRResKey(kTextType, kGroup, 0x31, 5)));
    // The fallback changes the high word alone; an instance without a file stays unknown.
    EXPECT_FALSE(rescanned->HasRecord(cKRResKey(kTextType, kGroup, 0x32, 5)));
}

TEST_F(DirectorySegmentTest, AutoRefreshTimerFollowsTheSwitchAndShutdown) {
    auto segment = OpenSegment();
    EXPECT_TRUE(segment->SetAutoRefresh(true, 3));
    // The requested 3 is raised to 15, the shortest interval seen here.
    EXPECT_EQ(segment->GetRefreshInterval(), 15u);
    EXPECT_TRUE(segment->IsRefreshTimerRunning());
    EXPECT_TRUE(segment->SetAutoRefresh(false, 60));
    EXPECT_FALSE(segment->IsRefreshTimerRunning());
    segment->SetAutoRefresh(true, 60);
    EXPECT_TRUE(segment->IsRefreshTimerRunning());
    // A refresh by hand must leave the running timer alone.
    segment->Refresh();
    EXPECT_TRUE(segment->IsRefreshTimerRunning());
    segment->Shutdown();
    EXPECT_FALSE(segment->IsRefreshTimerRunning());
}

// Supplies the segment's settings through the name service instead of calls. The number after
// "://" is the group in hex, so the first entry belongs to group 0x10 and the second to 0x11. The
// service must be in place before a test opens its segment.
class DirectorySegmentConfigTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        cKRAutoRef<cKRNameMapService> names(new cKRNameMapService);
        ASSERT_TRUE(mFrameWork->AddSystemService(names));
        names->AddConnection("CN_DBSDF://10/1c4a276c:txt:filenameasinstanceid, 2:bin");
        names->AddConnection("CN_DBSDF://11/3:dat");
    }
    TempFolder mFolder;
};

TEST_F(DirectorySegmentConfigTest, OpenReadsTheEntriesOfItsGroupAndShutdownStartsAfresh) {
    WriteFile(mFolder.HostPath("readme.txt"), "r");
    WriteFile(mFolder.HostPath("00000001.dat"), "d");
    cKRAutoRef<cIKRPersistDBSegment> segment;
    ASSERT_TRUE(GetKRPersistCOMDirector()->GetClassObject(cKRDBSegmentDirectoryFiles::kCLSID,
                                                          cIKRPersistDBSegment::kIID, segment.ReceiveVoid()));
    // Run twice, before and after Shutdown, to show that a segment shut down can be set up again
    // from Init onwards.
    auto configure = [&] {
        segment->Init();
        segment->SetPath(cKRString(mFolder.Program()));
        segment->GetSegment()->SetSegmentID(0x10);
        return segment->Open(true, true);
    };
    ASSERT_TRUE(configure());
    cKRResKeyList keys;
    // Just readme.txt counts. The "dat" extension is configured for group 0x11, so 00000001.dat
    // has no type in this segment.
    ASSERT_EQ(segment->GetSegment()->GetRecordKeys(&keys, nullptr), 1u);
    EXPECT_EQ(keys[0], cKRResKey(0x1c4a276c, 0x10, 0xffd3fb13));
    cKRString extension;
    EXPECT_TRUE(segment->GetTypeExtensionMap()->ExtensionOfType(2, extension));
    EXPECT_FALSE(segment->GetTypeExtensionMap()->ExtensionOfType(3, extension));
    cKRResKey unique;
    ASSERT_TRUE(segment->MakeUniqueKey(2, unique));
    // No record is created in between, yet the second call gives 2: the segment remembers the
    // numbers it has handed out.
    ASSERT_TRUE(segment->MakeUniqueKey(2, unique));
    EXPECT_EQ(unique.mInstance, 2u);

    // Shutdown forgets both the configured extensions and the numbers handed out, so the next
    // setup reads the entries again and starts at 1.
    segment->Shutdown();
    EXPECT_EQ(segment->GetTypeExtensionMap()->ExtensionOfType(2, extension), false);
    ASSERT_TRUE(configure());
    ASSERT_TRUE(segment->MakeUniqueKey(2, unique));
    EXPECT_EQ(unique.mInstance, 1u);
    EXPECT_TRUE(segment->GetTypeExtensionMap()->ExtensionOfType(2, extension));
    segment->Shutdown();
}

// Creates, commits and deletes records while a second thread keeps rebuilding the key list. A
// refresh must neither lose a key just committed nor bring back one just deleted.
TEST_F(DirectorySegmentTest, RefreshFromAnotherThreadKeepsToTheSegmentLock) {
    auto segment = OpenSegment();
    std::atomic<bool> done{false};
    // What the refresh timer does on its thread, many times over.
    std::thread refresher([&] {
        while (!done.load()) segment->Refresh();
    });
    for (uint32_t i = 1; i <= 100; ++i) {
        const cKRResKey key(kTextType, kGroup, i);
        cKRAutoRef<cIKRDBRecord> record;
        ASSERT_TRUE(segment->CreateRecord(key, record.Receive()));
        ASSERT_TRUE(record->Write("x", 1));
        ASSERT_TRUE(record->Close());
        EXPECT_TRUE(segment->HasRecord(key));
        // Odd instances are deleted again, so of 1 to 100 the 50 even ones remain for the final
        // count.
        if (i % 2) {
            EXPECT_TRUE(segment->DeleteRecord(key));
        }
    }
    // Must come before join, since the refresher's loop ends on this flag alone.
    done = true;
    refresher.join();
    segment->Refresh();
    EXPECT_EQ(segment->GetRecordCount(nullptr), 50u);
}
