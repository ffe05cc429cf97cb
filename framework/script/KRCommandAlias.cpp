/*
 * Joins an alias's text and the caller's arguments into one line and hands it to the parser's
 * ParseLine.
 */
#include "framework/script/KRCommandAlias.h"

#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRCommandArgs.h"

int32_t cKRCommandAlias::Execute(cKRCommandArgs& args) {
    std::string line = mText;
    // Token 0 is the alias name itself, so copying starts at 1.
    for (int32_t i = 1; i < args.GetTokenCount(); ++i) {
        line += ' ';
        line += args.GetToken(static_cast<uint32_t>(i));
    }
    GetParser()->ParseLine(line.c_str());
    return 0;
}

const char* cKRCommandAlias::GetHelp(int32_t detail) {
    if (detail == kKRHelpBrief) return mBrief.c_str();
    if (detail == kKRHelpFull) return mFull.c_str();
    return nullptr;
}
