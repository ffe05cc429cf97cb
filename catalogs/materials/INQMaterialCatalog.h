#pragma once
#include "catalogs/materials/INQMaterialItem.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <string>
#include <vector>

class cIKRDBSegment;
class cIKRString;

// Search results: each listed item with a reference.
using tNQModelMaterialList = std::vector<cKRAutoRef<cINQModelMaterialItem>>;

// The materials catalog: model materials indexed by object id and by model name.
class cINQMaterialCatalog : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6c69658c;

    // Completes the item's key, caches it and saves it into the segment (or the one that
    // holds its key, or the catalog's default one).
    virtual bool SaveItem(cINQMaterialItem* item, cIKRDBSegment* segment) = 0;
    // Takes the item out of the index and deletes its record.
    virtual bool DeleteItem(cINQModelMaterialItem* item) = 0;
    // Indexes every model material the resource manager lists; the number added.
    virtual uint32_t Parse() = 0;
    // The same over one segment's keys (0 for none).
    virtual uint32_t ParseSegment(cIKRDBSegment* segment) = 0;
    virtual void Clear() = 0;
    // The items of the model name (any object id); subset and creator filter when given.
    virtual void FindByName(tNQModelMaterialList& out, const char* modelName, const char* subset,
                            const cNQGUID* creator) = 0;
    // The items of the object id (0: every object) and, when given, of the model name.
    virtual void Find(tNQModelMaterialList& out, uint32_t objectGuid, const char* modelName, const char* subset,
                      const cNQGUID* creator) = 0;
    // Indexes the item unless the same item or an entry with the same subset and base
    // name is indexed under its object id and name.
    virtual void AddItem(cINQModelMaterialItem* item) = 0;
    // Opens a materials package through the game resource manager (read-only until an
    // item is saved or deleted).
    virtual bool OpenPackage(const cIKRString& path, cIKRDBSegment** out) = 0;
    // Opens a folder of ".matle" records as a segment and indexes it.
    virtual bool OpenDirectory(const cIKRString& path, cIKRDBSegment** out) = 0;
};

// The name key of a model name: lower case (ASCII), ending in "_cres".
std::string NQMaterialNameKey(const std::string& modelName);
