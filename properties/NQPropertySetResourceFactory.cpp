/*
 * Turns records into property-set resources and back by joining three parts: a resource's set, its
 * serializer and the record's stream. ReadResource and WriteResource gather these parts in the
 * same way, through QueryParts and a query on the record, and run the serializer while the
 * factory's lock is held. The resource's type decides the key kind of its set and the form that is
 * written. The DoReadResource and DoWriteResource calls take the record out of a record stream and
 * go down the same path.
 */
#include "properties/NQPropertySetResourceFactory.h"

#include "properties/NQPropertySetResource.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRStream.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/files/KRDBRecord.h"

namespace {

bool IsIdKeyed(uint32_t type) { return type == kNQPropertySetUint32XMLType || type == kNQPropertySetUint32BinaryType; }

bool IsBinary(uint32_t type) { return type == kNQPropertySetBinaryType || type == kNQPropertySetUint32BinaryType; }

// The resource's serializer and its set (by the interface its type calls for).
bool QueryParts(cIKRPersistResource* resource, cKRAutoRef<cIKRPropertySetSerializer>& serializer,
                cKRAutoRef<cIKRUnknown>& set) {
    // The type is checked before the queries because it also picks the set's interface below:
    // 0xebfee349 asks for the id-keyed set, 0xebfee342 for the name-keyed one.
    const uint32_t type = resource->GetType();
    if (!cNQPropertySetResourceFactory::IsPropertySetType(type)) return false;
    const uint32_t setIID = IsIdKeyed(type) ? cIKRPropertySetUint32::kIID : cIKRPropertySet::kIID;
    return resource->QueryInterface(cIKRPropertySetSerializer::kIID, serializer.ReceiveVoid()) &&
           resource->QueryInterface(setIID, set.ReceiveVoid());
}

}  // namespace

bool cNQPropertySetResourceFactory::IsPropertySetType(uint32_t type) {
    return type == kNQPropertySetXMLType || type == kNQPropertySetBinaryType || IsIdKeyed(type);
}

cIKRUnknown* cNQPropertySetResourceFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cNQPropertySetResourceFactory);
}

bool cNQPropertySetResourceFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    if (!IsPropertySetType(type) || !out) return false;
    cKRAutoRef<cKRPersistResource> resource;
    // The type has passed the check above, so what is not id-keyed here is one of the two
    // name-keyed types.
    if (IsIdKeyed(type))
        resource = new cNQPropertySetUint32Resource;
    else
        resource = new cNQPropertySetResource;
    resource->SetType(type);
    return resource->QueryInterface(iid, out);
}

bool cNQPropertySetResourceFactory::ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    // Declared before the references, so the lock is released after they are, and it covers the
    // whole read.
    cKRAutoLock hold(FactoryLock());
    cKRAutoRef<cIKRPropertySetSerializer> serializer;
    cKRAutoRef<cIKRUnknown> set;
    cKRAutoRef<cIKRIStream> in;
    if (!QueryParts(resource, serializer, set) || !record->QueryInterface(cIKRIStream::kIID, in.ReceiveVoid()))
        return false;
    return serializer->Read(in, set);
}

bool cNQPropertySetResourceFactory::WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    cKRAutoLock hold(FactoryLock());
    cKRAutoRef<cIKRPropertySetSerializer> serializer;
    cKRAutoRef<cIKRUnknown> set;
    cKRAutoRef<cIKROStream> out;
    if (!QueryParts(resource, serializer, set) || !record->QueryInterface(cIKROStream::kIID, out.ReceiveVoid()))
        return false;
    return serializer->Write(out, set, IsBinary(resource->GetType()));
}

// A null stream stops here; a null record or resource is refused by ReadResource.
bool cNQPropertySetResourceFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    return stream && ReadResource(resource, stream->GetRecord());
}

bool cNQPropertySetResourceFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    return stream && WriteResource(resource, stream->GetRecord());
}
