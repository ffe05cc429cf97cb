#pragma once
#include "framework/text/KRString.h"

#include <cstdint>

// The name of a shape's level-of-detail geometry: level 0 is the base name itself; other
// levels put "LOD<level>" before the first "_" (or at the end without one), so body_shpe
// at level 2 is bodyLOD2_shpe. A null base name counts as empty.
void MakeLODName(const char* baseName, int32_t level, cKRString* out);
