// The index cache record: a copy of a packed file's header, index and free list kept in the
// segment's cache segment, so that a later open (or a key query on the closed segment) need
// not read them from the file. The record lives in the user's folder and is checked like
// the file itself: every count is bounded by the record's size and every block by the file.

#include "resdb/segments/KRDBSegmentPackedFile.h"

#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRStringHash.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <vector>

namespace {

constexpr uint32_t kIndexCacheVersion = 3;
constexpr uint32_t kIndexCacheEntrySize = 28;
constexpr uint64_t kIndexCacheHeadSize = 4 + 4 + kKRPackedHeaderSize;

void PutLE32(std::vector<uint8_t>& bytes, uint32_t value) {
    uint8_t word[4];
    KRWriteLE32(word, value);
    bytes.insert(bytes.end(), word, word + 4);
}

// The largest record a file of this length can have: an index entry takes at least 20
// bytes of the file and a hole at least one byte.
uint64_t MaxCacheSize(uint64_t fileLength) {
    return kIndexCacheHeadSize + fileLength / 20 * kIndexCacheEntrySize + 4 + fileLength * kKRPackedHoleEntrySize;
}

}  // namespace

uint64_t cKRDBSegmentPackedFile::CurrentFileLength() {
    if (mFile->IsOpen()) return FileLength();
    const int64_t size = KRGetFileSize(mPath);
    return size < 0 ? 0 : uint64_t(size);
}

cKRResKey cKRDBSegmentPackedFile::IndexCacheKey() const {
    return cKRResKey(kCLSID, 0, KRHashString32(mPath.CStr(), true), 0);
}

bool cKRDBSegmentPackedFile::ReadIndexCache() {
    cIKRDBSegment* cache = CacheSegment();
    // The cached layout assumes a header at the start of the file.
    if (!cache || mHeaderOffset != 0 || mPath.IsEmpty()) return false;
    const uint64_t length = CurrentFileLength();
    if (length < kKRPackedHeaderSize) return false;
    const cKRResKey key = IndexCacheKey();
    uint32_t size = 0;
    const int32_t total = cache->ReadRecord(key, nullptr, size);
    if (total < 0) return false;
    if (uint64_t(total) < kIndexCacheHeadSize + 4 || uint64_t(total) > MaxCacheSize(length)) {
        Problem("index cache record of %u bytes cannot describe a file of %llu bytes; it is ignored", unsigned(total),
                (unsigned long long)length);
        mLastProblem.clear();
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    size = uint32_t(total);
    if (cache->ReadRecord(key, bytes.data(), size) != total || size != uint32_t(total)) return false;
    return ParseIndexCache(bytes);
}

bool cKRDBSegmentPackedFile::ParseIndexCache(const std::vector<uint8_t>& bytes) {
    const uint8_t* at = bytes.data();
    const uint64_t size = bytes.size();
    if (KRReadLE32(at) != kIndexCacheVersion) return false;
    const uint32_t stamp = KRReadLE32(at + 4);
    // A file changed since (other time or length) has another stamp; 0 is never valid.
    if (stamp == 0 || stamp != DoGetSegmentStamp()) return false;
    cKRDBPackedHeader header;
    header.Parse(at + 8);
    header.ApplyVersionRule();
    const uint64_t length = CurrentFileLength();
    cKRDBPackedProblem problem;
    if (header.mMagic != kKRPackedMagic ||
        !KRValidatePackedHeader(header, 0, length, mAcceptInconsistentHoles != 0, &problem)) {
        Problem("index cache record: %s; it is ignored", header.mMagic != kKRPackedMagic ? "no magic" : problem.mText);
        mLastProblem.clear();
        return false;
    }
    const uint64_t count = header.mIndexCount;
    uint64_t offset = kIndexCacheHeadSize;
    if (offset + count * kIndexCacheEntrySize + 4 > size) {
        Problem("index cache record: %llu entries do not fit its %llu bytes; it is ignored", (unsigned long long)count,
                (unsigned long long)size);
        mLastProblem.clear();
        return false;
    }
    std::vector<cKRDBPackedEntry28> entries(static_cast<size_t>(count));
    for (auto& e : entries) {
        const uint8_t* w = at + offset;
        e.mKey = cKRResKey(KRReadLE32(w), KRReadLE32(w + 4), KRReadLE32(w + 8), KRReadLE32(w + 12));
        e.mOffset = KRReadLE32(w + 16);
        e.mStoredSize = KRReadLE32(w + 20);
        e.mSizeWord = KRReadLE32(w + 24);
        offset += kIndexCacheEntrySize;
        const uint32_t decompressed = e.mSizeWord & kKRPackedSizeMask;
        if (decompressed > e.mStoredSize && decompressed > kKRPackedMaxDecompressedSize) {
            Problem("index cache record: decompressed size %u is above 16 MiB; it is ignored", unsigned(decompressed));
            mLastProblem.clear();
            return false;
        }
    }
    const uint64_t holes = KRReadLE32(at + offset);
    offset += 4;
    if (offset + holes * kKRPackedHoleEntrySize != size) {
        Problem("index cache record: %llu holes do not fill its last %llu bytes; it is ignored", (unsigned long long)holes,
                (unsigned long long)(size - offset));
        mLastProblem.clear();
        return false;
    }
    for (const cKRDBPackedEntry28& e : entries) {
        cKRDBPackedProblem damage;
        if (KRCheckDirectoryTypeKey(e.mKey, &damage)) continue;
        // The file's own index says what is wrong when it is read.
        Problem("index cache record: %s; it is ignored", damage.mText);
        mLastProblem.clear();
        return false;
    }
    if (!CheckEntryBlocks(entries)) {
        mLastProblem.clear();
        return false;
    }
    mHeader = header;
    mHeaderDirty = false;
    BuildIndex(entries);
    mIndexDirty = false;
    mFree.Clear();
    for (uint64_t i = 0; i < holes; ++i, offset += kKRPackedHoleEntrySize) {
        mFree.Main().emplace(KRReadLE32(at + offset), KRReadLE32(at + offset + 4));
    }
    mFree.mDirty = false;
    mStamp = stamp;
    mFromIndexCache = true;
    return true;
}

void cKRDBSegmentPackedFile::WriteIndexCache() {
    cIKRDBSegment* cache = CacheSegment();
    if (!cache || mHeaderOffset != 0 || !mIndex) return;
    const uint32_t stamp = DoGetSegmentStamp();
    std::vector<cKRDBPackedEntry28> entries;
    if (mHeader.mIndexCount) mIndex->ExportEntries(entries, KeyConverter());
    // Only a state that matches the file as stored is worth keeping.
    if (stamp == 0 || entries.size() != mHeader.mIndexCount) {
        DeleteIndexCache();
        return;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kIndexCacheHeadSize) + entries.size() * kIndexCacheEntrySize + 4 +
                  mFree.Main().size() * kKRPackedHoleEntrySize);
    PutLE32(bytes, kIndexCacheVersion);
    PutLE32(bytes, stamp);
    uint8_t header[kKRPackedHeaderSize];
    mHeader.Serialize(header);
    bytes.insert(bytes.end(), header, header + sizeof header);
    for (const auto& e : entries) {
        for (uint32_t word : {e.mKey.mType, e.mKey.mGroup, e.mKey.mInstance, e.mKey.mHighInstance, e.mOffset,
                              e.mStoredSize, e.mSizeWord}) {
            PutLE32(bytes, word);
        }
    }
    PutLE32(bytes, uint32_t(mFree.Main().size()));
    for (const auto& [offset, holeSize] : mFree.Main()) {
        PutLE32(bytes, offset);
        PutLE32(bytes, holeSize);
    }
    cIKRDBRecord* record = nullptr;
    if (!cache->OpenRecord(IndexCacheKey(), &record, kKRDBAccessWrite) || !record) return;
    const bool ok = record->SetSize(0) && record->Write(bytes.data(), uint32_t(bytes.size()));
    if (ok) {
        cache->CloseRecord(record);
    } else {
        cache->AbortRecord(record);
    }
    record->Release();
}

void cKRDBSegmentPackedFile::DeleteIndexCache() {
    if (cIKRDBSegment* cache = CacheSegment()) cache->DeleteRecord(IndexCacheKey());
}
