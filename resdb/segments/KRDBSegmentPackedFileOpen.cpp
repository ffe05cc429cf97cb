// Opening a packed file: the header, the index, the free-space list and the compressed
// directory are read and checked against the file's length before anything trusts them.

#include "resdb/segments/KRDBSegmentPackedFile.h"

#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRFile.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/segments/KRDBPackedBucketIndex.h"
#include "resdb/segments/KRDBPackedEditIndex.h"
#include "resdb/segments/KRDBPackedGroupIndex.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <algorithm>
#include <utility>

namespace {

// A damaged file moves aside to its name plus this suffix (and a number from 2 on when
// that name is taken); no scan for packages takes it for content.
const char* kDamagedSuffix = ".damaged";
constexpr uint32_t kDamagedNameAttempts = 100;
// A folder, pipe or device named like a package.
const char* kNotRegularFile = "the path is not a regular file";

}  // namespace

void cKRDBSegmentPackedFile::EnsureOpen() {
    if (IsOpen() || (!mDeferredRead && !mDeferredWrite)) return;
    if (Open(mDeferredRead, mDeferredWrite) || !mDeferredRead) return;
    // Another holder, perhaps another process, has the file open for writing: a package
    // that is only read is read beside it rather than not at all.
    const bool beside = std::exchange(mReadBesideWriters, true);
    Open(true, false);
    mReadBesideWriters = beside;
}

void cKRDBSegmentPackedFile::ResetState() {
    mAhead.reset();
    mAheadCapacity = 0;
    mAheadOffset = mAheadLength = 0;
    mLastReadStart = mLastReadEnd = UINT64_MAX;
    mIndex.reset();
    mIndexDirty = false;
    mHeaderDirty = false;
    mFree.Clear();
    mTypeCounts.clear();
    mGroupCounts.clear();
    mStamp = 0;
    mFromIndexCache = false;
    mDirectoryDamage.clear();
}

bool cKRDBSegmentPackedFile::Open(bool read, bool write) {
    cKRAutoLock hold(SegmentLock());
    if (IsOpen() || mPath.IsEmpty() || !mInitialised || (!read && !write)) return false;
    // Writing places blocks relative to a header at the start of the file.
    if (write && mHeaderOffset != 0) return false;
    return OpenFile(read, write);
}

bool cKRDBSegmentPackedFile::OpenFile(bool read, bool write) {
    mLastProblem.clear();
    mOpenState = write ? kOpenRead | kOpenWrite : kOpenRead;
    mFile->SetPath(mPath);
    if (mReadBufferSize != -1 || mWriteBufferSize != -1) mFile->SetBufferSizes(mReadBufferSize, mWriteBufferSize);
    const uint32_t share = !write && mReadBesideWriters ? kKRFileShareReadWrite : kKRFileShareRead;
    if (!mFile->Open(write ? kKRFileAccessReadWrite : kKRFileAccessRead, write ? kKRFileOpenAlways : kKRFileOpenExisting,
                     share)) {
        Problem("%s", KRDirectoryExists(mPath) ? kNotRegularFile : "the file cannot be opened");
        mOpenState = 0;
        return false;
    }
    // A folder, pipe or device named like a package is neither read nor reset.
    if (!mFile->IsRegularFile()) {
        Problem("%s", kNotRegularFile);
        mFile->Close();
        mOpenState = 0;
        return false;
    }
    ResetState();
    if (write && FileLength() == 0 && !InitHeader()) {
        mFile->Close();
        mOpenState = 0;
        return false;
    }
    mReadableButNotWritable = false;
    if (!write && FileLength() == 0) Problem("the file is empty");
    mReadOnlyLength = write ? 0 : FileLength();
    bool loaded = FileLength() > 0 && LoadState(write);
    if (!loaded) {
        // A file that reads well but cannot be written safely is refused, never reset.
        if (write && mResetDamagedFile && !mReadableButNotWritable && MoveDamagedFileAside()) {
            ResetState();
            loaded = InitHeader();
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
    mReadOnlyLength = write ? 0 : FileLength();
    // Records are read from the file when asked, so one cut since the open reads as cut.
    mAheadLength = 0;
    if (write) {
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
    if (!mFromIndexCache) WriteIndexCache();
    return true;
}

// The stored state comes from the index cache record when it matches the file, else from
// the file. A writable state must pass the same block checks either way.
bool cKRDBSegmentPackedFile::LoadState(bool write) {
    if (ReadIndexCache()) {
        if (!write) return true;
        if (CheckBlocksForWrite()) {
            DropBadHoles();
            return true;
        }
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
    const std::string reason = mLastProblem;
    mFile->Close();
    for (uint32_t attempt = 1; attempt <= kDamagedNameAttempts; ++attempt) {
        cKRString aside(mPath);
        aside += kDamagedSuffix;
        if (attempt > 1) aside += std::to_string(attempt);
        if (KRFileExists(aside)) continue;
        uint32_t error = 0;
        if (!KRMoveFile(mPath, aside, &error)) {
            Problem("%s; the damaged file cannot be moved to %s (error %u)", reason.c_str(), aside.CStr(),
                    unsigned(error));
            return false;
        }
        Problem("%s; the damaged file was moved to %s", reason.c_str(), aside.CStr());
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

bool cKRDBSegmentPackedFile::ReadAll(bool forWrite) {
    // A small file that is only read is read whole at once for its header and tables,
    // instead of a system call for each.
    if (!forWrite && ReadOnlyFileEnd() > 0 && ReadOnlyFileEnd() <= kReadAheadSize) FillWindowWithWholeFile();
    if (!ReadHeader() || !ReadIndex()) return false;
    if (forWrite && !CheckBlocksForWrite()) return false;
    if (!ReadHoles(forWrite) || !ReadCompressedDirectory()) return false;
    mIndexDirty = false;
    mHeaderDirty = false;
    return true;
}

bool cKRDBSegmentPackedFile::ReadHeader() {
    if (ReadHeaderAt()) return true;
    if (mHeaderOffset != 0) return false;
    // A header moved behind other bytes is looked for once, by its recovery marker.
    const std::string reason = mLastProblem;
    const int64_t found = FindHeaderByMarker();
    if (found <= 0 || uint64_t(found) > UINT32_MAX) {
        mLastProblem = reason;
        return false;
    }
    // The window holds bytes relative to the header's place, which moves.
    mAheadLength = 0;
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

bool cKRDBSegmentPackedFile::ReadHeaderAt() {
    const uint64_t length = FileLength();
    if (uint64_t(mHeaderOffset) + kKRPackedHeaderSize > length) {
        Problem("file length %llu cannot hold a header at %u", (unsigned long long)length, unsigned(mHeaderOffset));
        return false;
    }
    uint8_t bytes[kKRPackedHeaderSize];
    if (!ReadFileBytesHeld(bytes, 0, kKRPackedHeaderSize)) {
        Problem("the header cannot be read");
        return false;
    }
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
    if (count == 0) {
        mIndex = std::make_unique<cKRDBPackedEditIndex>();
        return true;
    }
    // The header check made index size = count x entry size and put the block inside
    // the file, so this allocation is bounded by the file.
    const uint32_t words = KRPackedIndexEntryWords(mHeader.mIndexMinorVersion);
    std::vector<uint8_t> bytes(size_t(mHeader.mIndexSize));
    if (!ReadFileBytesHeld(bytes.data(), mHeader.mIndexOffset, mHeader.mIndexSize)) {
        Problem("the index cannot be read");
        return false;
    }
    std::vector<cKRDBPackedEntry28> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes.data() + size_t(i) * words * 4;
        const auto word = [entry](uint32_t n) { return KRReadLE32(entry + 4 * n); };
        cKRDBPackedEntry28& e = entries[i];
        e.mKey = cKRResKey(word(0), word(1), word(2), words == 6 ? word(3) : 0);
        e.mOffset = word(words - 2);
        e.mStoredSize = word(words - 1);
        // Until the directory says otherwise a record is plain: decompressed = stored.
        e.mSizeWord = (e.mStoredSize & kKRPackedSizeMask) | kKRPackedCommittedBit;
    }
    if (!CheckEntryBlocks(entries) || !CheckDirectoryTypeKeys(entries)) return false;
    // The index is built from the entries just checked, not parsed from the bytes again.
    BuildIndex(entries);
    mIndexDirty = false;
    return true;
}

bool cKRDBSegmentPackedFile::CheckEntryBlocks(const std::vector<cKRDBPackedEntry28>& entries) {
    // Every record must lie behind the header and inside the file, and fit a signed size.
    const uint64_t length = CurrentFileLength();
    const uint64_t end = length > mHeaderOffset ? length - mHeaderOffset : 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t offset = entries[i].mOffset, size = entries[i].mStoredSize;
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

bool cKRDBSegmentPackedFile::ReadHoles(bool forWrite) {
    mFree.Clear();
    const uint32_t count = mHeader.mHoleCount;
    if (count == 0) return true;
    std::vector<uint8_t> bytes(size_t(count) * kKRPackedHoleEntrySize);
    if (!ReadFileBytesHeld(bytes.data(), mHeader.mHoleOffset, uint32_t(bytes.size()))) {
        Problem("the hole table cannot be read");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes.data() + size_t(i) * kKRPackedHoleEntrySize;
        const uint32_t offset = KRReadLE32(entry);
        const uint32_t size = KRReadLE32(entry + 4);
        mFree.Main().emplace(offset, size);  // the first of equal offsets stays
    }
    if (forWrite) DropBadHoles();
    mFree.mDirty = false;
    return true;
}

// The live blocks of the stored layout, sorted: records, the index and the hole table.
std::vector<std::pair<uint64_t, uint64_t>> cKRDBSegmentPackedFile::LiveBlocks() const {
    std::vector<std::pair<uint64_t, uint64_t>> blocks;  // [start, end)
    std::vector<cKRDBPackedEntry28> entries;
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
    uint64_t reach = 0;
    for (const auto& [start, end] : blocks) {
        if (start < reach) {
            Problem("stored blocks overlap at offset %llu", (unsigned long long)start);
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
        bool bad = it->second == 0 || start < kKRPackedHeaderSize || end > fileEnd || start < previousEnd;
        if (!bad) {
            // The last block starting before this hole's end must end by its start.
            const auto after = std::lower_bound(blocks.begin(), blocks.end(), std::make_pair(end, uint64_t(0)));
            bad = after != blocks.begin() && std::prev(after)->second > start;
        }
        if (bad) {
            it = mFree.Main().erase(it);
            ++dropped;
            continue;
        }
        previousEnd = end;
        ++it;
    }
    if (dropped) {
        Problem("dropped %zu damaged holes", dropped);
        mLastProblem.clear();
        mFree.mDirty = true;
        mHeaderDirty = true;
    }
}

bool cKRDBSegmentPackedFile::CheckDirectoryTypeKeys(const std::vector<cKRDBPackedEntry28>& entries) {
    for (const cKRDBPackedEntry28& e : entries) {
        cKRDBPackedProblem problem;
        if (KRCheckDirectoryTypeKey(e.mKey, &problem)) continue;
        if (mOpenDamagedDirectory && !IsOpenForWrite()) {
            if (mDirectoryDamage.empty()) mDirectoryDamage = problem.mText;
            continue;
        }
        Problem("%s", problem.mText);
        return false;
    }
    return true;
}

bool cKRDBSegmentPackedFile::ReadDirectoryEntries(std::vector<std::pair<cKRResKey, uint32_t>>& entries) {
    entries.clear();
    const cKRDBPackedFoundEntry* found = mIndex ? mIndex->Find(kKRPackedDirectoryKey, false, false) : nullptr;
    if (!found) return true;
    const uint32_t size = found->mStoredSize;
    std::vector<uint8_t> bytes(size_t(size) + 4);
    if (size && !ReadFileBytesHeld(bytes.data(), found->mOffset, size)) {
        Problem("the compressed-record directory cannot be read");
        return false;
    }
    const uint32_t words = KRPackedDirectoryEntryWords(mHeader.mIndexMinorVersion);
    const uint32_t entrySize = words * 4;
    for (uint32_t at = 0; at + entrySize <= size; at += entrySize) {
        const uint8_t* e = bytes.data() + at;
        const cKRResKey stored(KRReadLE32(e), KRReadLE32(e + 4), KRReadLE32(e + 8), words == 5 ? KRReadLE32(e + 12) : 0);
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
        mIndex->SetDecompressedSize(key, decompressed);
    }
    return true;
}

void cKRDBSegmentPackedFile::GetIndexEntries(std::vector<cKRDBPackedEntry28>& entries) {
    cKRAutoLock hold(SegmentLock());
    entries.clear();
    if (mIndex) mIndex->ExportEntries(entries, KeyConverter());
}

bool cKRDBSegmentPackedFile::CheckCompressedDirectory() {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    if (!IsOpen() || !mIndex) return false;
    if (!mDirectoryDamage.empty()) {
        Problem("%s", mDirectoryDamage.c_str());
        return false;
    }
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
