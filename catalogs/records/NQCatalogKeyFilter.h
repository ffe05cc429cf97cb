#pragma once
#include "framework/com/KRResKeyFilter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// What the catalogs' key filters share: accepts the keys whose type is one of the
// catalog's item types. Each catalog's own filter names its types.
class cNQCatalogKeyFilter : public cKRResKeyFilter {
public:
    explicit cNQCatalogKeyFilter(std::vector<uint32_t> types) : mTypes(std::move(types)) {}
    bool IsAccepted(const cKRResKey* key) override {
        return key && std::find(mTypes.begin(), mTypes.end(), key->mType) != mTypes.end();
    }

private:
    std::vector<uint32_t> mTypes;
};
