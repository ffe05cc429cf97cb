#pragma once
#include "resdb/packagesets/INQDirectoryManager.h"
#include "framework/text/KRString.h"

#include <cstdint>

// The application's game folders as the resource manager reads them (the directory
// manager lives above the resource database; it is reached through the application).
// Each answers false (out empty) when there is no directory manager or no such folder.
bool NQFolderList(uint32_t id, tNQPathList& out, bool generalOnly, uint32_t productMask = kNQAllProducts);
bool NQFolderPath(uint32_t id, cKRString& out);
bool NQFolderHasOverride(uint32_t id);
