/*
 * Loads resources from database records and writes them back, leaving the type-specific work to
 * the Do operations of a derived factory. Loading creates an empty object, gives it the record's
 * key, lets ReadResource open the record's stream and fill the object, and then hands out the
 * requested interface. CreateFromRecord calls ReadResource with the factory's lock already held,
 * so that lock must let its owning thread enter again.
 */
#include "resdb/persist/KRPersistResourceFactory.h"

#include "framework/com/KRAutoRef.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/persist/KRPersistResource.h"

bool cKRPersistResourceFactory::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistResourceFactory::kIID)
        return KRAnswerInterface<cIKRPersistResourceFactory>(this, out);
    return false;
}

bool cKRPersistResourceFactory::CreateFromRecord(cIKRDBRecord* record, uint32_t iid, void** out, uint32_t value1,
                                                 uint32_t value2) {
    if (!record || !out) return false;
    cKRAutoLock hold(mLock);
    const cKRResKey key = *record->GetKey();
    cKRAutoRef<cIKRPersistResource> resource;
    // Only factories that take creation values are asked through CreateResource.
    constexpr uint32_t kResourceIID = cIKRPersistResource::kIID;
    // With values (0, 0) DoCreateResource is called directly, bypassing any override of
    // CreateResource; (0, 7) goes through CreateResource.
    const bool created = (value1 || value2)
                             ? CreateResource(key.mType, kResourceIID, resource.ReceiveVoid(), value1, value2)
                             : DoCreateResource(key.mType, kResourceIID, resource.ReceiveVoid());
    if (!created || !resource) return false;
    // The key is set before reading, so DoReadResource can already ask the resource for it.
    resource->SetKey(key);
    // The holder's release destroys the resource unless the caller took a reference.
    return ReadResource(resource, record) && resource->QueryInterface(iid, out);
}

bool cKRPersistResourceFactory::CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t, uint32_t) {
    return DoCreateResource(type, iid, out);
}

bool cKRPersistResourceFactory::ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    cKRAutoLock hold(mLock);
    cKRAutoRef<cIKRDBRecordStream> stream;
    if (!record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid())) return false;
    // The stream is released when this call ends; a DoReadResource that needs it longer must take
    // its own reference.
    return DoReadResource(resource, stream);
}

bool cKRPersistResourceFactory::WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    cKRAutoLock hold(mLock);
    cKRAutoRef<cIKRDBRecordStream> stream;
    if (!record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid())) return false;
    return DoWriteResource(resource, stream);
}

bool cKRPersistResourceFactory::CreateFromRecordDefault(cIKRDBRecord* record, uint32_t iid, void** out) {
    return CreateFromRecord(record, iid, out, 0, 0);
}
