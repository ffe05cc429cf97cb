#pragma once
#include "app/items/KPItemRecord.h"

#include <cstddef>
#include <vector>

class cIKPAppFW;
class cIKPItemLabels;
class cKPPreviewPackage;

// After the web check: every listed object (kind 0) among items[listed] gets its
// description rebuilt, not added to: emptied, read again from its file by the application
// (none: it stays empty), its display name the file name without extension when it has
// none, then the line naming its file. The preview's file is closed while the files are
// read and opened again after, with its texture list; a preview that does not reopen stays
// closed. Indices outside items are passed over.
void KPRebuildListedDescriptions(const std::vector<sKPItemRecord*>& items, const std::vector<size_t>& listed,
                                 cIKPAppFW* application, cIKPItemLabels& labels, cKPPreviewPackage& preview);
