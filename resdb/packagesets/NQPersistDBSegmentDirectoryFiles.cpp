/*
 * A folder segment that can hold back its changes. During a batch, new and changed records go to a
 * second folder segment, the overlay, and deletions of the directory's own records go to the list
 * mDeleted, while the directory stays as it was. Lookups consult the deleted list, then the
 * overlay, then the directory. CommitBatch applies the deletions, copies the overlay's records
 * into the directory and drops the overlay; DiscardBatch drops it without copying. A non-null
 * mOverlay is what marks an open batch. The batch methods take the segment lock themselves, the
 * record operations here do not.
 */
#include "resdb/packagesets/NQPersistDBSegmentDirectoryFiles.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/Drives.h"
#include "platform/FileIO.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/managers/KRResTypeExtensionMap.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Flag of a record that was opened through this segment in its overlay.
constexpr uint8_t kOverlayRecordFlag = 1;
// Where the game's segment messages are logged.
constexpr const char* kReportSource = "NQPersistDBSegment";
constexpr int32_t kReportLine = 374;
constexpr int32_t kReportLevel = 8;
constexpr const char* kReportGroup = "Production";
constexpr const char* kMarkerText = "This folder holds the changes of an open batch; it is removed when the batch ends.\n";

bool EndsWithSeparator(const cKRString& path) { return path.EndsWith("\\") || path.EndsWith("/"); }

cKRString Joined(const cKRString& folder, const char* name) {
    cKRString path(folder);
    if (!EndsWithSeparator(path)) path += "\\";
    path += name;
    return path;
}

// What a path names, a final symbolic link not followed.
enum class ePathKind { kNone, kLink, kFolder, kFile };

ePathKind PathKind(const cKRString& path) {
    // Trailing separators are cut so that the path names the entry itself: on POSIX systems a link
    // followed by a separator is resolved to its target and would no longer show as a link.
    std::string programPath(path.CStr());
    while (!programPath.empty() && (programPath.back() == '\\' || programPath.back() == '/')) programPath.pop_back();
    platform::FileInfo info;
    if (!platform::QueryFileInfo(programPath, info) || !info.exists) return ePathKind::kNone;
    // Tested before the folder flag, so that a link to a folder counts as a link and the overlay
    // clean-up does not delete through it.
    if (info.isSymlink) return ePathKind::kLink;
    return info.isDirectory ? ePathKind::kFolder : ePathKind::kFile;
}

// Copies from the current positions, so both records must stand at their start. The final SetSize
// cuts the tail of a longer target: 40 bytes copied over a 100-byte record would otherwise leave
// bytes 40 to 99 of the old one. An empty source just sets the size to 0.
bool CopyRecordBytes(cIKRDBRecord* from, cIKRDBRecord* to) {
    const uint32_t size = from->GetSize();
    std::vector<uint8_t> bytes(size);
    if (size && !from->Read(bytes.data(), size)) return false;
    if (size && !to->Write(bytes.data(), size)) return false;
    return to->SetSize(size);
}

}  // namespace

cIKRUnknown* cNQPersistDBSegmentDirectoryFiles::Create() {
    // The object has more than one cIKRUnknown base; the cast chooses the one reached through
    // cIKRDBSegment.
    return static_cast<cIKRDBSegment*>(new cNQPersistDBSegmentDirectoryFiles);
}

// A batch still open here is thrown away, not committed; Shutdown is the place where pending
// changes are saved.
cNQPersistDBSegmentDirectoryFiles::~cNQPersistDBSegmentDirectoryFiles() {
    if (mOverlay) DropOverlay();
}

bool cNQPersistDBSegmentDirectoryFiles::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRResKeyMapper::kIID) return KRAnswerInterface<cIKRResKeyMapper>(this, out);
    if (iid == cINQPersistDBSegment::kIID) return KRAnswerInterface<cINQPersistDBSegment>(this, out);
    return cKRDBSegmentDirectoryFiles::QueryInterface(iid, out);
}

bool cNQPersistDBSegmentDirectoryFiles::Shutdown() {
    cKRAutoLock hold(SegmentLock());
    // The commit comes before the base shuts down, because it writes through the base's record
    // operations. It takes the segment lock again, so that lock must allow nested entry by the
    // same thread.
    CommitBatch();
    return cKRDBSegmentDirectoryFiles::Shutdown();
}

bool cNQPersistDBSegmentDirectoryFiles::Flush() {
    cKRAutoLock hold(SegmentLock());
    // Flushes the overlay's records within the overlay folder; the batch stays open and the
    // directory is not touched.
    return mOverlay ? mOverlay->Flush() : true;
}

void cNQPersistDBSegmentDirectoryFiles::Report(const char* text) {
    // The text is passed as an argument and not as the format, so a percent sign in a path is
    // printed as it is.
    cBQDebugMessage(kReportLevel, kReportSource, kReportLine).Log(kReportGroup, kKRLogError, "%s", text);
}

// ---- key mapping: folders keep their keys ----

bool cNQPersistDBSegmentDirectoryFiles::ToStoredKey(const cKRResKey& in, cKRResKey& out) {
    // out is filled although the answer is false, so false does not mean that out is unset.
    out = in;
    return false;
}

bool cNQPersistDBSegmentDirectoryFiles::FromStoredKey(const cKRResKey& in, cKRResKey& out) {
    out = in;
    return false;
}

bool cNQPersistDBSegmentDirectoryFiles::SetTypeMode(uint32_t type, int32_t value) {
    cKRAutoLock hold(SegmentLock());
    return mTypeModes.SetTypeMode(type, value);
}

int32_t cNQPersistDBSegmentDirectoryFiles::GetTypeMode(uint32_t type) {
    cKRAutoLock hold(SegmentLock());
    return mTypeModes.GetTypeMode(type);
}

// ---- the overlay folder ----

cKRString cNQPersistDBSegmentDirectoryFiles::OverlayPath(const cKRString& directory) {
    // "C:\Data" gives "C:\Data.0", a folder beside the directory, while "C:\Data\" gives
    // "C:\Data\.0\", a folder inside it.
    cKRString path(directory);
    path += ".0";
    if (EndsWithSeparator(directory)) path += "\\";
    return path;
}

bool cNQPersistDBSegmentDirectoryFiles::PrepareOverlayFolder(const cKRString& path) {
    const ePathKind kind = PathKind(path);
    if (kind != ePathKind::kNone) {
        // Only a folder this segment made (a real folder with the marker) is removed: a
        // file, a link or a folder of anyone else's stays, and the batch cannot begin.
        const bool ours = kind == ePathKind::kFolder && PathKind(Joined(path, kOverlayMarkerName)) == ePathKind::kFile;
        if (!ours) {
            ReportFormat("cNQPersistDBSegmentDirectoryFiles::BeginBatch: \"%s\" exists and is no overlay folder of "
                         "ours; it is left alone.\n",
                         path.CStr());
            return false;
        }
        if (!KRRemoveDirectory(path, true)) {
            ReportFormat("cNQPersistDBSegmentDirectoryFiles::BeginBatch: cannot remove the old overlay \"%s\".\n",
                         path.CStr());
            return false;
        }
    }
    // This just names the marker's path; the file is opened below, after the folder exists.
    cKRFile marker(Joined(path, kOverlayMarkerName));
    // The order matters: the folder, then the marker, and records only after this method has
    // returned true. The marker is what later allows the folder to be removed, so it has to be
    // there before anything else is.
    const bool made = KRCreateDirectoryRecursive(path) &&
                      marker.Open(kKRFileAccessWrite, kKRFileCreateNew, kKRFileShareNone) &&
                      marker.Write(kMarkerText, uint32_t(std::strlen(kMarkerText)));
    // Closed before a possible removal, since Windows does not delete a file that is held open
    // without sharing.
    marker.Close();
    if (!made) {
        ReportFormat("cNQPersistDBSegmentDirectoryFiles::BeginBatch: cannot make the overlay \"%s\".\n", path.CStr());
        RemoveOverlayFolder(path);
    }
    return made;
}

// Applies the same test as PrepareOverlayFolder: without a real folder and a marker file in it,
// nothing is deleted. The removal takes the whole content with it.
void cNQPersistDBSegmentDirectoryFiles::RemoveOverlayFolder(const cKRString& path) {
    if (PathKind(path) != ePathKind::kFolder) return;
    if (PathKind(Joined(path, kOverlayMarkerName)) != ePathKind::kFile) return;
    KRRemoveDirectory(path, true);
}

void cNQPersistDBSegmentDirectoryFiles::DropOverlay() {
    // Needs an open batch. mOverlay is emptied first, so whatever runs during the close already
    // sees the segment without a batch; the overlay is closed and released before its folder is
    // removed, so that its files are no longer in use.
    cKRDBSegmentDirectoryFiles* overlay = std::exchange(mOverlay, nullptr);
    overlay->Close();
    overlay->Shutdown();
    overlay->Release();
    RemoveOverlayFolder(mOverlayPath);
    mOverlayPath.Clear();
    mDeleted.clear();
    mNeedsSort = false;
}

// ---- batches ----

bool cNQPersistDBSegmentDirectoryFiles::BeginBatch() {
    cKRAutoLock hold(SegmentLock());
    // A second call joins the open batch and keeps its changes.
    if (mOverlay) return true;
    cKRString directory;
    GetPath(directory);
    if (directory.IsEmpty()) return false;
    const cKRString path = OverlayPath(directory);
    if (!PrepareOverlayFolder(path)) return false;
    // The overlay is a plain folder segment and not one of this class, so it writes its files
    // directly and has no batch of its own.
    cKRAutoRef<cKRDBSegmentDirectoryFiles> overlay(
        static_cast<cKRDBSegmentDirectoryFiles*>(static_cast<cIKRDBSegment*>(cKRDBSegmentDirectoryFiles::Create())));
    bool ok = overlay->Init();
    if (ok) {
        // The overlay takes over the directory's extension map, name mapper and group before it
        // opens, because commit and lookups use the same keys on both.
        overlay->GetTypeExtensionMap()->CopyFrom(GetTypeExtensionMap());
        overlay->SetNameMapper(GetNameMapper());
        overlay->SetGroup(cKRDBSegmentDirectoryFiles::GetGroup());
        ok = overlay->SetPath(path) && overlay->Open(true, true);
    }
    // mOverlay is not set yet, so after a failure the segment simply goes on without a batch.
    if (!ok) {
        overlay->Shutdown();
        RemoveOverlayFolder(path);
        return false;
    }
    mOverlay = overlay.Detach();
    mOverlayPath = path;
    mDeleted.clear();
    mNeedsSort = false;
    return true;
}

bool cNQPersistDBSegmentDirectoryFiles::IsInBatch() {
    cKRAutoLock hold(SegmentLock());
    return mOverlay != nullptr;
}

bool cNQPersistDBSegmentDirectoryFiles::IsClean() {
    cKRAutoLock hold(SegmentLock());
    return !mOverlay || mOverlay->GetRecordCount(nullptr) == 0;
}

bool cNQPersistDBSegmentDirectoryFiles::CopyOverlayRecord(const cKRResKey& key) {
    cKRAutoRef<cIKRDBRecord> from;
    if (!mOverlay->OpenRecord(key, from.Receive(), kKRDBAccessRead)) return false;
    cKRAutoRef<cIKRDBRecord> to;
    // The qualified calls reach the directory itself. mOverlay is still set during a commit, so
    // the overriding versions would lead back to the overlay.
    const bool opened = cKRDBSegmentDirectoryFiles::DoHasRecord(key)
                            ? cKRDBSegmentDirectoryFiles::DoOpenRecord(key, to.Receive(), kKRDBAccessWrite)
                            : cKRDBSegmentDirectoryFiles::DoCreateRecord(key, to.Receive());
    bool ok = opened && CopyRecordBytes(from, to);
    // After a good copy the result of Close counts, as the write can still fail there; after a bad
    // one the target is aborted and the answer is false.
    if (opened) ok = (ok ? to->Close() : (to->Abort(), false)) && ok;
    from->Close();
    return ok;
}

bool cNQPersistDBSegmentDirectoryFiles::CommitBatch() {
    cKRAutoLock hold(SegmentLock());
    if (!mOverlay) return true;
    // Deletions go before the copies, so a key that is both listed here and present in the overlay
    // ends with the overlay's record.
    for (const cKRResKey& key : mDeleted) cKRDBSegmentDirectoryFiles::DoDeleteRecord(key);
    cKRResKeyList keys;
    mOverlay->GetRecordKeys(&keys, nullptr);
    for (const cKRResKey& key : keys) {
        // A record that cannot be copied is reported and skipped; the others still go in.
        if (!CopyOverlayRecord(key))
            ReportFormat("cNQPersistDBSegmentDirectoryFiles::CommitBatch: cannot copy %08x-%08x-%08x.\n",
                         unsigned(key.mType), unsigned(key.mGroup), unsigned(key.mInstance));
    }
    // With true the overlay is dropped but cached resources stay, as the directory now holds the
    // records they were read from.
    return DiscardBatch(true);
}

// The overlay goes in both cases. keep decides what happens afterwards: true ends there, as
// CommitBatch needs after copying; false also removes the resources of the overlay's keys from the
// manager and has the segment's groups recomputed. Without an open batch the answer is false.
bool cNQPersistDBSegmentDirectoryFiles::DiscardBatch(bool keep) {
    cKRResKeyList dropped;
    {
        cKRAutoLock hold(SegmentLock());
        if (!mOverlay) return false;
        // The keys must be read now; after DropOverlay there is nothing left to ask.
        if (!keep) mOverlay->GetRecordKeys(&dropped, nullptr);
        DropOverlay();
    }
    if (keep) return true;
    // Outside the lock: the managers take their own locks. Resources read from the
    // overlay must not outlive it.
    cKRAutoRef<cINQPersistSystem> manager;
    if (NQGetPersistSystem(manager.Receive())) {
        for (const cKRResKey& key : dropped) manager->GetBase()->RemoveResource(key);
        manager->RefreshSegment(static_cast<cIKRDBSegment*>(this));
    }
    return true;
}

void cNQPersistDBSegmentDirectoryFiles::SetDeleteWhenEmpty(bool on) {
    cKRAutoLock hold(SegmentLock());
    mDeleteWhenEmpty = on;
}

// ---- deleted keys ----

bool cNQPersistDBSegmentDirectoryFiles::IsDeleted(const cKRResKey& key) {
    // The list is sorted here on demand, so code that adds to or reorders mDeleted must set
    // mNeedsSort, or the binary search may miss a key. A lookup can therefore change the list.
    if (mDeleted.empty()) return false;
    if (mNeedsSort) {
        std::sort(mDeleted.begin(), mDeleted.end(), cKRResKeyLess());
        mNeedsSort = false;
    }
    return std::binary_search(mDeleted.begin(), mDeleted.end(), key, cKRResKeyLess());
}

void cNQPersistDBSegmentDirectoryFiles::ForgetDeleted(const cKRResKey& key) {
    // A linear search, since the list may be unsorted at this point. The last key fills the gap,
    // which breaks the order: A, B, C, D without B becomes A, D, C.
    auto it = std::find(mDeleted.begin(), mDeleted.end(), key);
    if (it == mDeleted.end()) return;
    *it = mDeleted.back();
    mDeleted.pop_back();
    mNeedsSort = true;
}

// ---- record operations ----

void cNQPersistDBSegmentDirectoryFiles::Adopt(cIKRDBRecord* record) {
    // The record now names this segment as its owner although it belongs to the overlay. The flag
    // lets DoCloseRecord and DoAbortRecord recognise it and hand it back.
    record->SetFlags(kOverlayRecordFlag, true);
    record->SetSegment(static_cast<cIKRDBSegment*>(this));
}

// Copy on first write: makes the overlay record and fills it with the directory's bytes, so that a
// caller changing a part keeps the rest. If the directory has no such record, the caller gets an
// empty new one.
bool cNQPersistDBSegmentDirectoryFiles::CopyIntoOverlay(const cKRResKey& key, cIKRDBRecord** record) {
    cKRAutoRef<cIKRDBRecord> created;
    if (!mOverlay->CreateRecord(key, created.Receive())) return false;
    if (cKRDBSegmentDirectoryFiles::DoHasRecord(key)) {
        cKRAutoRef<cIKRDBRecord> source;
        const bool copied = cKRDBSegmentDirectoryFiles::DoOpenRecord(key, source.Receive(), kKRDBAccessRead) &&
                            CopyRecordBytes(source, created);
        if (source) source->Close();
        if (!copied) {
            created->Abort();
            return false;
        }
        // The copy left the position at the end; the caller expects to start at the first byte.
        created->SeekAbsolute(0);
    }
    // Adopted last, so that the abort above still goes to the overlay that made the record.
    Adopt(created);
    *record = created.Detach();
    return true;
}

bool cNQPersistDBSegmentDirectoryFiles::DoHasRecord(const cKRResKey& key) {
    // mOverlay is used unchecked after this test, here and in the other operations, so Batched may
    // be true only while a batch is open.
    if (!Batched(key)) return cKRDBSegmentDirectoryFiles::DoHasRecord(key);
    if (IsDeleted(key)) return false;
    return mOverlay->HasRecord(key) || cKRDBSegmentDirectoryFiles::DoHasRecord(key);
}

int32_t cNQPersistDBSegmentDirectoryFiles::DoGetRecordSize(const cKRResKey& key) {
    if (!Batched(key) || !mOverlay->HasRecord(key)) return cKRDBSegmentDirectoryFiles::DoGetRecordSize(key);
    return mOverlay->GetRecordSize(key);
}

bool cNQPersistDBSegmentDirectoryFiles::DoOpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) {
    if (!Batched(key)) return cKRDBSegmentDirectoryFiles::DoOpenRecord(key, record, access);
    if (!record || IsDeleted(key)) return false;
    if (!mOverlay->HasRecord(key)) {
        // Any write access needs a private copy first. A plain read opens the directory's record,
        // which stays without the flag and is closed by the base class.
        if (access & kKRDBAccessWrite) return CopyIntoOverlay(key, record);
        return cKRDBSegmentDirectoryFiles::DoOpenRecord(key, record, access);
    }
    if (!mOverlay->OpenRecord(key, record, access)) return false;
    Adopt(*record);
    return true;
}

bool cNQPersistDBSegmentDirectoryFiles::DoCreateRecord(const cKRResKey& key, cIKRDBRecord** record) {
    if (!Batched(key)) return cKRDBSegmentDirectoryFiles::DoCreateRecord(key, record);
    if (!record || !mOverlay->CreateRecord(key, record)) return false;
    Adopt(*record);
    // Done after the creation succeeded: forgetting the key earlier would bring the directory's
    // old record back if the creation failed.
    ForgetDeleted(key);
    return true;
}

bool cNQPersistDBSegmentDirectoryFiles::DoCloseRecord(cIKRDBRecord* record) {
    if (!record || !record->TestFlags(kOverlayRecordFlag) || !mOverlay)
        return cKRDBSegmentDirectoryFiles::DoCloseRecord(record);
    // Undoes Adopt: the overlay gets the record back under its own name before it closes it.
    record->SetSegment(static_cast<cIKRDBSegment*>(mOverlay));
    return mOverlay->CloseRecord(record);
}

bool cNQPersistDBSegmentDirectoryFiles::DoAbortRecord(cIKRDBRecord* record) {
    if (!record || !record->TestFlags(kOverlayRecordFlag) || !mOverlay)
        return cKRDBSegmentDirectoryFiles::DoAbortRecord(record);
    // The same hand-over as in DoCloseRecord.
    record->SetSegment(static_cast<cIKRDBSegment*>(mOverlay));
    return mOverlay->AbortRecord(record);
}

bool cNQPersistDBSegmentDirectoryFiles::DoDeleteRecord(const cKRResKey& key) {
    if (!Batched(key)) return cKRDBSegmentDirectoryFiles::DoDeleteRecord(key);
    mOverlay->DeleteRecord(key);
    // With the overlay's copy gone, DoHasRecord answers for the directory alone, so a key enters
    // the list when there is a file for the commit to delete.
    if (!DoHasRecord(key)) return false;
    // The directory keeps its file until the batch is committed.
    if (!IsDeleted(key)) {
        mDeleted.push_back(key);
        mNeedsSort = true;
    }
    return true;
}

int32_t cNQPersistDBSegmentDirectoryFiles::DoReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) {
    if (!Batched(key)) return cKRDBSegmentDirectoryFiles::DoReadRecord(key, buffer, size);
    // A deleted key reads as zero bytes, although its file is still in the directory.
    if (IsDeleted(key)) {
        size = 0;
        return 0;
    }
    if (mOverlay->HasRecord(key)) return mOverlay->ReadRecord(key, buffer, size);
    return cKRDBSegmentDirectoryFiles::DoReadRecord(key, buffer, size);
}

bool cNQPersistDBSegmentDirectoryFiles::DoWriteRecord(const cKRResKey& key, const void* data, uint32_t size) {
    if (!Batched(key)) return cKRDBSegmentDirectoryFiles::DoWriteRecord(key, data, size);
    return mOverlay->WriteRecord(key, data, size);
}

uint32_t cNQPersistDBSegmentDirectoryFiles::DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) {
    if (!mOverlay) return cKRDBSegmentDirectoryFiles::DoGetRecordKeys(list, filter);
    // Merges both key lists without duplicates. With A, B and C in the directory, B deleted, C
    // changed and D new, the loop keeps A and the overlay adds C and D: three keys.
    cKRResKeyList own;
    cKRDBSegmentDirectoryFiles::DoGetRecordKeys(&own, filter);
    uint32_t count = 0;
    for (const cKRResKey& key : own) {
        // Keys of kDirectoryRecordType are exempt from the test and are listed from the directory
        // in any case.
        if (key.mType != kDirectoryRecordType && (IsDeleted(key) || mOverlay->HasRecord(key))) continue;
        ++count;
        if (list) list->push_back(key);
    }
    return count + mOverlay->GetRecordKeys(list, filter);
}

uint32_t cNQPersistDBSegmentDirectoryFiles::DoGetRecordCount(cIKRResKeyFilter* filter) {
    // A null list makes it count without storing, but the directory's keys are still gathered, so
    // during a batch a count costs about as much as a listing.
    return DoGetRecordKeys(nullptr, filter);
}
