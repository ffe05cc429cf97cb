// Copying and moving records between a packed file and another segment. Between two packed
// files a compressed record travels as stored, without being decompressed.

#include "resdb/segments/KRDBSegmentPackedFile.h"

#include "framework/com/KRAutoRef.h"
#include "framework/threads/KRAutoLock.h"

#include <vector>

namespace {

// The result is null when the segment is null or does not offer the packed-file interface;
// otherwise it holds a reference for as long as the caller keeps it.
cKRAutoRef<cIKRDBSegmentPackedFile> PackedFileOf(cIKRDBSegment* segment) {
    cKRAutoRef<cIKRDBSegmentPackedFile> packed;
    if (segment) segment->QueryInterface(cIKRDBSegmentPackedFile::kIID, packed.ReceiveVoid());
    return packed;
}

// The stored bytes of a compressed record, marked compressed in the target.
bool CopyStored(cIKRDBSegmentPackedFile* source, cIKRDBSegmentPackedFile* target, const cKRResKey& key) {
    const int32_t stored = source->GetStoredSize(key);
    const int32_t decompressed = source->GetSegment()->GetRecordSize(key);
    // Only a record that really shrank travels this way. With 400 stored and 1000 decompressed
    // bytes it goes on; with 1000 and 1000 it gives up, and CopyRecord falls back to CopyWhole.
    if (stored <= 0 || decompressed <= stored) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(stored));
    uint32_t size = uint32_t(stored);
    if (source->ReadStoredRecord(key, bytes.data(), size) != stored || size != uint32_t(stored)) return false;
    if (!target->WriteStoredRecord(key, bytes.data(), size)) return false;
    // The stored bytes are written first, then marked with their decompressed size, 1000 for the
    // 400 bytes in the example above.
    target->SetCompressed(key, true, uint32_t(decompressed));
    return true;
}

// The whole record through the segments' own reads and writes (the target compresses by
// its own rules).
bool CopyWhole(cIKRDBSegment* source, cIKRDBSegment* target, const cKRResKey& key) {
    const int32_t total = source->GetRecordSize(key);
    if (total < 0) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    uint32_t size = uint32_t(total);
    // An empty record skips the read and is written as zero bytes. For others both the result and
    // the size must match the full length, so a short read never reaches the target.
    if (total && (source->ReadRecord(key, bytes.data(), size) != total || size != uint32_t(total))) return false;
    return target->WriteRecord(key, bytes.data(), size);
}

}  // namespace

bool cKRDBSegmentPackedFile::CopyRecord(cIKRDBSegment* other, const cKRResKey& key, bool fromOther, bool keepSource) {
    cKRAutoLock hold(SegmentLock());
    if (!other) return false;
    cIKRDBSegment* source = fromOther ? other : GetSegment();
    cIKRDBSegment* target = fromOther ? GetSegment() : other;
    // Asked first because a size alone cannot tell a missing record from an empty one: a file set,
    // for example, answers 0 for both.
    if (!source->HasRecord(key)) return false;
    const auto otherPacked = PackedFileOf(other);
    cIKRDBSegmentPackedFile* sourcePacked = fromOther ? otherPacked.Get() : this;
    // One of these two pointers is null when the other segment is not a packed file, so
    // otherPacked must be tested before either is used.
    cIKRDBSegmentPackedFile* targetPacked = fromOther ? this : otherPacked.Get();
    bool copied = false;
    if (otherPacked && sourcePacked->IsCompressed(key)) copied = CopyStored(sourcePacked, targetPacked, key);
    if (!copied) copied = CopyWhole(source, target, key);
    // The source record is deleted only after a successful copy, and the returned value speaks for
    // the copy alone, not for the deletion.
    if (copied && !keepSource) source->DeleteRecord(key);
    return copied;
}

uint32_t cKRDBSegmentPackedFile::TransferRecords(cIKRDBSegment* other, cIKRResKeyFilter* filter, bool fromOther,
                                                 bool keepSource) {
    cKRAutoLock hold(SegmentLock());
    if (!other) return 0;
    cKRDBSegmentLock holdOther(other);
    cKRResKeyList keys;
    if (fromOther) {
        other->GetRecordKeys(&keys, filter);
    } else {
        DoGetRecordKeys(&keys, filter);
    }
    uint32_t count = 0;
    // The keys were gathered before the first copy, so records deleted from the source during a
    // move do not disturb this loop. CopyRecord takes this file's lock again while it is held
    // here.
    for (const cKRResKey& key : keys) {
        if (CopyRecord(other, key, fromOther, keepSource)) ++count;
    }
    return count;
}

// Records that move leave their source only after their new home is written, so a failed
// write of either file loses nothing.
int32_t cKRDBSegmentPackedFile::TransferRecordsWithFile(const cKRString& path, cIKRResKeyFilter* filter, bool fromOther,
                                                        bool keepSource) {
    cKRAutoLock hold(SegmentLock());
    // The other file is written only when records go into it or leave it.
    const bool write = !fromOther || !keepSource;
    auto* other = new cKRDBSegmentPackedFile();
    other->AddRef();
    int32_t result = -1;
    if (other->Init() && other->SetPath(path)) {
        if (!write) other->SetResetDamagedFile(0);
        if (other->Open(true, write)) {
            cKRResKeyList keys, copied;
            {
                cKRDBSegmentLock holdOther(other);
                if (fromOther) {
                    other->GetRecordKeys(&keys, filter);
                } else {
                    DoGetRecordKeys(&keys, filter);
                }
                for (const cKRResKey& key : keys) {
                    // Passing true keeps the source record even for a move; the deletion waits
                    // until the target has been flushed below.
                    if (CopyRecord(other, key, fromOther, true)) copied.push_back(key);
                }
            }
            bool ok = true;
            if (!keepSource) {
                cIKRDBSegment* target = fromOther ? GetSegment() : other->GetSegment();
                cIKRDBSegment* source = fromOther ? other->GetSegment() : GetSegment();
                // Nothing is deleted if the flush fails, so a failed move leaves the records in
                // their source. Only the keys in copied are deleted: if 4 of 5 records were
                // copied, the fifth stays.
                ok = target->Flush();
                for (size_t i = 0; ok && i < copied.size(); ++i) source->DeleteRecord(copied[i]);
            }
            // Close stands first in the condition so that it runs even when the flush has failed.
            // Either failure leaves the result at -1.
            if (!other->Close() || !ok) {
                Problem("the records transferred with %s cannot be written", path.CStr());
            } else {
                result = int32_t(copied.size());
            }
        }
    }
    // Failures above only skip the nested blocks, so each path ends here and gives back the
    // reference taken after construction.
    other->Shutdown();
    other->Release();
    return result;
}
