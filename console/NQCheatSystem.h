#pragma once
#include "console/INQCheatSystem.h"
#include "framework/com/KRSystemService.h"
#include "framework/script/KRCommandParser.h"

#include <cstdint>

// The cheat system: a system service that is also a case-insensitive command parser. A
// line's command word may be written with underscores ("show_fps" runs "showFps").
class cNQCheatSystem final : public cKRSystemService, public cINQCheatSystem, public cKRCommandParser {
public:
    static constexpr uint32_t kCLSID = 0x2a490dda;
    static constexpr int32_t kPriority = 4000000;

    cNQCheatSystem();
    // Class factory: the service through cIKRSystemService, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // cIKRSystemService: the parser is initialised case-insensitive, with its built-ins.
    using cKRCommandParser::Init;
    bool Init() override { return cKRCommandParser::Init(false); }
    // Both bases' Shutdown: the parser drops every command.
    bool Shutdown() override { return cKRCommandParser::Shutdown(); }

    // cINQCheatSystem
    cIKRCommandParser* GetParser() override { return this; }
    void AddCommand(cIKRCommand* command) override { cKRCommandParser::AddCommand(command); }
    bool RemoveCommand(const char* name) override { return cKRCommandParser::RemoveCommand(name); }
    bool RemoveCommandObject(cIKRCommand* command) override { return cKRCommandParser::RemoveCommandObject(command); }
    bool ExecuteCommand(const char* line) override;
    bool GetCommandNames(const char* prefix, std::vector<const char*>* names) override;

    // Drops the underscores of the command word, then parses the line.
    void ParseLine(const char* line) override;

private:
    ~cNQCheatSystem() override = default;
};
