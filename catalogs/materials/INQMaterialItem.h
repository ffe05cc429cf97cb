#pragma once
#include "catalogs/records/NQCatalogGUID.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>
#include <string>

class cIKRPropertySet;

// Kinds of material items.
inline constexpr uint32_t kNQMaterialKindNone = 0;
inline constexpr uint32_t kNQMaterialKindModel = 1;
// Resource type of model materials.
inline constexpr uint32_t kNQModelMaterialType = 0x4c697e5a;

// A material entry of the materials catalog: what every kind has.
class cINQMaterialItem : public cIKRPersistResource {
public:
    static constexpr uint32_t kIID = 0x2c696643;

    virtual uint32_t GetKind() = 0;
    virtual const char* GetName() = 0;
    virtual const cNQGUID& GetCreator() = 0;
    virtual uint32_t GetFlags() = 0;
    // Sets the item's properties into the set (not cleared first).
    virtual bool Write(cIKRPropertySet& set) = 0;
    // Takes the fields from the set; needs no factory, key or catalog.
    virtual bool Read(cIKRPropertySet& set) = 0;
    // Copies flags, name, kind, creator and key (and a model material's own fields when
    // both are model materials).
    virtual void CopyFrom(cINQMaterialItem* other) = 0;
};

// The material of one subset of a game model.
class cINQModelMaterialItem : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4c697e55;

    // The item's base part, no reference added.
    virtual cINQMaterialItem* GetMaterialItem() = 0;
    virtual uint32_t GetObjectGuid() = 0;
    virtual std::string GetModelName() = 0;
    virtual std::string GetSubsetName() = 0;
    virtual bool IsDefaultMaterial() = 0;
    virtual uint32_t GetMaterialStateFlags() = 0;
    virtual int32_t GetObjectStateIndex() = 0;
    virtual const cNQGUID& GetFamily() = 0;
    // Same base names (ignoring case), else same family; false for null.
    virtual bool IsSameMaterial(cINQModelMaterialItem* other) = 0;
    virtual bool Write(cIKRPropertySet& set) = 0;
    virtual bool Read(cIKRPropertySet& set) = 0;
};
