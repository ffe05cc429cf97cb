/*
 * Checks three catalog key filters against one shared list of types: the item types of all three
 * catalogs and a few that belong to none. Each filter must accept a type exactly when it stands in
 * its own list, so both a missing type and one too many fail. The filters are used through the key
 * filter interface alone.
 */
#include "catalogs/materials/NQMaterialKeyFilter.h"
#include "catalogs/parts/NQPartKeyFilter.h"
#include "catalogs/patterns/NQPatternKeyFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The item types each catalog lists, as the catalogs' descriptions give them.
const std::vector<uint32_t> kPatternTypes = {0xcca8e925, 0xaca8ea06, 0x2cb230b8, 0x6d619378, 0x4dcadb7e};
const std::vector<uint32_t> kMaterialTypes = {0x4c697e5a};
const std::vector<uint32_t> kPartTypes = {0x4c158081, 0x8c1580b5, 0x2c1fd8a1, 0x0c1fe246, 0xebcf3e27,
                                          0x6c93b566, 0x8c93bf6c, 0x8c93e35c, 0x0c93e3de};

}  // namespace

// Each catalog's filter accepts its own item types and no other catalog's, nor any other
// type; it answers as a key filter.
TEST(CatalogKeyFilters, EachAcceptsItsOwnCatalogsItemTypesAlone) {
    const struct {
        const char* name;
        cKRAutoRef<cIKRResKeyFilter> filter;
        // A reference suffices, as the lists live at namespace scope and outlast the test.
        const std::vector<uint32_t>& own;
    } filters[] = {{"pattern", cKRAutoRef<cIKRResKeyFilter>(new cNQPatternKeyFilter), kPatternTypes},
                   {"material", cKRAutoRef<cIKRResKeyFilter>(new cNQMaterialKeyFilter), kMaterialTypes},
                   {"part", cKRAutoRef<cIKRResKeyFilter>(new cNQPartKeyFilter), kPartTypes}};
    // These three values are in none of the lists, so every filter must refuse them. With 5
    // pattern, 1 material and 9 part types, each filter answers for 18 types.
    std::vector<uint32_t> every = {0, 0x12345678, 0xe86b1eef};
    for (const auto* types : {&kPatternTypes, &kMaterialTypes, &kPartTypes})
        every.insert(every.end(), types->begin(), types->end());
    for (const auto& f : filters) {
        SCOPED_TRACE(f.name);
        void* out = nullptr;
        ASSERT_TRUE(f.filter->QueryInterface(cIKRResKeyFilter::kIID, &out));
        EXPECT_EQ(out, f.filter.Get());
        // A successful QueryInterface added a reference to the filter; this gives it back, and
        // without it the filter would never be destroyed.
        f.filter->Release();
        for (uint32_t type : every) {
            // The group and instance words stay the same throughout, so only the type word can
            // change the answer.
            const cKRResKey key{type, 0x7f000001, 3, 0};
            const bool own = std::find(f.own.begin(), f.own.end(), type) != f.own.end();
            EXPECT_EQ(f.filter->IsAccepted(&key), own) << std::hex << type;
        }
        // A null key must be refused rather than read.
        EXPECT_FALSE(f.filter->IsAccepted(nullptr));
    }
}
