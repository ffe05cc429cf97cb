#pragma once
#include <cstdint>

// The names of the light kinds (a light's GetLightType) that the dump and the draw-key
// text print: 0 "ambient" to 6 "drawState", 7 to 11 "user0" to "user4"; "UNKNOWN" for
// any other value.
const char* GetLightTypeName(uint32_t type);
