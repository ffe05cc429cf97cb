/*
 * Keeps keyed records in one package file made of a header, an index, the record blocks and a
 * table of holes. Opening fills mIndex and mFree from the index cache or from the file, and reads
 * look a key up there and fetch its block. Writes put new bytes into free space first and only
 * then exchange the index entry, so a failed write leaves the old record. Flush stores the
 * compressed-record directory, index, hole table and header in that order. Locked methods call one
 * another, so the segment lock must be re-entrant; the Do methods take no lock themselves.
 */
#include "resdb/KRDBSegmentPackedFile.h"

#include "framework/files/KRDirectory.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRLZ.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/KRDBPackedBucketIndex.h"
#include "resdb/KRDBPackedEditIndex.h"
#include "resdb/KRDBPackedGroupIndex.h"
#include "resdb/KRDBRecordFile.h"
#include "resdb/KRDBSegmentPackedFileMemoryRecord.h"
#include "resdb/KRDBSegmentPackedFileRecord.h"
#include "resdb/KRDBSegmentPackedFileWindowRecord.h"
#include "resdb/KRResKeyMapping.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Records of 50 to 16000000 bytes are candidates for compression; others are stored as they are.
constexpr uint32_t kCompressMinimum = 50;
constexpr uint32_t kCompressMaximum = 16000000;
constexpr uint32_t kFastModeAbove = 250000;
constexpr float kCompressKeepRatio = 0.8f;
// Compressed blocks up to this size are read into a stack buffer in DecompressEntry, larger ones
// into a vector.
constexpr uint32_t kStackCompressedBytes = 3072;
constexpr uint32_t kCopyPiece = 16384;

const char* kLogGroup = "KRDBSegmentPackedFile";
// Problems are debug lines with their source location and no dialog, logged as warnings.
constexpr int32_t kProblemMessageLevel = 8;
// A damaged file moves aside to its name plus this suffix (and a number from 2 on when
// that name is taken); no scan for packages takes it for content.
const char* kDamagedSuffix = ".damaged";
// The names tried run from the bare suffix over 2 and 3 up to 100.
constexpr uint32_t kDamagedNameAttempts = 100;

}  // namespace

// ---- life ----

cKRDBSegmentPackedFile::cKRDBSegmentPackedFile() : mFile(new cKRFile()) { mFile->AddRef(); }

// Detaching tells a record that its segment is gone, since a caller may still hold a reference to
// it. Release gives back just the reference the table held.
cKRDBSegmentPackedFile::~cKRDBSegmentPackedFile() {
    for (auto& [key, record] : mOpenRecords) {
        record->Detach();
        record->Release();
    }
    mOpenRecords.clear();
    mFile->Release();
}

bool cKRDBSegmentPackedFile::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRDBSegmentPackedFile::kIID) return KRAnswerInterface<cIKRDBSegmentPackedFile>(this, out);
    return cKRDBSegment::QueryInterface(iid, out);
}

// An open file is closed first, which commits open records and flushes changes while the object is
// still whole.
void cKRDBSegmentPackedFile::Destroy() {
    if (IsOpen()) Close();
    if (mInitialised) Shutdown();
    delete this;
}

// Open refuses to work until this has run.
bool cKRDBSegmentPackedFile::Init() {
    cKRAutoLock hold(SegmentLock());
    mInitialised = true;
    return true;
}

bool cKRDBSegmentPackedFile::Shutdown() {
    cKRAutoLock hold(SegmentLock());
    if (!mInitialised) return true;
    // Cleared before closing, because Open requires it: no deferred open can then start the file
    // again during or after the shutdown.
    mInitialised = false;
    if (IsOpen()) Close();
    mCompressTypes.clear();
    mCompressGroups.clear();
    return cKRDBSegment::Shutdown();
}

// Stores the mode for EnsureOpen, which opens the file at the first access that needs it. With
// both values zero nothing is opened on demand.
bool cKRDBSegmentPackedFile::SetOpenOptions(uint8_t read, uint8_t write) {
    cKRAutoLock hold(SegmentLock());
    mDeferredRead = read;
    mDeferredWrite = write;
    return true;
}

bool cKRDBSegmentPackedFile::GetPath(cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    path = mPath;
    return true;
}

// Refused while open, because the path also serves the stamp, the messages and the moving aside of
// the file that is open.
bool cKRDBSegmentPackedFile::SetPath(const cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    if (IsOpen()) return false;
    mPath = path;
    return true;
}

bool cKRDBSegmentPackedFile::SetSegmentID(const uint32_t& id) {
    cKRAutoLock hold(SegmentLock());
    mSegmentID = id;
    return true;
}

// A nonzero offset restricts the segment to reading: Open refuses write access with one.
bool cKRDBSegmentPackedFile::SetHeaderOffset(uint32_t offset) {
    cKRAutoLock hold(SegmentLock());
    if (IsOpen()) return false;
    mHeaderOffset = offset;
    return true;
}

// Logs a failure and keeps its text in mLastProblem, cut to 255 characters. The text is finished
// in a local buffer before the assignment, so a caller may pass the text of mLastProblem itself as
// an argument, as MoveDamagedFileAside does.
void cKRDBSegmentPackedFile::Problem(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    mLastProblem = text;
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__).Log(kLogGroup, kKRLogWarning, "%s: %s\n", mPath.CStr(), text);
}

uint64_t cKRDBSegmentPackedFile::FileLength() {
    // A negative length would turn into a huge unsigned number and pass the range checks, so it
    // counts as 0.
    const int64_t length = mFile->Length();
    return length < 0 ? 0 : uint64_t(length);
}

const char* cKRDBSegmentPackedFile::GetIndexForm() const {
    if (!mIndex) return "";
    if (mIndex->IsEditable()) return "editable";
    return dynamic_cast<const cKRDBPackedGroupIndex*>(mIndex.get()) ? "grouped" : "bucket";
}

// ---- opening ----

void cKRDBSegmentPackedFile::EnsureOpen() {
    // When opening for both reading and writing fails, reading alone is tried, so a file that may
    // not be written still serves reads.
    if (IsOpen() || (!mDeferredRead && !mDeferredWrite)) return;
    if (!Open(mDeferredRead, mDeferredWrite) && mDeferredRead && mDeferredWrite) Open(true, false);
}

void cKRDBSegmentPackedFile::ResetState() {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(mAhead);
    mAheadOffset = mAheadLength = 0;
    // No 32-bit offset equals this value, so the first read after a reset is not mistaken for the
    // continuation of another.
    mLastReadEnd = UINT64_MAX;
    mIndex.reset();
    mIndexDirty = false;
    mHeaderDirty = false;
    mFree.Clear();
    mTypeCounts.clear();
    mGroupCounts.clear();
    mStamp = 0;
    mFromIndexCache = false;
}

bool cKRDBSegmentPackedFile::Open(bool read, bool write) {
    cKRAutoLock hold(SegmentLock());
    if (IsOpen() || mPath.IsEmpty() || !mInitialised || (!read && !write)) return false;
    // Writing places blocks relative to a header at the start of the file.
    if (write && mHeaderOffset != 0) return false;
    return OpenFile(read, write);
}

// Opens the file, gives an empty one a header, loads the stored state and, for writing, trims
// unused bytes at the end. A failure from here on leaves the file closed and mOpenState at 0. With
// mResetDamagedFile set, a file that cannot be loaded for writing is moved aside and replaced by
// an empty one.
bool cKRDBSegmentPackedFile::OpenFile(bool read, bool write) {
    mLastProblem.clear();
    // Set before anything is read: the loading steps use ReadFileBytes, which needs an open
    // segment, and ReadHeader asks whether writing is intended.
    mOpenState = write ? kOpenRead | kOpenWrite : kOpenRead;
    mFile->SetPath(mPath);
    if (mReadBufferSize != -1 || mWriteBufferSize != -1) mFile->SetBufferSizes(mReadBufferSize, mWriteBufferSize);
    if (!mFile->Open(write ? kKRFileAccessReadWrite : kKRFileAccessRead, write ? kKRFileOpenAlways : kKRFileOpenExisting,
                     kKRFileShareRead)) {
        mOpenState = 0;
        return false;
    }
    ResetState();
    // A file just created has length 0. Once it has a header, LoadState can treat it like any
    // other package.
    if (write && FileLength() == 0 && !InitHeader()) {
        mFile->Close();
        mOpenState = 0;
        return false;
    }
    mReadableButNotWritable = false;
    bool loaded = FileLength() > 0 && LoadState(write);
    if (!loaded) {
        // A file that reads well but cannot be written safely is refused, never reset.
        if (write && mResetDamagedFile && !mReadableButNotWritable && MoveDamagedFileAside()) {
            ResetState();
            loaded = InitHeader();
            // Marking holes and index as changed makes the next flush store the empty state, even
            // if no record is written.
            mFree.mDirty = true;
            mIndex = std::make_unique<cKRDBPackedEditIndex>();
            mIndexDirty = true;
        }
        if (!loaded) {
            ResetState();
            mFile->Close();
            mOpenState = 0;
            return false;
        }
    }
    // The read-ahead in ReadFileBytes takes the file's end from here and does not ask for the
    // length at each read. It is used only when the file is open for reading.
    mReadOnlyLength = write ? 0 : FileLength();
    if (write) {
        // Finds the last byte that something refers to, so that leftovers behind it can be cut.
        // With data up to 5000, an index at [5000, +240) and a hole table at [5240, +16), a file
        // of 6000 bytes is cut to 5256.
        uint64_t end = kKRPackedHeaderSize;
        end = std::max(end, mIndex ? mIndex->GetEndOfData() : 0);
        end = std::max(end, uint64_t(mHeader.mIndexOffset) + mHeader.mIndexSize);
        // The hole table's extent as every reader takes it, so a table whose size and count
        // disagree is never cut short.
        end = std::max(end, uint64_t(mHeader.mHoleOffset) + KRPackedHoleTableExtent(mHeader));
        if (!mFree.Main().empty()) {
            const auto& last = *mFree.Main().rbegin();
            end = std::max(end, uint64_t(last.first) + last.second);
        }
        if (FileLength() > end && mFile->SetLength(int64_t(end))) {
            mStamp = 0;
            mFromIndexCache = false;  // the cached stamp no longer matches
        }
    }
    // State read from the file itself is saved to the index cache for a later open.
    if (!mFromIndexCache) WriteIndexCache();
    return true;
}

// The stored state comes from the index cache record when it matches the file, else from
// the file. A writable state must pass the same block checks either way.
bool cKRDBSegmentPackedFile::LoadState(bool write) {
    // A cached state is good enough for reading as it stands. For writing it has to pass the
    // overlap check, and its holes are filtered too, because the allocator will hand them out.
    if (ReadIndexCache()) {
        if (!write) return true;
        if (CheckBlocksForWrite()) {
            DropBadHoles();
            return true;
        }
        // The cached state failed, not yet the file. The flag and the message are cleared with it,
        // or a sound file would be taken for one that must not be written.
        ResetState();
        mReadableButNotWritable = false;
        mLastProblem.clear();
    }
    return ReadAll(write);
}

// A damaged file is never overwritten: its bytes move to a name beside it that no scan
// for content picks up, where a recovery can still read them, and a new empty file takes
// its place.
bool cKRDBSegmentPackedFile::MoveDamagedFileAside() {
    // Copied because each call of Problem below replaces mLastProblem.
    const std::string reason = mLastProblem;
    mFile->Close();
    for (uint32_t attempt = 1; attempt <= kDamagedNameAttempts; ++attempt) {
        cKRString aside(mPath);
        aside += kDamagedSuffix;
        if (attempt > 1) aside += std::to_string(attempt);
        // A copy saved earlier under this name is kept; the next number is tried.
        if (KRFileExists(aside)) continue;
        uint32_t error = 0;
        if (!KRMoveFile(mPath, aside, &error)) {
            Problem("%s; the damaged file cannot be moved to %s (error %u)", reason.c_str(), aside.CStr(),
                    unsigned(error));
            return false;
        }
        Problem("%s; the damaged file was moved to %s", reason.c_str(), aside.CStr());
        // The path is free now, so opening with "always" creates an empty file there. The caller
        // must still write its header.
        if (!mFile->Open(kKRFileAccessReadWrite, kKRFileOpenAlways, kKRFileShareRead)) {
            Problem("%s; no new file can be made in its place", mLastProblem.c_str());
            return false;
        }
        return true;
    }
    Problem("%s; every name for the damaged file's copy up to %s%u is taken", reason.c_str(), kDamagedSuffix,
            unsigned(kDamagedNameAttempts));
    return false;
}

// Writes a header at the start of the file and cuts the file to just that header. Whatever
// followed is lost, so it may be called only for an empty or newly created file.
bool cKRDBSegmentPackedFile::InitHeader() {
    mHeader = cKRDBPackedHeader::MakeNew(mUserValue1, mUserValue2);
    mHeaderOffset = 0;
    uint8_t bytes[kKRPackedHeaderSize];
    mHeader.Serialize(bytes);
    if (mFile->SeekToPosition(0) != 0 || !mFile->Write(bytes, sizeof bytes)) return false;
    if (!mFile->SetLength(kKRPackedHeaderSize)) return false;
    mHeaderDirty = false;
    if (!mIndex) mIndex = std::make_unique<cKRDBPackedEditIndex>();
    return true;
}

// The order matters: the header locates the index and the hole table, the overlap check needs the
// index, and filtering holes relies on stored blocks that do not overlap. The directory comes last
// because it is a record found through the index and fills sizes into it.
bool cKRDBSegmentPackedFile::ReadAll(bool forWrite) {
    if (!ReadHeader() || !ReadIndex()) return false;
    if (forWrite && !CheckBlocksForWrite()) return false;
    if (!ReadHoles(forWrite) || !ReadCompressedDirectory()) return false;
    mIndexDirty = false;
    mHeaderDirty = false;
    return true;
}

bool cKRDBSegmentPackedFile::ReadHeader() {
    if (ReadHeaderAt()) return true;
    // An offset other than 0 was set on purpose or found before, so no search follows.
    if (mHeaderOffset != 0) return false;
    // A header moved behind other bytes is looked for once, by its recovery marker.
    const std::string reason = mLastProblem;
    const int64_t found = FindHeaderByMarker();
    // Offset 0 has just been tried, and the offset must fit the 32 bits of mHeaderOffset.
    if (found <= 0 || uint64_t(found) > UINT32_MAX) {
        // The reason why the normal place failed says more than the outcome of the search.
        mLastProblem = reason;
        return false;
    }
    // When reading succeeds the offset stays set, so a later Open of this segment for writing is
    // refused as well.
    mHeaderOffset = uint32_t(found);
    if (!ReadHeaderAt()) {
        mHeaderOffset = 0;
        return false;
    }
    // Writing places blocks relative to a header at the start of the file: a recovered
    // file is read, never written (nor reset).
    if (IsOpenForWrite()) {
        Problem("the header was found at offset %u behind other data; such a file is only read", unsigned(mHeaderOffset));
        mReadableButNotWritable = true;
        mHeaderOffset = 0;
        return false;
    }
    return true;
}

// Reads and checks the header at mHeaderOffset; SeekFile adds that offset, which is why the read
// below asks for position 0.
bool cKRDBSegmentPackedFile::ReadHeaderAt() {
    const uint64_t length = FileLength();
    if (uint64_t(mHeaderOffset) + kKRPackedHeaderSize > length) {
        Problem("file length %llu cannot hold a header at %u", (unsigned long long)length, unsigned(mHeaderOffset));
        return false;
    }
    uint8_t bytes[kKRPackedHeaderSize];
    if (!ReadFileBytes(bytes, 0, kKRPackedHeaderSize)) {
        Problem("the header cannot be read");
        return false;
    }
    // Parsed into a local so that mHeader keeps its old content when the check fails. The version
    // rule has to run before validation, which judges the header as adjusted.
    cKRDBPackedHeader header;
    header.Parse(bytes);
    header.ApplyVersionRule();
    cKRDBPackedProblem problem;
    if (!KRValidatePackedHeader(header, mHeaderOffset, length, mAcceptInconsistentHoles != 0, &problem)) {
        Problem("%s", problem.mText);
        return false;
    }
    mHeader = header;
    return true;
}

bool cKRDBSegmentPackedFile::ReadIndex() {
    const uint32_t count = mHeader.mIndexCount;
    // An empty package starts with the editable form, ready for its first insert.
    if (count == 0) {
        mIndex = std::make_unique<cKRDBPackedEditIndex>();
        return true;
    }
    // The header check made index size = count x entry size and put the block inside
    // the file, so this allocation is bounded by the file.
    const uint32_t words = KRPackedIndexEntryWords(mHeader.mIndexMinorVersion);
    std::vector<uint32_t> raw(size_t(count) * words);
    std::vector<uint8_t> bytes(size_t(mHeader.mIndexSize));
    if (!ReadFileBytes(bytes.data(), mHeader.mIndexOffset, mHeader.mIndexSize)) {
        Problem("the index cannot be read");
        return false;
    }
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = KRReadLE32(bytes.data() + 4 * i);

    std::vector<cKRDBPackedEntry28> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t* entry = raw.data() + size_t(i) * words;
        cKRDBPackedEntry28& e = entries[i];
        // An entry has five words, or six when keys carry a high instance. The first three are
        // type, group and instance; offset and stored size are the last two. With six words they
        // are words 4 and 5, with five they are words 3 and 4.
        e.mKey = cKRResKey(entry[0], entry[1], entry[2], words == 6 ? entry[3] : 0);
        e.mOffset = entry[words - 2];
        e.mStoredSize = entry[words - 1];
        // Entries read from the file count as committed. Their size word starts as the stored
        // size, which means not compressed, until the directory supplies another size.
        e.mSizeWord = e.mStoredSize | kKRPackedCommittedBit;
    }
    // The blocks are checked before an index is built, so later reads can rely on every entry's
    // offset and size.
    if (!CheckEntryBlocks(entries)) return false;
    mIndex.reset();
    // The grouped form is tried from a minimum number of entries on and may decline the data; the
    // bucket form then takes over.
    if (count >= kKRPackedGroupIndexMinimum) {
        auto grouped = std::make_unique<cKRDBPackedGroupIndex>();
        if (grouped->BuildFromRaw(raw.data(), count, KeyConverter(), mHeader.mIndexMinorVersion)) mIndex = std::move(grouped);
    }
    if (!mIndex) {
        auto bucket = std::make_unique<cKRDBPackedBucketIndex>();
        bucket->BuildFromRaw(raw.data(), count, KeyConverter(), mHeader.mIndexMinorVersion);
        mIndex = std::move(bucket);
    }
    // Tracked counts describe the index just replaced and have to be made again.
    if (mTrackKeyCounts) RecountKeys();
    mIndexDirty = false;
    return true;
}

bool cKRDBSegmentPackedFile::CheckEntryBlocks(const std::vector<cKRDBPackedEntry28>& entries) {
    // Every record must lie behind the header and inside the file, and fit a signed size.
    const uint64_t length = CurrentFileLength();
    // Offsets count from the header. In a file of 10000 bytes with its header at 1000, blocks must
    // end by 9000.
    const uint64_t end = length > mHeaderOffset ? length - mHeaderOffset : 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t offset = entries[i].mOffset, size = entries[i].mStoredSize;
        // An empty record has no block, so its offset means nothing.
        if (size == 0) continue;
        // Offsets are 32-bit on disk and in every later seek: a block must end below 4 GiB.
        if (offset < kKRPackedHeaderSize || uint64_t(offset) + size > end || size > kKRPackedSizeMask ||
            uint64_t(offset) + size > UINT32_MAX) {
            Problem("record %zu block [%u, +%u) lies outside the file of %llu bytes", i, unsigned(offset),
                    unsigned(size), (unsigned long long)end);
            return false;
        }
    }
    return true;
}

// Makes the same choice of index form as ReadIndex, but from entries already in memory. Any index
// held before is dropped first.
void cKRDBSegmentPackedFile::BuildIndex(const std::vector<cKRDBPackedEntry28>& entries) {
    const uint32_t count = uint32_t(entries.size());
    mIndex.reset();
    if (count >= kKRPackedGroupIndexMinimum) {
        auto grouped = std::make_unique<cKRDBPackedGroupIndex>();
        if (grouped->BuildFromEntries(entries.data(), count, KeyConverter())) mIndex = std::move(grouped);
    }
    if (!mIndex) {
        auto bucket = std::make_unique<cKRDBPackedBucketIndex>();
        bucket->BuildFromEntries(entries.data(), count, KeyConverter());
        mIndex = std::move(bucket);
    }
    if (mTrackKeyCounts) RecountKeys();
}

// Loads the free blocks into a map ordered by offset; filtering them and finding the last one both
// depend on that order. The header check is what bounds the count used for the allocation.
bool cKRDBSegmentPackedFile::ReadHoles(bool forWrite) {
    mFree.Clear();
    const uint32_t count = mHeader.mHoleCount;
    if (count == 0) return true;
    std::vector<uint8_t> bytes(size_t(count) * kKRPackedHoleEntrySize);
    if (!ReadFileBytes(bytes.data(), mHeader.mHoleOffset, uint32_t(bytes.size()))) {
        Problem("the hole table cannot be read");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes.data() + size_t(i) * kKRPackedHoleEntrySize;
        const uint32_t offset = KRReadLE32(entry);
        const uint32_t size = KRReadLE32(entry + 4);
        mFree.Main().emplace(offset, size);  // the first of equal offsets stays
    }
    // Plain reading never allocates from the holes, so they are filtered only for writing.
    if (forWrite) DropBadHoles();
    mFree.mDirty = false;
    return true;
}

// The live blocks of the stored layout, sorted: records, the index and the hole table.
std::vector<std::pair<uint64_t, uint64_t>> cKRDBSegmentPackedFile::LiveBlocks() const {
    std::vector<std::pair<uint64_t, uint64_t>> blocks;  // [start, end)
    std::vector<cKRDBPackedEntry28> entries;
    // Without a key converter, since only offsets and sizes are used here.
    if (mIndex) mIndex->ExportEntries(entries, nullptr);
    for (const auto& e : entries) {
        if (e.mStoredSize) blocks.emplace_back(e.mOffset, uint64_t(e.mOffset) + e.mStoredSize);
    }
    if (mHeader.mIndexSize) blocks.emplace_back(mHeader.mIndexOffset, uint64_t(mHeader.mIndexOffset) + mHeader.mIndexSize);
    const uint64_t holeTableBytes = KRPackedHoleTableExtent(mHeader);
    if (holeTableBytes) blocks.emplace_back(mHeader.mHoleOffset, mHeader.mHoleOffset + holeTableBytes);
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

// Writing frees blocks for reuse: when two stored blocks share bytes, freeing one would
// let new data overwrite the other. Reading tolerates it; writing does not.
bool cKRDBSegmentPackedFile::CheckBlocksForWrite() {
    const auto blocks = LiveBlocks();
    // The blocks are sorted by start, so comparing each with the end of the one before finds any
    // overlap. [100, 200) and [200, 300) may touch; [100, 200) and [199, 250) are refused.
    uint64_t reach = 0;
    for (const auto& [start, end] : blocks) {
        if (start < reach) {
            Problem("stored blocks overlap at offset %llu", (unsigned long long)start);
            // Tells OpenFile to refuse the file without moving it aside, because it can still be
            // read.
            mReadableButNotWritable = true;
            return false;
        }
        reach = end;
    }
    return true;
}

// Holes are handed out by the allocator: one that overlaps a record, the index, the
// hole table, the header, another hole or the end of the file would let new data
// overwrite live bytes. Such holes are dropped (their space stays unused until the
// file is compacted) and the table is rewritten at the next flush.
void cKRDBSegmentPackedFile::DropBadHoles() {
    const auto blocks = LiveBlocks();  // they do not overlap each other here
    const uint64_t fileEnd = FileLength();
    uint64_t previousEnd = 0;
    size_t dropped = 0;
    for (auto it = mFree.Main().begin(); it != mFree.Main().end();) {
        const uint64_t start = it->first, end = start + it->second;
        // The holes come in order of offset, so an overlap with an earlier hole shows as a start
        // before previousEnd.
        bool bad = it->second == 0 || start < kKRPackedHeaderSize || end > fileEnd || start < previousEnd;
        if (!bad) {
            // The last block starting before this hole's end must end by its start.
            const auto after = std::lower_bound(blocks.begin(), blocks.end(), std::make_pair(end, uint64_t(0)));
            // Stored blocks do not overlap, so the last one starting before the hole's end also
            // reaches furthest. For the hole [500, 600), a block [400, 500) is no conflict, while
            // [400, 510) gets the hole dropped.
            bad = after != blocks.begin() && std::prev(after)->second > start;
        }
        if (bad) {
            it = mFree.Main().erase(it);
            ++dropped;
            continue;
        }
        // Advanced for kept holes only, so a bad hole does not condemn the good one after it.
        previousEnd = end;
        ++it;
    }
    if (dropped) {
        Problem("dropped %zu damaged holes", dropped);
        // The drop is logged, but opening goes on and must not leave an error text behind.
        mLastProblem.clear();
        mFree.mDirty = true;
        mHeaderDirty = true;
    }
}

// Reads the record that lists compressed keys with their decompressed sizes. A package without
// that record has no compressed ones: the list stays empty and the answer is true. False means
// that the bytes could not be read.
bool cKRDBSegmentPackedFile::ReadDirectoryEntries(std::vector<std::pair<cKRResKey, uint32_t>>& entries) {
    entries.clear();
    // Both loose matching modes are switched off, since another record taken for the directory
    // would yield false sizes.
    const cKRDBPackedFoundEntry* found = mIndex ? mIndex->Find(kKRPackedDirectoryKey, false, false) : nullptr;
    if (!found) return true;
    const uint32_t size = found->mStoredSize;
    std::vector<uint8_t> bytes(size_t(size) + 4);
    if (size && !ReadFileBytes(bytes.data(), found->mOffset, size)) {
        Problem("the compressed-record directory cannot be read");
        return false;
    }
    const uint32_t words = KRPackedDirectoryEntryWords(mHeader.mIndexMinorVersion);
    const uint32_t entrySize = words * 4;
    // Stops when less than a whole entry is left. With entries of 16 bytes, a directory of 40
    // bytes gives two and its last 8 bytes are ignored.
    for (uint32_t at = 0; at + entrySize <= size; at += entrySize) {
        const uint8_t* e = bytes.data() + at;
        const cKRResKey stored(KRReadLE32(e), KRReadLE32(e + 4), KRReadLE32(e + 8), words == 5 ? KRReadLE32(e + 12) : 0);
        // The last word of an entry is the decompressed size. The key is turned from its stored
        // form into the one that lookups use.
        entries.emplace_back(KRFromStoredKey(KeyConverter(), stored), KRReadLE32(e + entrySize - 4));
    }
    return true;
}

bool cKRDBSegmentPackedFile::ReadCompressedDirectory() {
    std::vector<std::pair<cKRResKey, uint32_t>> entries;
    if (!ReadDirectoryEntries(entries)) return false;
    for (const auto& [key, decompressed] : entries) {
        const cKRDBPackedFoundEntry* entry = mIndex->Find(key, false, false);
        // Opening skips an entry without a record; CheckCompressedDirectory reports it.
        if (!entry) continue;
        // Decompressed sizes size buffers: refuse what no compressed record can hold.
        if (decompressed > kKRPackedMaxDecompressedSize && decompressed > entry->mStoredSize) {
            Problem("decompressed size %u of %s is above 16 MiB", unsigned(decompressed), KRResKeyText(key).c_str());
            return false;
        }
        // The stored index knows only stored sizes. From here on Find returns entries that carry
        // both sizes.
        mIndex->SetDecompressedSize(key, decompressed);
    }
    return true;
}

// Stricter than opening, which passes over directory entries that have no record. The first such
// entry is reported and ends the check.
bool cKRDBSegmentPackedFile::CheckCompressedDirectory() {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    if (!IsOpen() || !mIndex) return false;
    std::vector<std::pair<cKRResKey, uint32_t>> entries;
    if (!ReadDirectoryEntries(entries)) return false;
    for (const auto& [key, decompressed] : entries) {
        if (mIndex->Find(key, false, false)) continue;
        Problem("the compressed-record directory names %s, which the package does not hold; the record it was "
                "meant for would read compressed",
                KRResKeyText(key).c_str());
        return false;
    }
    return true;
}

// ---- closing and flushing ----

bool cKRDBSegmentPackedFile::Close() {
    cKRAutoLock hold(SegmentLock());
    return CloseSegment(true);
}

// Closes the file, storing changes when flush is true and dropping them when it is false. It goes
// on after an error, so false means that something was not stored, not that the segment is still
// open.
bool cKRDBSegmentPackedFile::CloseSegment(bool flush) {
    bool result = true;
    bool changed = false;
    if (IsOpen()) {
        if (IsOpenForWrite()) {
            // Close (commit) or drop every open record first.
            while (!mOpenRecords.empty()) {
                // Taking the first record each time is sound because CloseOrAbort removes it from
                // the table even when its commit fails; otherwise the loop would not end.
                cKRDBPackedFileRecordBase* record = mOpenRecords.begin()->second;
                if (!CloseOrAbort(static_cast<cIKRDBRecord*>(record), flush) && flush) result = false;
            }
            // Asked before the flush, which clears the marks that IsDirty looks at.
            changed = flush && IsDirty();
            if (flush && !Flush()) result = false;
        }
        mFile->Close();
        mOpenState = 0;
        // The cache then matches the file as closed (its stamp read from the disk).
        if (changed) {
            // The old stamp belonged to the file before the changes. After a failure the file's
            // state is uncertain, so the cache is deleted and a later open reads the file.
            mStamp = 0;
            if (result) {
                WriteIndexCache();
            } else {
                DeleteIndexCache();
            }
        }
    }
    // What remains here are records open for reading. They are cut off from the segment, though
    // callers may still hold references to them.
    for (auto& [key, record] : mOpenRecords) {
        record->Detach();
        record->Release();
    }
    mOpenRecords.clear();
    ResetState();
    return result;
}

// Throws away unflushed changes by closing without a flush and loading the stored state again.
// With changes pending it is refused unless Deferred() holds; without changes there is nothing to
// do and it succeeds.
bool cKRDBSegmentPackedFile::RevertChanges() {
    cKRAutoLock hold(SegmentLock());
    if (!IsDirty()) return true;
    if (!Deferred()) return false;
    // Closing sets mOpenState to 0, so the modes are noted first.
    const bool read = (mOpenState & kOpenRead) != 0, write = (mOpenState & kOpenWrite) != 0;
    CloseSegment(false);
    return Open(read, write);
}

bool cKRDBSegmentPackedFile::IsDirty() {
    cKRAutoLock hold(SegmentLock());
    return mIndexDirty || mHeaderDirty || mFree.mDirty;
}

// Version 2 is chosen as soon as one key has a high instance other than 0, because only its
// six-word entries have room for it. Otherwise the shorter version 1 is enough.
uint32_t cKRDBSegmentPackedFile::ChooseIndexVersion() const {
    std::vector<cKRDBPackedEntry28> entries;
    if (mIndex) mIndex->ExportEntries(entries, KeyConverter());
    for (const auto& e : entries) {
        if (e.mKey.mHighInstance != 0) return 2;
    }
    return 1;
}

bool cKRDBSegmentPackedFile::Flush() {
    cKRAutoLock hold(SegmentLock());
    // The file may be about to change, so the stamp has to be worked out again when next asked
    // for.
    mStamp = 0;
    if (!IsOpenForWrite() || !(mIndexDirty || mFree.mDirty || mHeaderDirty)) return true;
    // mCompacting stops a flush made during a compaction from starting another one.
    if ((mOptions & kKRPackedOptionAutoCompact) && !mCompacting && NeedsCompaction()) {
        // A compaction writes every change into the new file; a failed one leaves the
        // segment as it was, to be flushed below.
        Compact();
        mStamp = 0;
        // The compaction works on the file itself, so whether it is open, writable and still has
        // changes is asked again afterwards.
        if (!IsOpen()) return false;
        if (!IsOpenForWrite() || !IsDirty()) return true;
    }
    return FlushChanges();
}

// Stores all changes so that the header on disk is replaced last. Until then it is the old header
// that a reader finds, and blocks freed in deferred mode wait in the pending list.
bool cKRDBSegmentPackedFile::FlushChanges() {
    const uint32_t indexMinor = mIndexDirty ? ChooseIndexVersion() : mHeader.mIndexMinorVersion;
    // The directory goes first because it is a record itself: storing it changes the index, takes
    // space and frees the block of the old directory. The index comes before the holes for the
    // same reason, as it too allocates and frees.
    if (mIndexDirty && !WriteCompressedDirectory(indexMinor)) return false;
    if (!WriteIndex(indexMinor) || !WriteHoles()) return false;
    // Everything the new header will point at is on disk before the header is.
    if (!mFile->Flush() || !mFile->Commit()) return false;
    if (mHeaderDirty && !WriteHeader()) return false;
    if (!mFile->Flush() || !mFile->Commit()) return false;
    // Now that the new header is on disk, nothing stored refers to the pending blocks any more.
    // They join the main holes and may be handed out.
    if (mFree.mWrittenThisFlush) {
        mFree.Main() = mFree.Written();
        mFree.Pending().clear();
        mFree.mWrittenThisFlush = false;
    }
    mHeaderDirty = false;
    mFree.mDirty = false;
    mIndexDirty = false;
    // From now on the stored index names these blocks, which RemoveEntry takes into account when
    // it frees one.
    if (mIndex) mIndex->MarkAllCommitted();
    return true;
}

bool cKRDBSegmentPackedFile::WriteCompressedDirectory(uint32_t indexMinor) {
    std::vector<uint32_t> words;
    mIndex->BuildDirectory(words, KeyConverter(), indexMinor);
    // With no compressed records left, an old directory must go too, or its sizes would be applied
    // to records now stored plain.
    if (words.empty()) {
        if (mIndex->Find(kKRPackedDirectoryKey, false, false)) RemoveEntry(kKRPackedDirectoryKey);
        return true;
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) KRWriteLE32(bytes.data() + 4 * i, words[i]);
    // Stored with both sizes equal, that is uncompressed, because it is read before any
    // decompressed size is known.
    return StoreBytes(kKRPackedDirectoryKey, bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()));
}

bool cKRDBSegmentPackedFile::WriteIndex(uint32_t indexMinor) {
    if (!mIndexDirty) return true;
    // Multiplied in 64 bits, since the header holds the size in 32 and a product that wrapped
    // would pass unnoticed.
    const uint64_t total = uint64_t(mIndex->GetCount()) * KRPackedIndexEntrySize(indexMinor);
    if (total > UINT32_MAX) return false;
    const uint32_t size = uint32_t(total);
    mHeaderDirty = true;
    // Gives the old index block back and clears the header's three fields, so that they cannot
    // point at space already released.
    auto releaseOld = [&] {
        if (mHeader.mIndexOffset && mHeader.mIndexSize) {
            mFree.ReleaseSpace(mHeader.mIndexOffset, mHeader.mIndexSize, false, Deferred());
        }
        mHeader.mIndexCount = mHeader.mIndexOffset = mHeader.mIndexSize = 0;
    };
    mHeader.mIndexMinorVersion = indexMinor;
    if (size == 0) {
        releaseOld();
        mFree.mDirty = true;
        return true;
    }
    // An index of unchanged size is written over in place. In deferred mode it always gets a new
    // block, so the index that the header on disk refers to stays intact.
    if (size != mHeader.mIndexSize || Deferred()) {
        releaseOld();
        uint32_t offset = 0;
        if (!mFree.Allocate(*mFile, size, (mOptions & kKRPackedOptionReuseHoles) != 0, offset)) return false;
        mHeader.mIndexOffset = offset;
    }
    mHeader.mIndexCount = mIndex->GetCount();
    mHeader.mIndexSize = size;
    std::vector<uint32_t> raw;
    mIndex->ExportRaw(raw, KeyConverter(), indexMinor);
    std::vector<uint8_t> bytes(raw.size() * 4);
    for (size_t i = 0; i < raw.size(); ++i) KRWriteLE32(bytes.data() + 4 * i, raw[i]);
    if (!WriteFileBytes(bytes.data(), mHeader.mIndexOffset, size)) {
        // The header fields are cleared as well, so no later header points at a half-written
        // index.
        mFree.FreeSpace(mHeader.mIndexOffset, size);
        mHeader.mIndexCount = mHeader.mIndexOffset = mHeader.mIndexSize = 0;
        return false;
    }
    return true;
}

// Stores the free blocks, main and pending together, and leaves the combined list in
// mFree.Written() until FlushChanges adopts it. The table itself takes space from the same
// allocator, so its size is fixed before its final content is known.
bool cKRDBSegmentPackedFile::WriteHoles() {
    mFree.mWrittenThisFlush = false;
    if (!mFree.mDirty) return true;
    mHeaderDirty = true;
    auto& main = mFree.Main();
    if (!main.empty()) {
        const auto last = std::prev(main.end());
        // A hole at the very end is given back by shortening the file: with 10000 bytes and a hole
        // at [9000, +1000), the file becomes 9000 bytes long and the hole disappears.
        if (uint64_t(last->first) + last->second >= FileLength()) {
            if (!mFile->SetLength(last->first)) return false;
            main.erase(last);
        }
    }
    bool allocated = true;
    const uint64_t wanted = uint64_t(main.size() + mFree.Pending().size()) * kKRPackedHoleEntrySize;
    // A table of unchanged size keeps its place unless deferred mode asks for a new block.
    if (wanted != mHeader.mHoleSize || Deferred()) {
        if (mHeader.mHoleSize && mHeader.mHoleOffset) {
            mFree.ReleaseSpace(mHeader.mHoleOffset, mHeader.mHoleSize, false, Deferred());
        }
        mHeader.mHoleCount = mHeader.mHoleOffset = mHeader.mHoleSize = 0;
        // Counted again, because releasing the old table can itself have added or joined holes.
        const uint64_t count = main.size() + mFree.Pending().size();
        if (count) {
            mHeader.mHoleSize = uint32_t(count * kKRPackedHoleEntrySize);
            uint32_t offset = 0;
            allocated = mFree.Allocate(*mFile, mHeader.mHoleSize, (mOptions & kKRPackedOptionReuseHoles) != 0, offset);
            mHeader.mHoleOffset = offset;
        }
    }
    auto& written = mFree.Written();
    // Built as a separate copy so that the allocator, which works on the main holes, cannot hand
    // out pending blocks before the header is on disk.
    written = main;
    for (const auto& [offset, size] : mFree.Pending()) cKRDBPackedFreeSpace::AddHole(written, offset, size);
    mFree.mWrittenThisFlush = true;
    if (!allocated) {
        mHeader.mHoleCount = mHeader.mHoleOffset = mHeader.mHoleSize = 0;
        return false;
    }
    if (written.empty()) {
        mHeader.mHoleCount = mHeader.mHoleOffset = mHeader.mHoleSize = 0;
        return true;
    }
    // The count is taken from the final list, because the allocation above may have used up one of
    // the holes that were counted for it.
    mHeader.mHoleCount = uint32_t(written.size());
    mHeader.mHoleSize = mHeader.mHoleCount * kKRPackedHoleEntrySize;
    std::vector<uint8_t> bytes(mHeader.mHoleSize);
    size_t at = 0;
    for (const auto& [offset, size] : written) {
        KRWriteLE32(bytes.data() + at, offset);
        KRWriteLE32(bytes.data() + at + 4, size);
        at += kKRPackedHoleEntrySize;
    }
    return WriteFileBytes(bytes.data(), mHeader.mHoleOffset, mHeader.mHoleSize);
}

bool cKRDBSegmentPackedFile::WriteHeader() {
    // Also puts back the normal magic after ReserveSpace has marked the file as busy.
    mHeader.mMagic = kKRPackedMagic;
    // Older versions imply index minor version 1; what is written may be version 2.
    mHeader.mMajorVersion = 1;
    if (mHeader.mMinorVersion == 0) mHeader.mMinorVersion = 1;
    // Only the second user value is taken over; the first stays as it was read or as InitHeader
    // set it.
    mHeader.mUserValue2 = mUserValue2;
    mHeader.mDate1 = mHeader.mDate2 = 0;
    uint8_t bytes[kKRPackedHeaderSize];
    mHeader.Serialize(bytes);
    return WriteFileBytes(bytes, 0, kKRPackedHeaderSize);
}

// ---- index access ----

const cKRDBPackedFoundEntry* cKRDBSegmentPackedFile::Find(const cKRResKey& key) const {
    // Applies the segment's loose matching settings. The entry belongs to the index, so callers
    // copy it before doing anything that may change or replace the index.
    return mIndex ? mIndex->Find(key, mMatchAnyHigh, mFallBackToZero) : nullptr;
}

// Several readers may hold the same key, and any one of them may be returned. A record open for
// writing is the only one of its key, since opening refuses to mix the two.
cKRDBPackedFileRecordBase* cKRDBSegmentPackedFile::FindOpenRecord(const cKRResKey& key) const {
    auto it = mOpenRecords.find(key);
    return it == mOpenRecords.end() ? nullptr : it->second;
}

// The bucket and grouped forms are replaced by an editable copy before the first change. Entries
// obtained from Find before this call must not be used after it.
void cKRDBSegmentPackedFile::MakeIndexEditable() {
    if (mIndex && mIndex->IsEditable()) return;
    auto edit = std::make_unique<cKRDBPackedEditIndex>();
    if (mIndex) {
        std::vector<cKRDBPackedEntry28> entries;
        mIndex->ExportEntries(entries, KeyConverter());
        edit->BuildFromEntries(entries.data(), uint32_t(entries.size()), KeyConverter());
    }
    mIndex = std::move(edit);
}

void cKRDBSegmentPackedFile::CountKey(const cKRResKey& key, int delta) {
    if (!mTrackKeyCounts) return;
    for (auto* counts : {&mTypeCounts, &mGroupCounts}) {
        const uint32_t id = counts == &mTypeCounts ? key.mType : key.mGroup;
        if (delta > 0) {
            ++(*counts)[id];
        } else {
            auto it = counts->find(id);
            // An id is erased when its count falls to 0, so the map's size is the number of
            // different types or groups. Two records of one type give a count of 2; the type
            // vanishes with the second removal.
            if (it != counts->end() && --it->second < 1) counts->erase(it);
        }
    }
}

void cKRDBSegmentPackedFile::RecountKeys() {
    mTypeCounts.clear();
    mGroupCounts.clear();
    if (!mIndex) return;
    std::vector<cKRDBPackedEntry28> entries;
    mIndex->ExportEntries(entries, nullptr);
    for (const auto& e : entries) CountKey(e.mKey, 1);
}

bool cKRDBSegmentPackedFile::DoHasRecord(const cKRResKey& key) {
    // A closed segment answers key queries from the index cache when it can.
    if (!mIndex && !ReadIndexCache()) EnsureOpen();
    if (!mIndex) return false;
    // A record just created is not in the index until it is closed, so the open records are asked
    // as well.
    return Find(key) || FindOpenRecord(key);
}

uint32_t cKRDBSegmentPackedFile::DoGetRecordCount(cIKRResKeyFilter* filter) {
    // With a filter the keys are listed into no list, which leaves the number that match.
    if (filter) return DoGetRecordKeys(nullptr, filter);
    if (!mIndex && !ReadIndexCache()) EnsureOpen();
    return mIndex ? mIndex->GetCount() : 0;
}

uint32_t cKRDBSegmentPackedFile::DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) {
    if (!mIndex && !ReadIndexCache()) EnsureOpen();
    return mIndex ? mIndex->ListKeys(list, filter) : 0;
}

uint32_t cKRDBSegmentPackedFile::DoGetSegmentStamp() {
    // Unsaved changes have no stamp: 0 says that nothing in the file can be compared with them.
    if (mIndexDirty || mHeaderDirty || mFree.mDirty) return 0;
    if (mStamp == 0) {
        const int64_t length = mFile->IsOpen() ? mFile->Length() : KRGetFileSize(mPath);
        const int64_t time = KRGetFileTime(mPath, kKRFileTimeModification);
        // The file's time plus the low 16 bits of its length, moved to the upper half. A time of
        // 0x5000 and a length of 0x12345 give 0x23455000. The value 0 in mStamp means not worked
        // out yet.
        mStamp = uint32_t(time) + (uint32_t(length) << 16);
    }
    return mStamp;
}

bool cKRDBSegmentPackedFile::DoGetRecordStamp(const cKRResKey& key, uint32_t& stamp) {
    if (!DoHasRecord(key)) return false;
    // There are no stamps for single records, so a change anywhere in the file alters the stamp of
    // each of them.
    stamp = DoGetSegmentStamp();
    return true;
}

// ---- reading ----

int32_t cKRDBSegmentPackedFile::DoGetRecordSize(const cKRResKey& key) {
    // Answers the size a reader would get, that is the decompressed one, and -1 for a missing
    // record. In a file open for writing, an open record reports its current size, which may
    // differ from the stored one.
    EnsureOpen();
    if (!IsOpen()) return -1;
    if (IsOpenForWrite()) {
        if (auto* record = FindOpenRecord(key)) {
            const uint32_t size = record->GetSize();
            if (size <= uint32_t(INT32_MAX)) return int32_t(size);
        }
    }
    const cKRDBPackedFoundEntry* found = Find(key);
    if (!found) return -1;
    return int32_t(found->IsCompressed() ? found->DecompressedSize() : found->mStoredSize);
}

// Reads a compressed block and decodes it into destination. The size named by the directory, the
// size in the block's own head and the size decoded must all agree. On failure destination may
// already hold part of the data, so callers have to discard it.
bool cKRDBSegmentPackedFile::DecompressEntry(const cKRDBPackedFoundEntry& entry, uint8_t* destination,
                                             uint32_t capacity) {
    const uint32_t stored = entry.mStoredSize, decompressed = entry.DecompressedSize();
    // Checked before any buffer is made, so that a damaged size cannot ask for a huge allocation.
    if (stored > kKRPackedMaxDecompressedSize || decompressed > kKRPackedMaxDecompressedSize) {
        Problem("compressed record at %u: stored size %u or decompressed size %u is above %u", unsigned(entry.mOffset),
                unsigned(stored), unsigned(decompressed), unsigned(kKRPackedMaxDecompressedSize));
        return false;
    }
    if (capacity < decompressed) {
        Problem("compressed record at %u: decompressed size %u does not fit the buffer of %u", unsigned(entry.mOffset),
                unsigned(decompressed), unsigned(capacity));
        return false;
    }
    uint8_t stackBytes[kStackCompressedBytes];
    std::vector<uint8_t> heapBytes;
    uint8_t* bytes = stackBytes;
    if (stored > kStackCompressedBytes) {
        heapBytes.resize(stored);
        bytes = heapBytes.data();
    }
    if (!ReadFileBytes(bytes, entry.mOffset, stored)) {
        Problem("compressed record at %u: its %u stored bytes cannot be read", unsigned(entry.mOffset), unsigned(stored));
        return false;
    }
    cKRLZCodec codec;
    // A plain record wrongly listed in the directory is caught here, before its bytes are decoded.
    if (!codec.IsCompressed(bytes, stored)) {
        Problem("compressed record at %u: its %u stored bytes do not begin a compressed block", unsigned(entry.mOffset),
                unsigned(stored));
        return false;
    }
    const uint32_t header = codec.GetUncompressedSize(bytes, stored);
    if (header != decompressed) {
        Problem("compressed record at %u: the block's size %u is not the directory's %u", unsigned(entry.mOffset),
                unsigned(header), unsigned(decompressed));
        return false;
    }
    uint32_t size = 0;
    if (!codec.Decompress(bytes, stored, destination, capacity, size) || size != decompressed) {
        Problem("compressed record at %u: the block does not decode to %u bytes", unsigned(entry.mOffset),
                unsigned(decompressed));
        return false;
    }
    return true;
}

// Finds the entry for a direct read and copies it out. A key open for writing is refused, because
// the file still holds the content from before the changes.
bool cKRDBSegmentPackedFile::FindReadableEntry(const cKRResKey& key, cKRDBPackedFoundEntry& entry) {
    if (!(mOpenState & kOpenRead)) return false;
    if (IsOpenForWrite()) {
        auto* record = FindOpenRecord(key);
        if (record && (record->GetAccessMode() & kKRDBAccessWrite)) return false;
    }
    const cKRDBPackedFoundEntry* found = Find(key);
    if (!found) return false;
    entry = *found;
    return true;
}

// On entry size is the room in buffer, on return the bytes delivered. The result is -1 when there
// is no readable record and 0 when reading fails. Without a buffer the result is the full size and
// nothing is read.
int32_t cKRDBSegmentPackedFile::DoReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) {
    EnsureOpen();
    const uint32_t capacity = size;
    size = 0;
    cKRDBPackedFoundEntry entry;
    if (!FindReadableEntry(key, entry)) return -1;
    if (!buffer) return int32_t(entry.IsCompressed() ? entry.DecompressedSize() : entry.mStoredSize);
    if (entry.IsCompressed()) {
        if (!DecompressEntry(entry, static_cast<uint8_t*>(buffer), capacity)) return 0;
        size = entry.DecompressedSize();
        return int32_t(size);
    }
    // A plain record is cut to the buffer, while a compressed one needs room for all of it. With
    // 300 bytes of room, a plain record of 1000 gives its first 300 and a compressed one gives 0.
    const uint32_t n = std::min(entry.mStoredSize, capacity);
    if (n && !ReadFileBytes(buffer, entry.mOffset, n)) return 0;
    size = n;
    return int32_t(n);
}

// Copies the bytes as they lie in the file, so a compressed record comes back still compressed.
// GetStoredSize gives the room needed for all of it.
int32_t cKRDBSegmentPackedFile::ReadStoredRecord(const cKRResKey& key, void* buffer, uint32_t& size) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    const uint32_t capacity = size;
    size = 0;
    cKRDBPackedFoundEntry entry;
    if (!FindReadableEntry(key, entry)) return -1;
    if (!buffer) return int32_t(entry.IsCompressed() ? entry.DecompressedSize() : entry.mStoredSize);
    const uint32_t n = std::min(entry.mStoredSize, capacity);
    if (n && !ReadFileBytes(buffer, entry.mOffset, n)) return 0;
    size = n;
    return int32_t(n);
}

// Answers the length of the block in the file, or -1 without a record; for a compressed record
// this is less than what DoGetRecordSize reports.
int32_t cKRDBSegmentPackedFile::GetStoredSize(const cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    const cKRDBPackedFoundEntry* found = IsOpen() ? Find(key) : nullptr;
    return found ? int32_t(found->mStoredSize) : -1;
}

// The offset counts from the header, not from the start of the file.
int32_t cKRDBSegmentPackedFile::GetRecordOffset(const cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    const cKRDBPackedFoundEntry* found = IsOpen() ? Find(key) : nullptr;
    return found ? int32_t(found->mOffset) : -1;
}

// Looks only at the index in hand and does not open the file, so a segment still waiting for its
// deferred open answers false.
bool cKRDBSegmentPackedFile::IsCompressed(const cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    const cKRDBPackedFoundEntry* found = Find(key);
    return found && found->IsCompressed();
}

int32_t cKRDBSegmentPackedFile::GetCompressedSize(const cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    const cKRDBPackedFoundEntry* found = Find(key);
    return found && found->IsCompressed() ? int32_t(found->mStoredSize) : -1;
}

bool cKRDBSegmentPackedFile::IsCommitted(const cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    const cKRDBPackedFoundEntry* found = Find(key);
    return found && found->IsCommitted();
}

// Changes what the index says about a record, not its bytes. Compressed data put in with
// WriteStoredRecord can be marked this way, and setting the size back to the stored size marks it
// plain.
void cKRDBSegmentPackedFile::SetCompressed(const cKRResKey& key, bool compressed, uint32_t decompressedSize) {
    cKRAutoLock hold(SegmentLock());
    const cKRDBPackedFoundEntry* found = Find(key);
    if (!found) return;
    // The stored size is taken before MakeIndexEditable, which may replace the index that found
    // points into.
    const uint32_t size = compressed ? decompressedSize : found->mStoredSize;
    MakeIndexEditable();
    mIndex->SetDecompressedSize(key, size);
    mIndexDirty = true;
}

// ---- records ----

bool cKRDBSegmentPackedFile::IsRecordOpen(const cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    return FindOpenRecord(key) != nullptr;
}

bool cKRDBSegmentPackedFile::CreateRecordFile(cIKRDBRecord* record, cIKRFile** file) {
    cKRAutoLock hold(SegmentLock());
    if (!record || !file) return false;
    auto* recordFile = new cKRDBRecordFile(record);
    // The new object is handed over with one reference, which the caller has to release.
    recordFile->AddRef();
    *file = recordFile;
    return true;
}

// Hands out a record for reading or writing. Any number of readers may share a key, but a writer
// excludes all others. Compressed and small records are loaded whole into memory; larger plain
// ones become a window that refers to their place in the file.
bool cKRDBSegmentPackedFile::DoOpenRecord(const cKRResKey& key, cIKRDBRecord** out, uint32_t access) {
    EnsureOpen();
    if (!out || !IsOpen()) return false;
    if (access & kKRDBAccessWrite) return OpenRecordForWrite(key, out);
    if (!(access & kKRDBAccessRead)) return false;

    cKRDBPackedFileRecordBase* record = nullptr;
    // A further reader gets its own record object over the same buffer or the same place in the
    // file, so nothing is read or decoded twice.
    if (auto* open = FindOpenRecord(key)) {
        if (open->GetAccessMode() & kKRDBAccessWrite) return false;
        if (open->GetKind() == cKRDBPackedFileRecordBase::kMemory) {
            auto* memory = static_cast<cKRDBSegmentPackedFileMemoryRecord*>(open);
            if (!memory->GetBuffer()) return false;
            record = new cKRDBSegmentPackedFileMemoryRecord(memory->GetBuffer(), memory->GetBuffer()->Size(), key,
                                                            GetSegment(), this);
        } else if (open->GetKind() == cKRDBPackedFileRecordBase::kWindow) {
            auto* window = static_cast<cKRDBSegmentPackedFileWindowRecord*>(open);
            record = new cKRDBSegmentPackedFileWindowRecord(window->GetStoredOffset(), window->GetSize(), key,
                                                            GetSegment(), this);
        } else {
            return false;
        }
    } else {
        const cKRDBPackedFoundEntry* found = Find(key);
        if (!found) return false;
        // Copied because the calls below read from the file, and found is only borrowed from the
        // index.
        const cKRDBPackedFoundEntry entry = *found;
        if (entry.IsCompressed()) {
            if (entry.DecompressedSize() > kKRPackedMaxDecompressedSize) {
                Problem("compressed record %s: decompressed size %u is above %u", KRResKeyText(key).c_str(),
                        unsigned(entry.DecompressedSize()), unsigned(kKRPackedMaxDecompressedSize));
                return false;
            }
            cKRDBPackedSharedBuffer* buffer = cKRDBPackedSharedBuffer::Create(entry.DecompressedSize());
            if (!buffer) return false;
            // This reference keeps the buffer alive until the record has taken its own. Releasing
            // it on a failure frees the buffer.
            buffer->AddRef();
            if (!DecompressEntry(entry, buffer->Bytes(), buffer->Size())) {
                buffer->Release();
                return false;
            }
            record = new cKRDBSegmentPackedFileMemoryRecord(buffer, buffer->Size(), key, GetSegment(), this);
            buffer->Release();
        } else if (entry.mStoredSize > kSmallRecordLimit) {
            record = new cKRDBSegmentPackedFileWindowRecord(entry.mOffset, entry.mStoredSize, key, GetSegment(), this);
        } else {
            cKRDBPackedSharedBuffer* buffer = cKRDBPackedSharedBuffer::Create(entry.mStoredSize);
            if (!buffer) return false;
            buffer->AddRef();
            if (entry.mStoredSize && !ReadFileBytes(buffer->Bytes(), entry.mOffset, entry.mStoredSize)) {
                buffer->Release();
                return false;
            }
            record = new cKRDBSegmentPackedFileMemoryRecord(buffer, buffer->Size(), key, GetSegment(), this);
            buffer->Release();
        }
    }
    // Two references: CloseOrAbort gives back the table's, and the caller must release its own
    // after closing, as ExportRecord does.
    record->AddRef();  // the table's reference
    mOpenRecords.emplace(key, record);
    record->AddRef();  // the caller's
    *out = static_cast<cIKRDBRecord*>(record);
    return true;
}

// Opens the record's present content for changing, or creates the record when the key is new. It
// is refused when the key is open in any way, readers included.
bool cKRDBSegmentPackedFile::OpenRecordForWrite(const cKRResKey& key, cIKRDBRecord** out) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    if (!out || !IsOpenForWrite() || FindOpenRecord(key)) return false;
    const cKRDBPackedFoundEntry* found = Find(key);
    if (!found) return DoCreateRecord(key, out);
    const cKRDBPackedFoundEntry entry = *found;
    cKRDBSegmentPackedFileRecord* record = nullptr;
    if (entry.IsCompressed()) {
        // DecompressEntry refuses sizes above the limit before anything is read.
        std::vector<uint8_t> bytes(std::min(entry.DecompressedSize(), kKRPackedMaxDecompressedSize));
        if (!DecompressEntry(entry, bytes.data(), uint32_t(bytes.size()))) return false;
        record = new cKRDBSegmentPackedFileRecord(bytes.data(), uint32_t(bytes.size()), key, GetSegment(), this);
    } else {
        record = new cKRDBSegmentPackedFileRecord(entry.mOffset, entry.mStoredSize, key, GetSegment(), this);
        if (record->LoadFailed()) {
            // The object starts without references, so taking one and releasing it is what deletes
            // it.
            record->AddRef();
            record->Release();
            return false;
        }
    }
    record->AddRef();
    mOpenRecords.emplace(key, record);
    record->AddRef();
    *out = static_cast<cIKRDBRecord*>(record);
    return true;
}

// The new record lives only in the table of open records. The index learns of it when it is
// closed, and aborting it leaves no trace.
bool cKRDBSegmentPackedFile::DoCreateRecord(const cKRResKey& key, cIKRDBRecord** out) {
    EnsureOpen();
    if (!out || !IsOpenForWrite() || Find(key) || FindOpenRecord(key)) return false;
    auto* record = new cKRDBSegmentPackedFileRecord(nullptr, 0, key, GetSegment(), this);
    record->AddRef();
    mOpenRecords.emplace(key, record);
    record->AddRef();
    *out = static_cast<cIKRDBRecord*>(record);
    return true;
}

// Takes one record out of the table, storing its content first when commit is true. The false
// returned for a failed commit still means that the record is closed and its changes are gone.
bool cKRDBSegmentPackedFile::CloseOrAbort(cIKRDBRecord* handle, bool commit) {
    if (!handle || !IsOpen()) return false;
    const cKRResKey key = *handle->GetKey();
    auto range = mOpenRecords.equal_range(key);
    // Readers of one key share it, so the handle itself has to be matched.
    for (auto it = range.first; it != range.second; ++it) {
        cKRDBPackedFileRecordBase* record = it->second;
        if (static_cast<cIKRDBRecord*>(record) != handle) continue;
        bool result = true;
        if (commit && (record->GetAccessMode() & kKRDBAccessWrite) &&
            record->GetKind() == cKRDBPackedFileRecordBase::kWritable) {
            result = CommitRecord(static_cast<cKRDBSegmentPackedFileRecord*>(record));
        }
        // The entry goes before the record is released, because that may delete the record the
        // entry points to.
        mOpenRecords.erase(it);
        record->Detach();
        record->Release();
        return result;
    }
    return false;
}

bool cKRDBSegmentPackedFile::DoCloseRecord(cIKRDBRecord* record) { return CloseOrAbort(record, true); }

bool cKRDBSegmentPackedFile::DoAbortRecord(cIKRDBRecord* record) { return CloseOrAbort(record, false); }

// Stores the content of a record being closed. It goes through StoreBytes or ReserveSpace and not
// through DoWriteRecord, which refuses a key that is still open. The entry is exchanged after the
// new bytes are written, so a failure keeps the old record.
bool cKRDBSegmentPackedFile::CommitRecord(cKRDBSegmentPackedFileRecord* record) {
    if (!IsOpenForWrite()) return false;
    const cKRResKey key = *record->GetKey();
    const uint32_t size = record->GetSize();
    if (size > kKRPackedSizeMask) {
        Problem("cannot store %s: size %u is above %u", KRResKeyText(key).c_str(), unsigned(size), unsigned(kKRPackedSizeMask));
        return false;
    }
    // An empty record is kept as an entry without a block, so the key still exists.
    if (size == 0) {
        MakeIndexEditable();
        RemoveEntry(key);
        InsertEntry(key, {0, 0, 0});
        return true;
    }
    if (ShouldCompress(key, size)) {
        std::vector<uint8_t> content;
        if (!record->ReadAll(content)) {
            Problem("cannot store %s: its %u bytes cannot be read back", KRResKeyText(key).c_str(), unsigned(size));
            return false;
        }
        std::vector<uint8_t> compressed = TryCompress(content.data(), size);
        // An empty result means that compression did not pay; the record is then written plain
        // below.
        if (!compressed.empty()) return StoreBytes(key, compressed.data(), uint32_t(compressed.size()), size);
    }
    MakeIndexEditable();
    uint32_t offset = 0;
    if (!ReserveSpace(offset, size)) {
        Problem("cannot store %s: no room for %u bytes in the package", KRResKeyText(key).c_str(), unsigned(size));
        return false;
    }
    if (!record->WriteToSegment(offset, size)) {
        // Nothing refers to the reserved block yet, so it can be freed at once.
        mFree.FreeSpace(offset, size);
        Problem("cannot store %s: writing %u bytes at %u failed", KRResKeyText(key).c_str(), unsigned(size), unsigned(offset));
        return false;
    }
    RemoveEntry(key);
    InsertEntry(key, {offset, size, size});
    return true;
}

// Decodes each compressed record and throws the result away, stopping at the first failure. The
// directory check comes first and also opens the file when that was deferred.
bool cKRDBSegmentPackedFile::VerifyCompressedRecords() {
    cKRAutoLock hold(SegmentLock());
    if (!CheckCompressedDirectory()) return false;
    std::vector<cKRDBPackedEntry28> entries;
    mIndex->ExportEntries(entries, nullptr);
    for (const auto& e : entries) {
        const cKRDBPackedFoundEntry entry{e.mOffset, e.mStoredSize, e.mSizeWord};
        if (!entry.IsCompressed()) continue;
        std::vector<uint8_t> bytes(std::min(entry.DecompressedSize(), kKRPackedMaxDecompressedSize));
        if (!DecompressEntry(entry, bytes.data(), uint32_t(bytes.size()))) return false;
    }
    return true;
}

// ---- writing ----

bool cKRDBSegmentPackedFile::CanWrite(const cKRResKey& key) {
    EnsureOpen();
    // A key that is open in any mode is closed to direct writes, or the open record and the file
    // would disagree.
    return IsOpenForWrite() && !FindOpenRecord(key);
}

// The directory itself is never compressed, since its content is what says which records are.
bool cKRDBSegmentPackedFile::ShouldCompress(const cKRResKey& key, uint32_t size) const {
    if (size < kCompressMinimum || size > kCompressMaximum || key.mType == kKRPackedDirectoryType) return false;
    return mCompressAll || mCompressTypes.count(key.mType) || mCompressGroups.count(key.mGroup);
}

// Returns the compressed bytes, or nothing when the record should be stored plain: outside the
// size range, after a codec failure, or when too little is saved.
std::vector<uint8_t> cKRDBSegmentPackedFile::TryCompress(const void* data, uint32_t size) const {
    std::vector<uint8_t> out;
    if (size < kCompressMinimum || size > kCompressMaximum) return out;
    cKRLZCodec codec;
    // Larger records trade some compression for speed.
    codec.SetFastMode(size > kFastModeAbove);
    out.resize(codec.GetMaxCompressedSize(size));
    uint32_t compressedSize = 0;
    // The result has to be below 80 percent of the original: for 1000 bytes, 799 are kept and 800
    // are not. Written as a negated "less than" so that a ratio that cannot be compared is refused
    // too.
    if (!codec.Compress(data, size, out.data(), compressedSize) || compressedSize == 0 ||
        !(float(compressedSize) / float(size) < kCompressKeepRatio)) {
        return {};
    }
    // The buffer was made for the worst case and is cut to what was used.
    out.resize(compressedSize);
    return out;
}

// Takes the key out of the index and frees its block. False means there was no record; callers
// that replace a record ignore it, because the key may be new.
bool cKRDBSegmentPackedFile::RemoveEntry(const cKRResKey& key) {
    MakeIndexEditable();
    cKRDBPackedFoundEntry removed;
    if (!mIndex->Remove(key, removed, mMatchAnyHigh, mFallBackToZero)) return false;
    CountKey(key, -1);
    // Says whether the stored index knows the block. One written since the last flush is not named
    // there and need not be kept for it.
    mFree.ReleaseSpace(removed.mOffset, removed.mStoredSize, !removed.IsCommitted(), Deferred());
    mIndexDirty = true;
    return true;
}

// Adds an entry for a block already written. A record of the same key has to be removed first, as
// all callers here do, or its block would not be freed.
void cKRDBSegmentPackedFile::InsertEntry(const cKRResKey& key, const cKRDBPackedFoundEntry& entry) {
    MakeIndexEditable();
    cKRDBPackedFoundEntry uncommitted = entry;
    // Clears the committed bit, which is set again once a flush has stored the index.
    uncommitted.mSizeWord &= kKRPackedSizeMask;
    mIndex->Insert(key, uncommitted);
    CountKey(key, 1);
    mIndexDirty = true;
}

// The common last step of most writes: reserves a block, writes it and exchanges the entry.
// Unequal sizes mark the record as compressed. With both equal, the bytes are taken as plain.
bool cKRDBSegmentPackedFile::StoreBytes(const cKRResKey& key, const void* bytes, uint32_t storedSize,
                                        uint32_t decompressedSize) {
    if (storedSize > kKRPackedSizeMask || decompressedSize > kKRPackedSizeMask) {
        Problem("cannot store %s: size %u is above %u", KRResKeyText(key).c_str(),
                unsigned(std::max(storedSize, decompressedSize)), unsigned(kKRPackedSizeMask));
        return false;
    }
    MakeIndexEditable();
    if (storedSize == 0) {
        RemoveEntry(key);
        InsertEntry(key, {0, 0, decompressedSize});
        return true;
    }
    uint32_t offset = 0;
    if (!ReserveSpace(offset, storedSize)) {
        Problem("cannot store %s: no room for %u bytes in the package", KRResKeyText(key).c_str(), unsigned(storedSize));
        return false;
    }
    if (!WriteFileBytes(bytes, offset, storedSize)) {
        // Nothing refers to the new block: it is free at once; the old record stays.
        mFree.FreeSpace(offset, storedSize);
        Problem("cannot store %s: writing %u bytes at %u failed", KRResKeyText(key).c_str(), unsigned(storedSize),
                unsigned(offset));
        return false;
    }
    // Only now is the old block freed. Freeing it earlier could let the new bytes land on it, and
    // a failed write would then destroy the old record.
    RemoveEntry(key);
    InsertEntry(key, {offset, storedSize, decompressedSize});
    return true;
}

bool cKRDBSegmentPackedFile::DoWriteRecord(const cKRResKey& key, const void* data, uint32_t size) {
    // No data is accepted only together with size 0, which stores an empty record.
    if (!CanWrite(key) || (size && !data)) return false;
    if (ShouldCompress(key, size)) {
        std::vector<uint8_t> compressed = TryCompress(data, size);
        if (!compressed.empty()) return StoreBytes(key, compressed.data(), uint32_t(compressed.size()), size);
    }
    return StoreBytes(key, data, size, size);
}

bool cKRDBSegmentPackedFile::WriteStoredRecord(const cKRResKey& key, const void* data, uint32_t size) {
    cKRAutoLock hold(SegmentLock());
    if (!CanWrite(key) || (size && !data)) return false;
    // Both sizes are the same, so bytes that are already compressed read as plain data until
    // SetCompressed marks them.
    return StoreBytes(key, data, size, size);
}

// Answers false when there is no such record, and also when the key is open.
bool cKRDBSegmentPackedFile::DoDeleteRecord(const cKRResKey& key) {
    if (!CanWrite(key)) return false;
    return RemoveEntry(key);
}

// Stores a file's content as the record of key. Content to be compressed is read whole, while the
// rest is copied in pieces so that a large file needs little memory.
bool cKRDBSegmentPackedFile::ImportFile(const cKRResKey& key, const cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    if (!CanWrite(key)) return false;
    cKRFile source(path);
    if (!source.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) {
        Problem("cannot import %s: it cannot be opened for reading", path.CStr());
        return false;
    }
    const int64_t length = source.Length();
    if (length == 0) {
        // An empty file removes the key's record and stores nothing, which is a failure.
        RemoveEntry(key);
        Problem("cannot import %s: the file is empty (the record of %s was removed)", path.CStr(), KRResKeyText(key).c_str());
        return false;
    }
    if (length < 0 || uint64_t(length) > kKRPackedSizeMask) {
        Problem("cannot import %s: its length %lld is not between 1 and %u", path.CStr(), (long long)length,
                unsigned(kKRPackedSizeMask));
        return false;
    }
    const uint32_t size = uint32_t(length);
    if (ShouldCompress(key, size)) {
        std::vector<uint8_t> content(size);
        if (!source.Read(content.data(), size)) {
            Problem("cannot import %s: its %u bytes cannot be read", path.CStr(), unsigned(size));
            return false;
        }
        std::vector<uint8_t> compressed = TryCompress(content.data(), size);
        if (!compressed.empty()) return StoreBytes(key, compressed.data(), uint32_t(compressed.size()), size);
        // The content is already in memory, so it is stored from there when compression does not
        // pay.
        return StoreBytes(key, content.data(), size, size);
    }
    MakeIndexEditable();
    uint32_t offset = 0;
    if (!ReserveSpace(offset, size)) {
        Problem("cannot import %s: no room for %u bytes in the package", path.CStr(), unsigned(size));
        return false;
    }
    std::vector<uint8_t> piece(kCopyPiece);
    bool ok = source.SeekToBegin() == 0;
    for (uint32_t done = 0; ok && done < size;) {
        // A file of 40000 bytes is copied as 16384, 16384 and 7232.
        const uint32_t n = std::min(kCopyPiece, size - done);
        ok = source.Read(piece.data(), n) && WriteFileBytes(piece.data(), offset + done, n);
        done += n;
    }
    if (!ok) {
        // The old record has not been touched so far, so freeing the new block undoes everything.
        mFree.FreeSpace(offset, size);
        Problem("cannot import %s: copying its %u bytes into the package failed", path.CStr(), unsigned(size));
        return false;
    }
    RemoveEntry(key);
    InsertEntry(key, {offset, size, size});
    return true;
}

// Writes a record's decompressed content to a file, making missing directories on the way. Asking
// for the size first avoids leaving directories or files behind for a record that does not exist.
bool cKRDBSegmentPackedFile::ExportRecord(const cKRResKey& key, const cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    if (DoGetRecordSize(key) < 0) return false;
    cKRString target;
    if (!KRMakeFullPath(target, path)) target = path;
    cKRString directory;
    if (KRGetDirectoryPart(target, directory) && !directory.IsEmpty()) KRCreateDirectoryRecursive(directory);
    // The record is written beside the target and moved over it only when complete, so a
    // failed export leaves a file that was there as it was.
    cKRFile file;
    if (!KRCreateReplacementFile(target, file)) {
        Problem("cannot export %s: no new file can be made beside %s", KRResKeyText(key).c_str(), target.CStr());
        return false;
    }
    // The name is copied while the file object still has it; the replacing and the deleting below
    // both need it.
    const cKRString temporary(*file.GetPath());
    cIKRDBRecord* record = nullptr;
    bool ok = OpenRecord(key, &record, kKRDBAccessRead);
    if (ok) {
        uint8_t piece[1024];
        const uint32_t size = record->GetSize();
        for (uint32_t done = 0; ok && done < size;) {
            const uint32_t n = std::min<uint32_t>(sizeof piece, size - done);
            ok = record->Read(piece, n) && file.Write(piece, n);
            done += n;
        }
        CloseRecord(record);
        record->Release();
    }
    // Close stands first so that it runs even after an error, and its own failure counts, since
    // buffered bytes may reach the disk only then.
    ok = file.Close() && ok;
    if (ok && !KRReplaceFile(temporary, target)) {
        Problem("cannot export %s: %s cannot be replaced", KRResKeyText(key).c_str(), target.CStr());
        ok = false;
    } else if (!ok) {
        Problem("cannot export %s to %s: the record cannot be read or written", KRResKeyText(key).c_str(),
                target.CStr());
    }
    // Removes the unfinished file; a target that was there before stays.
    if (!ok) KRDeleteFile(temporary);
    return ok;
}

// ---- free space ----

bool cKRDBSegmentPackedFile::ReserveSpace(uint32_t& offset, uint32_t size) {
    cKRAutoLock hold(SegmentLock());
    if (!IsOpenForWrite()) return false;
    const bool reuse = (mOptions & kKRPackedOptionReuseHoles) != 0;
    // In busy mode the stored index and hole table give up their space to new records. The file
    // has no valid index until the next flush, which the marker in the header shows.
    if (reuse && (mOptions & kKRPackedOptionBusyMode)) {
        // Written once, at the first change after a flush. WriteHeader puts the normal magic back,
        // so a file left in between can be told apart.
        if (!mHeaderDirty) {
            const uint32_t busy = kKRPackedBusyMagic;
            uint8_t bytes[4];
            KRWriteLE32(bytes, busy);
            WriteFileBytes(bytes, 0, 4);
            mHeaderDirty = true;
        }
        if (mHeader.mHoleSize) {
            if (mHeader.mHoleOffset) mFree.FreeSpace(mHeader.mHoleOffset, mHeader.mHoleSize);
            // With the header fields cleared, the flush cannot release the same block a second
            // time; the dirty marks make it write the table anew.
            mHeader.mHoleCount = mHeader.mHoleOffset = mHeader.mHoleSize = 0;
            mHeaderDirty = true;
            mFree.mDirty = true;
        }
        if (mHeader.mIndexSize) {
            if (mHeader.mIndexOffset) mFree.FreeSpace(mHeader.mIndexOffset, mHeader.mIndexSize);
            mHeader.mIndexCount = mHeader.mIndexOffset = mHeader.mIndexSize = 0;
            mHeaderDirty = true;
            mIndexDirty = true;
        }
    }
    return mFree.Allocate(*mFile, size, reuse, offset);
}

// The caller must be sure that nothing refers to the block, since it can be handed out again at
// once.
bool cKRDBSegmentPackedFile::FreeSpace(uint32_t offset, uint32_t size) {
    cKRAutoLock hold(SegmentLock());
    mFree.FreeSpace(offset, size);
    return true;
}

bool cKRDBSegmentPackedFile::GetFreeSpace(uint32_t& count, uint64_t& bytes) {
    cKRAutoLock hold(SegmentLock());
    count = 0;
    bytes = 0;
    if (!IsOpen()) return false;
    mFree.Totals(count, bytes);
    return true;
}

// ---- file access ----

cIKRFile* cKRDBSegmentPackedFile::GetFile() { return mFile; }

// Turns an offset counted from the header into a position in the file. A write-enabled segment has
// its header at 0, where the two are the same.
bool cKRDBSegmentPackedFile::SeekFile(uint32_t offset) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    if (!IsOpen()) return false;
    const int64_t target = int64_t(mHeaderOffset) + offset;
    return mFile->SeekToPosition(target) == target;
}

// Reads bytes at an offset counted from the header and reports success only for the full size.
// Small reads that follow one another in a file open for reading are answered from a window held
// in mAhead; everything else goes straight to the file.
bool cKRDBSegmentPackedFile::ReadFileBytes(void* buffer, uint32_t offset, uint32_t size) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    if (!IsOpen()) return false;
    if (size == 0) return true;
    // Callers that list keys and read every record read the file front to back in
    // pieces of a few kilobytes: serve those from a read-ahead window instead of one
    // system call each. Only while nothing can write the file.
    const uint64_t end = uint64_t(offset) + size;
    if (!IsOpenForWrite() && size <= kReadAheadSize / 4) {
        const uint64_t windowEnd = mAheadOffset + mAheadLength;
        // The whole piece lies in the window, so the file is not touched.
        if (offset >= mAheadOffset && end <= windowEnd) {
            std::memcpy(buffer, mAhead.data() + (offset - mAheadOffset), size);
            mLastReadEnd = end;
            return true;
        }
        // The window is filled only when a read starts exactly where the last one ended. Scattered
        // reads would otherwise each pay for a full window.
        if (offset == mLastReadEnd) {
            // A piece that starts in the window takes its head from there; the next
            // window then continues where the file position already stands.
            auto* out = static_cast<uint8_t*>(buffer);
            uint32_t head = 0;
            uint64_t from = offset;
            if (offset >= mAheadOffset && offset < windowEnd) {
                // If the window ends 100 bytes into a piece of 300, those 100 are taken from it
                // and the other 200 from the next window.
                head = uint32_t(windowEnd - offset);
                from = windowEnd;
            }
            // The length seen at open; a file cut since then fails the fill and the
            // piece is read on its own below.
            const uint64_t fileEnd = mReadOnlyLength - std::min<uint64_t>(mReadOnlyLength, mHeaderOffset);
            const uint64_t length = std::min<uint64_t>(kReadAheadSize, fileEnd > from ? fileEnd - from : 0);
            if (length >= size - head) {
                // Copied before the refill below overwrites the window these bytes come from.
                if (head) std::memcpy(out, mAhead.data() + (offset - mAheadOffset), head);
                mAhead.resize(kReadAheadSize);
                // The window counts as empty during the refill, so a failed read cannot leave old
                // bounds over new bytes.
                mAheadLength = 0;
                if (SeekFile(uint32_t(from)) && mFile->Read(mAhead.data(), uint32_t(length))) {
                    mAheadOffset = from;
                    mAheadLength = length;
                    std::memcpy(out + head, mAhead.data(), size - head);
                    mLastReadEnd = end;
                    return true;
                }
            }
            mAheadLength = 0;
        }
    }
    // Kept for direct reads too, so that the next read can be seen to follow on and start a
    // window.
    mLastReadEnd = end;
    if (!SeekFile(offset)) return false;
    return mFile->Read(buffer, size);
}

// For callers that accept fewer bytes: size is the number wanted on entry and the number read on
// return. It does not use the read-ahead window.
bool cKRDBSegmentPackedFile::ReadFileBytesWithCount(void* buffer, uint32_t offset, uint32_t& size) {
    cKRAutoLock hold(SegmentLock());
    if (!SeekFile(offset)) {
        size = 0;
        return false;
    }
    return mFile->ReadWithCount(buffer, size);
}

bool cKRDBSegmentPackedFile::WriteFileBytes(const void* data, uint32_t offset, uint32_t size) {
    cKRAutoLock hold(SegmentLock());
    // Does not open a deferred file for writing by its own check: the segment must already be open
    // for writing.
    if (!IsOpenForWrite() || !SeekFile(offset)) return false;
    return size == 0 || mFile->Write(data, size);
}

// ---- settings ----

void cKRDBSegmentPackedFile::GetHeaderUserValues(uint32_t& value1, uint32_t& value2) {
    cKRAutoLock hold(SegmentLock());
    // These are the values of the header last read or made; GetUserValues returns those set for
    // writing.
    value1 = mHeader.mUserValue1;
    value2 = mHeader.mUserValue2;
}

void cKRDBSegmentPackedFile::GetUserValues(uint32_t& value1, uint32_t& value2) {
    cKRAutoLock hold(SegmentLock());
    value1 = mUserValue1;
    value2 = mUserValue2;
}

// Kept in memory only. A new file takes both values in InitHeader, an existing one takes the
// second when its header is next written.
void cKRDBSegmentPackedFile::SetUserValues(uint32_t value1, uint32_t value2) {
    cKRAutoLock hold(SegmentLock());
    mUserValue1 = value1;
    mUserValue2 = value2;
}

bool cKRDBSegmentPackedFile::GetHeaderDates(uint32_t& date1, uint32_t& date2) {
    cKRAutoLock hold(SegmentLock());
    // Opens a deferred file because the dates exist only in its header. Both results are 0 when
    // that fails.
    EnsureOpen();
    date1 = date2 = 0;
    if (!IsOpen()) return false;
    date1 = mHeader.mDate1;
    date2 = mHeader.mDate2;
    return true;
}

bool cKRDBSegmentPackedFile::SetFileBufferSizes(int32_t readSize, int32_t writeSize) {
    cKRAutoLock hold(SegmentLock());
    // The sizes are remembered only if the file accepts them; OpenFile then applies them again at
    // each opening.
    if (!mFile->SetBufferSizes(readSize, writeSize)) return false;
    mReadBufferSize = readSize;
    mWriteBufferSize = writeSize;
    return true;
}

bool cKRDBSegmentPackedFile::SetOptions(uint32_t options) {
    cKRAutoLock hold(SegmentLock());
    mOptions = options;
    return true;
}

// Affects records written from now on; those already stored keep their form.
bool cKRDBSegmentPackedFile::SetCompressAll(bool all) {
    cKRAutoLock hold(SegmentLock());
    mCompressAll = all;
    return true;
}

bool cKRDBSegmentPackedFile::SetCompressType(uint32_t type, bool add) {
    cKRAutoLock hold(SegmentLock());
    if (add) {
        mCompressTypes.insert(type);
    } else {
        mCompressTypes.erase(type);
    }
    return false;
}

bool cKRDBSegmentPackedFile::SetCompressGroup(uint32_t group, bool add) {
    cKRAutoLock hold(SegmentLock());
    if (add) {
        mCompressGroups.insert(group);
    } else {
        mCompressGroups.erase(group);
    }
    return false;
}

void cKRDBSegmentPackedFile::SetTrackKeyCounts(bool track) {
    cKRAutoLock hold(SegmentLock());
    // Setting the same value again must not throw the running counts away.
    if (track == mTrackKeyCounts) return;
    mTrackKeyCounts = track;
    mTypeCounts.clear();
    mGroupCounts.clear();
    if (track) RecountKeys();
}

uint32_t cKRDBSegmentPackedFile::GetTypeCount() {
    cKRAutoLock hold(SegmentLock());
    // While tracking is on, CountKey keeps these numbers current. Otherwise the index is searched,
    // and the types of open records are added because new ones are not in it yet.
    if (mTrackKeyCounts) return uint32_t(mTypeCounts.size());
    cKRDBPackedTypeSet types;
    if (mIndex) mIndex->CollectTypes(types);
    for (const auto& [key, record] : mOpenRecords) types.insert(key.mType);
    return uint32_t(types.size());
}

uint32_t cKRDBSegmentPackedFile::GetGroupCount() {
    cKRAutoLock hold(SegmentLock());
    if (mTrackKeyCounts) return uint32_t(mGroupCounts.size());
    cKRDBPackedTypeSet groups;
    if (mIndex) mIndex->CollectGroups(groups);
    for (const auto& [key, record] : mOpenRecords) groups.insert(key.mGroup);
    return uint32_t(groups.size());
}

// The sums leave out the compressed-record directory, which is reported on its own because it is
// not content. With 10000 stored bytes in the index and a directory of 160, mStoredBytes is 9840.
void cKRDBSegmentPackedFile::GetStatistics(cKRDBPackedStatistics& s) {
    cKRAutoLock hold(SegmentLock());
    s = cKRDBPackedStatistics();
    s.mFileLength = FileLength();
    if (mIndex) {
        s.mStoredBytes = mIndex->GetTotalStoredSize();
        s.mDecompressedBytes = mIndex->GetTotalDecompressedSize();
        if (const cKRDBPackedFoundEntry* directory = mIndex->Find(kKRPackedDirectoryKey, false, false)) {
            s.mDirectoryOffset = directory->mOffset;
            s.mDirectorySize = directory->mStoredSize;
            s.mStoredBytes -= directory->mStoredSize;
            s.mDecompressedBytes -= directory->DecompressedSize();
        }
    }
    s.mHeaderOffset = 0;
    s.mHeaderSize = kKRPackedHeaderSize;
    s.mIndexOffset = mHeader.mIndexOffset;
    s.mIndexSize = mHeader.mIndexSize;
    s.mHoleTableOffset = mHeader.mHoleOffset;
    s.mHoleTableSize = mHeader.mHoleSize;
    for (const auto& [offset, size] : mFree.Main()) {
        s.mMainHoles.emplace_back(offset, size);
        s.mMainHoleBytes += size;
    }
    // Pending holes are listed apart: they are free in memory but cannot be reused until a flush
    // has stored the header.
    for (const auto& [offset, size] : mFree.Pending()) {
        s.mPendingHoles.emplace_back(offset, size);
        s.mPendingHoleBytes += size;
    }
}

// ---- free functions ----

cKRDBSegmentPackedFile* KRDBSegmentPackedFileOpen(const cKRString& path, bool read, bool write) {
    // When only reading is wanted, a file without a recognisable header is turned away before a
    // segment is made. For writing a missing file is fine, as opening creates it.
    if (!write && KRDBSegmentPackedFileFindHeader(path, true) < 0) return nullptr;
    auto* segment = new cKRDBSegmentPackedFile();
    segment->AddRef();
    // On success the caller owns the one reference taken above and gives it back through
    // KRDBSegmentPackedFileClose.
    if (segment->Init() && segment->SetPath(path) && segment->Open(read, write)) return segment;
    segment->Shutdown();
    segment->Release();
    return nullptr;
}

// Closes the file and drops the caller's reference, so the pointer must not be used afterwards. A
// null segment counts as closed.
bool KRDBSegmentPackedFileClose(cIKRDBSegmentPackedFile* segment) {
    if (!segment) return true;
    cIKRDBSegment* base = segment->GetSegment();
    bool result = true;
    // Closed here and not left to Shutdown, so that a failure to store the last changes reaches
    // the caller.
    if (base->IsOpen()) result = base->Close();
    segment->Shutdown();
    segment->Release();
    return result;
}
