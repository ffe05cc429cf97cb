#pragma once
#include "framework/text/KRString.h"

#include <string>

class cNQConfigDeviceRecord;

// What the configuration script learns besides the record's own facts.
struct sNQConfigScriptInputs {
    std::string cardConfig = "0";  // the variable "cardConfig"
    bool isLastUsed = false;       // "isNewDevice" is "0" for the last-used adapter
};

// The variable "cardConfig" as the command line sets it: "0", the switch "cardConfig"'s
// value when it has one, "1" when "softwareRendering" is present.
std::string NQCardConfigVariable();

// The first existing "Graphics Rules.zgr" of the configuration folders; empty when none.
cKRString NQFindConfigScript();

// Runs the graphics configuration script for one adapter's record on a fresh parser whose
// variables describe the adapter and the machine. Every script error (an empty path:
// "configuration script could not be found") is raised as nKRCommandParser::cError after
// the parser was shut down; what the script did before the error stays in the record.
void NQRunConfigScript(cNQConfigDeviceRecord& record, const char* path, const sNQConfigScriptInputs& inputs);
