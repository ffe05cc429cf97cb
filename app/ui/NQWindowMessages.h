#pragma once
#include "framework/com/KRWinMessage.h"

#include <cstdint>

class cIKRWin;

// Posting and sending window messages, and ending a modal run, for the application's
// windows (which post Command messages to their parents this way).

// Queues the message for the window with its window manager; false without a window or
// a manager.
bool NQPostWindowMessage(cIKRWin* window, const cKRWinMessage& message);
bool NQPostWindowMessageParts(cIKRWin* window, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3);
// The window's DoMessage at once; false without a window.
bool NQSendWindowMessage(cIKRWin* window, cKRWinMessage* message);
// Asks the window manager service to end the window's modal run with the value; false
// when no manager runs.
bool NQEndModal(cIKRWin* window, int32_t value);
