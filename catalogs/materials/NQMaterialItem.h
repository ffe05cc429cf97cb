#pragma once
#include "catalogs/materials/INQMaterialItem.h"
#include "catalogs/records/NQCatalogItem.h"

#include <string>

// Base of material items (never made alone): kind, name, creator and flags.
class cNQMaterialItem : public cNQCatalogItem<cINQMaterialItem> {
public:
    // Answers 1, cIKRPersistResource and cINQMaterialItem.
    bool QueryInterface(uint32_t iid, void** out) override;

    uint32_t GetKind() override { return mKind; }
    const char* GetName() override { return mName.c_str(); }
    const cNQGUID& GetCreator() override { return mCreator; }
    uint32_t GetFlags() override { return mFlags; }
    // "type" (only "none", for kind 0), "flags", "name", "creator".
    bool Write(cIKRPropertySet& set) override;
    // "flags", "name", "creator"; absent keys keep their field.
    bool Read(cIKRPropertySet& set) override;
    void CopyFrom(cINQMaterialItem* other) override;

    void SetKind(uint32_t kind) { mKind = kind; }
    void SetName(const char* text) { mName = text ? text : ""; }
    void SetCreator(const cNQGUID& guid) { mCreator = guid; }
    void SetFlags(uint32_t flags) { mFlags = flags; }

protected:
    cNQMaterialItem() = default;
    ~cNQMaterialItem() override = default;

private:
    std::string mName;
    uint32_t mKind = kNQMaterialKindNone;
    cNQGUID mCreator;
    uint32_t mFlags = 0;
};
