#pragma once
#include <string>

// Loading module files and finding exported functions. Modules load only from one allowed
// folder (the program's own, unless a caller narrows it further), so a path from outside
// can never bring foreign code into the process.
namespace platform {

using ModuleHandle = void*;

// The running executable's folder (resolved, no symbolic links).
std::string ExecutableHostFolder();

// Loads a module whose resolved path lies directly in allowedFolder (a host folder; empty
// means the executable's folder). Null when the file is elsewhere, missing or not a module;
// the reason goes to *error when given.
ModuleHandle LoadModule(const std::string& hostPath, const std::string& allowedFolder, std::string* error = nullptr);
bool FreeModule(ModuleHandle module);
// An exported function of a loaded module; null when absent.
void* FindModuleSymbol(ModuleHandle module, const char* name);
// An exported function of the executable itself (linked with exported symbols).
void* FindProgramSymbol(const char* name);

}  // namespace platform
