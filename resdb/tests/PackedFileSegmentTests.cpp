/*
 * Exercises a package segment through its whole life: opening, writing, reading back, flushing,
 * reverting and closing. A typical test writes through a segment opened for writing, commits with
 * a flush or a close, and then checks the result through a read-only segment or in the bytes of
 * the host file. Records are read whole and through record objects, which take different paths to
 * the same data. Many expected numbers follow from the file's layout: a 96-byte header, the record
 * blocks, and an index that is written at commit.
 */
#include "PackedTestSupport.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRFile.h"
#include "resdb/segments/KRDBRecordFile.h"
#include "resdb/segments/KRDBSegmentPackedFileRecord.h"
#include "resdb/segments/KRDBSegmentPackedFileWindowRecord.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kType = 0x53545223;

bool HostFileExists(const char* programPath) {
    std::string host;
    // The path has to be translated before the file system can be asked. One that cannot be
    // translated counts as not existing.
    return platform::HostPathFromProgramPath(programPath, host) && std::filesystem::exists(host);
}

}  // namespace

// The calls go through the preconditions in turn, and each step supplies what the one before was
// refused for: initialisation, a path, an access mode, and a file or leave to create one.
TEST_F(PackedFileTest, OpenRefusesWhatItCannotDo) {
    auto* segment = new cKRDBSegmentPackedFile();
    segment->AddRef();
    EXPECT_FALSE(segment->Open(true, true));  // no Init
    segment->Init();
    EXPECT_FALSE(segment->Open(true, true));  // no path
    segment->SetPath(ProgramPath("new.package"));
    EXPECT_FALSE(segment->Open(false, false));
    EXPECT_FALSE(segment->Open(true, false));  // missing file for reading
    ASSERT_TRUE(segment->Open(true, true));    // created for writing
    EXPECT_FALSE(segment->Open(true, true));   // already open
    // The path is fixed while the segment is open, since the open file belongs to the former path.
    EXPECT_FALSE(segment->SetPath(ProgramPath("other.package")));
    EXPECT_TRUE(segment->Close());
    segment->Release();

    const Bytes file = ReadHostFile(HostPath("new.package"));
    // A package without records is its header alone. The check must stop the test on failure,
    // because the comparison below reads the first four bytes.
    ASSERT_EQ(file.size(), 96u);
    EXPECT_EQ(std::memcmp(file.data(), "DBPF", 4), 0);
    EXPECT_EQ(KRDBSegmentPackedFileOpen(ProgramPath("missing.package"), true, false), nullptr);
    auto* opened = KRDBSegmentPackedFileOpen(ProgramPath("new.package"), true, false);
    ASSERT_NE(opened, nullptr);
    // The count includes the compressed-record directory where there is one, so zero shows that an
    // empty package has none.
    EXPECT_EQ(opened->GetSegment()->GetRecordCount(nullptr), 0u);
    EXPECT_TRUE(KRDBSegmentPackedFileClose(opened));
}

TEST_F(PackedFileTest, RecordsRoundTripAtManySizes) {
    // Compression starts at 50 bytes and keeps only what shrinks enough.
    struct Case {
        uint32_t size;
        bool pattern;
        bool compressed;
        // Filled in while writing, so that the later checks can rebuild the key of a case.
        uint32_t instance = 0;
    };
    Case cases[] = {{0, true, false},        {1, true, false},       {49, true, false},
                    {50, true, true},        {50, false, false},     {512, false, false},
                    {513, false, false},     {5000, true, true},     {5000, false, false},
                    {70000, false, false},   {70000, true, true},    {3000000, true, true},
                    {3000000, false, false}};
    std::map<cKRResKey, Bytes> expected;
    {
        auto* segment = OpenSegment(ProgramPath("sizes.package"), true);
        ASSERT_NE(segment, nullptr);
        uint32_t instance = 1;
        for (Case& c : cases) {
            c.instance = instance;
            // The case took its number before this increment, so both hold the same instance. The
            // random seed below uses the number after it, which still differs from case to case.
            const cKRResKey key(kType, 7, instance++);
            expected[key] = c.pattern ? PatternBytes(c.size) : RandomBytes(c.size, instance);
            // In the first case the vector is empty and its data pointer may be null, so a write
            // of zero bytes has to be accepted with such a pointer.
            ASSERT_TRUE(segment->WriteRecord(key, expected[key].data(), c.size)) << c.size;
        }
        // A high instance word switches the index to its wide form.
        const cKRResKey high(kType, 7, 1, 5);
        // The first case has the same type, group and low instance. Only the high word keeps the
        // two apart, so an index without it would confuse them.
        expected[high] = PatternBytes(60, 3);
        ASSERT_TRUE(segment->WriteRecord(high, expected[high].data(), 60));
        EXPECT_TRUE(segment->Flush());
        EXPECT_EQ(segment->GetIndexMinorVersion(), 2u);
        EXPECT_TRUE(segment->Close());
        segment->Release();
    }
    auto* segment = OpenSegment(ProgramPath("sizes.package"), false);
    ASSERT_NE(segment, nullptr);
    for (const auto& [key, bytes] : expected) {
        bool ok = false;
        EXPECT_EQ(ReadWhole(segment, key, &ok), bytes) << KRResKeyText(key);
        EXPECT_TRUE(ok);
        EXPECT_EQ(ReadThroughRecord(segment, key), bytes) << KRResKeyText(key);
        // This is the length of the data as written by the caller, also for a compressed record.
        // The length in the file is what GetStoredSize gives.
        EXPECT_EQ(segment->GetRecordSize(key), int32_t(bytes.size()));
    }
    // The thresholds of compression.
    const Case* shortCompressed = nullptr;
    const Case* plain = nullptr;
    for (const Case& c : cases) {
        const cKRResKey key(kType, 7, c.instance);
        EXPECT_EQ(segment->IsCompressed(key), c.compressed) << c.size << (c.pattern ? " pattern" : " random");
        if (c.compressed) {
            // A compressed record has to save more than a fifth: at 50 bytes it must take fewer
            // than 40, at 5000 fewer than 4000.
            EXPECT_LT(segment->GetStoredSize(key), int32_t(c.size) * 4 / 5) << c.size;
        }
        // The conditional picks which of the two pointers is assigned. The table has two cases of
        // 5000 bytes, one of each kind, so each pointer is set once.
        if (c.size == 5000) (c.compressed ? shortCompressed : plain) = &c;
    }
    ASSERT_TRUE(shortCompressed && plain);
    // The directory is counted but never listed.
    cKRResKeyList keys;
    // Thirteen cases and the record with the high word make 14 keys, while the count on the next
    // line is 15.
    EXPECT_EQ(segment->GetRecordKeys(&keys, nullptr), uint32_t(expected.size()));
    EXPECT_EQ(segment->GetRecordCount(nullptr), uint32_t(expected.size() + 1));
    int32_t previous = -1;
    for (const auto& key : keys) {
        // Keys are listed in the order of their blocks in the file. Equal offsets are allowed
        // because a record of zero bytes takes no room.
        EXPECT_GE(segment->GetRecordOffset(key), previous);
        previous = segment->GetRecordOffset(key);
    }
    // A buffer one byte short of a compressed record reads nothing.
    const cKRResKey compressed(kType, 7, shortCompressed->instance);
    ASSERT_TRUE(segment->IsCompressed(compressed));
    Bytes shortBuffer(4999);
    uint32_t size = uint32_t(shortBuffer.size());
    // The size goes in as the room in the buffer and comes back as the bytes delivered. A
    // compressed record is unpacked whole or not at all, so both results are zero.
    EXPECT_EQ(segment->ReadRecord(compressed, shortBuffer.data(), size), 0);
    EXPECT_EQ(size, 0u);
    // A plain record read into a smaller buffer gives what fits.
    size = 100;
    const cKRResKey plainKey(kType, 7, plain->instance);
    // The failed read above had set the size to zero, so it was given anew. A plain record needs
    // no unpacking and can be delivered in part.
    EXPECT_EQ(segment->ReadRecord(plainKey, shortBuffer.data(), size), 100);
    EXPECT_EQ(Bytes(shortBuffer.begin(), shortBuffer.begin() + 100),
              Bytes(expected[plainKey].begin(), expected[plainKey].begin() + 100));
    segment->Release();
}

TEST_F(PackedFileTest, WindowRecordReadsAcrossItsWindow) {
    const Bytes bytes = RandomBytes(20000, 9);
    auto* segment = OpenSegment(ProgramPath("window.package"), true);
    ASSERT_NE(segment, nullptr);
    // Stored plain, the records have as many bytes in the file as in memory, so the window
    // positions below can be worked out from the record lengths.
    segment->SetCompressAll(false);
    ASSERT_TRUE(segment->WriteRecord({kType, 1, 1}, bytes.data(), 5000));
    ASSERT_TRUE(segment->WriteRecord({kType, 1, 2}, bytes.data(), 20000));
    ASSERT_TRUE(segment->Flush());

    cIKRDBRecord* handle = nullptr;
    ASSERT_TRUE(segment->OpenRecord({kType, 1, 1}, &handle, kKRDBAccessRead));
    auto* window = dynamic_cast<cKRDBSegmentPackedFileWindowRecord*>(handle);
    ASSERT_NE(window, nullptr);
    uint8_t out[16];
    ASSERT_TRUE(window->Read(out, 4));  // fills the window with bytes 0-4095
    ASSERT_TRUE(window->SeekAbsolute(4090));
    // The window still holds bytes 0-4095, and the seek moved only the position within it: 4096 -
    // 4090 = 6.
    EXPECT_EQ(window->GetWindowRemainder(), 6u);
    // Six bytes come from the old window and four from the next one, so this read has to join two
    // fills without a gap.
    ASSERT_TRUE(window->Read(out, 10));
    EXPECT_EQ(Bytes(out, out + 10), Bytes(bytes.begin() + 4090, bytes.begin() + 4100));
    // The second window starts at 4096 and holds the last 5000 - 4096 = 904 bytes, of which four
    // were just used.
    EXPECT_EQ(window->GetWindowRemainder(), 900u);
    ASSERT_TRUE(window->SeekAbsolute(4999));
    EXPECT_TRUE(window->Read(out, 1));
    EXPECT_EQ(out[0], bytes[4999]);
    EXPECT_FALSE(window->Read(out, 1));
    // The last position that can be sought is 4999. The end itself is refused, unlike in ordinary
    // files.
    EXPECT_FALSE(window->SeekAbsolute(5000));
    // A second reader of the same key while the first is open.
    cIKRDBRecord* second = nullptr;
    ASSERT_TRUE(segment->OpenRecord({kType, 1, 1}, &second, kKRDBAccessRead));
    // Closing one reader must leave the other alone. The second has its own position and starts at
    // byte 0, wherever the first had got to.
    EXPECT_TRUE(window->Close());
    EXPECT_FALSE(window->Read(out, 1));
    EXPECT_EQ(window->GetSize(), 0u);
    ASSERT_TRUE(second->Read(out, 8));
    EXPECT_EQ(Bytes(out, out + 8), Bytes(bytes.begin(), bytes.begin() + 8));
    second->Close();
    second->Release();
    handle->Release();

    // A large read goes straight to the caller and leaves the window empty.
    ASSERT_TRUE(segment->OpenRecord({kType, 1, 2}, &handle, kKRDBAccessRead));
    window = dynamic_cast<cKRDBSegmentPackedFileWindowRecord*>(handle);
    ASSERT_NE(window, nullptr);
    Bytes big(10000);
    ASSERT_TRUE(window->Read(big.data(), 10000));
    EXPECT_TRUE(window->IsWindowEmpty());
    EXPECT_EQ(big, Bytes(bytes.begin(), bytes.begin() + 10000));
    // A read of exactly one window's length still goes through the window, which is therefore
    // loaded again afterwards.
    ASSERT_TRUE(window->Read(big.data(), 4096));
    EXPECT_FALSE(window->IsWindowEmpty());
    handle->Close();
    handle->Release();
    segment->Release();
}

TEST_F(PackedFileTest, LargeWritableRecordSpillsToAPrivateFileRemovedOnClose) {
    const cKRResKey key(0xABCD0123, 2, 3);
    auto* segment = OpenSegment(ProgramPath("spill.package"), true);
    ASSERT_NE(segment, nullptr);
    segment->SetCompressAll(false);
    cIKRDBRecord* handle = nullptr;
    ASSERT_TRUE(segment->CreateRecord(key, &handle));
    auto* record = dynamic_cast<cKRDBSegmentPackedFileRecord*>(handle);
    ASSERT_NE(record, nullptr);
    const Bytes bytes = RandomBytes(cKRDBSegmentPackedFileRecord::kSpillSize, 4);
    // One byte below the limit the data stays in memory, and the path of the private file is still
    // empty.
    ASSERT_TRUE(record->Write(bytes.data(), uint32_t(bytes.size() - 1)));
    EXPECT_STREQ(record->GetTempFilePath(), "");
    // This byte brings the length to exactly kSpillSize, which is enough to move the data to a
    // file.
    ASSERT_TRUE(record->Write(bytes.data() + bytes.size() - 1, 1));
    // Copied into a string because it is needed after the record has been closed.
    const std::string spill = record->GetTempFilePath();
    ASSERT_NE(spill, "");
    // The name carries the record type as eight lower-case hexadecimal digits.
    EXPECT_NE(spill.find("Record_abcd0123_"), std::string::npos);
    std::string host;
    ASSERT_TRUE(platform::HostPathFromProgramPath(spill, host));
    struct stat info {};
    ASSERT_EQ(stat(host.c_str(), &info), 0);
    // The mask removes the file-type bits. What remains lets only the owner read and write the
    // record's data.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(record->GetSize(), bytes.size());
    // The segment refuses to read a key that is open for writing.
    uint32_t size = 0;
    // The refusal is -1, not 0, so a caller can tell a busy key from a read that delivered no
    // bytes.
    EXPECT_EQ(segment->ReadRecord(key, nullptr, size), -1);
    EXPECT_FALSE(segment->DeleteRecord(key));
    // Closing does two things: it stores the data in the segment, as the read below confirms, and
    // it removes the private file.
    EXPECT_TRUE(handle->Close());
    EXPECT_FALSE(HostFileExists(spill.c_str()));
    handle->Release();
    EXPECT_EQ(ReadWhole(segment, key), bytes);

    // A stored plain record above the spill size opens for writing with the same bytes.
    const Bytes large = RandomBytes(3000000, 5);
    ASSERT_TRUE(segment->WriteRecord(key, large.data(), uint32_t(large.size())));
    ASSERT_TRUE(segment->OpenRecord(key, &handle, kKRDBAccessWrite));
    record = dynamic_cast<cKRDBSegmentPackedFileRecord*>(handle);
    ASSERT_NE(record, nullptr);
    // Nothing has been written through this record yet. The path is set already because opening
    // for writing copies the stored bytes to the private file.
    const std::string spill2 = record->GetTempFilePath();
    EXPECT_NE(spill2, "");
    Bytes back(large.size());
    ASSERT_TRUE(record->Read(back.data(), uint32_t(back.size())));
    EXPECT_EQ(back, large);
    // Giving up the changes has to remove the private file just as closing does.
    EXPECT_TRUE(handle->Abort());
    EXPECT_FALSE(HostFileExists(spill2.c_str()));
    handle->Release();
    EXPECT_TRUE(segment->Close());
    segment->Release();
}

TEST_F(PackedFileTest, FreedBlocksWaitForTheFlush) {
    const Bytes a = RandomBytes(1000, 1), b = RandomBytes(1000, 2), c = RandomBytes(1000, 3);
    // Holes stay holes here: no compaction at flush.
    auto* segment = OpenSegment(ProgramPath("reuse.package"), true, kKRPackedDefaultOptions & ~kKRPackedOptionAutoCompact);
    ASSERT_NE(segment, nullptr);
    segment->SetCompressAll(false);
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 1}, a.data(), 1000));
    // A second live record behind the first turns the deletion below into a hole inside the file
    // and not a loose end.
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 2}, a.data(), 1000));
    ASSERT_TRUE(segment->Flush());
    // Remembered so that the later writes of the same length can be checked against the block that
    // is freed next.
    const int32_t oldOffset = segment->GetRecordOffset({kType, 0, 1});
    EXPECT_TRUE(segment->IsCommitted({kType, 0, 1}));
    ASSERT_TRUE(segment->DeleteRecord({kType, 0, 1}));
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    EXPECT_EQ(keys, cKRResKeyList{cKRResKey(kType, 0, 2)});
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 3}, b.data(), 1000));
    // The index saved by the last flush still points to the freed block. Writing over it now would
    // damage the state that the file goes back to without another flush.
    EXPECT_NE(segment->GetRecordOffset({kType, 0, 3}), oldOffset);
    EXPECT_FALSE(segment->IsCommitted({kType, 0, 3}));
    ASSERT_TRUE(segment->Flush());
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 4}, c.data(), 1000));
    // After the flush no saved index refers to the old block any more, and a record of the same
    // 1000 bytes goes into it.
    EXPECT_EQ(segment->GetRecordOffset({kType, 0, 4}), oldOffset);
    // An uncommitted block is reusable at once.
    const int32_t uncommitted = segment->GetRecordOffset({kType, 0, 4});
    // Record 4 was never flushed, so no saved index knows its block and there is nothing to
    // protect by waiting.
    ASSERT_TRUE(segment->DeleteRecord({kType, 0, 4}));
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 5}, c.data(), 1000));
    EXPECT_EQ(segment->GetRecordOffset({kType, 0, 5}), uncommitted);
    EXPECT_TRUE(segment->Close());
    segment->Release();
}

TEST_F(PackedFileTest, RevertBringsBackTheLastFlush) {
    const Bytes a = PatternBytes(300), b = RandomBytes(300, 8);
    auto* segment = OpenSegment(ProgramPath("revert.package"), true);
    ASSERT_NE(segment, nullptr);
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 1}, a.data(), 300));
    ASSERT_TRUE(segment->Flush());
    EXPECT_FALSE(segment->IsDirty());
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 1}, b.data(), 300));
    // One change replaces a committed record and the other adds a new one, so the revert has to
    // restore the first and drop the second.
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 2}, b.data(), 300));
    EXPECT_TRUE(segment->IsDirty());
    // A segment with unsaved changes has no valid stamp and answers zero. The stamp is back once
    // the revert has made it match the file.
    EXPECT_EQ(segment->GetSegmentStamp(), 0u);
    ASSERT_TRUE(segment->RevertChanges());
    EXPECT_TRUE(segment->IsOpenForWrite());
    // The old bytes are still there because the replacement was written to another block while the
    // freed one waited for a flush.
    EXPECT_EQ(ReadWhole(segment, {kType, 0, 1}), a);
    EXPECT_FALSE(segment->HasRecord({kType, 0, 2}));
    EXPECT_NE(segment->GetSegmentStamp(), 0u);
    // Without deferred reuse the changes cannot be taken back.
    segment->SetOptions(kKRPackedOptionReuseHoles);
    // The options are replaced as a whole, so deferred reuse is now off. A block freed by this
    // point may be overwritten at once, which is why the revert is refused.
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 2}, b.data(), 300));
    EXPECT_FALSE(segment->RevertChanges());
    EXPECT_TRUE(segment->Close());
    segment->Release();
}

TEST_F(PackedFileTest, BusyModeMarksTheFileUntilFlush) {
    const Bytes a = PatternBytes(300);
    auto* segment = OpenSegment(ProgramPath("busy.package"), true);
    ASSERT_NE(segment, nullptr);
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 1}, a.data(), 300));
    ASSERT_TRUE(segment->Flush());
    // Set while the segment has no pending changes, so the mark must come from the write that
    // follows.
    segment->SetOptions(kKRPackedDefaultOptions | kKRPackedOptionBusyMode);
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 2}, a.data(), 300));
    // This empties the buffer of the underlying file only. It brings the mark to the disk without
    // committing the segment, whose own flush would take the mark away again.
    segment->GetFile()->Flush();
    EXPECT_EQ(std::memcmp(ReadHostFile(HostPath("busy.package")).data(), "BUSY", 4), 0);
    // Without the usual signature at its start the file is not accepted by a second opener until
    // the writer has flushed.
    EXPECT_EQ(KRDBSegmentPackedFileOpen(ProgramPath("busy.package"), true, false), nullptr);
    ASSERT_TRUE(segment->Flush());
    EXPECT_EQ(std::memcmp(ReadHostFile(HostPath("busy.package")).data(), "DBPF", 4), 0);
    EXPECT_TRUE(segment->Close());
    segment->Release();
    auto* reopened = KRDBSegmentPackedFileOpen(ProgramPath("busy.package"), true, false);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(ReadWhole(reopened->GetSegment(), {kType, 0, 2}), a);
    KRDBSegmentPackedFileClose(reopened);
}

TEST_F(PackedFileTest, FlushCutsATrailingHole) {
    const Bytes a = RandomBytes(4000, 1);
    // Without deferred reuse a freed block is free at once, so the flush can end the
    // file where its last live block ends.
    auto* segment = OpenSegment(ProgramPath("cut.package"), true, kKRPackedOptionReuseHoles);
    ASSERT_NE(segment, nullptr);
    segment->SetCompressAll(false);
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 1}, a.data(), 4000));
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 2}, a.data(), 4000));
    ASSERT_TRUE(segment->Flush());
    // Header, two plain records of 4000 bytes and two index entries of 20 bytes come to 8136.
    // Nothing is compressed, so there is no directory to add.
    EXPECT_EQ(std::filesystem::file_size(HostPath("cut.package")), 96u + 8000 + 40);
    ASSERT_TRUE(segment->DeleteRecord({kType, 0, 2}));
    // One record and one index entry remain, which makes 96 + 4000 + 20 = 4116 bytes.
    ASSERT_TRUE(segment->Flush());
    // The index moved into the freed block; the rest reached the end and was cut.
    EXPECT_EQ(std::filesystem::file_size(HostPath("cut.package")), 96u + 4000 + 20);
    cKRDBPackedStatistics statistics;
    segment->GetStatistics(statistics);
    // With the rest cut off, no hole is left to be listed in the file.
    EXPECT_EQ(statistics.mHoleTableSize, 0u);
    EXPECT_TRUE(segment->Close());
    segment->Release();
    segment = OpenSegment(ProgramPath("cut.package"), false);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(ReadWhole(segment, {kType, 0, 1}), a);
    segment->Release();
}

// Records of a package open only for reading come out the same in any order, compressed
// or not, whether the file is read whole, piece by piece, or was cut after it was opened.
TEST_F(PackedFileTest, RecordsReadInAnyOrderMatchWhatWasWritten) {
    // The sizes lie on both sides of the 50 bytes at which compression starts: 40 and 9 are stored
    // plain whatever their content.
    const uint32_t sizes[] = {300, 5000, 40, 70000, 1200, 9};
    std::vector<Bytes> written;
    auto* segment = OpenSegment(ProgramPath("order.package"), true);
    ASSERT_NE(segment, nullptr);
    for (uint32_t i = 0; i < std::size(sizes); ++i) {
        // Even records compress (repeating bytes), odd ones are stored as they are.
        written.push_back(i % 2 ? RandomBytes(sizes[i], i) : PatternBytes(sizes[i]));
        ASSERT_TRUE(segment->WriteRecord({kType, 0, i}, written[i].data(), sizes[i]));
    }
    EXPECT_TRUE(segment->Close());
    segment->Release();
    // The whole file has to come first, because the cut destroys the records for good.
    for (bool cut : {false, true}) {
        segment = OpenSegment(ProgramPath("order.package"), false);
        ASSERT_NE(segment, nullptr);
        // The index was read when the segment opened, so it still lists all six records although
        // their bytes are gone.
        if (cut) std::filesystem::resize_file(HostPath("order.package"), 96);  // the header only
        // The order jumps forwards and backwards and comes back to record 0, so a read cannot
        // depend on the one before it having ended at the right place.
        for (uint32_t i : {5u, 0u, 3u, 1u, 4u, 2u, 0u}) {
            if (cut)
                EXPECT_NE(ReadWhole(segment, {kType, 0, i}), written[i]) << "record " << i << " of a cut file";
            else
                EXPECT_EQ(ReadWhole(segment, {kType, 0, i}), written[i]) << "record " << i;
        }
        segment->Release();
    }
}

TEST_F(PackedFileTest, ImportExportStampsAndCounts) {
    auto* segment = OpenSegment(ProgramPath("ops.package"), true);
    ASSERT_NE(segment, nullptr);
    const Bytes a = PatternBytes(100);
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 1}, a.data(), 100));
    EXPECT_FALSE(segment->SetCompressType(5, true));
    EXPECT_FALSE(segment->SetCompressType(5, false));
    // Importing an empty file fails and takes the former record with it.
    WriteHostFile(HostPath("empty.bin"), {});
    EXPECT_FALSE(segment->ImportFile({kType, 0, 1}, ProgramPath("empty.bin")));
    EXPECT_FALSE(segment->HasRecord({kType, 0, 1}));
    // The text has to name the cause, so that the caller can tell an empty source from a missing
    // one, which is reported by its file name.
    EXPECT_NE(std::string(segment->GetLastProblem()).find("empty"), std::string::npos) << segment->GetLastProblem();
    EXPECT_FALSE(segment->ImportFile({kType, 0, 3}, ProgramPath("missing.bin")));
    EXPECT_NE(std::string(segment->GetLastProblem()).find("missing.bin"), std::string::npos)
        << segment->GetLastProblem();
    const Bytes file = RandomBytes(40000, 6);
    WriteHostFile(HostPath("file.bin"), file);
    ASSERT_TRUE(segment->ImportFile({kType, 0, 2}, ProgramPath("file.bin")));
    EXPECT_EQ(ReadWhole(segment, {kType, 0, 2}), file);
    // Nothing in this test creates the folder, so the export has to do it.
    ASSERT_TRUE(segment->ExportRecord({kType, 0, 2}, ProgramPath("out/exported.bin")));
    EXPECT_EQ(ReadHostFile(HostPath("out/exported.bin")), file);
    EXPECT_FALSE(segment->ExportRecord({kType, 0, 99}, ProgramPath("out/none.bin")));
    // A failed export must not leave an empty file behind that could pass for an exported record.
    EXPECT_FALSE(std::filesystem::exists(HostPath("out/none.bin")));
    // Record stamps and type counts.
    uint32_t stamp = 1;
    EXPECT_TRUE(segment->GetRecordStamp({kType, 0, 2}, stamp));
    EXPECT_FALSE(segment->GetRecordStamp({kType, 0, 3}, stamp));
    segment->SetTrackKeyCounts(true);
    // Counting is switched on after the record was written, so the records already present have to
    // be included.
    EXPECT_EQ(segment->GetTypeCount(), 1u);
    ASSERT_TRUE(segment->WriteRecord({kType + 1, 9, 1}, a.data(), 100));
    EXPECT_EQ(segment->GetTypeCount(), 2u);
    // The new record brings group 9 beside group 0 of the imported one.
    EXPECT_EQ(segment->GetGroupCount(), 2u);
    // The record just written is 100 repeating bytes with compression on, so there is a compressed
    // record to verify.
    EXPECT_TRUE(segment->VerifyCompressedRecords());
    EXPECT_TRUE(segment->Close());
    segment->Release();
}

namespace {

// Stores group 7 as group 0x1C0532FA and reads it back.
class PlaceholderGroup final : public cIKRResKeyConverter {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mCount; }
    // Counts down without deleting, since the object lives on the stack of the test and not on the
    // heap.
    uint32_t Release() override { return --mCount; }
    bool ToStoredKey(const cKRResKey& in, cKRResKey& out) override {
        // The output is filled in even for a group that is not converted. The return value only
        // tells whether the key was changed.
        out = in;
        if (in.mGroup != 7) return false;
        out.mGroup = 0x1C0532FA;
        return true;
    }
    bool FromStoredKey(const cKRResKey& in, cKRResKey& out) override {
        out = in;
        if (in.mGroup != 0x1C0532FA) return false;
        out.mGroup = 7;
        return true;
    }
    uint32_t GetGroupValue() override { return 0; }
    void SetGroupValue(uint32_t) override {}
    // Starts at zero, as the test takes no reference of its own. A value of zero at the end then
    // means that the segments returned all of theirs.
    uint32_t mCount = 0;
};

}  // namespace

TEST_F(PackedFileTest, KeysAreStoredThroughTheConverter) {
    PlaceholderGroup converter;
    const Bytes a = PatternBytes(400);
    {
        auto* segment = OpenSegment(ProgramPath("converted.package"), true);
        ASSERT_NE(segment, nullptr);
        segment->SetKeyConverter(&converter);
        ASSERT_TRUE(segment->WriteRecord({kType, 7, 1}, a.data(), 400));
        ASSERT_TRUE(segment->Close());
        segment->Shutdown();
        segment->Release();
    }
    auto* plain = OpenSegment(ProgramPath("converted.package"), false);
    ASSERT_NE(plain, nullptr);
    // Opened without the converter, the file shows the keys as they are stored.
    EXPECT_TRUE(plain->HasRecord({kType, 0x1C0532FA, 1}));
    EXPECT_TRUE(plain->IsCompressed({kType, 0x1C0532FA, 1}));  // the directory holds stored keys
    plain->Release();
    auto* segment = OpenSegment(ProgramPath("converted.package"), false);
    ASSERT_NE(segment, nullptr);
    // The converter has to be in place when the index is read, so the segment is closed and opened
    // again after it has been set.
    segment->Close();
    segment->SetKeyConverter(&converter);
    ASSERT_TRUE(segment->Open(true, false));
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    EXPECT_EQ(keys, cKRResKeyList{cKRResKey(kType, 7, 1)});
    EXPECT_EQ(ReadWhole(segment, {kType, 7, 1}), a);
    segment->Shutdown();
    segment->Release();
    // The converter ends with this function, so a reference still held by a segment would point to
    // a dead object.
    EXPECT_EQ(converter.mCount, 0u);
}

TEST_F(PackedFileTest, IndexFormFollowsTheEntryCount) {
    for (uint32_t records : {62u, 63u}) {  // plus the compressed-record directory
        const std::string name = "form" + std::to_string(records) + ".package";
        auto* segment = OpenSegment(ProgramPath(name), true);
        ASSERT_NE(segment, nullptr);
        const Bytes a = PatternBytes(100);
        for (uint32_t i = 0; i < records; ++i) ASSERT_TRUE(segment->WriteRecord({kType, i % 3, i}, a.data(), 100));
        // While the segment is open for writing the index has a form that accepts changes. The
        // compact forms below appear when the file is opened for reading.
        EXPECT_STREQ(segment->GetIndexForm(), "editable");
        ASSERT_TRUE(segment->Close());
        segment->Release();
        segment = OpenSegment(ProgramPath(name), false);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->GetRecordCount(nullptr), records + 1);
        // With the directory, 62 records make 63 entries and stay in the bucket form, while 63
        // records make 64 and reach the grouped one.
        EXPECT_STREQ(segment->GetIndexForm(), records + 1 >= 64 ? "grouped" : "bucket");
        // Instance 5 was written with group 5 % 3 = 2, so this key exists in both rounds.
        EXPECT_EQ(ReadWhole(segment, {kType, 2, 5}), a);
        segment->Release();
    }
}

TEST_F(PackedFileTest, RecordFileReadsAndWritesThroughARecord) {
    auto* segment = OpenSegment(ProgramPath("recordfile.package"), true);
    ASSERT_NE(segment, nullptr);
    segment->SetCompressAll(false);
    const Bytes a = RandomBytes(1000, 3);
    ASSERT_TRUE(segment->WriteRecord({kType, 0, 1}, a.data(), 1000));
    cIKRDBRecord* record = nullptr;
    ASSERT_TRUE(segment->OpenRecord({kType, 0, 1}, &record, kKRDBAccessRead));
    cIKRFile* file = nullptr;
    ASSERT_TRUE(segment->CreateRecordFile(record, &file));
    // The file keeps its own hold on the record, so the caller's reference can go before the file
    // is used.
    record->Release();
    EXPECT_EQ(file->Length(), 1000);
    EXPECT_EQ(file->SeekToEnd(), -1);  // read kinds refuse the end
    EXPECT_EQ(file->SeekToPosition(990), 990);
    uint8_t out[32];
    uint32_t count = 32;
    EXPECT_TRUE(file->ReadWithCount(out, count));
    // The count goes in as the room and comes back as what was left: 1000 - 990 = 10. A short read
    // at the end still counts as success.
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(Bytes(out, out + 10), Bytes(a.begin() + 990, a.end()));
    uint32_t access = 0, creation = 0, share = 0;
    EXPECT_TRUE(file->GetOpenModes(access, creation, share));
    EXPECT_EQ(access, uint32_t(kKRFileAccessRead));
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->IsOpen());
    // Closing the file also closes the record beneath it, which frees the key for other use.
    EXPECT_FALSE(segment->IsRecordOpen({kType, 0, 1}));
    file->Release();

    // Writing through the file stores the record when the file closes.
    ASSERT_TRUE(segment->CreateRecord({kType, 0, 2}, &record));
    {
        // The scope matters: the writer is closed by its destructor at the closing brace, and the
        // record is stored before it is read below.
        cKRDBRecordFile writer(record);
        record->Release();
        EXPECT_TRUE(writer.Write(a.data(), 600));
        // Moving back from 600 to 500 must not shorten the record, which is still stored with all
        // 600 bytes.
        EXPECT_EQ(writer.Seek(-100, kKRSeekCurrent), 500);
    }
    EXPECT_EQ(ReadWhole(segment, {kType, 0, 2}), Bytes(a.begin(), a.begin() + 600));
    segment->Release();
}

// Reading every record in file order goes through the read-ahead window, with pieces
// that straddle its end, and so does reading them back to front (a window that ends
// where the last piece began); every tenth record is too large for the window, so the
// small ones after it are read on their own until the window resumes. The bytes must be
// those written.
TEST_F(PackedFileTest, SequentialReadsAcrossReadAheadWindows) {
    std::map<cKRResKey, Bytes> expected;
    {
        auto* segment = OpenSegment(ProgramPath("sequential.package"), true);
        ASSERT_NE(segment, nullptr);
        segment->SetCompressAll(false);
        // The fixed seed gives the same sizes on each run, so a failure can be repeated.
        std::mt19937 random(11);
        for (uint32_t i = 0; i < 300; ++i) {
            const cKRResKey key(kType, i % 4, i);
            // Every tenth size lies between 70000 and 119999 and the others between 1 and 20000.
            // No record is empty, so no two share an offset and the sort below has one possible
            // result.
            const uint32_t size = i % 10 == 5 ? 70000 + random() % 50000 : 1 + random() % 20000;
            expected[key] = RandomBytes(size, i);
            ASSERT_TRUE(segment->WriteRecord(key, expected[key].data(), uint32_t(expected[key].size())));
        }
        ASSERT_TRUE(segment->Close());
        segment->Release();
    }
    auto* segment = OpenSegment(ProgramPath("sequential.package"), false);
    ASSERT_NE(segment, nullptr);
    cKRResKeyList keys;
    ASSERT_EQ(segment->GetRecordKeys(&keys, nullptr), 300u);
    // Neighbours in this list are neighbours in the file, which is what makes the reads below
    // sequential.
    std::sort(keys.begin(), keys.end(), [&](const cKRResKey& a, const cKRResKey& b) {
        return segment->GetRecordOffset(a) < segment->GetRecordOffset(b);
    });
    // Two passes run forwards and two backwards, so the second of each pair starts with whatever
    // the reader kept from the one before.
    for (int pass = 0; pass < 4; ++pass) {
        const bool backwards = pass >= 2;
        for (size_t n = 0; n < keys.size(); ++n) {
            const size_t i = backwards ? keys.size() - 1 - n : n;
            // Every seventh record through a record object, the others whole.
            const Bytes got = i % 7 == 3 ? ReadThroughRecord(segment, keys[i]) : ReadWhole(segment, keys[i]);
            // The number in the message is the place in file order, not the instance of the key.
            ASSERT_EQ(got, expected[keys[i]]) << "pass " << pass << " record " << i;
        }
    }
    segment->Release();
}
