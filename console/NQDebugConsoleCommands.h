#pragma once
#include "framework/com/KRAutoRef.h"

#include <vector>

class cIKRCommand;
class cINQDebugConsole;

// The console's own commands: "clear", "hide", "expand" and "history", each bound to the
// console (which outlives them: it removes them from the cheat system when it stops).
std::vector<cKRAutoRef<cIKRCommand>> NQMakeDebugConsoleCommands(cINQDebugConsole* console);
