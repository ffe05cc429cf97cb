#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <vector>

class cIKRCommand;
class cIKRCommandParser;

// The game's console command interpreter: components register their commands here, the
// debug console runs typed lines through it and completes names from it.
class cINQCheatSystem : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4a490e00;
    static constexpr uint32_t kServiceID = 0x2a4915ea;

    // The cheat system's own parser; no reference added.
    virtual cIKRCommandParser* GetParser() = 0;
    // The parser takes its own reference and hides an earlier command of the same name.
    virtual void AddCommand(cIKRCommand* command) = 0;
    virtual bool RemoveCommand(const char* name) = 0;
    virtual bool RemoveCommandObject(cIKRCommand* command) = 0;
    // True when the line ran without a framework exception; a failure is logged.
    virtual bool ExecuteCommand(const char* line) = 0;
    // Appends the names of the visible commands that begin with the prefix (without case);
    // the pointers stay valid while the commands stay registered. False without a list.
    virtual bool GetCommandNames(const char* prefix, std::vector<const char*>* names) = 0;
};

// Registers the command with the cheat system only when the property
// "testingCheatsEnabled" of the application's property service is true.
void NQRegisterTestingCheat(cIKRCommand* command);
// Removes the cheat of that name from the cheat system, only when the property
// "testingCheatsEnabled" is true (when testing cheats were registered at all).
void NQUnregisterTestingCheat(const char* name);
