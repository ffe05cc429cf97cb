#include "PackedTestSupport.h"

#include "platform/FileIO.h"
#include "resdb/segments/KRDBPackedFormat.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kType = 0x0C0FFEE0;

uint32_t Word(const Bytes& file, uint32_t at) { return KRReadLE32(file.data() + at); }
void SetWord(Bytes& file, uint32_t at, uint32_t value) { KRWriteLE32(file.data() + at, value); }

// Position in the file of the index entry of key (minor version 1 layout).
uint32_t EntryPosition(const Bytes& file, const cKRResKey& key) {
    const uint32_t count = Word(file, 36), offset = Word(file, 40);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offset + i * 20;
        if (Word(file, at) == key.mType && Word(file, at + 4) == key.mGroup && Word(file, at + 8) == key.mInstance) {
            return at;
        }
    }
    ADD_FAILURE() << "no entry for " << KRResKeyText(key);
    return 0;
}

}  // namespace

class PackedFileDamageTest : public PackedFileTest {
protected:
    // Three plain records of 1000 bytes and one compressed record of 5000 bytes.
    void MakeFile() {
        auto* segment = OpenSegment(ProgramPath("damaged.package"), true);
        ASSERT_NE(segment, nullptr);
        segment->SetCompressType(kType, true);
        segment->SetCompressAll(false);
        for (uint32_t i = 1; i <= 3; ++i) {
            mPlain[i] = RandomBytes(1000, i);
            ASSERT_TRUE(segment->WriteRecord({kType + 1, 0, i}, mPlain[i].data(), 1000));
        }
        mPacked = PatternBytes(5000);
        ASSERT_TRUE(segment->WriteRecord({kType, 0, 9}, mPacked.data(), 5000));
        ASSERT_TRUE(segment->IsCompressed({kType, 0, 9}));
        ASSERT_TRUE(segment->Close());
        segment->Release();
        mFile = ReadHostFile(HostPath("damaged.package"));
    }
    void Save() { WriteHostFile(HostPath("damaged.package"), mFile); }
    cKRDBSegmentPackedFile* OpenRead() { return OpenSegment(ProgramPath("damaged.package"), false); }

    std::map<uint32_t, Bytes> mPlain;
    Bytes mPacked;
    Bytes mFile;
};

TEST_F(PackedFileDamageTest, DamagedHeadersAndIndexesFailCleanly) {
    MakeFile();
    const Bytes good = mFile;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"index past the end", [](Bytes& f) { SetWord(f, 40, uint32_t(f.size()) - 10); }},
        {"index count mismatch", [](Bytes& f) { SetWord(f, 36, Word(f, 36) + 1); }},
        {"huge index count", [](Bytes& f) { SetWord(f, 36, 0x7FFFFFE); }},
        {"record past the end",
         [](Bytes& f) { SetWord(f, EntryPosition(f, {kType + 1, 0, 2}) + 12, uint32_t(f.size()) - 10); }},
        {"record inside the header", [](Bytes& f) { SetWord(f, EntryPosition(f, {kType + 1, 0, 2}) + 12, 8); }},
        {"truncated file", [](Bytes& f) { f.pop_back(); }},
        {"directory size above 16 MiB",
         [](Bytes& f) {
             const uint32_t entry = EntryPosition(f, kKRPackedDirectoryKey);
             const uint32_t directory = Word(f, entry + 12);
             SetWord(f, directory + 12, 0x1000001);
         }},
        // The directory is found by its key alone: with a changed byte of it the compressed
        // records would read as their compressed bytes.
        {"directory entry's group changed",
         [](Bytes& f) { SetWord(f, EntryPosition(f, kKRPackedDirectoryKey) + 4, 0xE86B1EEE); }},
        {"directory entry's instance changed",
         [](Bytes& f) { SetWord(f, EntryPosition(f, kKRPackedDirectoryKey) + 8, 0x286B1F02); }},
    };
    for (const Case& c : cases) {
        mFile = good;
        c.damage(mFile);
        Save();
        auto* segment = OpenRead();
        EXPECT_EQ(segment, nullptr) << c.name;
        if (segment) segment->Release();
        // A writable open resets a damaged file when asked to, and refuses it otherwise;
        // the damaged bytes are kept beside it, never destroyed.
        auto* writer = new cKRDBSegmentPackedFile();
        writer->AddRef();
        writer->Init();
        writer->SetPath(ProgramPath("damaged.package"));
        writer->SetResetDamagedFile(0);
        EXPECT_FALSE(writer->Open(true, true)) << c.name;
        EXPECT_STRNE(writer->GetLastProblem(), "") << c.name;
        writer->SetResetDamagedFile(1);
        ASSERT_TRUE(writer->Open(true, true)) << c.name;
        EXPECT_EQ(writer->GetRecordCount(nullptr), 0u) << c.name;
        writer->Release();
        EXPECT_EQ(ReadHostFile(HostPath("damaged.package")).size(), 96u) << c.name;
        EXPECT_EQ(ReadHostFile(HostPath("damaged.package.damaged")), mFile) << c.name;
        EXPECT_TRUE(std::filesystem::remove(HostPath("damaged.package.damaged"))) << c.name;
    }
}

TEST_F(PackedFileDamageTest, SecondDamagedCopyTakesANewName) {
    MakeFile();
    const Bytes first = {'o', 'l', 'd'};
    WriteHostFile(HostPath("damaged.package.damaged"), first);
    mFile.resize(mFile.size() - 1);
    Save();
    auto* segment = OpenSegment(ProgramPath("damaged.package"), true);
    ASSERT_NE(segment, nullptr);
    EXPECT_NE(std::string(segment->GetLastProblem()).find("damaged.package.damaged2"), std::string::npos)
        << segment->GetLastProblem();
    segment->Release();
    EXPECT_EQ(ReadHostFile(HostPath("damaged.package.damaged")), first);
    EXPECT_EQ(ReadHostFile(HostPath("damaged.package.damaged2")), mFile);
}

TEST_F(PackedFileDamageTest, FailedExportLeavesTheExistingFile) {
    MakeFile();
    const uint32_t entry = EntryPosition(mFile, {kType, 0, 9});
    SetWord(mFile, entry + 16, Word(mFile, entry + 16) / 2);
    Save();
    const Bytes old = {'k', 'e', 'e', 'p'};
    WriteHostFile(HostPath("exported.bin"), old);
    auto* segment = OpenRead();
    ASSERT_NE(segment, nullptr);
    EXPECT_FALSE(segment->ExportRecord({kType, 0, 9}, ProgramPath("exported.bin")));
    EXPECT_STRNE(segment->GetLastProblem(), "");
    segment->Release();
    EXPECT_EQ(ReadHostFile(HostPath("exported.bin")), old);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(mFolder.Host())) files += e.is_regular_file();
    EXPECT_EQ(files, 2u) << "the temporary file stays behind";
}

TEST_F(PackedFileDamageTest, TruncatedCompressedRecordFailsAlone) {
    MakeFile();
    const uint32_t entry = EntryPosition(mFile, {kType, 0, 9});
    SetWord(mFile, entry + 16, Word(mFile, entry + 16) / 2);
    Save();
    auto* segment = OpenRead();
    ASSERT_NE(segment, nullptr);
    Bytes buffer(5000);
    uint32_t size = 5000;
    EXPECT_EQ(segment->ReadRecord({kType, 0, 9}, buffer.data(), size), 0);
    EXPECT_EQ(size, 0u);
    // The reason names the record's place and the sizes that disagree.
    EXPECT_NE(std::string(segment->GetLastProblem()).find("compressed record at"), std::string::npos)
        << segment->GetLastProblem();
    cIKRDBRecord* record = nullptr;
    EXPECT_FALSE(segment->OpenRecord({kType, 0, 9}, &record, kKRDBAccessRead));
    EXPECT_FALSE(segment->VerifyCompressedRecords());
    EXPECT_EQ(ReadWhole(segment, {kType + 1, 0, 2}), mPlain[2]);
    // Records a caller has read whole are passed over; every other one is still decoded.
    EXPECT_FALSE(segment->VerifyCompressedRecordsBesides({{kType + 1, 0, 2}}));
    EXPECT_TRUE(segment->VerifyCompressedRecordsBesides({{kType + 1, 0, 2}, {kType, 0, 9}}));
    segment->Release();
}

// A directory entry whose key names no record leaves the record it was meant for reading
// as its compressed bytes: the package opens, but checking it shows the damage.
TEST_F(PackedFileDamageTest, ADirectoryEntryWithoutItsRecordIsDamage) {
    MakeFile();
    const uint32_t directory = Word(mFile, EntryPosition(mFile, kKRPackedDirectoryKey) + 12);
    ASSERT_EQ(Word(mFile, directory + 8), 9u);
    SetWord(mFile, directory + 8, 10);  // the entry of {kType, 0, 9} now names {kType, 0, 10}
    Save();
    auto* segment = OpenRead();
    ASSERT_NE(segment, nullptr);
    EXPECT_NE(ReadWhole(segment, {kType, 0, 9}), mPacked) << "read as stored";
    EXPECT_FALSE(segment->CheckCompressedDirectory());
    EXPECT_NE(std::string(segment->GetLastProblem()).find(KRResKeyText({kType, 0, 10})), std::string::npos)
        << segment->GetLastProblem();
    EXPECT_FALSE(segment->VerifyCompressedRecords());
    segment->Release();

    MakeFile();
    segment = OpenRead();
    ASSERT_NE(segment, nullptr);
    EXPECT_TRUE(segment->CheckCompressedDirectory());
    EXPECT_TRUE(segment->VerifyCompressedRecords());
    segment->Release();
}

// A tool that shows a package may open one whose directory key is damaged: the index still
// lists the entry, and checking the package names the damage.
TEST_F(PackedFileDamageTest, ADamagedDirectoryKeyOpensOnlyToBeShown) {
    MakeFile();
    const uint32_t entry = EntryPosition(mFile, kKRPackedDirectoryKey);
    SetWord(mFile, entry + 8, 0x286B0003);
    Save();
    auto* refused = OpenRead();
    EXPECT_EQ(refused, nullptr);
    if (refused) refused->Release();

    auto* segment = new cKRDBSegmentPackedFile();
    segment->AddRef();
    segment->Init();
    segment->SetPath(ProgramPath("damaged.package"));
    segment->SetResetDamagedFile(0);
    segment->SetOpenDamagedDirectory(true);
    EXPECT_FALSE(segment->Open(true, true)) << "never for writing";
    EXPECT_NE(std::string(segment->GetLastProblem()).find("e86b1eef-e86b1eef-286b0003-00000000"), std::string::npos)
        << segment->GetLastProblem();
    ASSERT_TRUE(segment->Open(true, false)) << segment->GetLastProblem();
    std::vector<cKRDBPackedEntry28> entries;
    segment->GetIndexEntries(entries);
    EXPECT_EQ(entries.size(), 5u);
    const cKRResKey damaged(kKRPackedDirectoryType, kKRPackedDirectoryKey.mGroup, 0x286B0003, 0);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [&](const cKRDBPackedEntry28& e) { return e.mKey == damaged; }),
              1);
    EXPECT_FALSE(segment->CheckCompressedDirectory());
    const std::string problem = segment->GetLastProblem();
    EXPECT_NE(problem.find("directory's index entry has the key e86b1eef-e86b1eef-286b0003"), std::string::npos)
        << segment->GetLastProblem();
    segment->Release();
}

TEST_F(PackedFileDamageTest, BadHolesAreNeverHandedOut) {
    MakeFile();
    {
        // The hole must stay: no compaction at flush.
        auto* segment =
            OpenSegment(ProgramPath("damaged.package"), true, kKRPackedDefaultOptions & ~kKRPackedOptionAutoCompact);
        ASSERT_NE(segment, nullptr);
        ASSERT_TRUE(segment->DeleteRecord({kType + 1, 0, 2}));
        ASSERT_TRUE(segment->Flush());
        ASSERT_TRUE(segment->Close());
        segment->Release();
    }
    mFile = ReadHostFile(HostPath("damaged.package"));
    const uint32_t holeCount = Word(mFile, 48), holeOffset = Word(mFile, 52);
    ASSERT_GE(holeCount, 1u);
    // Stretch every hole over its neighbours: it now covers record 3's bytes.
    const uint32_t record3 = Word(mFile, EntryPosition(mFile, {kType + 1, 0, 3}) + 12);
    for (uint32_t i = 0; i < holeCount; ++i) {
        const uint32_t at = holeOffset + 8 * i;
        if (Word(mFile, at) < record3) SetWord(mFile, at + 4, record3 + 500 - Word(mFile, at));
    }
    Save();
    // Reading does not use holes.
    auto* reader = OpenRead();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadWhole(reader, {kType + 1, 0, 3}), mPlain[3]);
    reader->Release();
    // Writing drops them: new records never land on record 3.
    auto* segment = OpenSegment(ProgramPath("damaged.package"), true);
    ASSERT_NE(segment, nullptr);
    segment->SetCompressAll(false);
    for (uint32_t i = 20; i < 30; ++i) {
        const Bytes bytes = RandomBytes(300, i);
        ASSERT_TRUE(segment->WriteRecord({kType + 2, 0, i}, bytes.data(), 300));
    }
    EXPECT_EQ(ReadWhole(segment, {kType + 1, 0, 3}), mPlain[3]);
    ASSERT_TRUE(segment->Close());
    segment->Release();
    reader = OpenRead();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadWhole(reader, {kType + 1, 0, 3}), mPlain[3]);
    EXPECT_EQ(ReadWhole(reader, {kType + 1, 0, 1}), mPlain[1]);
    EXPECT_EQ(ReadWhole(reader, {kType, 0, 9}), mPacked);
    reader->Release();
}

// A write that the file system refuses (here: the file size limit) leaves the old
// record readable and reports failure.
TEST_F(PackedFileDamageTest, FailedWriteKeepsTheOldRecord) {
    MakeFile();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        auto* segment = OpenSegment(ProgramPath("damaged.package"), true);
        if (!segment) _exit(10);
        segment->SetCompressAll(false);
        const rlimit limit{rlim_t(mFile.size() + 100), rlim_t(mFile.size() + 100)};
        setrlimit(RLIMIT_FSIZE, &limit);
        const Bytes big = RandomBytes(100000, 77);
        if (segment->WriteRecord({kType + 1, 0, 2}, big.data(), uint32_t(big.size()))) _exit(11);
        if (ReadWhole(segment, {kType + 1, 0, 2}) != mPlain[2]) _exit(12);
        // The same through a record: closing reports the failed commit.
        cIKRDBRecord* record = nullptr;
        if (!segment->OpenRecord({kType + 1, 0, 3}, &record, kKRDBAccessWrite)) _exit(13);
        record->SeekAbsolute(1000);
        record->Write(big.data(), uint32_t(big.size()));
        if (record->Close()) _exit(14);
        record->Release();
        if (ReadWhole(segment, {kType + 1, 0, 3}) != mPlain[3]) _exit(15);
        segment->Release();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto* reader = OpenRead();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadWhole(reader, {kType + 1, 0, 2}), mPlain[2]);
    reader->Release();
}

namespace {

// The file change hook of the flush under test. A writer killed right after a change leaves
// the file system as that change left it, so the hook copies the package then; or it kills
// the process at the chosen change, to show that the copies are what a kill leaves.
std::string gWatchedFile;
std::vector<std::vector<uint8_t>> gCopies;
size_t gKillAtChange = 0;  // 0: never

void CopyOrKillAtChange() {
    if (gCopies.size() + 1 == gKillAtChange) raise(SIGKILL);
    std::ifstream in(gWatchedFile, std::ios::binary | std::ios::ate);
    std::vector<uint8_t>& copy = gCopies.emplace_back(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(copy.data()), std::streamsize(copy.size()));
}

}  // namespace

// The writer of a flush is killed right after each change it makes to the file system in
// turn (every write, length change and rename of the flush, the compaction's included).
// After every kill the package opens, for reading and for writing, with one whole
// generation of records: the last flushed one or the one being flushed, and never an
// older one than a kill at an earlier change left.
TEST_F(PackedFileDamageTest, WriterKilledMidFlushLeavesAConsistentFile) {
    constexpr uint32_t kRecords = 40;
    const cKRString path = ProgramPath("crash.package");
    auto content = [](uint32_t generation, uint32_t index) {
        Bytes bytes = RandomBytes(200 + (generation * 37 + index * 101) % 3000, generation * 1000 + index);
        KRWriteLE32(bytes.data(), generation);
        return bytes;
    };
    auto writeGeneration = [&](cKRDBSegmentPackedFile* segment, uint32_t generation) {
        bool ok = true;
        for (uint32_t i = 0; i < kRecords; ++i) {
            const Bytes bytes = content(generation, i);
            ok = segment->WriteRecord({kType, 0, i}, bytes.data(), uint32_t(bytes.size())) && ok;
        }
        return ok;
    };
    // Generation 0 written twice: the file has holes for the next generation to fill.
    constexpr uint32_t kNoAutoCompact = kKRPackedDefaultOptions & ~kKRPackedOptionAutoCompact;
    for (int pass = 0; pass < 2; ++pass) {
        auto* segment = OpenSegment(path, true, kNoAutoCompact);
        ASSERT_NE(segment, nullptr);
        segment->SetCompressAll(false);
        ASSERT_TRUE(writeGeneration(segment, 0));
        ASSERT_TRUE(segment->Close());
        segment->Release();
    }
    const Bytes base = ReadHostFile(HostPath("crash.package"));
    // Writes generation 1 and flushes it with the hook watching; false when that fails.
    auto flushGeneration = [&](uint32_t options) {
        auto* segment = OpenSegment(path, true, options);
        if (!segment) return false;
        segment->SetCompressAll(false);
        // Enough holes that an automatic compaction runs, when it is on.
        bool ok = writeGeneration(segment, 1) && segment->NeedsCompaction();
        platform::SetFileChangeHook(CopyOrKillAtChange);
        ok = ok && segment->Flush();
        platform::SetFileChangeHook(nullptr);
        segment->Release();
        return ok;
    };

    // The generation whose records all read back whole, or -1.
    auto generationOn = [&](cKRDBSegmentPackedFile* segment, const std::string& where) {
        EXPECT_EQ(segment->GetRecordKeys(nullptr, nullptr), kRecords) << where;
        const Bytes first = ReadWhole(segment, {kType, 0, 0});
        if (first.size() < 4) return -1;
        const uint32_t generation = KRReadLE32(first.data());
        for (uint32_t i = 0; i < kRecords; ++i) {
            if (ReadWhole(segment, {kType, 0, i}) != content(generation, i)) {
                ADD_FAILURE() << where << ": record " << i << " is not whole in generation " << generation;
                return -1;
            }
        }
        return int(generation);
    };

    gWatchedFile = HostPath("crash.package");
    for (const uint32_t options : {kKRPackedDefaultOptions, kNoAutoCompact}) {
        WriteHostFile(HostPath("crash.package"), base);
        gCopies.clear();
        gKillAtChange = 0;
        ASSERT_TRUE(flushGeneration(options)) << options;
        const std::vector<Bytes> copies = gCopies;
        ASSERT_GT(copies.size(), 2u) << options;
        if (options & kKRPackedOptionAutoCompact) {
            EXPECT_LT(copies.back().size(), base.size()) << "the flush compacted the file";
        }
        int last = 0;
        for (size_t change = 1; change <= copies.size(); ++change) {
            const std::string where = "options " + std::to_string(options) + ", killed after change " +
                                      std::to_string(change) + " of " + std::to_string(copies.size());
            WriteHostFile(HostPath("crash.package"), copies[change - 1]);
            auto* reader = OpenSegment(path, false);
            ASSERT_NE(reader, nullptr) << where;
            const int generation = generationOn(reader, where);
            reader->Release();
            EXPECT_GE(generation, last) << where;
            last = generation;
            auto* writer = OpenSegment(path, true, kNoAutoCompact);
            ASSERT_NE(writer, nullptr) << where;
            EXPECT_EQ(generationOn(writer, where + ", opened for writing"), generation);
            EXPECT_TRUE(writer->Close()) << where;
            writer->Release();
        }
        EXPECT_EQ(last, 1) << options;

        // A real kill halfway leaves the package as its copy shows it.
        WriteHostFile(HostPath("crash.package"), base);
        gCopies.clear();
        gKillAtChange = copies.size() / 2 + 1;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(flushGeneration(options) ? 0 : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(ReadHostFile(HostPath("crash.package")), copies[gKillAtChange - 1]) << options;
    }
}

TEST_F(PackedFileDamageTest, OverlappingRecordsReadButNeverWrite) {
    MakeFile();
    const uint32_t first = Word(mFile, EntryPosition(mFile, {kType + 1, 0, 1}) + 12);
    SetWord(mFile, EntryPosition(mFile, {kType + 1, 0, 2}) + 12, first + 500);
    Save();
    auto* reader = OpenRead();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadWhole(reader, {kType + 1, 0, 1}), mPlain[1]);
    reader->Release();
    auto* writer = new cKRDBSegmentPackedFile();
    writer->AddRef();
    writer->Init();
    writer->SetPath(ProgramPath("damaged.package"));
    // Refused, and not reset even when damaged files are reset.
    EXPECT_FALSE(writer->Open(true, true));
    EXPECT_NE(std::string(writer->GetLastProblem()).find("overlap"), std::string::npos);
    writer->Release();
    EXPECT_EQ(ReadHostFile(HostPath("damaged.package")), mFile);
}

// A hole table whose size says one entry and whose count says two, at the end of the file:
// opening it for writing must not cut the table short, or the next open would fail and
// a later writable open would empty the file.
TEST_F(PackedFileDamageTest, WritableOpenNeverCutsAnInconsistentHoleTable) {
    Bytes file(96);
    cKRDBPackedHeader header;
    header.mIndexCount = 1;
    header.mIndexOffset = 112;
    header.mIndexSize = 20;
    header.mHoleCount = 2;
    header.mHoleOffset = 140;
    header.mHoleSize = 8;
    header.Serialize(file.data());
    for (int i = 0; i < 16; ++i) file.push_back(uint8_t('A' + i));  // the record [96, 112)
    file.resize(156, 0);
    const uint32_t index[5] = {1, 2, 3, 96, 16};
    for (uint32_t i = 0; i < 5; ++i) SetWord(file, 112 + 4 * i, index[i]);
    const uint32_t holes[4] = {132, 4, 136, 4};
    for (uint32_t i = 0; i < 4; ++i) SetWord(file, 140 + 4 * i, holes[i]);
    WriteHostFile(HostPath("holes.package"), file);

    auto open = [&](bool write) {
        auto* segment = new cKRDBSegmentPackedFile();
        segment->AddRef();
        segment->Init();
        segment->SetPath(ProgramPath("holes.package"));
        segment->SetAcceptInconsistentHoles(1);
        EXPECT_TRUE(segment->Open(true, write)) << segment->GetLastProblem();
        return segment;
    };
    const Bytes expected = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'};
    for (bool write : {true, false, true}) {
        auto* segment = open(write);
        EXPECT_EQ(ReadWhole(segment, {1, 2, 3}), expected);
        EXPECT_TRUE(segment->Close());
        segment->Shutdown();
        segment->Release();
        EXPECT_EQ(ReadHostFile(HostPath("holes.package")).size(), 156u);
    }
}

// A folder or a pipe named like a package is refused with its reason, for reading and for
// writing, and is never moved aside or replaced; an empty file read says it is empty, and
// a missing one that it cannot be opened.
TEST_F(PackedFileTest, PathsThatAreNoPackageFileAreRefusedWithTheirReason) {
    ASSERT_EQ(mkdir(HostPath("folder.package").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(HostPath("pipe.package").c_str(), 0644), 0);
    WriteHostFile(HostPath("empty.package"), {});
    struct Case {
        const char* name;
        bool write;
        const char* problem;
    };
    const Case cases[] = {
        {"folder.package", false, "the path is not a regular file"},
        {"pipe.package", false, "the path is not a regular file"},
        {"pipe.package", true, "the path is not a regular file"},
        {"folder.package", true, "the path is not a regular file"},
        {"missing.package", false, "the file cannot be opened"},
        {"empty.package", false, "the file is empty"},
    };
    for (const Case& c : cases) {
        auto* segment = new cKRDBSegmentPackedFile();
        segment->AddRef();
        segment->Init();
        segment->SetPath(ProgramPath(c.name));
        EXPECT_FALSE(segment->Open(true, c.write)) << c.name;
        EXPECT_STREQ(segment->GetLastProblem(), c.problem) << c.name << (c.write ? " for writing" : "");
        segment->Release();
    }
    struct stat st{};
    EXPECT_TRUE(stat(HostPath("pipe.package").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(stat(HostPath("folder.package").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_NE(stat(HostPath("pipe.package.damaged").c_str(), &st), 0);
}

// A reader beside a writer: a plain read-only open refuses a package that another segment
// holds writable (as Windows' sharing does); one that reads beside writers opens it, and so
// does a segment opened on first use that cannot have the file for writing.
TEST_F(PackedFileDamageTest, AReaderBesideWritersOpensAPackageHeldWritable) {
    MakeFile();
    auto* writer = OpenSegment(ProgramPath("damaged.package"), true);
    ASSERT_NE(writer, nullptr);
    auto* plain = OpenRead();
    EXPECT_EQ(plain, nullptr);
    if (plain) plain->Release();
    auto* beside = new cKRDBSegmentPackedFile();
    beside->AddRef();
    beside->Init();
    beside->SetPath(ProgramPath("damaged.package"));
    beside->SetReadBesideWriters(true);
    EXPECT_TRUE(beside->Open(true, false));
    EXPECT_EQ(ReadWhole(beside, {kType + 1, 0, 2}), mPlain[2]);
    beside->Close();
    beside->Release();
    // A segment opened when first read, as scans leave them, falls back to reading beside.
    auto* deferred = new cKRDBSegmentPackedFile();
    deferred->AddRef();
    deferred->Init();
    deferred->SetPath(ProgramPath("damaged.package"));
    deferred->SetOpenOptions(1, 1);
    EXPECT_EQ(ReadWhole(deferred, {kType + 1, 0, 3}), mPlain[3]);
    deferred->Close();
    deferred->Release();
    writer->Close();
    writer->Release();
}
