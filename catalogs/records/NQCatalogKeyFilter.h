#pragma once
#include "framework/com/KRResKeyFilter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The key filter a catalog lists its entries with: accepts the keys whose type is one of
// the catalog's item types.
class cNQCatalogKeyFilter final : public cKRResKeyFilter {
public:
    explicit cNQCatalogKeyFilter(std::vector<uint32_t> types) : mTypes(std::move(types)) {}
    bool IsAccepted(const cKRResKey* key) override {
        return key && std::find(mTypes.begin(), mTypes.end(), key->mType) != mTypes.end();
    }

private:
    std::vector<uint32_t> mTypes;
};
