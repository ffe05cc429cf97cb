/*
 * Gives the console a command that parses its switches through a syntax object and, for
 * -listPages, has the render target manager log its pages.
 */
#include "camera/render/NQRenderTargetCommand.h"

#include "camera/render/NQRenderTargetTextureManager.h"
#include "framework/script/KRCommandArgs.h"

cNQRenderTargetCommand::cNQRenderTargetCommand(cNQRenderTargetTextureManager* manager) : mManager(manager) {
    mSyntax.Define("Controls the render target manager", "-listPages^", 0, "List currently allocated pages", nullptr);
}

cNQRenderTargetCommand::~cNQRenderTargetCommand() = default;

const char* cNQRenderTargetCommand::GetName() { return cNQRenderTargetTextureManager::kCommandName; }

const char* cNQRenderTargetCommand::GetHelp(int32_t detail) { return mSyntax.GetHelp(GetName(), detail); }

int32_t cNQRenderTargetCommand::Execute(cKRCommandArgs& args) {
    // An unknown switch raises the syntax's message as the command's error.
    mSyntax.ParseCommand(args, GetParser());
    // The mask holds the switches just parsed. Without -listPages, or without a manager, nothing
    // is logged and the result is still 0.
    if ((mSyntax.GetGivenMask() & kListPagesBit) && mManager) mManager->LogPages();
    return 0;
}
