// Writing a packed file: record handles, commits, compression choice, import/export and
// the free-space allocator.

#include "resdb/segments/KRDBSegmentPackedFile.h"

#include "framework/files/KRDirectory.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRLZ.h"
#include "framework/files/KRPath.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/segments/KRDBRecordFile.h"
#include "resdb/segments/KRDBSegmentPackedFileMemoryRecord.h"
#include "resdb/segments/KRDBSegmentPackedFileRecord.h"
#include "resdb/segments/KRDBSegmentPackedFileWindowRecord.h"

#include <algorithm>

namespace {

// Both bounds are inclusive: records of 50 to 16000000 bytes are candidates for compression.
constexpr uint32_t kCompressMinimum = 50;
constexpr uint32_t kCompressMaximum = 16000000;
constexpr uint32_t kFastModeAbove = 250000;
// Compressed bytes are kept when they are below this share of the original: 1000 bytes must shrink
// to 799 or fewer.
constexpr float kCompressKeepRatio = 0.8f;
constexpr uint32_t kCopyPiece = 16384;

}  // namespace

bool cKRDBSegmentPackedFile::IsRecordOpen(const cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    return FindOpenRecord(key) != nullptr;
}

bool cKRDBSegmentPackedFile::CreateRecordFile(cIKRDBRecord* record, cIKRFile** file) {
    cKRAutoLock hold(SegmentLock());
    if (!record || !file) return false;
    auto* recordFile = new cKRDBRecordFile(record);
    // This reference goes to the caller, who has to release the file object.
    recordFile->AddRef();
    *file = recordFile;
    return true;
}

// Serves a read from the state behind a handle already open on the key, from a buffer holding the
// whole decompressed or small record, or through a window over a large plain record. A request
// with the write bit goes to OpenRecordForWrite even when the read bit is set too.
bool cKRDBSegmentPackedFile::DoOpenRecord(const cKRResKey& key, cIKRDBRecord** out, uint32_t access) {
    EnsureOpen();
    if (!out || !IsOpen()) return false;
    if (access & kKRDBAccessWrite) return OpenRecordForWrite(key, out);
    if (!(access & kKRDBAccessRead)) return false;

    cKRDBPackedFileRecordBase* record = nullptr;
    if (auto* open = FindOpenRecord(key)) {
        // A reader cannot join a writer: the open fails until the writing handle is closed or
        // aborted.
        if (open->GetAccessMode() & kKRDBAccessWrite) return false;
        if (open->GetKind() == cKRDBPackedFileRecordBase::kMemory) {
            // A second reader gets a handle of its own over the first one's buffer, so the record
            // is not loaded or decompressed again.
            auto* memory = static_cast<cKRDBSegmentPackedFileMemoryRecord*>(open);
            if (!memory->GetBuffer()) return false;
            record = new cKRDBSegmentPackedFileMemoryRecord(memory->GetBuffer(), memory->GetBuffer()->Size(), key,
                                                            GetSegment(), this);
        } else if (open->GetKind() == cKRDBPackedFileRecordBase::kWindow) {
            auto* window = static_cast<cKRDBSegmentPackedFileWindowRecord*>(open);
            // The new handle has its own position and window over the same stored range. GetSize
            // gives the true size here because a handle still in the table has not been detached.
            record = new cKRDBSegmentPackedFileWindowRecord(window->GetStoredOffset(), window->GetSize(), key,
                                                            GetSegment(), this);
        } else {
            return false;
        }
    } else {
        const cKRDBPackedFoundEntry* found = Find(key);
        if (!found) return false;
        // Copied by value, so that the steps below do not depend on what the pointer leads to
        // later.
        const cKRDBPackedFoundEntry entry = *found;
        if (entry.IsCompressed()) {
            // The size comes from the index of the file, so it is checked before it decides how
            // much memory to allocate.
            if (entry.DecompressedSize() > kKRPackedMaxDecompressedSize) {
                Problem("compressed record %s: decompressed size %u is above %u", KRResKeyText(key).c_str(),
                        unsigned(entry.DecompressedSize()), unsigned(kKRPackedMaxDecompressedSize));
                return false;
            }
            cKRDBPackedSharedBuffer* buffer = cKRDBPackedSharedBuffer::Create(entry.DecompressedSize());
            if (!buffer) return false;
            // A local reference for the time of loading: on failure its release gives the buffer
            // up, on success it is dropped once the record has been built on the buffer.
            buffer->AddRef();
            if (!DecompressEntry(entry, buffer->Bytes(), buffer->Size())) {
                buffer->Release();
                return false;
            }
            record = new cKRDBSegmentPackedFileMemoryRecord(buffer, buffer->Size(), key, GetSegment(), this);
            buffer->Release();
        } else if (entry.mStoredSize > kSmallRecordLimit) {
            // Large plain records are not loaded on opening; the handle needs just the place and
            // size and reads from the file on demand.
            record = new cKRDBSegmentPackedFileWindowRecord(entry.mOffset, entry.mStoredSize, key, GetSegment(), this);
        } else {
            cKRDBPackedSharedBuffer* buffer = cKRDBPackedSharedBuffer::Create(entry.mStoredSize);
            if (!buffer) return false;
            buffer->AddRef();
            // An empty record has nothing to read, so it opens without touching the file.
            if (entry.mStoredSize && !ReadRecordBytes(buffer->Bytes(), entry.mOffset, entry.mStoredSize)) {
                buffer->Release();
                return false;
            }
            record = new cKRDBSegmentPackedFileMemoryRecord(buffer, buffer->Size(), key, GetSegment(), this);
            buffer->Release();
        }
    }
    record->AddRef();  // the table's reference
    // The key may already be in the table for another reader, which is why CloseOrAbort looks for
    // the handle by its pointer and not by key alone.
    mOpenRecords.emplace(key, record);
    record->AddRef();  // the caller's
    *out = static_cast<cIKRDBRecord*>(record);
    return true;
}

// Gives exclusive access: the open fails when the key has a handle of either sort. The existing
// content is loaded into the writable record, and the stored entry stays in the index until the
// commit replaces it.
bool cKRDBSegmentPackedFile::OpenRecordForWrite(const cKRResKey& key, cIKRDBRecord** out) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    if (!out || !IsOpenForWrite() || FindOpenRecord(key)) return false;
    const cKRDBPackedFoundEntry* found = Find(key);
    // Opening a missing key for writing creates it, so callers need not know whether the record
    // exists.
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
        // The constructor cannot return a failure, so it is asked for here. The record is not in
        // the table yet; taking and dropping one reference disposes of it through its own
        // counting.
        if (record->LoadFailed()) {
            record->AddRef();
            record->Release();
            return false;
        }
    }
    // Two references are taken, as in DoOpenRecord: this one for the table, the one below for the
    // caller.
    record->AddRef();
    mOpenRecords.emplace(key, record);
    record->AddRef();
    *out = static_cast<cIKRDBRecord*>(record);
    return true;
}

// Creates an empty writable record for a key that is neither stored nor open. The index is not
// touched here: the entry appears when the record is committed, so aborting the handle leaves no
// trace of the key.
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

// Ends one handle, storing its content first when asked to and when it is a writable one. The
// handle is closed even if the commit fails; the result then tells the caller that the content was
// not stored. A handle that is not in the table gives false and stays as it is.
bool cKRDBSegmentPackedFile::CloseOrAbort(cIKRDBRecord* handle, bool commit) {
    if (!handle || !IsOpen()) return false;
    // Copied because the key is needed for the lookup independently of the handle's own state.
    const cKRResKey key = *handle->GetKey();
    auto range = mOpenRecords.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        cKRDBPackedFileRecordBase* record = it->second;
        if (static_cast<cIKRDBRecord*>(record) != handle) continue;
        bool result = true;
        if (commit && (record->GetAccessMode() & kKRDBAccessWrite) &&
            record->GetKind() == cKRDBPackedFileRecordBase::kWritable) {
            // Must come before Detach, which ends the record's access while the commit still needs
            // its size and content.
            result = CommitRecord(static_cast<cKRDBSegmentPackedFileRecord*>(record));
        }
        // The table entry goes first, then the table's reference. The caller's own reference
        // remains, so its pointer leads to a detached record until it is released.
        mOpenRecords.erase(it);
        record->Detach();
        record->Release();
        return result;
    }
    return false;
}

bool cKRDBSegmentPackedFile::DoCloseRecord(cIKRDBRecord* record) { return CloseOrAbort(record, true); }

bool cKRDBSegmentPackedFile::DoAbortRecord(cIKRDBRecord* record) { return CloseOrAbort(record, false); }

// Stores the content of a writable record as empty, compressed or plain, in that order of choice.
// New bytes go to a newly reserved block, and the index is switched to it after they are written,
// so a failed write leaves the previous entry in place.
bool cKRDBSegmentPackedFile::CommitRecord(cKRDBSegmentPackedFileRecord* record) {
    if (!IsOpenForWrite()) return false;
    const cKRResKey key = *record->GetKey();
    const uint32_t size = record->GetSize();
    // The mask covers the bits that InsertEntry keeps of a size, so a larger size could not be
    // represented in an entry.
    if (size > kKRPackedSizeMask) {
        Problem("cannot store %s: size %u is above %u", KRResKeyText(key).c_str(), unsigned(size), unsigned(kKRPackedSizeMask));
        return false;
    }
    // An empty record takes no space in the file: it exists as an index entry with offset and
    // sizes of zero.
    if (size == 0) {
        MakeIndexEditable();
        RemoveEntry(key);
        InsertEntry(key, {0, 0, 0});
        return true;
    }
    if (ShouldCompress(key, size)) {
        std::vector<uint8_t> content;
        // The codec needs the content as one block of memory, whereas the plain path below lets
        // the record write itself to the file.
        if (!record->ReadAll(content)) {
            Problem("cannot store %s: its %u bytes cannot be read back", KRResKeyText(key).c_str(), unsigned(size));
            return false;
        }
        std::vector<uint8_t> compressed = TryCompress(content.data(), size);
        // An empty result means that compression did not pay off, and the record goes on to be
        // stored plain.
        if (!compressed.empty()) return StoreBytes(key, compressed.data(), uint32_t(compressed.size()), size);
    }
    // Done before ReserveSpace, which in busy mode frees the block holding the stored index.
    MakeIndexEditable();
    uint32_t offset = 0;
    if (!ReserveSpace(offset, size)) {
        Problem("cannot store %s: no room for %u bytes in the package", KRResKeyText(key).c_str(), unsigned(size));
        return false;
    }
    if (!record->WriteToSegment(offset, size)) {
        // No entry refers to the block yet, so it can be given back at once.
        mFree.FreeSpace(offset, size);
        Problem("cannot store %s: writing %u bytes at %u failed", KRResKeyText(key).c_str(), unsigned(size), unsigned(offset));
        return false;
    }
    // The result is ignored because a newly created key has no old entry to remove.
    RemoveEntry(key);
    // Plain records carry the same number as stored and decompressed size; compressed ones get two
    // different numbers through StoreBytes.
    InsertEntry(key, {offset, size, size});
    return true;
}

bool cKRDBSegmentPackedFile::VerifyCompressedRecords() { return VerifyCompressedRecordsBesides({}); }

// Decompresses the compressed entries to prove that they can be read, leaving out those whose keys
// the caller has already read whole. Stops with false at the first one that fails.
bool cKRDBSegmentPackedFile::VerifyCompressedRecordsBesides(const cKRResKeyList& readWhole) {
    cKRAutoLock hold(SegmentLock());
    if (!CheckCompressedDirectory()) return false;
    std::vector<cKRDBPackedEntry28> entries;
    mIndex->ExportEntries(entries, nullptr);
    cKRResKeyList read;
    for (const auto& e : entries) {
        const cKRDBPackedFoundEntry entry{e.mOffset, e.mStoredSize, e.mSizeWord};
        if (!entry.IsCompressed()) continue;
        // The list is copied and sorted when the first compressed entry turns up, so a package
        // without such entries does not pay for it. Sorting is required by the binary search in
        // WasReadWhole.
        if (read.empty() && !readWhole.empty()) {
            read = readWhole;
            std::sort(read.begin(), read.end());
        }
        if (WasReadWhole(e.mKey, entry, read)) continue;
        // The clamp keeps a damaged size in the index from causing a huge allocation.
        std::vector<uint8_t> bytes(std::min(entry.DecompressedSize(), kKRPackedMaxDecompressedSize));
        if (!DecompressEntry(entry, bytes.data(), uint32_t(bytes.size()))) return false;
    }
    return true;
}

// A read of the key decompressed the very entry a read finds for it; one of several
// entries with the key, which no read reaches, is checked on its own.
bool cKRDBSegmentPackedFile::WasReadWhole(const cKRResKey& key, const cKRDBPackedFoundEntry& entry,
                                          const cKRResKeyList& sortedReadWhole) const {
    if (!std::binary_search(sortedReadWhole.begin(), sortedReadWhole.end(), key)) return false;
    // The key alone does not prove it: offset, stored size and size word must all match the entry
    // that a lookup returns.
    const cKRDBPackedFoundEntry* found = Find(key);
    return found && found->mOffset == entry.mOffset && found->mStoredSize == entry.mStoredSize &&
           found->mSizeWord == entry.mSizeWord;
}

// An open handle blocks direct writes and deletes of its key; otherwise a writer's later commit
// would replace what was written in between.
bool cKRDBSegmentPackedFile::CanWrite(const cKRResKey& key) {
    EnsureOpen();
    return IsOpenForWrite() && !FindOpenRecord(key);
}

// Directory records are excluded whatever the settings. For other records within the size bounds,
// one match is enough: the setting for the whole package, the type or the group.
bool cKRDBSegmentPackedFile::ShouldCompress(const cKRResKey& key, uint32_t size) const {
    if (size < kCompressMinimum || size > kCompressMaximum || key.mType == kKRPackedDirectoryType) return false;
    return mCompressAll || mCompressTypes.count(key.mType) || mCompressGroups.count(key.mGroup);
}

// Returns the compressed bytes, or an empty vector when the data should be stored plain. Callers
// treat the empty result as a choice and not as an error.
std::vector<uint8_t> cKRDBSegmentPackedFile::TryCompress(const void* data, uint32_t size) const {
    std::vector<uint8_t> out;
    if (size < kCompressMinimum || size > kCompressMaximum) return out;
    cKRLZCodec codec;
    // Larger inputs trade compression for speed.
    codec.SetFastMode(size > kFastModeAbove);
    // Sized for the codec's worst case, then cut to the real length once that is known.
    out.resize(codec.GetMaxCompressedSize(size));
    uint32_t compressedSize = 0;
    // Written as a negated "less than", so a result of exactly the limit is rejected: 800 of 1000
    // bytes is stored plain.
    if (!codec.Compress(data, size, out.data(), compressedSize) || compressedSize == 0 ||
        !(float(compressedSize) / float(size) < kCompressKeepRatio)) {
        return {};
    }
    out.resize(compressedSize);
    return out;
}

// Takes the key out of the index and hands its block to the free-space list. Returns false, with
// nothing released, when the index has no matching entry.
bool cKRDBSegmentPackedFile::RemoveEntry(const cKRResKey& key) {
    MakeIndexEditable();
    cKRDBPackedFoundEntry removed;
    if (!mIndex->Remove(key, removed, mMatchAnyHigh, mFallBackToZero)) return false;
    CountKey(key, -1);
    // The allocator is told whether the entry was uncommitted, because a block that a committed
    // entry used may have to be treated differently from one written since.
    mFree.ReleaseSpace(removed.mOffset, removed.mStoredSize, !removed.IsCommitted(), Deferred());
    mIndexDirty = true;
    return true;
}

void cKRDBSegmentPackedFile::InsertEntry(const cKRResKey& key, const cKRDBPackedFoundEntry& entry) {
    MakeIndexEditable();
    cKRDBPackedFoundEntry uncommitted = entry;
    // Clears the bits above the size, so a new entry starts out as uncommitted even if the caller
    // passed a size word with flags.
    uncommitted.mSizeWord &= kKRPackedSizeMask;
    mIndex->Insert(key, uncommitted);
    CountKey(key, 1);
    mIndexDirty = true;
}

// Writes ready bytes to a new block and points the key at it. The two sizes tell the forms apart:
// plain data passes its size twice, while 1000 bytes compressed to 600 pass 600 and 1000.
bool cKRDBSegmentPackedFile::StoreBytes(const cKRResKey& key, const void* bytes, uint32_t storedSize,
                                        uint32_t decompressedSize) {
    if (storedSize > kKRPackedSizeMask || decompressedSize > kKRPackedSizeMask) {
        Problem("cannot store %s: size %u is above %u", KRResKeyText(key).c_str(),
                unsigned(std::max(storedSize, decompressedSize)), unsigned(kKRPackedSizeMask));
        return false;
    }
    MakeIndexEditable();
    // No block is reserved for zero bytes; the index entry alone stands for the record.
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
    // The old entry goes after the new bytes are in the file, so its block cannot be picked for
    // them by the reservation above.
    RemoveEntry(key);
    InsertEntry(key, {offset, storedSize, decompressedSize});
    return true;
}

bool cKRDBSegmentPackedFile::DoWriteRecord(const cKRResKey& key, const void* data, uint32_t size) {
    // A null pointer is accepted together with size zero, which stores an empty record.
    if (!CanWrite(key) || (size && !data)) return false;
    if (ShouldCompress(key, size)) {
        std::vector<uint8_t> compressed = TryCompress(data, size);
        if (!compressed.empty()) return StoreBytes(key, compressed.data(), uint32_t(compressed.size()), size);
    }
    return StoreBytes(key, data, size, size);
}

// Stores the bytes as given, even when the compression settings would pick this key.
bool cKRDBSegmentPackedFile::WriteStoredRecord(const cKRResKey& key, const void* data, uint32_t size) {
    cKRAutoLock hold(SegmentLock());
    if (!CanWrite(key) || (size && !data)) return false;
    return StoreBytes(key, data, size, size);
}

bool cKRDBSegmentPackedFile::DoDeleteRecord(const cKRResKey& key) {
    // A record that is open, for reading or writing, cannot be deleted.
    if (!CanWrite(key)) return false;
    return RemoveEntry(key);
}

// Stores a file from disk as the key's record. A file to be compressed is loaded whole; another is
// copied in pieces, so its size does not determine the memory used.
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
    // The length is checked as a 64-bit value before it is narrowed, so a file above 4 GiB cannot
    // pass as a small one.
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
        // The content is already in memory, so it is stored from there and the file is not read a
        // second time.
        return StoreBytes(key, content.data(), size, size);
    }
    MakeIndexEditable();
    uint32_t offset = 0;
    if (!ReserveSpace(offset, size)) {
        Problem("cannot import %s: no room for %u bytes in the package", path.CStr(), unsigned(size));
        return false;
    }
    std::vector<uint8_t> piece(kCopyPiece);
    // Reading must start at the first byte, and a start position other than 0 counts as a failed
    // copy.
    bool ok = source.SeekToBegin() == 0;
    for (uint32_t done = 0; ok && done < size;) {
        // A file of 40000 bytes is copied as 16384, 16384 and 7232 bytes.
        const uint32_t n = std::min(kCopyPiece, size - done);
        ok = source.Read(piece.data(), n) && WriteFileBytes(piece.data(), offset + done, n);
        done += n;
    }
    if (!ok) {
        mFree.FreeSpace(offset, size);
        Problem("cannot import %s: copying its %u bytes into the package failed", path.CStr(), unsigned(size));
        return false;
    }
    // The copy is complete at this point; until here the key still had its previous record.
    RemoveEntry(key);
    InsertEntry(key, {offset, size, size});
    return true;
}

// Writes the record's content, decompressed where needed, to a file. Goes through an ordinary read
// handle, so it fails while the key is open for writing.
bool cKRDBSegmentPackedFile::ExportRecord(const cKRResKey& key, const cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    // A negative size means that there is no such record; checking first avoids creating
    // directories for nothing.
    if (DoGetRecordSize(key) < 0) return false;
    cKRString target;
    // When no full path can be made, the path is used as it was given.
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
    // The name is copied while the file is open, as it is needed after Close for the replacement
    // or the deletion.
    const cKRString temporary(*file.GetPath());
    cIKRDBRecord* record = nullptr;
    bool ok = OpenRecord(key, &record, kKRDBAccessRead);
    if (ok) {
        uint8_t piece[1024];
        const uint32_t size = record->GetSize();
        // An empty record skips the loop and is exported as an empty file.
        for (uint32_t done = 0; ok && done < size;) {
            const uint32_t n = std::min<uint32_t>(sizeof piece, size - done);
            ok = record->Read(piece, n) && file.Write(piece, n);
            done += n;
        }
        // Closing drops the table's reference and detaches the record; the release below drops the
        // one that OpenRecord gave to this method.
        CloseRecord(record);
        record->Release();
    }
    // Close stands first so that it runs even after a failed copy; its own failure counts too,
    // because the file may then be incomplete.
    ok = file.Close() && ok;
    if (ok && !KRReplaceFile(temporary, target)) {
        Problem("cannot export %s: %s cannot be replaced", KRResKeyText(key).c_str(), target.CStr());
        ok = false;
    } else if (!ok) {
        Problem("cannot export %s to %s: the record cannot be read or written", KRResKeyText(key).c_str(),
                target.CStr());
    }
    // Reached after a failed copy as well as a failed replacement, so the temporary file is not
    // left behind.
    if (!ok) KRDeleteFile(temporary);
    return ok;
}

// Finds a place for a new block. When holes may be reused and busy mode is on, it first marks the
// file as being changed and gives up the stored hole table and index, whose blocks then become
// available as well.
bool cKRDBSegmentPackedFile::ReserveSpace(uint32_t& offset, uint32_t size) {
    cKRAutoLock hold(SegmentLock());
    if (!IsOpenForWrite()) return false;
    const bool reuse = (mOptions & kKRPackedOptionReuseHoles) != 0;
    if (reuse && (mOptions & kKRPackedOptionBusyMode)) {
        // The busy mark replaces the first four bytes of the file. The dirty flag keeps later
        // calls from writing it again.
        if (!mHeaderDirty) {
            const uint32_t busy = kKRPackedBusyMagic;
            uint8_t bytes[4];
            KRWriteLE32(bytes, busy);
            WriteFileBytes(bytes, 0, 4);
            mHeaderDirty = true;
        }
        // The header forgets the stored hole table as its block is freed, so the same block cannot
        // be freed twice. The free list is marked dirty because the header no longer points to a
        // stored copy.
        if (mHeader.mHoleSize) {
            if (mHeader.mHoleOffset) mFree.FreeSpace(mHeader.mHoleOffset, mHeader.mHoleSize);
            mHeader.mHoleCount = mHeader.mHoleOffset = mHeader.mHoleSize = 0;
            mHeaderDirty = true;
            mFree.mDirty = true;
        }
        // The same for the stored index: its block is freed once, and the index is marked as
        // having to be stored anew.
        if (mHeader.mIndexSize) {
            if (mHeader.mIndexOffset) mFree.FreeSpace(mHeader.mIndexOffset, mHeader.mIndexSize);
            mHeader.mIndexCount = mHeader.mIndexOffset = mHeader.mIndexSize = 0;
            mHeaderDirty = true;
            mIndexDirty = true;
        }
    }
    return mFree.Allocate(*mFile, size, reuse, offset);
}

bool cKRDBSegmentPackedFile::FreeSpace(uint32_t offset, uint32_t size) {
    cKRAutoLock hold(SegmentLock());
    mFree.FreeSpace(offset, size);
    return true;
}

bool cKRDBSegmentPackedFile::GetFreeSpace(uint32_t& count, uint64_t& bytes) {
    cKRAutoLock hold(SegmentLock());
    // Both results are cleared first, so they hold zero when the package is not open.
    count = 0;
    bytes = 0;
    if (!IsOpen()) return false;
    mFree.Totals(count, bytes);
    return true;
}
