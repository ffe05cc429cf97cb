#pragma once
#include <cstdint>
#include <string>

class cIKRWin;

// The grid's editable cells are text edits made by class id, so that the grid works (with
// plain text cells) where the text edit class is not registered.

// A new text edit with the grid's edit flags and a reference for the caller, or null.
cIKRWin* KRWinGridCreateEdit();
// Sets the edit's text (length -1 or 0: up to the terminating zero); false when the window
// is not a text edit.
bool KRWinGridSetEditText(cIKRWin* window, const char* text, int32_t length);
bool KRWinGridGetEditText(cIKRWin* window, std::string* out);
