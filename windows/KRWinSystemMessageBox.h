#pragma once
#include <cstdint>

// The system's own message box standing in for the window system's: the same button sets
// (cIKRWinMsgBox styles) and the same answers (cIKRWinMsgBox button ids; -1 when no button
// ended it). Used when no message-box dialog can be made.
int32_t KRShowSystemMessageBox(const char* text, const char* caption, uint32_t style);
