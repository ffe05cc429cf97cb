#pragma once
#include "catalogs/records/NQCatalogGUID.h"
#include "framework/types/KRResKey.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>

class cIKRDBSegment;
class cIKRPropertySet;

// A bin-catalog entry: places one catalog object (a part item or a character description)
// into one bin (a collection), with an icon, a title from a string set and ordering data.
class cINQBinCatalog : public cIKRPersistResource {
public:
    static constexpr uint32_t kIID = 0x0c560f33;

    virtual void SetIconKey(const cKRResKey& key) = 0;
    virtual const cKRResKey* GetIconKey() = 0;
    virtual void SetStringSetKey(const cKRResKey& key) = 0;
    virtual const cKRResKey* GetStringSetKey() = 0;
    virtual void SetStringIndex(uint16_t index) = 0;
    virtual uint16_t GetStringIndex() = 0;
    virtual void SetBinKey(const cKRResKey& key) = 0;
    virtual const cKRResKey* GetBinKey() = 0;
    // A key that differs in any word makes the product be derived again.
    virtual void SetObjectKey(const cKRResKey& key) = 0;
    virtual const cKRResKey* GetObjectKey() = 0;
    virtual void SetCreatorId(const cNQGUID& creator) = 0;
    virtual const cNQGUID* GetCreatorId() = 0;
    virtual void SetSortIndex(uint32_t index) = 0;
    virtual uint32_t GetSortIndex() = 0;
    // Stores the product as settled.
    virtual void SetProduct(uint16_t product) = 0;
    // Derived from the entry's object first when unsettled (0xFFFF when it is not found).
    virtual uint16_t GetProduct() = 0;
    // Sets the entry's properties; keys go into the list as indices.
    virtual void Write(cIKRPropertySet& set, cKRResKeyList* keys) = 0;
    // Takes the fields from the set; never fails (absent properties and indices outside
    // the list leave what is there).
    virtual void Read(cIKRPropertySet& set, const cKRResKeyList* keys, cIKRDBSegment* segment) = 0;
};
