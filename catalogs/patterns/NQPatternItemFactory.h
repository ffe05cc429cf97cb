#pragma once
#include "catalogs/records/NQCatalogItemFactory.h"

// Makes, loads and saves the pattern items of the five pattern resource types.
class cNQPatternItemFactory final : public cNQCatalogItemFactory {
public:
    static constexpr uint32_t kCLSID = 0xaca74f79;

    cNQPatternItemFactory();
    // Class factory: a new factory with count 0.
    static cIKRUnknown* Create();
    // The five types, in the order the catalog registers them.
    static const std::vector<uint32_t>& Types();
    // A new item of the class that holds the type (count 0), or null.
    static cIKRPersistResource* MakePatternItem(uint32_t type);

protected:
    ~cNQPatternItemFactory() override = default;
    cIKRPersistResource* MakeItem(uint32_t type) override { return MakePatternItem(type); }
    bool ReadItem(cIKRPersistResource* item, cIKRPropertySet& set) override;
    bool WriteItem(cIKRPersistResource* item, cIKRPropertySet& set) override;
};
