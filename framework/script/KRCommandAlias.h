#pragma once
#include "framework/script/KRCommand.h"

#include <string>

// A command made by the "alias" built-in: runs its replacement text followed by the
// tokens given after the alias name.
class cKRCommandAlias final : public cKRCommand {
public:
    cKRCommandAlias(std::string name, std::string text, std::string brief, std::string full)
        : mName(std::move(name)), mText(std::move(text)), mBrief(std::move(brief)), mFull(std::move(full)) {}

    int32_t Execute(cKRCommandArgs& args) override;
    const char* GetName() override { return mName.c_str(); }
    const char* GetHelp(int32_t detail) override;

private:
    ~cKRCommandAlias() override = default;
    std::string mName;
    std::string mText;
    std::string mBrief;
    std::string mFull;
};
