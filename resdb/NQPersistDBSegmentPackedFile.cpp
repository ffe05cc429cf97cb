#include "resdb/NQPersistDBSegmentPackedFile.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRFileSystem.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/INQPersistSystem.h"
#include "resdb/KRDBRecord.h"
#include "resdb/KRPersistResourceManagerInterface.h"

cNQPersistDBSegmentPackedFile::cNQPersistDBSegmentPackedFile() {
    SetOwnKeyConverter(static_cast<cIKRResKeyConverter*>(this));
}

cIKRUnknown* cNQPersistDBSegmentPackedFile::Create() {
    return static_cast<cIKRDBSegment*>(new cNQPersistDBSegmentPackedFile);
}

bool cNQPersistDBSegmentPackedFile::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRResKeyMapper::kIID) return KRAnswerInterface<cIKRResKeyMapper>(this, out);
    if (iid == cIKRResKeyConverter::kIID) return KRAnswerInterface<cIKRResKeyConverter>(this, out);
    if (iid == cINQPersistDBSegment::kIID) return KRAnswerInterface<cINQPersistDBSegment>(this, out);
    return cKRDBSegmentPackedFile::QueryInterface(iid, out);
}

bool cNQPersistDBSegmentPackedFile::Init() {
    SetOwnKeyConverter(static_cast<cIKRResKeyConverter*>(this));
    return cKRDBSegmentPackedFile::Init();
}

bool cNQPersistDBSegmentPackedFile::Open(bool read, bool write) {
    if (!cKRDBSegmentPackedFile::Open(read, write)) return false;
    mChain.SetIdentity(false);
    // Asked with identity off: the marker is looked up as stored.
    mChain.SetIdentity(HasRecord(kIdentityKey));
    return true;
}

bool cNQPersistDBSegmentPackedFile::Close() {
    cKRAutoLock hold(SegmentLock());
    mBatching = false;
    return cKRDBSegmentPackedFile::Close();
}

bool cNQPersistDBSegmentPackedFile::Flush() {
    cKRAutoLock hold(SegmentLock());
    if (mBatching) return true;
    return cKRDBSegmentPackedFile::Flush();
}

bool cNQPersistDBSegmentPackedFile::Shutdown() {
    mChain.Clear();
    return cKRDBSegmentPackedFile::Shutdown();
}

bool cNQPersistDBSegmentPackedFile::CloseRecord(cIKRDBRecord* record) {
    if (!record) return false;
    const cKRResKey key = *record->GetKey();
    const bool written = (record->GetAccessMode() & kKRDBAccessWrite) != 0;
    if (!cKRDBSegmentPackedFile::CloseRecord(record)) return false;
    cKRAutoRef<cINQPersistSystem> manager;
    if (written && NQGetPersistSystem(manager.Receive()))
        manager->EnsureSegmentIndexed(static_cast<cIKRDBSegment*>(this), key, true);
    return true;
}

bool cNQPersistDBSegmentPackedFile::BeginBatch() {
    cKRAutoLock hold(SegmentLock());
    if (!cKRDBSegmentPackedFile::Flush()) return false;
    mBatching = true;
    return true;
}

bool cNQPersistDBSegmentPackedFile::CommitBatch() {
    cKRAutoLock hold(SegmentLock());
    mBatching = false;
    return cKRDBSegmentPackedFile::Flush();
}

bool cNQPersistDBSegmentPackedFile::DiscardBatch(bool keep) {
    if (keep) return true;
    bool result = false;
    {
        cKRAutoLock hold(SegmentLock());
        if (!mBatching) return false;
        mBatching = false;
        result = RevertChanges();
    }
    if (mDeleteWhenEmpty && GetRecordKeys(nullptr, nullptr) == 0) DeleteIfEmpty();
    return result;
}

void cNQPersistDBSegmentPackedFile::DeleteIfEmpty() {
    cKRAutoRef<cIKRDBSegment> keep(static_cast<cIKRDBSegment*>(this));
    cKRString path;
    GetPath(path);
    Close();
    Shutdown();
    cKRAutoRef<cINQPersistSystem> manager;
    if (NQGetPersistSystem(manager.Receive())) manager->GetBase()->RemoveSegment(static_cast<cIKRDBSegment*>(this));
    if (!path.IsEmpty()) KRDeleteFile(path);
}
