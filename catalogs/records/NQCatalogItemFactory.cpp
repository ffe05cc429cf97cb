/*
 * Creates catalog items and carries them between objects and database records by way of a property
 * set. Loading goes from the record's stream through the serializer into a set and then to
 * ReadItem; saving runs the other way through WriteItem. The stream-based entry points only fetch
 * the record and pass it on. Types outside the factory's list are refused on every path.
 */
#include "catalogs/records/NQCatalogItemFactory.h"

#include "properties/NQPropertySetResource.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRDBRecord.h"
#include "framework/files/KRStream.h"
#include "framework/threads/KRAutoLock.h"

#include <algorithm>

bool NQMakePropertySet(cKRAutoRef<cIKRPropertySet>& set, cKRAutoRef<cIKRPropertySetSerializer>& serializer) {
    cKRAutoRef<cNQPropertySetResource> resource(new cNQPropertySetResource);
    // Both references lead to the one resource, which they keep alive after the local reference is
    // dropped.
    return resource->QueryInterface(cIKRPropertySet::kIID, set.ReceiveVoid()) &&
           resource->QueryInterface(cIKRPropertySetSerializer::kIID, serializer.ReceiveVoid());
}

bool NQReadPropertySet(cIKRDBRecord* record, cKRAutoRef<cIKRPropertySet>& set) {
    cKRAutoRef<cIKRIStream> in;
    cKRAutoRef<cIKRPropertySetSerializer> serializer;
    return record->QueryInterface(cIKRIStream::kIID, in.ReceiveVoid()) && NQMakePropertySet(set, serializer) &&
           serializer->Read(in, set);
}

bool cNQCatalogItemFactory::Serves(uint32_t type) const {
    return std::find(mTypes.begin(), mTypes.end(), type) != mTypes.end();
}

bool cNQCatalogItemFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    if (!out || !Serves(type)) return false;
    // MakeItem hands over a count of 0, so this reference is the first; if the query below fails,
    // dropping it destroys the item.
    cKRAutoRef<cIKRPersistResource> item(MakeItem(type));
    if (!item) return false;
    item->SetType(type);
    return item->QueryInterface(iid, out);
}

bool cNQCatalogItemFactory::ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    // Held until return, so the set is read and the item filled under the same lock.
    cKRAutoLock hold(FactoryLock());
    cKRAutoRef<cIKRPropertySet> set;
    if (!NQReadPropertySet(record, set)) return false;
    if (!Serves(record->GetKey()->mType)) return false;
    return ReadItem(resource, *set);
}

bool cNQCatalogItemFactory::WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    cKRAutoLock hold(FactoryLock());
    cKRAutoRef<cIKROStream> out;
    if (!record->QueryInterface(cIKROStream::kIID, out.ReceiveVoid())) return false;
    cKRAutoRef<cIKRPropertySet> set;
    cKRAutoRef<cIKRPropertySetSerializer> serializer;
    if (!NQMakePropertySet(set, serializer) || !Serves(record->GetKey()->mType)) return false;
    // The item fills the set before anything is serialized, so a refusing item leaves the output
    // stream without a set.
    if (!WriteItem(resource, *set)) return false;
    return serializer->Write(out, set, false);
}

bool cNQCatalogItemFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    return stream && ReadResource(resource, stream->GetRecord());
}

bool cNQCatalogItemFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    return stream && WriteResource(resource, stream->GetRecord());
}
