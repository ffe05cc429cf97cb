/*
 * Extends a packed file with key translation and batched writing. Keys pass through a translator
 * chain, which Open switches to identity for packages holding the marker record. One flag,
 * mBatching, makes Flush and Compact hold back until CommitBatch clears it, or DiscardBatch
 * reverts the changes. Methods call each other while holding SegmentLock, so the same thread must
 * be able to take it again.
 */
#include "resdb/NQPersistDBSegmentPackedFile.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRFileSystem.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/KRPersistResourceManager.h"
#include "resdb/KRPersistResourceManagerInterface.h"

cNQPersistDBSegmentPackedFile::cNQPersistDBSegmentPackedFile() {
    // The file's keys pass through this segment's own translators.
    SetOwnKeyConverter(static_cast<cIKRResKeyConverter*>(this));
}

bool cNQPersistDBSegmentPackedFile::Create(uint32_t iid, void** out) {
    cKRAutoRef<cIKRDBSegment> segment(new cNQPersistDBSegmentPackedFile());
    return segment->QueryInterface(iid, out);
}

bool cNQPersistDBSegmentPackedFile::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // Each interface is a separate base at its own address within the object, so the pointer must
    // be converted to the requested one before it is handed out.
    if (iid == cIKRResKeyMapper::kIID) return KRAnswerInterface<cIKRResKeyMapper>(this, out);
    if (iid == cIKRResKeyConverter::kIID) return KRAnswerInterface<cIKRResKeyConverter>(this, out);
    if (iid == cINQPersistDBSegment::kIID) return KRAnswerInterface<cINQPersistDBSegment>(this, out);
    return cKRDBSegmentPackedFile::QueryInterface(iid, out);
}

// ---- the packed file's life ----

bool cNQPersistDBSegmentPackedFile::Open(bool read, bool write) {
    cKRAutoLock hold(SegmentLock());
    // Reset first, because an earlier Open may have left identity set and the new contents must be
    // judged afresh.
    mChain.SetIdentity(false);
    if (!cKRDBSegmentPackedFile::Open(read, write)) return false;
    if (!HasRecord(kIdentityKey)) return true;
    mChain.SetIdentity(true);
    // The index was built through the translators: build it again with the stored keys.
    cKRDBSegmentPackedFile::Close();
    return cKRDBSegmentPackedFile::Open(read, write);
}

bool cNQPersistDBSegmentPackedFile::Close() {
    cKRAutoLock hold(SegmentLock());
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
        // Success is reported before any work is done; CommitBatch runs the compaction later,
        // while DiscardBatch drops it.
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

// ---- batches ----

bool cNQPersistDBSegmentPackedFile::BeginBatch() {
    cKRAutoLock hold(SegmentLock());
    // Earlier changes are written first, so a later discard reverts only what the batch added. If
    // that fails, no batch opens. Inside an open batch Flush returns true at once, so a second
    // call changes nothing and batches do not nest.
    const bool flushed = Flush();
    if (flushed) mBatching = true;
    return flushed;
}

bool cNQPersistDBSegmentPackedFile::IsInBatch() {
    cKRAutoLock hold(SegmentLock());
    return mBatching;
}

bool cNQPersistDBSegmentPackedFile::IsClean() { return !IsDirty(); }

bool cNQPersistDBSegmentPackedFile::CommitBatch() {
    cKRAutoLock hold(SegmentLock());
    // Cleared before the calls below, which would otherwise be held back by the flag. The result
    // tells of the flush alone, not of the compaction.
    mBatching = false;
    const bool result = Flush();
    if (mCompactionPostponed) {
        mCompactionPostponed = false;
        Compact();
    }
    return result;
}

bool cNQPersistDBSegmentPackedFile::DiscardBatch(bool keep) {
    cKRAutoLock hold(SegmentLock());
    // With keep set nothing is reverted and an open batch stays open.
    if (keep) return true;
    if (!mBatching) return false;
    mBatching = false;
    mCompactionPostponed = false;
    const bool result = RevertChanges();
    // Counted after the revert, so records added by the batch do not save the file: a new package
    // with three uncommitted records counts zero and is deleted. The returned result still reports
    // only the revert.
    if (mDeleteWhenEmpty && GetRecordKeys(nullptr, nullptr) == 0) {
        cKRString path;
        GetPath(path);
        // Keep this object alive while the manager lets go of it.
        cKRAutoRef<cIKRDBSegment> self(GetSegment());
        Close();
        Shutdown();
        cKRAutoRef<cIKRPersistResourceManager> manager;
        if (cIKRFrameWork* framework = KRGetFrameWork()) {
            framework->GetSystemService(cKRPersistResourceManager::kServiceID, cIKRPersistResourceManager::kIID,
                                        manager.ReceiveVoid());
        }
        if (manager) manager->RemoveSegment(GetSegment());
        KRDeleteFile(path);
    }
    return result;
}

void cNQPersistDBSegmentPackedFile::SetDeleteWhenEmpty(bool on) {
    cKRAutoLock hold(SegmentLock());
    mDeleteWhenEmpty = on;
}

// ---- key mapping ----

void cNQPersistDBSegmentPackedFile::AddFromStoredTranslator(cIKRResKeyGroupMapper* translator) {
    // Open builds its index through this chain, so translators meant for the stored keys have to
    // be added before it.
    cKRAutoLock hold(SegmentLock());
    mChain.AddFromStored(translator);
}

void cNQPersistDBSegmentPackedFile::AddToStoredTranslator(cIKRResKeyGroupMapper* translator) {
    cKRAutoLock hold(SegmentLock());
    mChain.AddToStored(translator);
}

bool cNQPersistDBSegmentPackedFile::ToStoredKey(const cKRResKey& in, cKRResKey& out) {
    return mChain.ToStored(in, out);
}

bool cNQPersistDBSegmentPackedFile::FromStoredKey(const cKRResKey& in, cKRResKey& out) {
    return mChain.FromStored(in, out);
}

bool cNQPersistDBSegmentPackedFile::SetTypeMode(uint32_t type, int32_t value) {
    cKRAutoLock hold(SegmentLock());
    return mChain.SetTypeMode(type, value);
}

int32_t cNQPersistDBSegmentPackedFile::GetTypeMode(uint32_t type) {
    cKRAutoLock hold(SegmentLock());
    return mChain.GetTypeMode(type);
}
