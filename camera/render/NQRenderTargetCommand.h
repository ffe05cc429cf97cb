#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/script/KRCommand.h"
#include "framework/script/KRCommandSyntax.h"

class cNQRenderTargetTextureManager;

// The testing cheat "rttManager": with -listPages it logs the manager's pages. It holds
// the manager while it is registered.
class cNQRenderTargetCommand final : public cKRCommand {
public:
    static constexpr uint32_t kListPagesBit = 1;

    explicit cNQRenderTargetCommand(cNQRenderTargetTextureManager* manager);

    const char* GetName() override;
    const char* GetHelp(int32_t detail) override;
    int32_t Execute(cKRCommandArgs& args) override;

private:
    ~cNQRenderTargetCommand() override;

    cKRAutoRef<cNQRenderTargetTextureManager> mManager;
    cKRCommandSyntax mSyntax;
};
