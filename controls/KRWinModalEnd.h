#pragma once
#include <cstdint>

class cIKRWin;

// Ends the modal run of a window with a result, the way the window manager's modal loop
// expects it. One place for every control that closes a modal run.
using tKRWinEndModal = bool (*)(cIKRWin* window, intptr_t result);

// Replaces the way runs end (tests record the calls); null restores the standard one.
void KRSetWinEndModal(tKRWinEndModal function);
bool KRWinEndModal(cIKRWin* window, intptr_t result);
