#pragma once
#include "framework/com/KRWinMessage.h"

class cIKRWin;

// Hands a message that a decoration control does not handle to its parent, as if the
// parent had received it: mouse messages are moved into the parent's coordinates (the
// window's left and top added to x and y). The parent's answer is returned; false without a
// parent. The caller's record is left as it was.
bool KRWinPassToParent(cIKRWin* window, const cKRWinMessage* message);

// Whether the kind is one of the mouse messages (presses, releases, moves and the wheel).
constexpr bool KRWinIsMouseMessage(uint32_t kind) { return kind >= kKRWinLeftDown && kind <= kKRWinMouseWheel; }
