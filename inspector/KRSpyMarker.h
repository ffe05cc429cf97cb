#pragma once
#include <cstdint>

class cIKRWin;

// The property every window of the inspector carries, so that the tree of windows it shows
// leaves the inspector's own windows out.
inline constexpr uint32_t kKRSpyMarkerProperty = 0x696a3aff;

bool KRSpyMark(cIKRWin* window);
bool KRSpyIsMarked(cIKRWin* window);
