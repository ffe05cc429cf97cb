#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/script/KRCommand.h"
#include "framework/script/KRCommandNameMap.h"

#include <vector>

// Base of commands that own named sub-commands (Execute and GetName are the derived set's).
// Sub-command names fold like the parser's unless the parser is case-sensitive.
class cKRCommandSet : public cKRUnknownOf<cIKRCommandSet> {
public:
    cKRCommandSet() = default;
    cKRCommandSet(const cKRCommandSet&) = delete;
    cKRCommandSet& operator=(const cKRCommandSet&) = delete;

    // Answers 1, cIKRCommand and cIKRCommandSet.
    bool QueryInterface(uint32_t iid, void** out) override;
    // Stores parser and context and takes the parser's case rule for sub-command names.
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override;
    const char* GetHelp(int32_t) override { return nullptr; }
    bool WantsSwitchCheck() override { return false; }
    int32_t GetBlockDepthChange() override { return 0; }

    void EndBlock() override {}
    // A different sub-command of that name is replaced and released; the same one again
    // changes nothing. Hands the set's parser and context on to the command.
    int32_t AddCommand(cIKRCommand* command) override;
    cIKRCommand* FindCommand(const char* name, uint32_t length) override;
    // The registered sub-commands, no references added (what a tool or test walks).
    std::vector<cIKRCommand*> GetCommands() const { return mCommands.List(); }

protected:
    ~cKRCommandSet() override = default;
    cIKRCommandParser* GetParser() const { return mParser; }
    const sKRCommandContext* GetContext() const { return mContext; }

private:
    cIKRCommandParser* mParser = nullptr;
    const sKRCommandContext* mContext = nullptr;
    cKRCommandNameMap mCommands;
};
