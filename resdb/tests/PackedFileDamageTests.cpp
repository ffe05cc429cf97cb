#include "PackedTestSupport.h"

#include "resdb/KRDBPackedFormat.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <cstring>
#include <thread>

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
        {"truncated file", [](Bytes& f) { f.resize(f.size() - 1); }},
        {"directory size above 16 MiB",
         [](Bytes& f) {
             const uint32_t entry = EntryPosition(f, kKRPackedDirectoryKey);
             const uint32_t directory = Word(f, entry + 12);
             SetWord(f, directory + 12, 0x1000001);
         }},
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

// A writer killed at any moment of its flushes leaves a file that opens with one whole
// generation of records: the last flushed one or the one being flushed.
TEST_F(PackedFileDamageTest, WriterKilledMidFlushLeavesAConsistentFile) {
    constexpr uint32_t kRecords = 40;
    auto content = [](uint32_t generation, uint32_t index) {
        Bytes bytes = RandomBytes(200 + (generation * 37 + index * 101) % 3000, generation * 1000 + index);
        KRWriteLE32(bytes.data(), generation);
        return bytes;
    };
    {
        auto* segment = OpenSegment(ProgramPath("crash.package"), true);
        ASSERT_NE(segment, nullptr);
        for (uint32_t i = 0; i < kRecords; ++i) {
            const Bytes bytes = content(0, i);
            ASSERT_TRUE(segment->WriteRecord({kType, 0, i}, bytes.data(), uint32_t(bytes.size())));
        }
        ASSERT_TRUE(segment->Close());
        segment->Release();
    }
    for (int round = 0; round < 12; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            auto* segment = OpenSegment(ProgramPath("crash.package"), true);
            if (!segment) _exit(1);
            uint32_t generation = 0;
            uint32_t size = 4;
            uint8_t first[4];
            segment->ReadRecord({kType, 0, 0}, first, size);
            generation = KRReadLE32(first);
            for (;;) {
                ++generation;
                for (uint32_t i = 0; i < kRecords; ++i) {
                    const Bytes bytes = content(generation, i);
                    segment->WriteRecord({kType, 0, i}, bytes.data(), uint32_t(bytes.size()));
                }
                if (!segment->Flush()) _exit(2);
                // Tell the parent which generation is now on disk.
                if (write(pipeEnds[1], &generation, 4) != 4) _exit(3);
            }
        }
        close(pipeEnds[1]);
        uint32_t flushed = 0;
        ASSERT_EQ(read(pipeEnds[0], &flushed, 4), 4);  // at least one flush done
        std::this_thread::sleep_for(std::chrono::microseconds(200 + round * 700));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        uint32_t later = 0;
        while (read(pipeEnds[0], &later, 4) == 4) flushed = later;
        close(pipeEnds[0]);

        auto* segment = OpenSegment(ProgramPath("crash.package"), false);
        ASSERT_NE(segment, nullptr) << "round " << round;
        EXPECT_EQ(segment->GetRecordKeys(nullptr, nullptr), kRecords);
        const Bytes first = ReadWhole(segment, {kType, 0, 0});
        ASSERT_GE(first.size(), 4u);
        const uint32_t generation = KRReadLE32(first.data());
        EXPECT_TRUE(generation == flushed || generation == flushed + 1) << generation << " vs " << flushed;
        for (uint32_t i = 0; i < kRecords; ++i) {
            EXPECT_EQ(ReadWhole(segment, {kType, 0, i}), content(generation, i)) << "round " << round << " record " << i;
        }
        segment->Release();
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
