#pragma once
#include "scenegraph/api/SGMaterialsInterfaces.h"

class cIKRMaterialAttributeTable;

// A material's attribute table as shape reference nodes lay it out in their blocks: the
// table's packed size and, for one to four floats in turn, each attribute of that kind with
// its offset in the packed block and its default. Excluded when the table holds nothing;
// empty for no table.
sSGMaterialParameters DescribeMaterialAttributes(cIKRMaterialAttributeTable* table);
