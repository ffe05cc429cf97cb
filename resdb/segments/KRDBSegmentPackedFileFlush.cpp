// Closing and flushing a packed file: the index, free-space list, compressed directory and
// header are written after the records they name.

#include "resdb/segments/KRDBSegmentPackedFile.h"

#include "framework/files/KRFile.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/segments/KRDBPackedFileRecordBase.h"
#include "resdb/managers/KRResKeyMapping.h"

// Writes a packed file's pending changes back and ends its use. Flush first gives a compaction the
// chance to do the work, and otherwise FlushChanges stores the directory, the index and the hole
// table, in that order, with the header last because it names where the others lie. Dirty flags on
// the index, free list and header choose the steps that run, and an earlier step can set the flag
// of a later one. CloseSegment settles the open records before it flushes, and RevertChanges
// closes without a flush and opens again.
bool cKRDBSegmentPackedFile::Close() {
    cKRAutoLock hold(SegmentLock());
    return CloseSegment(true);
}

bool cKRDBSegmentPackedFile::CloseSegment(bool flush) {
    bool result = true;
    bool changed = false;
    if (IsOpen()) {
        if (IsOpenForWrite()) {
            // Close (commit) or drop every open record first.
            while (!mOpenRecords.empty()) {
                // Each pass takes the first record afresh, so the loop ends only once CloseOrAbort
                // has taken every record out of mOpenRecords. A failed abort does not count
                // against the result.
                cKRDBPackedFileRecordBase* record = mOpenRecords.begin()->second;
                if (!CloseOrAbort(static_cast<cIKRDBRecord*>(record), flush) && flush) result = false;
            }
            // Asked before Flush, which clears the dirty flags when it succeeds, and after the
            // records are closed, since closing one can still change the index.
            changed = flush && IsDirty();
            if (flush && !Flush()) result = false;
        }
        mFile->Close();
        mOpenState = 0;
        // The cache then matches the file as closed (its stamp read from the disk).
        if (changed) {
            mStamp = 0;
            if (result) {
                WriteIndexCache();
            } else {
                DeleteIndexCache();
            }
        }
    }
    // Records are left here only if the segment was not open for writing. Callers may still hold
    // them, so each is detached before the map's reference is released.
    for (auto& [key, record] : mOpenRecords) {
        record->Detach();
        record->Release();
    }
    mOpenRecords.clear();
    ResetState();
    return result;
}

// Going back works only with deferred reuse, where blocks given up since the last flush have not
// been overwritten. Without changes there is nothing to undo, and the answer is true.
bool cKRDBSegmentPackedFile::RevertChanges() {
    cKRAutoLock hold(SegmentLock());
    if (!IsDirty()) return true;
    if (!Deferred()) return false;
    // Read now because CloseSegment zeroes mOpenState.
    const bool read = (mOpenState & kOpenRead) != 0, write = (mOpenState & kOpenWrite) != 0;
    CloseSegment(false);
    return Open(read, write);
}

bool cKRDBSegmentPackedFile::IsDirty() {
    cKRAutoLock hold(SegmentLock());
    return mIndexDirty || mHeaderDirty || mFree.mDirty;
}

// A single key with a nonzero high instance makes the whole index version 2; an empty or absent
// index gets version 1.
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
    mStamp = 0;
    if (!IsOpenForWrite() || !(mIndexDirty || mFree.mDirty || mHeaderDirty)) return true;
    // CompactFile and ReplaceWithNewFile come back here through their own flushes; mCompacting
    // keeps them from starting a second compaction.
    if ((mOptions & kKRPackedOptionAutoCompact) && !mCompacting && NeedsCompaction()) {
        // A compaction writes every change into the new file; a failed one leaves the
        // segment as it was, to be flushed below.
        Compact();
        mStamp = 0;
        // Compact closes and reopens the file, so both the open state and the dirty flags must be
        // looked at again.
        if (!IsOpen()) return false;
        if (!IsOpenForWrite() || !IsDirty()) return true;
    }
    return FlushChanges();
}

// The directory goes first because storing it as a record changes the index and the free space,
// and the holes follow the index because placing the index changes them too. The flags are cleared
// only at the end, so after a failure the changes still count as unwritten.
bool cKRDBSegmentPackedFile::FlushChanges() {
    const uint32_t indexMinor = mIndexDirty ? ChooseIndexVersion() : mHeader.mIndexMinorVersion;
    if (mIndexDirty && !WriteCompressedDirectory(indexMinor)) return false;
    if (!WriteIndex(indexMinor) || !WriteHoles()) return false;
    // Everything the new header will point at is on disk before the header is.
    if (!mFile->Flush() || !mFile->Commit()) return false;
    if (mHeaderDirty && !WriteHeader()) return false;
    if (!mFile->Flush() || !mFile->Commit()) return false;
    // The header on disk no longer names the pending blocks, so only now do they join the holes
    // that may be filled.
    if (mFree.mWrittenThisFlush) {
        mFree.Main() = mFree.Written();
        mFree.Pending().clear();
        mFree.mWrittenThisFlush = false;
    }
    mHeaderDirty = false;
    mFree.mDirty = false;
    mIndexDirty = false;
    if (mIndex) mIndex->MarkAllCommitted();
    return true;
}

bool cKRDBSegmentPackedFile::WriteCompressedDirectory(uint32_t indexMinor) {
    std::vector<uint32_t> words;
    mIndex->BuildDirectory(words, KeyConverter(), indexMinor);
    // No words means no directory is needed, so one left from an earlier flush is removed.
    if (words.empty()) {
        if (mIndex->Find(kKRPackedDirectoryKey, false, false)) RemoveEntry(kKRPackedDirectoryKey);
        return true;
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) KRWriteLE32(bytes.data() + 4 * i, words[i]);
    return StoreBytes(kKRPackedDirectoryKey, bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size()));
}

bool cKRDBSegmentPackedFile::WriteIndex(uint32_t indexMinor) {
    if (!mIndexDirty) return true;
    const uint64_t total = uint64_t(mIndex->GetCount()) * KRPackedIndexEntrySize(indexMinor);
    if (total > UINT32_MAX) return false;
    const uint32_t size = uint32_t(total);
    mHeaderDirty = true;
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
    // With deferred reuse the index moves even when its size is unchanged, because the header on
    // disk still names the old block. Otherwise an index of equal size is overwritten in place.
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
        mFree.FreeSpace(mHeader.mIndexOffset, size);
        mHeader.mIndexCount = mHeader.mIndexOffset = mHeader.mIndexSize = 0;
        return false;
    }
    return true;
}

bool cKRDBSegmentPackedFile::WriteHoles() {
    mFree.mWrittenThisFlush = false;
    if (!mFree.mDirty) return true;
    mHeaderDirty = true;
    auto& main = mFree.Main();
    if (!main.empty()) {
        const auto last = std::prev(main.end());
        // A hole that reaches the end is cut off instead of listed: with a length of 1000, a hole
        // at 900 of 100 bytes shortens the file to 900. Pending blocks are not considered, as the
        // stored header may still name them.
        if (uint64_t(last->first) + last->second >= FileLength()) {
            if (!mFile->SetLength(last->first)) return false;
            main.erase(last);
        }
    }
    bool allocated = true;
    const uint64_t wanted = uint64_t(main.size() + mFree.Pending().size()) * kKRPackedHoleEntrySize;
    if (wanted != mHeader.mHoleSize || Deferred()) {
        if (mHeader.mHoleSize && mHeader.mHoleOffset) {
            mFree.ReleaseSpace(mHeader.mHoleOffset, mHeader.mHoleSize, false, Deferred());
        }
        mHeader.mHoleCount = mHeader.mHoleOffset = mHeader.mHoleSize = 0;
        // Counted again because releasing the old table can itself have added a hole.
        const uint64_t count = main.size() + mFree.Pending().size();
        if (count) {
            mHeader.mHoleSize = uint32_t(count * kKRPackedHoleEntrySize);
            uint32_t offset = 0;
            allocated = mFree.Allocate(*mFile, mHeader.mHoleSize, (mOptions & kKRPackedOptionReuseHoles) != 0, offset);
            mHeader.mHoleOffset = offset;
        }
    }
    auto& written = mFree.Written();
    // Copied after the allocation, which may have used up part of main. Pending blocks are listed
    // as free on disk, while main stays without them until FlushChanges has the header committed.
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
    mHeader.mMagic = kKRPackedMagic;
    // Older versions imply index minor version 1; what is written may be version 2.
    mHeader.mMajorVersion = 1;
    if (mHeader.mMinorVersion == 0) mHeader.mMinorVersion = 1;
    mHeader.mUserValue2 = mUserValue2;
    mHeader.mDate1 = mHeader.mDate2 = 0;
    uint8_t bytes[kKRPackedHeaderSize];
    mHeader.Serialize(bytes);
    return WriteFileBytes(bytes, 0, kKRPackedHeaderSize);
}
