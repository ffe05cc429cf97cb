/*
 * Exercises the upkeep of package files on disk: compaction and its failures, finding a header
 * behind other bytes, the index cache, and the transfer of records between files. The compaction,
 * cache and transfer tests start from a closed package with holes and a map of what it should
 * still hold. They change the file through a segment, let go of that segment, and then reopen the
 * package read-only to compare keys, bytes and compression with the map. Segments are counted
 * references, so a segment is released before the file it wrote is measured or opened again.
 */
#include "PackedTestSupport.h"

#include "framework/files/KRByteOrder.h"
#include "framework/files/KRStringHash.h"
#include "resdb/segments/KRDBPackedFreeSpace.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace {

using Bytes = std::vector<uint8_t>;
using RecordMap = std::map<cKRResKey, Bytes, cKRResKeyLess>;
constexpr uint32_t kType = 0x53545223;

// A package with compressible and incompressible records, then every third deleted, so
// that the file has holes (closed without compacting). Returns what remains.
constexpr uint32_t kNoAutoCompact = kKRPackedDefaultOptions & ~kKRPackedOptionAutoCompact;
// The instances run from 0 to 29, and multiples of 4 carry a high word of 1. Deleting 0, 3, 6 up
// to 27 leaves 20 records, among them 4, 8, 16, 20 and 28 with the high word set, so both kinds of
// key survive.
RecordMap MakeHoledPackage(const cKRString& path, uint32_t options = kNoAutoCompact) {
    cKRDBSegmentPackedFile* segment = OpenSegment(path, true, options);
    RecordMap all;
    for (uint32_t i = 0; i < 30; ++i) {
        const cKRResKey key(kType, 7, i, i % 4 == 0 ? 1 : 0);
        // Odd instances get repeating bytes and even ones random bytes. The length grows with the
        // instance, for example 3097 bytes for 1 and 2262 for 2, so a mix-up of two records shows
        // in the size as well.
        all[key] = i % 2 ? PatternBytes(3000 + 97 * i, i) : RandomBytes(2000 + 131 * i, i);
        EXPECT_TRUE(segment->WriteRecord(key, all[key].data(), uint32_t(all[key].size())));
    }
    // This commits all thirty records first, so that the deletions below free blocks that belong
    // to the saved file and not blocks that were never committed.
    EXPECT_TRUE(segment->Flush());
    for (uint32_t i = 0; i < 30; i += 3) {
        // The key has to be built by the same rule as in the writing loop. Instance 12, for
        // example, has the high word 1 and would not be found without it.
        EXPECT_TRUE(segment->DeleteRecord(cKRResKey(kType, 7, i, i % 4 == 0 ? 1 : 0)));
        all.erase(cKRResKey(kType, 7, i, i % 4 == 0 ? 1 : 0));
    }
    EXPECT_TRUE(segment->Close());
    segment->Release();
    return all;
}

// Every record of the package at path reads back as expected, nothing else is listed, and
// the returned map tells which were stored compressed.
std::map<cKRResKey, bool, cKRResKeyLess> ExpectRecords(const cKRString& path, const RecordMap& expected) {
    std::map<cKRResKey, bool, cKRResKeyLess> compressed;
    cKRDBSegmentPackedFile* segment = OpenSegment(path, false);
    EXPECT_NE(segment, nullptr) << path.CStr();
    // The ASSERT macros return without a value and cannot be used in a function that has a result,
    // so the null case leaves by hand with an empty map.
    if (!segment) return compressed;
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    // The loop below looks up expected keys only. A surplus record in the file would go unnoticed
    // without this count.
    EXPECT_EQ(keys.size(), expected.size());
    for (const auto& [key, bytes] : expected) {
        bool ok = false;
        EXPECT_EQ(ReadWhole(segment, key, &ok), bytes) << KRResKeyText(key);
        EXPECT_TRUE(ok);
        // Kept for each key so that callers can compare the maps from before and after an
        // operation and see whether a record changed its stored form.
        compressed[key] = segment->IsCompressed(key);
    }
    segment->Release();
    return compressed;
}

size_t CountTemporaryFiles(const std::string& folder) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a test for the prefix that does not scan the rest.
        if (entry.path().filename().string().rfind("TempDBSegmentPackedFile_", 0) == 0) ++count;
    }
    return count;
}

}  // namespace

TEST(PackedCompactionThreshold, FreeBytesAgainstUsedBytes) {
    struct Case {
        uint64_t used, free;
        bool compact;
    } cases[] = {
        {102400, 15360, false},  // exactly the default ratio
        {102400, 16384, true},
        {102400, 0, false},
        {0, 500, false},  // free space is the whole file
    };
    for (const auto& c : cases) {
        // The table gives used and free bytes, while the function takes the total and the free
        // part. The ratio is free to used: 16384 / 102400 is 0.16 and passes the limit, though the
        // same 16384 is only about 0.138 of the total 118784. Exactly 0.15 does not pass.
        EXPECT_EQ(KRPackedNeedsCompaction(c.used + c.free, c.free, 0.15f), c.compact) << c.used << " " << c.free;
    }
}

TEST_F(PackedFileTest, CompactionKeepsEveryRecordAndItsCompression) {
    const cKRString path = ProgramPath("holes.package");
    const RecordMap records = MakeHoledPackage(path);
    // Taken before the compaction, since afterwards the file no longer tells which records were
    // compressed in the old one.
    const auto before = ExpectRecords(path, records);
    const auto lengthBefore = std::filesystem::file_size(HostPath("holes.package"));

    cKRDBSegmentPackedFile* segment = OpenSegment(path, true);
    ASSERT_NE(segment, nullptr);
    EXPECT_TRUE(segment->NeedsCompaction());
    ASSERT_TRUE(segment->Compact()) << segment->GetLastProblem();
    EXPECT_TRUE(segment->IsOpenForWrite());
    uint32_t holes = 0;
    uint64_t free = 0;
    segment->GetFreeSpace(holes, free);
    EXPECT_EQ(holes, 0u);
    EXPECT_FALSE(segment->NeedsCompaction());
    // Still writable after the swap.
    const Bytes extra = PatternBytes(700, 3);
    EXPECT_TRUE(segment->WriteRecord(cKRResKey(kType, 8, 1), extra.data(), uint32_t(extra.size())));
    EXPECT_TRUE(segment->Close());
    segment->Release();

    RecordMap after = records;
    after[cKRResKey(kType, 8, 1)] = extra;
    auto compressed = ExpectRecords(path, after);
    // The extra record has no counterpart in the earlier map, so its entry has to go before the
    // two are compared.
    compressed.erase(cKRResKey(kType, 8, 1));
    EXPECT_EQ(compressed, before);
    // The extra record adds 700 bytes of data at most, while the five deleted random records alone
    // held 17860, so the file must come out shorter despite the addition.
    EXPECT_LT(std::filesystem::file_size(HostPath("holes.package")), lengthBefore);
    EXPECT_EQ(CountTemporaryFiles(mFolder.Host()), 0u);
}

TEST_F(PackedFileTest, CompactionOfAnEmptiedFileLeavesTheHeader) {
    const cKRString path = ProgramPath("empty.package");
    const RecordMap records = MakeHoledPackage(path);
    cKRDBSegmentPackedFile* segment = OpenSegment(path, true);
    ASSERT_NE(segment, nullptr);
    // The twenty survivors are deleted without a flush, so the compaction starts from a segment
    // with pending changes and no record left to copy.
    for (const auto& [key, bytes] : records) EXPECT_TRUE(segment->DeleteRecord(key));
    ASSERT_TRUE(segment->Compact());
    EXPECT_TRUE(segment->Close());
    segment->Release();
    // The exact length also rules out a leftover index, compressed-record directory or hole table.
    EXPECT_EQ(std::filesystem::file_size(HostPath("empty.package")), 96u);
    ExpectRecords(path, {});
}

TEST_F(PackedFileTest, FlushCompactsOnlyWhenAskedAndWorthIt) {
    for (const uint32_t options : {uint32_t(kKRPackedDefaultOptions), kKRPackedDefaultOptions & ~kKRPackedOptionAutoCompact}) {
        // The option value in the name gives each round its own file, so the second does not start
        // from the first one's result.
        const std::string name = "auto" + std::to_string(options) + ".package";
        const cKRString path = ProgramPath(name);
        const RecordMap records = MakeHoledPackage(path);
        const auto lengthBefore = std::filesystem::file_size(HostPath(name));
        cKRDBSegmentPackedFile* segment = OpenSegment(path, true, options);
        ASSERT_NE(segment, nullptr);
        const Bytes small = PatternBytes(60, 1);
        // This gives the flush a change to commit. Sixty bytes cannot fill the holes of ten
        // deleted records of at least 2000 bytes before compression, so a hole count of zero
        // afterwards points to a compaction.
        ASSERT_TRUE(segment->WriteRecord(cKRResKey(kType, 9, 9), small.data(), uint32_t(small.size())));
        EXPECT_TRUE(segment->Flush());
        uint32_t holes = 0;
        uint64_t free = 0;
        segment->GetFreeSpace(holes, free);
        // Both sides are truth values, so one line covers both rounds: no holes with the option
        // set, and at least one hole without it.
        EXPECT_EQ(holes == 0, (options & kKRPackedOptionAutoCompact) != 0) << options;
        segment->Release();
        RecordMap after = records;
        after[cKRResKey(kType, 9, 9)] = small;
        ExpectRecords(path, after);
        EXPECT_EQ(std::filesystem::file_size(HostPath(name)) < lengthBefore, (options & kKRPackedOptionAutoCompact) != 0);
    }
}

TEST_F(PackedFileTest, AFailedCompactionKeepsThePackageWhole) {
    using Step = cKRDBSegmentPackedFile::eCompactionStep;
    for (const Step failing : {Step::kNewFileComplete, Step::kBeforeReplace}) {
        const std::string name = "fail" + std::to_string(int(failing)) + ".package";
        const cKRString path = ProgramPath(name);
        const RecordMap records = MakeHoledPackage(path);
        const Bytes original = ReadHostFile(HostPath(name));
        // A lambda without captures can use a variable of static storage, which is how the hook
        // learns the step to fail at.
        static Step sFailing;
        // Assigned apart from the declaration because a static initialiser runs only once. The
        // second round would otherwise keep the step of the first.
        sFailing = failing;
        cKRDBSegmentPackedFile::SetCompactionHook([](Step step) { return step != sFailing; });
        cKRDBSegmentPackedFile* segment = OpenSegment(path, true, kNoAutoCompact);
        ASSERT_NE(segment, nullptr);
        EXPECT_FALSE(segment->Compact());
        // The hook is set on the class and not on one segment, so it would stay in force for later
        // compactions if it were not taken out here.
        cKRDBSegmentPackedFile::SetCompactionHook(nullptr);
        // Still open on its own file, every record readable.
        EXPECT_TRUE(segment->IsOpenForWrite());
        EXPECT_EQ(segment->GetRecordCount(nullptr), records.size() + 1);  // and the directory
        // Byte equality is required only when the failure comes as the new file is complete. For
        // the step just before the replacement, the test asks for the records alone.
        if (failing == Step::kNewFileComplete) {
            EXPECT_EQ(ReadHostFile(HostPath(name)), original);
        }
        segment->Release();
        ExpectRecords(path, records);
        EXPECT_EQ(CountTemporaryFiles(mFolder.Host()), 0u);
    }
}

// The compaction runs in a child process that is stopped by a file-size limit (a full
// disk) or killed on the brink of the swap; the package the parent reads afterwards is
// the old one, whole.
TEST_F(PackedFileTest, ACompactionStoppedFromOutsideKeepsThePackageWhole) {
    for (const bool kill : {false, true}) {
        const std::string name = std::string(kill ? "killed" : "limited") + ".package";
        const cKRString path = ProgramPath(name);
        const RecordMap records = MakeHoledPackage(path);
        const Bytes original = ReadHostFile(HostPath(name));
        // The child works on its own copy of the memory and its own limits, so neither the hook
        // nor the file-size limit reaches the parent that does the checking.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (kill) {
                cKRDBSegmentPackedFile::SetCompactionHook([](cKRDBSegmentPackedFile::eCompactionStep step) {
                    // This signal cannot be caught, so the child ends on the spot without running
                    // destructors or other cleanup, much as in a crash.
                    if (step == cKRDBSegmentPackedFile::eCompactionStep::kNewFileComplete) raise(SIGKILL);
                    return true;
                });
            } else {
                // By default the signal would end the process at the first write past the limit.
                // Ignored, it lets the write fail with an error that the compaction has to handle
                // itself.
                signal(SIGXFSZ, SIG_IGN);
                // The limit is lower than what the survivors need: the random records 2 and 4
                // alone take 2262 + 2524 = 4786 bytes.
                const rlimit limit{4096, 4096};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            cKRDBSegmentPackedFile* segment = OpenSegment(path, true);
            const bool compacted = segment && segment->Compact();
            // Leaves without the exit handlers and the fixture's teardown, which belong to the
            // parent. The code is turned round: 0 stands for a compaction that did not succeed,
            // which is the wanted outcome here.
            _exit(compacted ? 1 : 0);
        }
        int status = 0;
        // Waiting for the child to end also makes sure that nobody is still writing when the file
        // is compared below.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (kill) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_EQ(ReadHostFile(HostPath(name)), original) << name;
        ExpectRecords(path, records);
    }
}

TEST_F(PackedFileTest, AHeaderBehindOtherBytesIsFoundByItsMarker) {
    const cKRString packagePath = ProgramPath("plain.package");
    cKRDBSegmentPackedFile* segment = OpenSegment(packagePath, true);
    ASSERT_NE(segment, nullptr);
    const Bytes a = PatternBytes(900, 1), b = RandomBytes(300, 2);
    segment->WriteRecord(cKRResKey(kType, 1, 1), a.data(), uint32_t(a.size()));
    segment->WriteRecord(cKRResKey(kType, 1, 2), b.data(), uint32_t(b.size()));
    EXPECT_TRUE(segment->Close());
    segment->Release();
    const Bytes package = ReadHostFile(HostPath("plain.package"));

    // 100 bytes before the marker; a marker across the first two 512-byte pieces; a marker
    // with a decoy before it in the same piece.
    for (const uint32_t junk : {100u, 500u, 1000u}) {
        const std::string name = "behind" + std::to_string(junk) + ".package";
        Bytes bytes = RandomBytes(junk, junk);
        // The decoy fills bytes 900-915 and the real marker 1000-1015, both within the piece
        // 512-1023. The search must therefore go on after a marker that no header follows.
        if (junk == 1000) std::memcpy(bytes.data() + 900, kKRPackedRecoveryMarker.data(), 16);  // no "DBPF" after it
        bytes.insert(bytes.end(), kKRPackedRecoveryMarker.begin(), kKRPackedRecoveryMarker.end());
        bytes.insert(bytes.end(), package.begin(), package.end());
        WriteHostFile(HostPath(name), bytes);
        const cKRString path = ProgramPath(name);
        // The header starts right after the 16 marker bytes, at 116, 516 and 1016 in the three
        // rounds. With 500 bytes of junk the marker covers 500-515 and so crosses the boundary at
        // 512.
        EXPECT_EQ(KRDBSegmentPackedFileFindHeader(path, true), int64_t(junk) + 16);
        EXPECT_EQ(KRDBSegmentPackedFileFindHeader(path, false), -1);

        cKRDBSegmentPackedFile* found = KRDBSegmentPackedFileOpen(path, true, false);
        ASSERT_NE(found, nullptr) << junk;
        EXPECT_EQ(found->GetHeaderOffset(), junk + 16);
        // The package was copied in unchanged, so the offsets in its index still count from its
        // own header. Reading the right bytes proves that the header offset is added.
        EXPECT_EQ(ReadWhole(found->GetSegment(), cKRResKey(kType, 1, 1)), a);
        EXPECT_EQ(ReadWhole(found->GetSegment(), cKRResKey(kType, 1, 2)), b);
        EXPECT_TRUE(KRDBSegmentPackedFileClose(found));

        // Such a file is read, never written nor reset.
        EXPECT_EQ(OpenSegment(path, true), nullptr);
        EXPECT_EQ(ReadHostFile(HostPath(name)), bytes);
    }
    WriteHostFile(HostPath("junk.package"), RandomBytes(3000, 9));
    EXPECT_EQ(KRDBSegmentPackedFileFindHeader(ProgramPath("junk.package"), true), -1);
    EXPECT_EQ(KRDBSegmentPackedFileOpen(ProgramPath("junk.package"), true, false), nullptr);
}

namespace {

// A package segment that keeps its index cache in the cache package.
cKRDBSegmentPackedFile* CachedSegment(const cKRString& path, cKRDBSegmentPackedFile* cache) {
    // The segment comes back closed and with one reference that the caller must release. Staying
    // closed matters, because some tests query it before they open it.
    auto* segment = new cKRDBSegmentPackedFile();
    segment->AddRef();
    segment->Init();
    segment->SetPath(path);
    segment->SetCacheSegment(cache->GetSegment());
    return segment;
}

// The instance is a hash of the path, so a test can find the cache record of a package without
// asking the segment. The path text has to be the one given to SetPath.
cKRResKey CacheKeyOf(const cKRString& path) { return cKRResKey(0x086D4A89, 0, KRHashString32(path.CStr(), true), 0); }

}  // namespace

TEST_F(PackedFileTest, AClosedSegmentAnswersFromTheIndexCacheWhileTheFileIsUnchanged) {
    const cKRString path = ProgramPath("cached.package");
    const RecordMap records = MakeHoledPackage(path);
    cKRDBSegmentPackedFile* cache = OpenSegment(ProgramPath("index.cache"), true);
    ASSERT_NE(cache, nullptr);

    // The first open reads the file and leaves its index in the cache.
    cKRDBSegmentPackedFile* first = CachedSegment(path, cache);
    ASSERT_TRUE(first->Open(true, false));
    EXPECT_FALSE(first->IsFromIndexCache());
    first->Release();
    EXPECT_TRUE(cache->HasRecord(CacheKeyOf(path)));

    cKRDBSegmentPackedFile* closed = CachedSegment(path, cache);
    cKRResKeyList keys;
    // The answer comes from a segment that was never opened, and the next check makes sure that
    // asking did not open it.
    EXPECT_EQ(closed->GetRecordKeys(&keys, nullptr), records.size());
    EXPECT_FALSE(closed->IsOpen());
    EXPECT_TRUE(closed->HasRecord(records.begin()->first));
    ASSERT_TRUE(closed->Open(true, true));
    EXPECT_TRUE(closed->IsFromIndexCache());
    // Correct bytes show that the offsets and sizes taken from the cache fit the file, not just
    // that the keys do.
    for (const auto& [key, bytes] : records) EXPECT_EQ(ReadWhole(closed->GetSegment(), key), bytes);
    closed->Release();

    // Another program touches or lengthens the file: the cache is not used.
    const auto host = HostPath("cached.package");
    struct Change {
        const char* what;
        void (*apply)(const std::string& host);
    } changes[] = {
        {"touch", [](const std::string& h) {
             // The length stays the same and the time goes backwards, so a check for a newer file
             // would miss this change. A different time has to be enough.
             std::filesystem::last_write_time(h, std::filesystem::last_write_time(h) - std::chrono::hours(3));
         }},
        {"resize", [](const std::string& h) { std::filesystem::resize_file(h, std::filesystem::file_size(h) + 10); }},
    };
    for (const auto& change : changes) {
        // The changes add up on the same file. The fresh cache left by the round before makes the
        // second change meet a cache that was valid until then.
        change.apply(host);
        cKRDBSegmentPackedFile* stale = CachedSegment(path, cache);
        EXPECT_EQ(stale->GetRecordKeys(nullptr, nullptr), 0u) << change.what;  // closed, nothing cached
        ASSERT_TRUE(stale->Open(true, false)) << change.what;
        EXPECT_FALSE(stale->IsFromIndexCache()) << change.what;
        EXPECT_EQ(stale->GetRecordKeys(nullptr, nullptr), records.size());
        stale->Release();  // and writes a fresh cache
    }
    cache->Release();
}

TEST_F(PackedFileTest, ADamagedIndexCacheIsIgnored) {
    const cKRString path = ProgramPath("victim.package");
    const RecordMap records = MakeHoledPackage(path);
    cKRDBSegmentPackedFile* cache = OpenSegment(ProgramPath("index.cache"), true);
    ASSERT_NE(cache, nullptr);
    cKRDBSegmentPackedFile* first = CachedSegment(path, cache);
    ASSERT_TRUE(first->Open(true, false));
    first->Release();
    const Bytes good = ReadWhole(cache->GetSegment(), CacheKeyOf(path));
    ASSERT_GT(good.size(), 108u);

    // Word offsets: 0 version, 4 stamp, 8 header (index count at 8 + 36), 104 entries.
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
        bool cut;
    } damages[] = {
        {"version 2", 0, 2, false},
        {"index count beyond the record", 8 + 36, 0x07FFFFFE, false},
        {"entry outside the file", 104 + 16, 0x7FFF0000, false},
        {"hole count beyond the record", 0, 0, true},
        {"huge decompressed size", 104 + 24, 0x7FFFFFFF, false},
    };
    for (const auto& damage : damages) {
        // Starting from the good copy keeps the damage of one round out of the next, so a
        // rejection can be put down to a single cause.
        Bytes bad = good;
        // This flag picks the one damage whose place has to be worked out. The row's offset and
        // value are not used then.
        if (damage.cut) {
            // The record ends with a hole count and 8 bytes for each hole, and the number of holes
            // is also in the header copy. With 3 holes the count word would lie 4 + 24 = 28 bytes
            // before the end.
            const size_t holes = bad.size() - 4 - KRReadLE32(good.data() + 8 + 48) * 8;
            KRWriteLE32(bad.data() + holes, 0x10000000);
        } else {
            KRWriteLE32(bad.data() + damage.at, damage.value);
        }
        ASSERT_TRUE(cache->WriteRecord(CacheKeyOf(path), bad.data(), uint32_t(bad.size())));
        cKRDBSegmentPackedFile* segment = CachedSegment(path, cache);
        // A damaged cache must be dropped as a whole. A closed segment then lists nothing at all,
        // where a partial list would look like a valid answer.
        EXPECT_EQ(segment->GetRecordKeys(nullptr, nullptr), 0u) << damage.what;
        ASSERT_TRUE(segment->Open(true, false)) << damage.what;
        EXPECT_FALSE(segment->IsFromIndexCache()) << damage.what;
        for (const auto& [key, bytes] : records) EXPECT_EQ(ReadWhole(segment->GetSegment(), key), bytes);
        segment->Release();
    }
    cache->Release();
}

TEST_F(PackedFileTest, TransferWithAFileCopiesOrMovesRecordsAsStored) {
    const cKRString sourcePath = ProgramPath("source.package");
    const RecordMap records = MakeHoledPackage(sourcePath);
    const Bytes sourceBytes = ReadHostFile(HostPath("source.package"));
    const auto compressed = ExpectRecords(sourcePath, records);

    // Reading from the other file with its records kept opens it for reading only.
    cKRDBSegmentPackedFile* target = OpenSegment(ProgramPath("target.package"), true);
    ASSERT_NE(target, nullptr);
    target->SetCompressAll(false);  // compressed records arrive compressed all the same
    // The first flag makes the other file the source and the second keeps its records. The result
    // counts the twenty records and leaves out the compressed-record directory.
    EXPECT_EQ(target->TransferRecordsWithFile(sourcePath, nullptr, true, true), int32_t(records.size()));
    EXPECT_TRUE(target->Close());
    target->Release();
    EXPECT_EQ(ReadHostFile(HostPath("source.package")), sourceBytes);
    // Compression is switched off in the target, so equal maps mean that the stored bytes were
    // taken over without being unpacked and written anew.
    EXPECT_EQ(ExpectRecords(ProgramPath("target.package"), records), compressed);

    // Moving into a new file empties this one.
    cKRDBSegmentPackedFile* mover = OpenSegment(ProgramPath("target.package"), true);
    ASSERT_NE(mover, nullptr);
    // With both flags false the direction turns round and the records leave this segment. The
    // other file does not exist yet and is created by the call.
    EXPECT_EQ(mover->TransferRecordsWithFile(ProgramPath("moved.package"), nullptr, false, false), int32_t(records.size()));
    EXPECT_EQ(mover->GetRecordKeys(nullptr, nullptr), 0u);
    EXPECT_TRUE(mover->Close());
    mover->Release();
    EXPECT_EQ(ExpectRecords(ProgramPath("moved.package"), records), compressed);
    cKRDBSegmentPackedFile* reader = OpenSegment(ProgramPath("moved.package"), false);
    ASSERT_NE(reader, nullptr);
    // A source that cannot be opened gives -1, which keeps it apart from a transfer that found
    // nothing to copy.
    EXPECT_EQ(reader->TransferRecordsWithFile(ProgramPath("missing.package"), nullptr, true, true), -1);
    reader->Release();
}
