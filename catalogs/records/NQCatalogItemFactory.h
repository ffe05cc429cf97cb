#pragma once
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>
#include <vector>

class cIKRDBRecord;
class cIKRPersistResource;
class cIKRPropertySet;
class cIKRPropertySetSerializer;

// A new, empty property-set resource's set and its serializer.
bool NQMakePropertySet(cKRAutoRef<cIKRPropertySet>& set, cKRAutoRef<cIKRPropertySetSerializer>& serializer);
// The one property set a record holds, read from the record's stream into a new set.
bool NQReadPropertySet(cIKRDBRecord* record, cKRAutoRef<cIKRPropertySet>& set);

// The resource factory of a catalog: turns records of the catalog's item types into
// items and back. A record holds one property set, read and written by the property-set
// resource's serializer (written in its text form). A concrete factory makes the item of
// a type and reads or writes it through the catalog's item interface.
class cNQCatalogItemFactory : public cKRPersistResourceFactory {
public:
    explicit cNQCatalogItemFactory(std::vector<uint32_t> types) : mTypes(std::move(types)) {}

    bool Serves(uint32_t type) const;

    // Load: the record's set, then the item's Read. False when the record has no input
    // stream, the set does not read, the record's type is not served or the item lacks
    // the catalog's interface.
    bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    // Save: the item's Write into an empty set, then the set into the record.
    bool WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

protected:
    ~cNQCatalogItemFactory() override = default;
    // A new item of a served type with count 0.
    virtual cIKRPersistResource* MakeItem(uint32_t type) = 0;
    // The item's Read / Write through the catalog's interface; false when it has none.
    virtual bool ReadItem(cIKRPersistResource* item, cIKRPropertySet& set) = 0;
    virtual bool WriteItem(cIKRPersistResource* item, cIKRPropertySet& set) = 0;

private:
    std::vector<uint32_t> mTypes;
};
