// Listing, copying, saving and deleting records through the game resource manager.
#include "framework/com/KRCOM.h"
#include "framework/com/KRResKeyFilters.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/packagesets/INQPersistDBSegment.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRSegmentWriteAccess.h"
#include "resdb/segments/KRDBSegmentPackedFileInterface.h"
#include "resdb/persist/KRGroupResourceFile.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/persist/KRStringRefResource.h"
#include "resdb/packagesets/NQPersistSystem.h"

#include <set>

namespace {

// Files at least this large are saved without a backup in memory.
constexpr uint64_t kBackupLimit = 104857600;

// Accepts the keys of one group (and type), each key once however many segments hold it.
class cNQKeyListFilter final : public cKRResKeyFilter {
public:
    // A null type accepts every type in the group. The value is copied, so the pointer need not
    // outlive the constructor.
    cNQKeyListFilter(uint32_t group, const uint32_t* type) : mGroup(group), mMatchType(type != nullptr), mType(type ? *type : 0) {}
    bool IsAccepted(const cKRResKey* key) override {
        if (key->mGroup != mGroup || (mMatchType && key->mType != mType)) return false;
        // The insert fails for a key seen before, which rejects it. The filter therefore carries
        // state and must be new for each listing.
        return mSeen.insert(*key).second;
    }

private:
    uint32_t mGroup;
    bool mMatchType;
    uint32_t mType;
    std::set<cKRResKey> mSeen;
};

// The caller must test ok, not the bytes: an empty file gives an empty vector with ok true, and a
// failed read can return a vector of full size with ok false.
std::vector<uint8_t> ReadFile(const cKRString& path, bool& ok) {
    ok = false;
    const int64_t size = KRGetFileSize(path);
    // The limit also keeps the size within the 32 bits that Read is given.
    if (size < 0 || uint64_t(size) >= kBackupLimit) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    cKRFile file(path);
    if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareReadWrite)) return {};
    ok = bytes.empty() || file.Read(bytes.data(), uint32_t(bytes.size()));
    file.Close();
    return bytes;
}

// Puts saved bytes back through a replacement file, so a failed restore leaves the file as it was.
bool RestoreFile(const cKRString& path, const std::vector<uint8_t>& bytes) {
    cKRFile replacement;
    if (!KRCreateReplacementFile(path, replacement)) return false;
    cKRString temporary;
    replacement.GetPathCopy(temporary);
    // The replacement has to be written and closed before it is moved over the file; if either
    // step fails, only the temporary file is deleted.
    const bool written = (bytes.empty() || replacement.Write(bytes.data(), uint32_t(bytes.size()))) && replacement.Close();
    if (written && KRReplaceFile(temporary, path)) return true;
    KRDeleteFile(temporary);
    return false;
}

}  // namespace

// The index group chooses which segments to ask, while group and type choose the keys. Keys are
// added to out and the count covers all of out, so a caller who wants the number of this listing
// passes an empty list.
uint32_t cNQPersistSystem::ListKeys(cKRResKeyList& out, uint32_t indexGroup, uint32_t group, const uint32_t* type) {
    cKRAutoLock hold(SegmentListLock());
    tNQSegmentList segments;
    GetGroupSegments(indexGroup, segments);
    if (segments.empty()) return 0;
    // One filter serves all the segments; with one for each, a key held by both a folder and a
    // package would be listed twice.
    cKRAutoRef<cIKRResKeyFilter> filter(new cNQKeyListFilter(group, type));
    for (cIKRDBSegment* segment : segments) segment->GetRecordKeys(&out, filter);
    return uint32_t(out.size());
}

uint32_t cNQPersistSystem::ListGroupKeys(cKRResKeyList& out, uint32_t group) {
    return ListKeys(out, group, group, nullptr);
}

uint32_t cNQPersistSystem::ListGroupTypeKeys(cKRResKeyList& out, uint32_t group, uint32_t type) {
    // Keys in the resource folder group are also indexed under their type, which picks fewer
    // segments. For that group and type 5, the segments listed for 5 are asked, but only keys with
    // both the folder group and type 5 are accepted.
    return ListKeys(out, group == kNQResourceFolderGroup ? type : group, group, &type);
}

// Between two packed files the stored bytes are moved directly. With any other pair the content is
// read whole through a record and written to a new one in the target.
bool cNQPersistSystem::CopyRecord(const cKRResKey& sourceKey, cIKRDBSegment* source, const cKRResKey& targetKey,
                                  cIKRDBSegment* target) {
    if (!source || !target || !KRReopenForWrite(target)) return false;
    cKRAutoRef<cIKRDBSegmentPackedFile> packedSource, packedTarget;
    if (source->QueryInterface(cIKRDBSegmentPackedFile::kIID, packedSource.ReceiveVoid()) &&
        target->QueryInterface(cIKRDBSegmentPackedFile::kIID, packedTarget.ReceiveVoid())) {
        // Stored bytes move as they are: a compressed record stays compressed.
        const bool compressed = packedSource->IsCompressed(sourceKey);
        const int32_t stored = packedSource->GetStoredSize(sourceKey);
        const int32_t decompressed = source->GetRecordSize(sourceKey);
        if (stored < 0 || decompressed < 0) return false;
        std::vector<uint8_t> bytes(static_cast<size_t>(stored));
        uint32_t size = uint32_t(stored);
        // Anything but exactly the stored size counts as a failure, before the target has been
        // touched.
        if (packedSource->ReadStoredRecord(sourceKey, bytes.data(), size) != stored) return false;
        if (!packedTarget->WriteStoredRecord(targetKey, bytes.data(), size)) return false;
        // The target was given bare bytes, so it must also be told whether they are compressed and
        // how large they are when unpacked; otherwise a reader could not interpret them.
        packedTarget->SetCompressed(targetKey, compressed, uint32_t(decompressed));
        return true;
    }
    cKRAutoRef<cIKRDBRecord> from, to;
    if (!source->OpenRecord(sourceKey, from.Receive(), kKRDBAccessRead)) return false;
    if (!target->CreateRecord(targetKey, to.Receive())) {
        from->Close();
        return false;
    }
    std::vector<uint8_t> bytes(from->GetSize());
    const bool copied = (bytes.empty() || from->Read(bytes.data(), uint32_t(bytes.size()))) &&
                        (bytes.empty() || to->Write(bytes.data(), uint32_t(bytes.size())));
    from->Close();
    // A failed copy and a failed close both fall through to the abort, so a partial record is not
    // kept.
    if (copied && target->CloseRecord(to)) return true;
    target->AbortRecord(to);
    return false;
}

// Stops at the first record that fails. Those copied before it stay in the target, and the flush
// is then skipped.
bool cNQPersistSystem::ForEachSegmentKey(cIKRDBSegment* target, cIKRDBSegment* source, cIKRResKeyGroupMapper* mapper,
                                         cIKRResKeyFilter* filter) {
    if (!target || !source) return false;
    cKRResKeyList keys;
    source->GetRecordKeys(&keys, filter);
    for (const cKRResKey& key : keys) {
        // Starting from the source key means that it is kept when there is no mapper or the mapper
        // leaves it untouched.
        cKRResKey mapped = key;
        if (mapper) mapper->MapKey(key, mapped);
        if (!CopyRecord(key, source, mapped, target)) return false;
    }
    target->Flush();
    return true;
}

// A null segment means that the best one in the key's group is chosen. The resource is removed
// under its key before the checks that can refuse the save, so this has happened even when false
// is returned.
bool cNQPersistSystem::SaveResourceInSegment(cIKRPersistResource* resource, cIKRDBSegment* segment) {
    if (!resource) return false;
    cKRResKey key;
    resource->GetKey(&key);
    RemoveResource(key);
    cKRAutoRef<cIKRDBSegment> chosen(segment);
    if (!chosen && !OpenInBestGroupSegment(key, cIKRDBSegment::kIID, chosen.ReceiveVoid())) return false;
    if (!CanWriteSegment(chosen) || !KRReopenForWrite(chosen)) return false;
    const bool saved = SaveResource(resource, key, chosen);
    // The saved key may bring a new group to the segment. The index is refreshed only if the key's
    // group is not listed yet, which spares listing all keys on each save.
    if (saved) EnsureSegmentIndexed(chosen, key, true);
    return saved;
}

// Only the first segment found loses its record, so a copy in a later segment answers the next
// lookup. The result is true even if no record was found or its segment cannot be written.
bool cNQPersistSystem::DeleteResource(const cKRResKey& key) {
    cKRAutoRef<cIKRDBSegment> segment;
    if (FindSegmentForKey(key, segment.Receive()) && CanWriteSegment(segment) && KRReopenForWrite(segment))
        segment->DeleteRecord(key);
    RemoveResource(key);
    return true;
}

// Opens a batch on each segment that has none. On failure the batches already opened stay open,
// for UndoSegmentChanges to discard.
bool cNQPersistSystem::CheckSegments(const std::vector<cINQPersistDBSegment*>& segments) {
    bool result = true;
    for (cINQPersistDBSegment* segment : segments) {
        if (!result) break;
        if (segment && !segment->IsInBatch()) result = segment->BeginBatch();
    }
    return result;
}

bool cNQPersistSystem::UndoSegmentChanges(const std::vector<cINQPersistDBSegment*>& segments) {
    bool result = true;
    for (cINQPersistDBSegment* segment : segments) {
        if (!result) break;
        if (segment && segment->IsInBatch()) result = segment->DiscardBatch(false);
    }
    return result;
}

// Commits the changed segments in order. If one fails, the open batches are discarded and the
// backed-up files are put back, including those committed earlier in this call.
bool cNQPersistSystem::SaveSegments(const std::vector<cINQPersistDBSegment*>& segments, bool backup) {
    struct sBackup {
        cINQPersistDBSegment* segment;
        cKRString path;
        std::vector<uint8_t> bytes;
    };
    std::vector<sBackup> backups;
    if (backup && !segments.empty() && segments.front()) {
        cKRString first;
        segments.front()->GetSegment()->GetPath(first);
        // The first segment's file decides for the whole call: at 104857600 bytes or more, or with
        // no readable size, no backups are made, while one byte less keeps them on.
        backup = KRGetFileSize(first) >= 0 && uint64_t(KRGetFileSize(first)) < kBackupLimit;
    }
    bool result = true;
    for (cINQPersistDBSegment* segment : segments) {
        if (!result) break;
        if (!segment || !segment->IsInBatch() || segment->IsClean()) continue;
        cKRAutoRef<cIKRDBSegmentPackedFile> packed;
        // Only packed files are backed up, since a backup is the bytes of a single file. Other
        // segments have just their batch to discard.
        if (backup && segment->GetSegment()->QueryInterface(cIKRDBSegmentPackedFile::kIID, packed.ReceiveVoid())) {
            sBackup saved{segment, {}, {}};
            segment->GetSegment()->GetPath(saved.path);
            bool read = false;
            saved.bytes = ReadFile(saved.path, read);
            // A file that cannot be backed up, also because of its size, fails the save before its
            // own commit.
            if (!read) {
                result = false;
                break;
            }
            // Stored before the commit, so a commit that fails halfway is restored too.
            backups.push_back(std::move(saved));
        }
        result = segment->CommitBatch();
    }
    if (!result) {
        UndoSegmentChanges(segments);
        for (sBackup& saved : backups) {
            cIKRDBSegment* segment = saved.segment->GetSegment();
            // The segment lets go of its file before the old bytes replace it, and opening it
            // again afterwards makes it work from the restored file.
            segment->Close();
            RestoreFile(saved.path, saved.bytes);
            segment->Open(true, true);
        }
    }
    return result;
}

int32_t cNQPersistSystem::LoadResourceByKey(uint32_t type, cIKRGroupResourceFile* file, uint32_t instance,
                                            uint32_t iid, void** out) {
    if (!file) return kNQStatusMissingArgument;
    // Only the low 16 bits of the instance count: 0x12345 becomes 0x2345.
    const cKRResKey key{type, file->GetGroupID(), instance & 0xffff, 0};
    if (GetResource(key, iid, out, 0, 0)) return kNQStatusOk;
    // Asked only after loading failed, to tell a record that exists but could not be loaded from
    // one that is not there.
    return HasRecord(key) ? kNQStatusFailed : kNQStatusNotFound;
}

bool cNQPersistSystem::OpenGroupRecord(cIKRGroupResourceFile* file, uint32_t type, uint32_t instance, uint32_t iid,
                                       void** out, int32_t& status) {
    if (!file || !out) {
        status = kNQStatusMissingArgument;
        return false;
    }
    cKRAutoRef<cIKRDBMemoryRecord> record;
    if (!file->OpenRecord(type, instance, record.Receive())) {
        status = kNQStatusNotFound;
        return false;
    }
    // The record was found at this point, so a failure means that it lacks the requested interface
    // and gets its own status.
    const bool answered = record->QueryInterface(iid, out);
    status = answered ? kNQStatusOk : kNQStatusQueryFailed;
    return answered;
}

bool cNQPersistSystem::WriteResourceRecord(cIKRGroupResourceFile* file, cIKRDBMemoryRecord* record, uint32_t type,
                                           uint32_t instance, const char* name) {
    if (!file || !record) return false;
    return file->WriteRecord(record, type, instance, cKRString(name), 1) == kNQStatusOk;
}

// The factory writes the resource into a record in memory first, so the group file is not touched
// if that step fails.
int32_t cNQPersistSystem::SaveResourceToKey(cIKRPersistResource* resource, cIKRGroupResourceFile* file,
                                            uint32_t instance) {
    if (!resource || !file) return kNQStatusFailed;
    cKRAutoRef<cIKRDBMemoryRecord> record;
    if (!CreateMemoryRecord(cIKRDBMemoryRecord::kIID, record.ReceiveVoid())) return kNQStatusFailed;
    const uint32_t type = resource->GetType();
    record->SetKey({type, file->GetGroupID(), instance & 0xffff, 0});
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    if (!GetFactoryForResource(resource, factory.Receive()) || !factory->WriteResource(resource, record->GetDBRecord()))
        return kNQStatusFailed;
    return WriteResourceRecord(file, record, type, instance, nullptr) ? kNQStatusOk : kNQStatusFailed;
}

// A cached key is answered by GetResource. Otherwise a new reference is made without looking for a
// stored record.
bool cNQPersistSystem::LoadOrCreateStringRef(const cKRResKey& key, uint32_t iid, void** out) {
    if (IsCached(key)) return GetResource(key, iid, out, 0, 0);
    cKRAutoRef<cIKRPersistResource> reference;
    if (!KRCreateInstance(cKRStringRefResource::kCLSID, reference.Receive())) return false;
    // AddResource receives only the object, so the key must be set before it.
    reference->SetKey(key);
    AddResource(reference);
    return reference->QueryInterface(iid, out);
}
