#pragma once
#include "framework/script/KRCommand.h"

// Base of commands whose owner is fixed when they are built (subclasses add a pointer to
// it). The help text is null unless a subclass gives one; a text that begins with "*"
// hides the command from listings and name completion.
class cNQCheatCommand : public cKRCommand {
public:
    const char* GetHelp(int32_t) override { return GetHelpText(); }
    virtual const char* GetHelpText() { return nullptr; }
    using cKRCommand::GetParser;

protected:
    ~cNQCheatCommand() override = default;
};

// Base of commands that learn their owner from the parser that registers them: the
// context the parser was given (SetCommandContext) arrives with SetParser.
class cNQContextCommand : public cKRCommand {
public:
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        mContext = context ? context->owner : nullptr;
        return cKRCommand::SetParser(parser, context);
    }
    void* GetContext() const { return mContext; }
    using cKRCommand::GetParser;

protected:
    ~cNQContextCommand() override = default;

private:
    void* mContext = nullptr;
};
