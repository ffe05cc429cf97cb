#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRWin;

// The debug console: a framed window at the top of the program's window with a one-line
// input whose lines run through the cheat system, a command history and an output area
// that log text fills. Show and hide requests are carried out by the next tick.
class cINQDebugConsole : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x477803bc;
    static constexpr uint32_t kServiceID = 0x67780399;
    // Posted on the message server once the program's window and device exist: the console
    // builds its window then.
    static constexpr uint32_t kCreateWindowMessage = 0x8d504495;

    // true asks for the console to show, false to hide; the later request wins. True.
    virtual bool Show(bool show) = 0;
    // Shows or hides the output area and lays the window out again. True.
    virtual bool ToggleExpanded() = 0;
    virtual bool IsVisible() = 0;
    // The frame's window (no reference added), null before the window exists.
    virtual cIKRWin* GetWindow() = 0;
    // Empties the output area. True.
    virtual bool ClearOutput() = 0;
    // Writes the history, oldest first, one line per entry, and answers the entry count.
    virtual uint32_t ListHistory() = 0;
    // The most entries kept from now on (existing entries are not trimmed); 0 keeps none.
    virtual void SetHistoryMax(uint32_t maximum) = 0;
    // unixStyle: every line is recorded; otherwise (dos) a repeat of the newest entry is not.
    virtual void SetHistoryStyle(bool unixStyle) = 0;
    // Stores the file that mirrors the history and appends the lines it holds.
    virtual void SetHistoryFile(const char* path) = 0;
    // Moves the text written to the stream since the last flush into the output area.
    virtual void FlushOutput() = 0;
};
