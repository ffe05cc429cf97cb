#pragma once
#include "framework/text/KRString.h"

class cIKRLogService;
class cIKRLogWindowService;
class cIKRCommandParser;

// What every log-configuration command works on: the log service and the log-window
// service (not counted; null until a settings file is run, and null when the program
// registers none) and the logs folder, where relative file names go.
struct sNQLogSettingsContext {
    cIKRLogService* log = nullptr;
    cIKRLogWindowService* logWindow = nullptr;
    cKRString logsFolder;
};

// Runs "LogSettings.cheat" and then "UserLogSettings.cheat", each from the first
// configuration folder that holds it. Missing files are no error.
void NQLoadLogSettings();
// Runs one settings file when it exists. An error stops the file and is logged; what ran
// before it stays in effect.
void NQLoadLogSettingsFile(const char* path);
// The private parser that holds the eleven log commands (built on first use).
cIKRCommandParser* NQGetLogSettingsParser();
// Registers the eleven log commands with the parser, each carrying the context.
void NQRegisterLogCommands(cIKRCommandParser* parser, sNQLogSettingsContext* context);
