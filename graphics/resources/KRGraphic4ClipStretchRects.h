#pragma once
#include "framework/types/KRRect.h"

namespace nKRGraphic4 {

// Clips a scaled copy of source S into destination D: D to the clip C and S to its
// bounds B, keeping the proportion between them (single-precision, truncated). True
// when a non-empty copy remains; both rectangles are then rewritten, else untouched.
bool ClipStretchRects(cKRRect& destination, const cKRRect& clip, cKRRect& source, const cKRRect& bounds);

}  // namespace nKRGraphic4
