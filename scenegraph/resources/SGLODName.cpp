/*
 * Builds level-of-detail names by splitting the base name at its first underscore.
 */
#include "scenegraph/resources/SGLODName.h"

#include <algorithm>
#include <string>

void MakeLODName(const char* baseName, int32_t level, cKRString* out) {
    const std::string name = baseName ? baseName : "";
    if (level == 0) {
        out->AssignCString(name.c_str());
        return;
    }
    // Without an underscore find returns npos, which min turns into the name's length.
    const size_t split = std::min(name.find('_'), name.size());
    const std::string lod = name.substr(0, split) + "LOD" + std::to_string(level) + name.substr(split);
    out->AssignChars(lod.data(), uint32_t(lod.size()));
}
