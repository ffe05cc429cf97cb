/*
 * Creates resources through the component system and lets them read or write themselves. Records
 * and record streams take the same path: the helpers ask the resource for cIKRStreamable and the
 * other side for its input or output stream, then hand the stream to the resource.
 * CreateFromRecord joins creating, querying and reading under the factory's lock.
 */
#include "resdb/persist/KRGenericResourceFactory.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRStream.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/persist/KRPersistResource.h"

namespace {

bool ReadFrom(cIKRUnknown* resource, cIKRUnknown* source) {
    cKRAutoRef<cIKRStreamable> object;
    cKRAutoRef<cIKRIStream> stream;
    if (!resource || !source || !resource->QueryInterface(cIKRStreamable::kIID, object.ReceiveVoid()) ||
        !source->QueryInterface(cIKRIStream::kIID, stream.ReceiveVoid()))
        return false;
    return object->Read(stream);
}

bool WriteTo(cIKRUnknown* resource, cIKRUnknown* target) {
    cKRAutoRef<cIKRStreamable> object;
    cKRAutoRef<cIKROStream> stream;
    if (!resource || !target || !resource->QueryInterface(cIKRStreamable::kIID, object.ReceiveVoid()) ||
        !target->QueryInterface(cIKROStream::kIID, stream.ReceiveVoid()))
        return false;
    return object->Write(stream);
}

}  // namespace

cIKRUnknown* cKRGenericResourceFactory::Create() {
    return static_cast<cIKRPersistResourceFactory*>(new cKRGenericResourceFactory);
}

bool cKRGenericResourceFactory::CreateFromRecord(cIKRDBRecord* record, uint32_t iid, void** out, uint32_t,
                                                 uint32_t) {
    if (!record || !out) return false;
    // ReadResource takes the same lock again below, so it must be one that its owner can enter
    // twice.
    cKRAutoLock hold(FactoryLock());
    cKRAutoRef<cIKRPersistResource> resource;
    if (!DoCreateResource(record->GetKey()->mType, cIKRPersistResource::kIID, resource.ReceiveVoid()) || !resource)
        return false;
    // Asked for before reading, so an unsupported iid fails without reading the record's data. The
    // pointer is of the interface iid and is held as cIKRUnknown so that it is released when the
    // read fails.
    cKRAutoRef<cIKRUnknown> answered;
    if (!resource->QueryInterface(iid, answered.ReceiveVoid())) return false;
    // out is set only after a successful read; a failure here drops both references on return.
    if (!ReadResource(resource, record)) return false;
    *out = answered.Detach();
    return true;
}

bool cKRGenericResourceFactory::ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    cKRAutoLock hold(FactoryLock());
    return ReadFrom(resource, record);
}

bool cKRGenericResourceFactory::WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    cKRAutoLock hold(FactoryLock());
    return WriteTo(resource, record);
}

bool cKRGenericResourceFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    cIKRCOM* com = KRGetCOM();
    return com && com->CreateInstance(type, iid, out);
}

bool cKRGenericResourceFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    return ReadFrom(resource, stream);
}

bool cKRGenericResourceFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    return WriteTo(resource, stream);
}
