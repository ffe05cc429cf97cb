/*
 * Finds, reads, creates and saves the key list that accompanies a catalog record. Both sides
 * derive the list's key from the record's key. Reading takes the property set first and then looks
 * for the list, while writing is split in two: Begin gathers the streams, set and list, the caller
 * fills them, and Finish stores both.
 */
#include "catalogs/records/NQCompanionKeyList.h"

#include "catalogs/records/NQCatalogItemFactory.h"
#include "catalogs/records/NQResKeyProperties.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/persist/KRStringSetResource.h"

cKRResKey NQCompanionKeyListKey(const cKRResKey& recordKey) {
    // Only the type differs from the record's key, so group and both instance halves tie the two
    // together.
    return cKRResKey(kNQResKeyListType, recordKey.mGroup, recordKey.mInstance, recordKey.mHighInstance);
}

cKRAutoRef<cIKRPersistResourceManager> NQCompanionResourceManager() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    KRGetResourceManager(manager.Receive());
    return manager;
}

namespace {

// The list record of a given package read straight into a new list: every catalog record
// has one, and the manager's load would look up the list factory, tell its listeners and
// make the list through the component system for each of them.
cKRAutoRef<cIKRResKeyList> ReadCompanionKeyList(cIKRDBSegment& segment, const cKRResKey& listKey) {
    cKRAutoRef<cIKRDBRecord> record;
    if (!segment.OpenRecord(listKey, record.Receive(), kKRDBAccessRead)) {
        // A failed open may still have handed out a record, which has to be given back to the
        // segment.
        if (record) segment.AbortRecord(record);
        return {};
    }
    cKRAutoRef<cKRResKeyListResource> list(new cKRResKeyListResource);
    cKRAutoRef<cIKRIStream> in;
    if (!record->QueryInterface(cIKRIStream::kIID, in.ReceiveVoid()) || !list->Read(in)) {
        // Every way out after a successful open must end the record, by aborting it here or
        // closing it below.
        segment.AbortRecord(record);
        return {};
    }
    // The stream supplies only the contents, so the list is told its key here.
    list->SetKey(listKey);
    segment.CloseRecord(record);
    // The returned reference keeps the list alive when the local one goes.
    return cKRAutoRef<cIKRResKeyList>(list.Get());
}

}  // namespace

cKRAutoRef<cIKRResKeyList> NQFindCompanionKeyList(cIKRPersistResourceManager& manager, const cKRResKey& recordKey,
                                                 cIKRDBSegment* segment) {
    const cKRResKey listKey = NQCompanionKeyListKey(recordKey);
    // A given segment is the only place searched: when it has no list the answer is null, with no
    // second try through the manager.
    if (segment) return ReadCompanionKeyList(*segment, listKey);
    cKRAutoRef<cIKRResKeyList> list;
    manager.GetResource(listKey, cIKRResKeyList::kIID, list.ReceiveVoid(), 0, 0);
    return list;
}

cKRAutoRef<cIKRResKeyList> NQLoadCompanionKeyList(cIKRPersistResourceManager& manager, cIKRDBRecord* record,
                                                 cKRAutoRef<cIKRDBSegment>& segment) {
    const cKRResKey key = *record->GetKey();
    // A record that cannot name its segment falls back to the one where the manager finds the key.
    // If that fails too, segment stays null and the search below goes through the manager.
    if (!record->QuerySegment(cIKRDBSegment::kIID, segment.ReceiveVoid()) || !segment)
        manager.FindSegmentForKey(key, segment.Receive());
    return NQFindCompanionKeyList(manager, key, segment);
}

cKRAutoRef<cIKRResKeyList> NQLoadOrMakeCompanionKeyList(cIKRPersistResourceManager& manager,
                                                       const cKRResKey& recordKey, cIKRDBSegment* segment) {
    cKRAutoRef<cIKRResKeyList> list = NQFindCompanionKeyList(manager, recordKey, segment);
    if (list) return list;
    cIKRCOM* com = KRGetCOM();
    if (!com || !com->CreateInstance(cKRResKeyListResource::kCLSID, cIKRResKeyList::kIID, list.ReceiveVoid()) || !list)
        return {};
    // The new list exists only in memory under this key until it is saved, which
    // sNQCompanionRecordWrite does in Finish.
    list->GetPersistResource()->SetKey(NQCompanionKeyListKey(recordKey));
    return list;
}

bool sNQCompanionRecordRead::Read(cIKRDBRecord* record, cNQReusedPropertySet* reused) {
    if (!(reused ? reused->Read(record, set) : NQReadPropertySet(record, set))) return false;
    // Without a manager, list and segment are not filled in, yet the read still succeeds because
    // the set is there.
    if (auto manager = NQCompanionResourceManager()) list = NQLoadCompanionKeyList(*manager, record, segment);
    return true;
}

bool sNQCompanionRecordWrite::Begin(cIKRDBRecord* record, bool listInPackage) {
    if (!record->QueryInterface(cIKROStream::kIID, out.ReceiveVoid()) || !NQMakePropertySet(set, serializer) ||
        !record->QuerySegment(cIKRDBSegment::kIID, segment.ReceiveVoid()) || !segment)
        return false;
    manager = NQCompanionResourceManager();
    if (!manager) return false;
    key = *record->GetKey();
    // With listInPackage false the list may come from another package, but Finish still saves it
    // into this record's segment.
    list = NQLoadOrMakeCompanionKeyList(*manager, key, listInPackage ? segment.Get() : nullptr);
    return bool(list);
}

bool sNQCompanionRecordWrite::Finish(bool binary) {
    // Needs a Begin that returned true, since manager and list are used unchecked. The list goes
    // first: if it cannot be saved, the property set naming its entries is not written.
    if (!manager->SaveResource(list->GetPersistResource(), NQCompanionKeyListKey(key), segment)) return false;
    return serializer->Write(out, set, binary);
}
