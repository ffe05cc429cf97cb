/*
 * Runs a packed file whose changes can be held back as a batch and whose keys go through a
 * translator chain. BeginBatch flushes and then sets a flag; while it is set, Flush and Compact
 * report success without doing their work, until CommitBatch clears it and writes, or DiscardBatch
 * clears it and reverts. Open may build the index twice, depending on a marker record in the file.
 * Methods here call each other with the segment lock already held, so that lock has to be
 * re-entrant.
 */
#include "resdb/packagesets/NQPersistDBSegmentPackedFile.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRFileSystem.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"

#include <utility>

cNQPersistDBSegmentPackedFile::cNQPersistDBSegmentPackedFile() {
    // The file's keys pass through this segment's own translators.
    SetOwnKeyConverter(static_cast<cIKRResKeyConverter*>(this));
}

cIKRUnknown* cNQPersistDBSegmentPackedFile::Create() {
    return static_cast<cIKRDBSegment*>(new cNQPersistDBSegmentPackedFile);
}

bool cNQPersistDBSegmentPackedFile::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // Each interface is a separate base of this object, so the answer must go through the matching
    // base; ids not listed here are left to the packed file.
    if (iid == cIKRResKeyMapper::kIID) return KRAnswerInterface<cIKRResKeyMapper>(this, out);
    if (iid == cIKRResKeyConverter::kIID) return KRAnswerInterface<cIKRResKeyConverter>(this, out);
    if (iid == cINQPersistDBSegment::kIID) return KRAnswerInterface<cINQPersistDBSegment>(this, out);
    return cKRDBSegmentPackedFile::QueryInterface(iid, out);
}

// ---- the packed file's life ----

bool cNQPersistDBSegmentPackedFile::Init() {
    SetOwnKeyConverter(static_cast<cIKRResKeyConverter*>(this));
    return cKRDBSegmentPackedFile::Init();
}

bool cNQPersistDBSegmentPackedFile::Open(bool read, bool write) {
    cKRAutoLock hold(SegmentLock());
    // The first pass always translates, whatever an earlier Open found, because a reopened path
    // may now hold a different package.
    mChain.SetIdentity(false);
    if (!cKRDBSegmentPackedFile::Open(read, write)) return false;
    // The index holds program keys: the marker is looked for in the form the translators
    // give its stored key.
    cKRResKey marker = kIdentityKey;
    // The marker starts out as the stored key, so a translation that leaves it untouched still
    // gives a usable key to look for.
    mChain.FromStored(kIdentityKey, marker);
    if (!HasRecord(marker)) return true;
    mChain.SetIdentity(true);
    // The index was built through the translators: build it again with the stored keys.
    cKRDBSegmentPackedFile::Close();
    return cKRDBSegmentPackedFile::Open(read, write);
}

bool cNQPersistDBSegmentPackedFile::Close() {
    cKRAutoLock hold(SegmentLock());
    // The flag must fall before the base closes: the flush made while closing would otherwise
    // return early and the batch's changes would not be written.
    mBatching = false;
    return cKRDBSegmentPackedFile::Close();
}

bool cNQPersistDBSegmentPackedFile::Flush() {
    cKRAutoLock hold(SegmentLock());
    // A compaction flushes through here into its new file, batch or not.
    if (mBatching && !IsCompacting()) return true;
    return cKRDBSegmentPackedFile::Flush();
}

bool cNQPersistDBSegmentPackedFile::Compact() {
    cKRAutoLock hold(SegmentLock());
    if (mBatching) {
        // Success here means only that the request is noted; several requests in one batch end in
        // a single compaction.
        mCompactionPostponed = true;
        return true;
    }
    return cKRDBSegmentPackedFile::Compact();
}

bool cNQPersistDBSegmentPackedFile::Shutdown() {
    cKRAutoLock hold(SegmentLock());
    mChain.Clear();
    return cKRDBSegmentPackedFile::Shutdown();
}

bool cNQPersistDBSegmentPackedFile::CloseRecord(cIKRDBRecord* record) {
    if (!record) return false;
    // Key and access mode are copied first, since the record may be gone once the base has closed
    // it.
    const cKRResKey key = *record->GetKey();
    const bool written = (record->GetAccessMode() & kKRDBAccessWrite) != 0;
    if (!cKRDBSegmentPackedFile::CloseRecord(record)) return false;
    cKRAutoRef<cINQPersistSystem> manager;
    if (written && NQGetPersistSystem(manager.Receive()))
        manager->EnsureSegmentIndexed(static_cast<cIKRDBSegment*>(this), key, true);
    return true;
}

// ---- batches ----

bool cNQPersistDBSegmentPackedFile::BeginBatch() {
    cKRAutoLock hold(SegmentLock());
    // Flushing before the flag is set puts earlier changes on disk, so a later discard reverts
    // only what the batch did. A second BeginBatch inside a batch does not nest: one commit ends
    // both.
    const bool flushed = Flush();
    if (flushed) mBatching = true;
    return flushed;
}

bool cNQPersistDBSegmentPackedFile::IsInBatch() {
    cKRAutoLock hold(SegmentLock());
    return mBatching;
}

bool cNQPersistDBSegmentPackedFile::CommitBatch() {
    cKRAutoLock hold(SegmentLock());
    // Flush and Compact both test this flag, so it is cleared before either is called. The result
    // is that of the flush alone.
    mBatching = false;
    const bool result = Flush();
    if (std::exchange(mCompactionPostponed, false)) Compact();
    return result;
}

bool cNQPersistDBSegmentPackedFile::DiscardBatch(bool keep) {
    // With keep set nothing is touched, and an open batch stays open.
    if (keep) return true;
    bool result = false;
    {
        cKRAutoLock hold(SegmentLock());
        if (!mBatching) return false;
        mBatching = false;
        mCompactionPostponed = false;
        result = RevertChanges();
    }
    // Outside the lock: the manager takes its own locks while it lets go of the segment.
    if (mDeleteWhenEmpty && GetRecordKeys(nullptr, nullptr) == 0) DeleteIfEmpty();
    return result;
}

void cNQPersistDBSegmentPackedFile::SetDeleteWhenEmpty(bool on) {
    cKRAutoLock hold(SegmentLock());
    mDeleteWhenEmpty = on;
}

void cNQPersistDBSegmentPackedFile::DeleteIfEmpty() {
    // Keep this object alive while the manager lets go of it.
    cKRAutoRef<cIKRDBSegment> keep(static_cast<cIKRDBSegment*>(this));
    // The path is read while the segment is still set up, and the file is deleted last, after it
    // was closed and the manager was told to let go. Emptiness is not tested here: the caller has
    // done that.
    cKRString path;
    GetPath(path);
    Close();
    Shutdown();
    cKRAutoRef<cINQPersistSystem> manager;
    if (NQGetPersistSystem(manager.Receive())) manager->GetBase()->RemoveSegment(static_cast<cIKRDBSegment*>(this));
    if (!path.IsEmpty()) KRDeleteFile(path);
}

// ---- key mapping ----

void cNQPersistDBSegmentPackedFile::AddFromStoredTranslator(cIKRResKeyGroupMapper* translator) {
    cKRAutoLock hold(SegmentLock());
    mChain.AddFromStored(translator);
}

void cNQPersistDBSegmentPackedFile::AddToStoredTranslator(cIKRResKeyGroupMapper* translator) {
    cKRAutoLock hold(SegmentLock());
    mChain.AddToStored(translator);
}

bool cNQPersistDBSegmentPackedFile::SetTypeMode(uint32_t type, int32_t value) {
    cKRAutoLock hold(SegmentLock());
    return mChain.SetTypeMode(type, value);
}

int32_t cNQPersistDBSegmentPackedFile::GetTypeMode(uint32_t type) {
    cKRAutoLock hold(SegmentLock());
    return mChain.GetTypeMode(type);
}
