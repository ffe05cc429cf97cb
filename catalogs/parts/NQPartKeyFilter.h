#pragma once
#include "catalogs/parts/NQPartItemFactory.h"
#include "catalogs/records/NQCatalogKeyFilter.h"

// The part catalog's key filter: accepts the keys of the nine part item types.
class cNQPartKeyFilter final : public cNQCatalogKeyFilter {
public:
    cNQPartKeyFilter() : cNQCatalogKeyFilter(cNQPartItemFactory::Types()) {}
};
