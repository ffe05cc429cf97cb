#include "catalogs/records/NQCompanionKeyList.h"

#include "catalogs/records/NQCatalogItemFactory.h"
#include "catalogs/records/NQResKeyProperties.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/persist/KRStringSetResource.h"

cKRResKey NQCompanionKeyListKey(const cKRResKey& recordKey) {
    return cKRResKey(kNQResKeyListType, recordKey.mGroup, recordKey.mInstance, recordKey.mHighInstance);
}

cKRAutoRef<cIKRPersistResourceManager> NQCompanionResourceManager() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    KRGetResourceManager(manager.Receive());
    return manager;
}

cKRAutoRef<cIKRResKeyList> NQFindCompanionKeyList(cIKRPersistResourceManager& manager, const cKRResKey& recordKey,
                                                 cIKRDBSegment* segment) {
    cKRAutoRef<cIKRResKeyList> list;
    const cKRResKey listKey = NQCompanionKeyListKey(recordKey);
    if (segment)
        manager.LoadResource(listKey, cIKRResKeyList::kIID, list.ReceiveVoid(), 0, 0, segment);
    else
        manager.GetResource(listKey, cIKRResKeyList::kIID, list.ReceiveVoid(), 0, 0);
    return list;
}

cKRAutoRef<cIKRResKeyList> NQLoadCompanionKeyList(cIKRPersistResourceManager& manager, cIKRDBRecord* record,
                                                 cKRAutoRef<cIKRDBSegment>& segment) {
    const cKRResKey key = *record->GetKey();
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
    list->GetPersistResource()->SetKey(NQCompanionKeyListKey(recordKey));
    return list;
}

bool sNQCompanionRecordRead::Read(cIKRDBRecord* record) {
    if (!NQReadPropertySet(record, set)) return false;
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
    list = NQLoadOrMakeCompanionKeyList(*manager, key, listInPackage ? segment.Get() : nullptr);
    return bool(list);
}

bool sNQCompanionRecordWrite::Finish(bool binary) {
    if (!manager->SaveResource(list->GetPersistResource(), NQCompanionKeyListKey(key), segment)) return false;
    return serializer->Write(out, set, binary);
}
