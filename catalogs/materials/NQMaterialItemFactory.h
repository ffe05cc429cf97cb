#pragma once
#include "catalogs/records/NQCatalogItemFactory.h"

// Makes, loads and saves model materials (type 0x4c697e5a).
class cNQMaterialItemFactory final : public cNQCatalogItemFactory {
public:
    static constexpr uint32_t kCLSID = 0xac9124d3;

    cNQMaterialItemFactory();
    // Class factory: a new factory with count 0.
    static cIKRUnknown* Create();

protected:
    ~cNQMaterialItemFactory() override = default;
    cIKRPersistResource* MakeItem(uint32_t type) override;
    bool ReadItem(cIKRPersistResource* item, cIKRPropertySet& set) override;
    bool WriteItem(cIKRPersistResource* item, cIKRPropertySet& set) override;
};
