#pragma once
#include "catalogs/materials/INQMaterialItem.h"
#include "catalogs/records/NQCatalogKeyFilter.h"

// The materials catalog's key filter: accepts the keys of model materials.
class cNQMaterialKeyFilter final : public cNQCatalogKeyFilter {
public:
    cNQMaterialKeyFilter() : cNQCatalogKeyFilter({kNQModelMaterialType}) {}
};
