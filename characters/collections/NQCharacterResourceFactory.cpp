/*
 * Creates the three kinds of character record object and carries their data between object and
 * database record. The stream entry points only fetch the record and pass it on. Reading and
 * writing both work under the factory lock, choose the interface by the type in the record's key,
 * and leave the properties themselves to the object's own Read or Write.
 */
#include "characters/collections/NQCharacterResourceFactory.h"

#include "catalogs/records/NQCatalogItemFactory.h"
#include "catalogs/records/NQCompanionKeyList.h"
#include "catalogs/records/NQResKeyProperties.h"
#include "characters/builder/NQCharacterBuilder.h"
#include "characters/collections/NQBinCatalog.h"
#include "characters/collections/NQCollection.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRDBRecord.h"
#include "framework/files/KRStream.h"
#include "framework/text/KRPropertySet.h"
#include "framework/threads/KRAutoLock.h"
#include "properties/NQPropertySetResource.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/persist/KRResKeyListResource.h"
#include "resdb/segments/KRDBSegment.h"

#include <algorithm>

cIKRUnknown* cNQCharacterResourceFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cNQCharacterResourceFactory);
}

const std::vector<uint32_t>& cNQCharacterResourceFactory::Types() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. WriteResource uses this list as its gate, while creating, reading and writing each
    // have their own branch per type; a new type needs all four places.
    static const std::vector<uint32_t> types = {cNQCharacterBuilder::kCLSID, cNQCollection::kCLSID,
                                                cNQBinCatalog::kCLSID};
    return types;
}

bool cNQCharacterResourceFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    if (!out) return false;
    *out = nullptr;
    // New objects start with count 0. This reference raises it to 1, so the object is destroyed on
    // return if the requested interface is not supported, and otherwise lives on through the
    // caller's reference.
    cKRAutoRef<cIKRPersistResource> object;
    switch (type) {
        case cNQBinCatalog::kCLSID: object = static_cast<cINQBinCatalog*>(new cNQBinCatalog); break;
        case cNQCollection::kCLSID: object = static_cast<cINQCollection*>(new cNQCollection); break;
        case cNQCharacterBuilder::kCLSID: object = static_cast<cINQCharacterBuilder*>(new cNQCharacterBuilder); break;
        default: return false;
    }
    object->SetType(type);
    return object->QueryInterface(iid, out);
}

bool cNQCharacterResourceFactory::ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    cKRAutoLock hold(FactoryLock());
    sNQCompanionRecordRead read;
    // Loads the property set, the companion keys and the segment together, before the type is
    // looked at, so an unserved type is refused only after this read.
    if (!read.Read(record)) return false;
    // The record's key decides the type, and the query then checks that the object fits. A
    // collection passed with a bin entry's record fails there and is left unchanged.
    switch (record->GetKey()->mType) {
        case cNQBinCatalog::kCLSID: {
            cKRAutoRef<cINQBinCatalog> entry;
            if (!KRQueryInterface(resource, entry.Receive())) return false;
            // The object's Read reports no result, so absent properties do not make the load fail.
            entry->Read(*read.set, read.Keys(), read.segment);
            return true;
        }
        case cNQCollection::kCLSID: {
            cKRAutoRef<cINQCollection> collection;
            if (!KRQueryInterface(resource, collection.Receive())) return false;
            collection->Read(*read.set, read.Keys(), read.segment);
            return true;
        }
        case cNQCharacterBuilder::kCLSID: {
            cKRAutoRef<cINQCharacterBuilder> character;
            if (!KRQueryInterface(resource, character.Receive())) return false;
            character->Read(*read.set, read.Keys(), read.segment);
            return true;
        }
        default: return false;
    }
}

bool cNQCharacterResourceFactory::WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    cKRAutoLock hold(FactoryLock());
    const auto& types = Types();
    // Refused before Begin, so no property set or key list is prepared for a type that is not
    // served.
    if (std::find(types.begin(), types.end(), record->GetKey()->mType) == types.end()) return false;
    sNQCompanionRecordWrite write;
    if (!write.Begin(record, true)) return false;
    // Points into the list that write owns. The object's Write adds keys to it and stores their
    // indices in the set, so both must come from the same write.
    cKRResKeyList* keys = &write.list->GetKeys();
    cKRAutoRef<cINQBinCatalog> entry;
    cKRAutoRef<cINQCollection> collection;
    cKRAutoRef<cINQCharacterBuilder> character;
    // Type and interface must both match; otherwise the function returns without reaching Finish.
    if (write.key.mType == cNQBinCatalog::kCLSID && KRQueryInterface(resource, entry.Receive()))
        entry->Write(*write.set, keys);
    else if (write.key.mType == cNQCollection::kCLSID && KRQueryInterface(resource, collection.Receive()))
        collection->Write(*write.set, keys);
    else if (write.key.mType == cNQCharacterBuilder::kCLSID && KRQueryInterface(resource, character.Receive()))
        character->Write(*write.set, keys);
    else
        return false;
    // Comes after the object's Write because the list is saved here and must already hold the keys
    // the set's indices refer to.
    return write.Finish(true);
}

bool cNQCharacterResourceFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    // Only the stream is checked here; a null record is turned away by ReadResource.
    return stream && ReadResource(resource, stream->GetRecord());
}

bool cNQCharacterResourceFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    return stream && WriteResource(resource, stream->GetRecord());
}
