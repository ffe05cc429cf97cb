/*
 * Keeps a set's sub-commands by name and passes them its parser and context. SetParser should come
 * before AddCommand, since commands already added are not told of a later parser.
 */
#include "framework/script/KRCommandSet.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/script/IKRCommandParser.h"

bool cKRCommandSet::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRCommand::kIID || iid == cIKRCommandSet::kIID)
        return KRAnswerInterface<cIKRCommandSet>(this, out);
    return false;
}

int32_t cKRCommandSet::SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) {
    mParser = parser;
    mContext = context;
    // Without a parser, names are matched without case.
    mCommands.SetCaseSensitive(parser && parser->IsCaseSensitive());
    return 0;
}

int32_t cKRCommandSet::AddCommand(cIKRCommand* command) {
    KR_ASSERT(command != nullptr);
    mCommands.Insert(command);
    return command->SetParser(mParser, mContext);
}

cIKRCommand* cKRCommandSet::FindCommand(const char* name, uint32_t length) {
    return mCommands.Find(name, length);
}
