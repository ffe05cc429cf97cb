#pragma once

class cNQMaterialCatalog;

// Opens and indexes every material source of the catalog's "Materials/" folders, in the
// directory list's order: the folder's "materials.package", else the folder itself as a
// folder of ".matle" records. The last folder that gave a segment makes it the catalog's
// default segment. True when any opened.
bool NQOpenMaterialSources(cNQMaterialCatalog& catalog);
