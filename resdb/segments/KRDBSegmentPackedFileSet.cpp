/*
 * Presents the packed files found under one folder as a single segment for reading. Open lists the
 * matching files, opens a segment for each and fills a key map as it goes, so a later file takes
 * over a key from an earlier one. Calls about a single record look the key up in that map and are
 * forwarded, while listing and copying walk the file list itself and can meet one key several
 * times. The list owns a reference to each segment and the map only borrows pointers, so closing
 * empties both together. Folder, filter and segment id take effect at the next Open.
 */
#include "resdb/segments/KRDBSegmentPackedFileSet.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRDirectory.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <vector>

namespace {

const char* kLogGroup = "KRDBSegmentPackedFileSet";
constexpr int32_t kProblemMessageLevel = 8;

// Copies the records of source that the filter accepts into target, whole; the number
// copied. The records stay in source.
uint32_t CopyRecords(cIKRDBSegment* source, cIKRDBSegment* target, cIKRResKeyFilter* filter) {
    cKRResKeyList keys;
    source->GetRecordKeys(&keys, filter);
    uint32_t copied = 0;
    std::vector<uint8_t> bytes;
    for (const cKRResKey& key : keys) {
        uint32_t size = 0;
        // The null buffer makes this a size query: the result is taken as the full size of the
        // record, and a negative one skips the key without a message.
        const int32_t total = source->ReadRecord(key, nullptr, size);
        if (total < 0) continue;
        bytes.resize(size_t(total));
        size = uint32_t(total);
        // An empty record needs no second read and is still written, as zero bytes. For a larger
        // one anything but a full read counts as a failure: if 500 bytes were announced and 300
        // arrive, the record is left out rather than copied short.
        if (total > 0 && source->ReadRecord(key, bytes.data(), size) != total) {
            cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kKRLogWarning, "record %s cannot be read: not copied\n", KRResKeyText(key).c_str());
            continue;
        }
        // A refused write is not logged; it shows only as a count lower than the number of keys.
        if (target->WriteRecord(key, bytes.data(), uint32_t(total))) ++copied;
    }
    return copied;
}

}  // namespace

cKRDBSegmentPackedFileSet::cKRDBSegmentPackedFileSet() : mFilter(kDefaultFilter), mKeyMap(kInitialBuckets) {}

cKRDBSegmentPackedFileSet::~cKRDBSegmentPackedFileSet() { CloseFiles(); }

// Both base classes lead to cIKRUnknown, so the cast picks one of the two paths; without it the
// conversion would be ambiguous.
cIKRUnknown* cKRDBSegmentPackedFileSet::Create() { return static_cast<cIKRDBSegment*>(new cKRDBSegmentPackedFileSet); }

// Deletes the object itself, so the caller must not touch it afterwards.
void cKRDBSegmentPackedFileSet::Destroy() {
    Close();
    delete this;
}

bool cKRDBSegmentPackedFileSet::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRDBSegmentPackedFileSet::kIID) return KRAnswerInterface<cIKRDBSegmentPackedFileSet>(this, out);
    return cKRDBSegment::QueryInterface(iid, out);
}

bool cKRDBSegmentPackedFileSet::Init() {
    cKRAutoLock hold(SegmentLock());
    mInitialized = true;
    return true;
}

bool cKRDBSegmentPackedFileSet::Shutdown() {
    {
        cKRAutoLock hold(SegmentLock());
        // Close takes the segment lock again while it is held here, so the lock has to be
        // re-entrant. Open relies on the same when it calls SetKeySegment.
        if (mOpen) Close();
        mInitialized = false;
    }
    return cKRDBSegment::Shutdown();
}

bool cKRDBSegmentPackedFileSet::IsOpen() {
    cKRAutoLock hold(SegmentLock());
    return mOpen;
}

bool cKRDBSegmentPackedFileSet::GetPath(cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    path = mFolder;
    return true;
}

bool cKRDBSegmentPackedFileSet::SetPath(const cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    // The open files and the key map belong to the current folder, so the folder can change only
    // while the set is closed.
    if (mOpen) return false;
    mFolder = path;
    return true;
}

uint32_t cKRDBSegmentPackedFileSet::GetSegmentID() {
    cKRAutoLock hold(SegmentLock());
    return mSegmentId;
}

bool cKRDBSegmentPackedFileSet::SetSegmentID(const uint32_t& id) {
    cKRAutoLock hold(SegmentLock());
    // OpenFile hands this id to each file it opens; files that are already open keep the id they
    // were given.
    mSegmentId = id;
    return true;
}

void cKRDBSegmentPackedFileSet::SetFilter(const cKRString& filter) {
    cKRAutoLock hold(SegmentLock());
    mFilter = filter;
}

// Returns a segment whose one reference passes to the caller. Null with refused left unchanged
// means that this one file did not open, which Open tolerates; null with refused set means that no
// segment object could be made at all, which ends Open.
cIKRDBSegment* cKRDBSegmentPackedFileSet::OpenFile(const cKRString& path, bool& refused) {
    cKRAutoRef<cIKRDBSegment> file;
    if (cIKRCOM* com = KRGetCOM()) {
        if (!com->CreateInstance(cKRDBSegmentPackedFile::kCLSID, cIKRDBSegment::kIID, file.ReceiveVoid()) || !file) {
            refused = true;
            return nullptr;
        }
    } else {
        file = static_cast<cIKRDBSegment*>(new cKRDBSegmentPackedFile);
    }
    file->SetPath(path);
    file->SetSegmentID(mSegmentId);
    if (!file->Init() || !file->Open(true, false)) {
        // The segment is shut down even if Init was what failed; the reference held by file is
        // then dropped on return.
        file->Shutdown();
        return nullptr;
    }
    return file.Detach();
}

bool cKRDBSegmentPackedFileSet::Open(bool read, bool write) {
    cKRAutoLock hold(SegmentLock());
    // These checks come before the test for an open set, so asking for write access fails even
    // when the set is already open for reading.
    if (!read || write || mFolder.IsEmpty()) return false;
    if (mOpen) return true;
    tKRNameList paths;
    cKRDirectoryList list(mFolder);
    list.SetFilter(mFilter, false);
    list.CollectFiles(mFolder, paths, true);
    for (const cKRString& path : paths) {
        bool refused = false;
        cIKRDBSegment* file = OpenFile(path, refused);
        if (refused) {
            cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kKRLogWarning, "no packed-file segment can be made for %s\n", path.CStr());
            // Files opened earlier in this loop are closed again, so a refusal leaves the set
            // closed and empty, not half filled.
            CloseFiles();
            return false;
        }
        // A matching file that does not open is skipped. With three matches of which the second
        // fails, the set opens with two files.
        if (!file) continue;
        mFiles.push_back(file);
        cKRResKeyList keys;
        file->GetRecordKeys(&keys, nullptr);
        // A later mapping replaces an earlier one: a key held by the first and third files ends up
        // pointing to the third.
        for (const cKRResKey& key : keys) SetKeySegment(key, file);
    }
    mOpen = !mFiles.empty();
    return mOpen;
}

void cKRDBSegmentPackedFileSet::CloseFiles() {
    // Each segment is closed and shut down before the list's reference to it is given up. The
    // map's pointers carry no reference, so they must not be used after this loop and are cleared
    // right after it.
    for (cIKRDBSegment* file : mFiles) {
        file->Close();
        file->Shutdown();
        file->Release();
    }
    mFiles.clear();
    mKeyMap.clear();
    mOpen = false;
}

bool cKRDBSegmentPackedFileSet::Close() {
    cKRAutoLock hold(SegmentLock());
    CloseFiles();
    return true;
}

// Works from the file list and not the key map, so a key held by two files is written twice, the
// later file last, and counts as 2 if both writes succeed. A closed set has no files and gives 0.
uint32_t cKRDBSegmentPackedFileSet::TransferRecords(cIKRDBSegment* target, cIKRResKeyFilter* filter) {
    if (!target) return 0;
    cKRAutoLock hold(SegmentLock());
    uint32_t copied = 0;
    for (cIKRDBSegment* file : mFiles) {
        cKRAutoRef<cIKRDBSegmentPackedFile> packed;
        if (!file->QueryInterface(cIKRDBSegmentPackedFile::kIID, packed.ReceiveVoid())) continue;
        copied += CopyRecords(file, target, filter);
    }
    return copied;
}

int32_t cKRDBSegmentPackedFileSet::MergeIntoFile(const cKRString& path, cIKRResKeyFilter* filter) {
    cKRAutoRef<cKRDBSegmentPackedFile> merged(new cKRDBSegmentPackedFile);
    if (!merged->Init() || !merged->SetPath(path) || !merged->Open(true, true)) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "the merged file %s cannot be made: %s\n", path.CStr(),
                 merged->GetLastProblem());
        merged->Shutdown();
        return -1;
    }
    const uint32_t copied = TransferRecords(merged.Get(), filter);
    // The result of Close decides success, because a merge whose file fails to close properly must
    // not be reported as done, however many records were copied.
    const bool closed = merged->Close();
    merged->Shutdown();
    if (!closed) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "the merged file %s cannot be written\n", path.CStr());
        return -1;
    }
    return int32_t(copied);
}

bool cKRDBSegmentPackedFileSet::FindSegmentOfKey(const cKRResKey& key, cIKRDBSegment** segment) {
    if (!segment) return false;
    cKRAutoLock hold(SegmentLock());
    cIKRDBSegment* file = SegmentOf(key);
    if (!file) return false;
    // The added reference keeps the segment object alive after the lock is released; the caller
    // has to release it. When no file serves the key, the caller's pointer is left as it was.
    file->AddRef();
    *segment = file;
    return true;
}

uint32_t cKRDBSegmentPackedFileSet::GetSegmentCount() {
    cKRAutoLock hold(SegmentLock());
    return uint32_t(mFiles.size());
}

cIKRDBSegment* cKRDBSegmentPackedFileSet::GetSegment(uint32_t index) {
    cKRAutoLock hold(SegmentLock());
    return index < mFiles.size() ? mFiles[index] : nullptr;
}

void cKRDBSegmentPackedFileSet::SetKeySegment(const cKRResKey& key, cIKRDBSegment* segment) {
    if (!segment) return;
    cKRAutoLock hold(SegmentLock());
    // The map takes no reference, so a segment that is not in the file list must be kept alive by
    // the caller until the mapping is removed or the set is closed.
    mKeyMap[key] = segment;
}

uint32_t cKRDBSegmentPackedFileSet::RemoveKey(const cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    // The result is 0 or 1. Only the mapping goes: the file still holds the record, and
    // DoGetRecordKeys still lists it.
    return uint32_t(mKeyMap.erase(key));
}

cIKRDBSegment* cKRDBSegmentPackedFileSet::SegmentOf(const cKRResKey& key) {
    if (!mOpen) return nullptr;
    auto found = mKeyMap.find(key);
    return found == mKeyMap.end() ? nullptr : found->second;
}

bool cKRDBSegmentPackedFileSet::DoHasRecord(const cKRResKey& key) {
    cIKRDBSegment* file = SegmentOf(key);
    return file && file->HasRecord(key);
}

int32_t cKRDBSegmentPackedFileSet::DoGetRecordSize(const cKRResKey& key) {
    cIKRDBSegment* file = SegmentOf(key);
    return file ? file->GetRecordSize(key) : 0;
}

bool cKRDBSegmentPackedFileSet::DoOpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) {
    cIKRDBSegment* file = SegmentOf(key);
    return file && file->OpenRecord(key, record, access);
}

bool cKRDBSegmentPackedFileSet::DoCloseRecord(cIKRDBRecord* record) {
    // The record's own key leads back to its file, so the key must still map to the segment that
    // opened the record. A null record is caught before its key is read.
    cIKRDBSegment* file = record ? SegmentOf(*record->GetKey()) : nullptr;
    return file && file->CloseRecord(record);
}

bool cKRDBSegmentPackedFileSet::DoAbortRecord(cIKRDBRecord* record) {
    cIKRDBSegment* file = record ? SegmentOf(*record->GetKey()) : nullptr;
    return file && file->AbortRecord(record);
}

int32_t cKRDBSegmentPackedFileSet::DoReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) {
    cIKRDBSegment* file = SegmentOf(key);
    if (!file) {
        // A key without a file gives the same answer as an empty record, so a caller that must
        // tell them apart has to ask DoHasRecord.
        size = 0;
        return 0;
    }
    return file->ReadRecord(key, buffer, size);
}

uint32_t cKRDBSegmentPackedFileSet::DoGetRecordCount(cIKRResKeyFilter*) { return mOpen ? uint32_t(mKeyMap.size()) : 0; }

uint32_t cKRDBSegmentPackedFileSet::DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) {
    uint32_t count = 0;
    for (cIKRDBSegment* file : mFiles) count += file->GetRecordKeys(list, filter);
    return count;
}
