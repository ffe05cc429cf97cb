#pragma once
#include "framework/com/KRCOMDirector.h"

// The command-parser library's module director: makes the command parser and the command
// file parser by class id.
// The director of a module that runs command scripts links it as a child.
class cKRCommandParserCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x69cfc8f9;
    cKRCommandParserCOMDirector();
};

// The command-parser library's director (built on first use, lives until process exit).
cKRCommandParserCOMDirector* KRGetCommandParserCOMDirector();
