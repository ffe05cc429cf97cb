#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>

class cIKRCommandParser;
class cKRCommandArgs;
class cKRString;

// What a parser or set hands to each command it registers: the object that owns the
// command. A plain parser is its own owner; a derived parser names its own object with
// SetCommandContext.
struct sKRCommandContext {
    void* owner = nullptr;
};

// Detail levels of GetHelp.
enum eKRHelpDetail : int32_t { kKRHelpBrief = 0, kKRHelpFull = 1, kKRHelpHTML = 2 };

// Every command of the command-script language: a name, a help text and Execute, which
// receives the parsed arguments of one script line. Failures are thrown as
// nKRCommandParser::cError. Counts are plain: commands live on the parser's thread.
class cIKRCommand : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xaada39c7;

    // Called by the parser or set that registers the command.
    virtual int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) = 0;
    // Runs the command for one parsed line; the parser ignores the result.
    virtual int32_t Execute(cKRCommandArgs& args) = 0;
    // The name as written in scripts.
    virtual const char* GetName() = 0;
    // Help text or null, at one of the eKRHelpDetail levels.
    virtual const char* GetHelp(int32_t detail) = 0;
    // True: after Execute the parser reports every switch the command did not take.
    virtual bool WantsSwitchCheck() = 0;
    // Added to the parser's block depth for the line that runs this command.
    virtual int32_t GetBlockDepthChange() = 0;
};

// A command that owns named sub-commands. While its block is open (pushed on the parser's
// command-set stack) its sub-commands are found before the parser's own.
class cIKRCommandSet : public cIKRCommand {
public:
    static constexpr uint32_t kIID = 0xcada39cd;

    // Called after the block-closing command has popped the set off the parser's stack.
    virtual void EndBlock() = 0;
    // Registers a sub-command; returns the result of the command's SetParser.
    virtual int32_t AddCommand(cIKRCommand* command) = 0;
    // The sub-command of that name, or null; no reference is added.
    virtual cIKRCommand* FindCommand(const char* name, uint32_t length) = 0;
};

// A command that opens a meta block: while it is on top of the parser's meta-block stack it
// sees every line before the line runs.
class cIKRMetaCommand : public cIKRCommand {
public:
    static constexpr uint32_t kIID = 0xcae872f1;

    // Pushes itself on the parser's meta-block stack.
    virtual void PushAsMetaBlock() = 0;
    // true: the parser goes on with the line; false: the line is swallowed. active is the
    // state of the innermost conditional block.
    virtual bool FilterLine(cKRString& line, bool active) = 0;
};

// Base of plain commands: Execute and GetName are the derived command's.
class cKRCommand : public cKRUnknownOf<cIKRCommand> {
public:
    cKRCommand() = default;
    cKRCommand(const cKRCommand&) = delete;
    cKRCommand& operator=(const cKRCommand&) = delete;

    // Answers 1 and cIKRCommand.
    bool QueryInterface(uint32_t iid, void** out) override;
    // Stores the parser; derived commands that need the owner override this as well.
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override;
    const char* GetHelp(int32_t) override { return nullptr; }
    bool WantsSwitchCheck() override { return false; }
    int32_t GetBlockDepthChange() override { return 0; }

protected:
    ~cKRCommand() override = default;
    cIKRCommandParser* GetParser() const { return mParser; }

private:
    cIKRCommandParser* mParser = nullptr;
};

// Base of meta commands: Execute, GetName, PushAsMetaBlock and FilterLine are the derived
// command's; SetParser keeps nothing here.
class cKRMetaCommand : public cKRUnknownOf<cIKRMetaCommand> {
public:
    cKRMetaCommand() = default;
    cKRMetaCommand(const cKRMetaCommand&) = delete;
    cKRMetaCommand& operator=(const cKRMetaCommand&) = delete;

    // Answers 1, cIKRCommand and cIKRMetaCommand.
    bool QueryInterface(uint32_t iid, void** out) override;
    int32_t SetParser(cIKRCommandParser*, const sKRCommandContext*) override { return 0; }
    const char* GetHelp(int32_t) override { return nullptr; }
    bool WantsSwitchCheck() override { return false; }
    int32_t GetBlockDepthChange() override { return 0; }

protected:
    ~cKRMetaCommand() override = default;
};

// Writes format to buffer with every '%' and the character after it replaced by the next
// argument, formatted with 6 significant digits in the C locale. False when the text and
// its terminating zero do not fit.
bool KRFormatFloats(char* buffer, uint32_t size, const char* format, ...);
