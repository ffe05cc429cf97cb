/*
 * Turns a light kind number into printable text by table index, so entry order is the numbering;
 * 12 and above fall back to "UNKNOWN".
 */
#include "scenegraph/debug/SGLightTypeNames.h"

namespace {
constexpr const char* kLightTypeNames[] = {"ambient", "directional", "point", "spot", "environmentCube", "linearFog",
                                           "drawState", "user0", "user1", "user2", "user3", "user4"};
constexpr uint32_t kLightTypeCount = sizeof(kLightTypeNames) / sizeof(kLightTypeNames[0]);
}  // namespace

const char* GetLightTypeName(uint32_t type) { return type < kLightTypeCount ? kLightTypeNames[type] : "UNKNOWN"; }
