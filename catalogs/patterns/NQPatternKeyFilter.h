#pragma once
#include "catalogs/patterns/NQPatternItemFactory.h"
#include "catalogs/records/NQCatalogKeyFilter.h"

// The pattern catalog's key filter: accepts the keys of the five pattern item types.
class cNQPatternKeyFilter final : public cNQCatalogKeyFilter {
public:
    cNQPatternKeyFilter() : cNQCatalogKeyFilter(cNQPatternItemFactory::Types()) {}
};
