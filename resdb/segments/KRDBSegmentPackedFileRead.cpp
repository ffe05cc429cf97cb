// Reading a packed file: index queries and record reads, decompressing where needed.

#include "resdb/segments/KRDBSegmentPackedFile.h"

#include "framework/files/KRFileSystem.h"
#include "framework/files/KRLZ.h"
#include "framework/files/KRFile.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/segments/KRDBPackedEditIndex.h"
#include "resdb/segments/KRDBPackedFileRecordBase.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <algorithm>

namespace {

// Stored blocks up to this size are read into a stack array, so DecompressEntry needs no heap
// allocation for small records.
constexpr uint32_t kStackCompressedBytes = 3072;

}  // namespace

// The entry belongs to the index, so the pointer must not be kept across anything that replaces
// mIndex, such as MakeIndexEditable. FindReadableEntry copies the entry for this reason.
const cKRDBPackedFoundEntry* cKRDBSegmentPackedFile::Find(const cKRResKey& key) const {
    return mIndex ? mIndex->Find(key, mMatchAnyHigh, mFallBackToZero) : nullptr;
}

// This needs the exact key, without the looser matching Find may apply. No reference is added for
// the caller.
cKRDBPackedFileRecordBase* cKRDBSegmentPackedFile::FindOpenRecord(const cKRResKey& key) const {
    auto it = mOpenRecords.find(key);
    return it == mOpenRecords.end() ? nullptr : it->second;
}

// Edits need an index that accepts changes. One that does not is exported, rebuilt as an edit
// index and destroyed, while an editable one stays in place. With no index at all, an empty one is
// made, so mIndex is set on return.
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

// Only the sign of delta matters: each call moves both counts by one. An id is erased when its
// count drops below 1, so the maps list just the types and groups in use. Removing the last record
// of a type takes its count from 1 to 0 and erases it.
void cKRDBSegmentPackedFile::CountKey(const cKRResKey& key, int delta) {
    if (!mTrackKeyCounts) return;
    for (auto* counts : {&mTypeCounts, &mGroupCounts}) {
        const uint32_t id = counts == &mTypeCounts ? key.mType : key.mGroup;
        if (delta > 0) {
            ++(*counts)[id];
        } else {
            auto it = counts->find(id);
            if (it != counts->end() && --it->second < 1) counts->erase(it);
        }
    }
}

// The maps are cleared even when tracking is off; CountKey then adds nothing and they stay empty.
void cKRDBSegmentPackedFile::RecountKeys() {
    mTypeCounts.clear();
    mGroupCounts.clear();
    if (!mIndex) return;
    std::vector<cKRDBPackedEntry28> entries;
    mIndex->ExportEntries(entries, nullptr);
    for (const auto& e : entries) CountKey(e.mKey, 1);
}

// An open record counts as present even when the index has no entry for it, but it is only asked
// about once an index is loaded.
bool cKRDBSegmentPackedFile::DoHasRecord(const cKRResKey& key) {
    // A closed segment answers key queries from the index cache when it can.
    if (!mIndex && !ReadIndexCache()) EnsureOpen();
    if (!mIndex) return false;
    return Find(key) || FindOpenRecord(key);
}

uint32_t cKRDBSegmentPackedFile::DoGetRecordCount(cIKRResKeyFilter* filter) {
    // With a null list the keys are only counted.
    if (filter) return DoGetRecordKeys(nullptr, filter);
    if (!mIndex && !ReadIndexCache()) EnsureOpen();
    return mIndex ? mIndex->GetCount() : 0;
}

uint32_t cKRDBSegmentPackedFile::DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) {
    if (!mIndex && !ReadIndexCache()) EnsureOpen();
    return mIndex ? mIndex->ListKeys(list, filter) : 0;
}

// Zero means the file does not yet hold the current state, because the index, the header or the
// hole table has unsaved changes. Otherwise the stamp mixes time and length: time 1000 and length
// 3 give 1000 + (3 << 16) = 197608. It is kept in mStamp until something sets that back to 0.
uint32_t cKRDBSegmentPackedFile::DoGetSegmentStamp() {
    if (mIndexDirty || mHeaderDirty || mFree.mDirty) return 0;
    if (mStamp == 0) {
        const int64_t length = mFile->IsOpen() ? mFile->Length() : KRGetFileSize(mPath);
        const int64_t time = KRGetFileTime(mPath, kKRFileTimeModification);
        mStamp = uint32_t(time) + (uint32_t(length) << 16);
    }
    return mStamp;
}

// A record has no stamp of its own and takes the segment's, so a change to one record changes the
// stamp of its neighbours too. The result can be true with a stamp of 0 while changes are unsaved.
bool cKRDBSegmentPackedFile::DoGetRecordStamp(const cKRResKey& key, uint32_t& stamp) {
    if (!DoHasRecord(key)) return false;
    stamp = DoGetSegmentStamp();
    return true;
}

int32_t cKRDBSegmentPackedFile::DoGetRecordSize(const cKRResKey& key) {
    EnsureOpen();
    if (!IsOpen()) return -1;
    // A record open in a writable file may have grown or shrunk since it was stored, so its own
    // size goes before the index's. A size that does not fit the signed result falls through to
    // the index.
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

// The checks run from cheap to costly, and destination is not touched until the final decode. Each
// failure leaves its reason through Problem.
bool cKRDBSegmentPackedFile::DecompressEntry(const cKRDBPackedFoundEntry& entry, uint8_t* destination,
                                             uint32_t capacity) {
    const uint32_t stored = entry.mStoredSize, decompressed = entry.DecompressedSize();
    // This bounds the allocation below. ReadCompressedDirectory lets a large decompressed size
    // pass when it is not above the stored size, for example 18 MiB against 20 MiB stored, so the
    // limit must be tested here as well.
    if (stored > kKRPackedMaxDecompressedSize || decompressed > kKRPackedMaxDecompressedSize) {
        Problem("compressed record at %u: stored size %u or decompressed size %u is above %u", unsigned(entry.mOffset),
                unsigned(stored), unsigned(decompressed), unsigned(kKRPackedMaxDecompressedSize));
        return false;
    }
    // A compressed record is delivered whole or not at all; a short buffer gets no partial data.
    if (capacity < decompressed) {
        Problem("compressed record at %u: decompressed size %u does not fit the buffer of %u", unsigned(entry.mOffset),
                unsigned(decompressed), unsigned(capacity));
        return false;
    }
    uint8_t stackBytes[kStackCompressedBytes];
    std::vector<uint8_t> heapBytes;
    uint8_t* bytes = stackBytes;
    // 3072 stored bytes still use the stack array; 3073 go to the heap.
    if (stored > kStackCompressedBytes) {
        heapBytes.resize(stored);
        bytes = heapBytes.data();
    }
    if (!ReadRecordBytes(bytes, entry.mOffset, stored)) {
        Problem("compressed record at %u: its %u stored bytes cannot be read", unsigned(entry.mOffset), unsigned(stored));
        return false;
    }
    cKRLZCodec codec;
    if (!codec.IsCompressed(bytes, stored)) {
        Problem("compressed record at %u: its %u stored bytes do not begin a compressed block", unsigned(entry.mOffset),
                unsigned(stored));
        return false;
    }
    const uint32_t header = codec.GetUncompressedSize(bytes, stored);
    // The size is recorded twice, in the block and in the directory. Callers size their buffers by
    // the directory's figure, so a block that disagrees is refused before decoding.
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

// A record open for writing is refused, since its index entry describes the stored bytes and not
// what the writer now holds. The entry is copied out so that callers hold no pointer into the
// index.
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

// On entry size is the buffer's capacity, on return the bytes delivered. The result is -1 when
// there is no readable record and 0 when reading fails; an empty record also gives 0. A null
// buffer asks for the full size only, and size is then 0.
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
    // A plain record is cut to fit: 100 stored bytes read into a buffer of 60 return 60. The same
    // buffer fails for a compressed record of 100 decompressed bytes.
    const uint32_t n = std::min(entry.mStoredSize, capacity);
    if (n && !ReadRecordBytes(buffer, entry.mOffset, n)) return 0;
    size = n;
    return int32_t(n);
}

// Copies the bytes as they lie in the file, still compressed if they were stored so; GetStoredSize
// tells how many a full copy takes. It takes the segment lock itself, which DoReadRecord does not.
int32_t cKRDBSegmentPackedFile::ReadStoredRecord(const cKRResKey& key, void* buffer, uint32_t& size) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    const uint32_t capacity = size;
    size = 0;
    cKRDBPackedFoundEntry entry;
    if (!FindReadableEntry(key, entry)) return -1;
    if (!buffer) return int32_t(entry.IsCompressed() ? entry.DecompressedSize() : entry.mStoredSize);
    const uint32_t n = std::min(entry.mStoredSize, capacity);
    if (n && !ReadRecordBytes(buffer, entry.mOffset, n)) return 0;
    size = n;
    return int32_t(n);
}

int32_t cKRDBSegmentPackedFile::GetStoredSize(const cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    const cKRDBPackedFoundEntry* found = IsOpen() ? Find(key) : nullptr;
    return found ? int32_t(found->mStoredSize) : -1;
}

int32_t cKRDBSegmentPackedFile::GetRecordOffset(const cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    const cKRDBPackedFoundEntry* found = IsOpen() ? Find(key) : nullptr;
    return found ? int32_t(found->mOffset) : -1;
}

// Unlike GetStoredSize, this does not open the file: it answers from the index already loaded, and
// false when there is none.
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

// Changes only how the index describes the record; its bytes in the file stay as they are. A key
// that is not found is ignored.
void cKRDBSegmentPackedFile::SetCompressed(const cKRResKey& key, bool compressed, uint32_t decompressedSize) {
    cKRAutoLock hold(SegmentLock());
    const cKRDBPackedFoundEntry* found = Find(key);
    if (!found) return;
    // A plain record is marked by equal sizes. With 300 bytes stored, compressed with 1000 sets
    // 1000, and plain sets 300. The size is taken before MakeIndexEditable, which may destroy the
    // entry that found points to.
    const uint32_t size = compressed ? decompressedSize : found->mStoredSize;
    MakeIndexEditable();
    mIndex->SetDecompressedSize(key, size);
    mIndexDirty = true;
}
