#pragma once
#include <cstdint>
#include <string>

// The texts the user sees when the graphics layer fails during start-up or the loop; the
// run then ends with exit code -1.

// The text for a graphics error of the given code: an internal error (0), no Direct3D (1),
// no adapter (2) and a rendering error for any other code.
const char* KPGraphicsErrorText(int32_t code);
// The text for a failed Direct3D call, with the failure's description.
std::string KPDirect3DErrorText(const char* description);
