/*
 * Runs typed console lines through the inherited command parser and answers name completion from
 * the commands registered with it. A line enters at ExecuteCommand, has its command word
 * normalised by ParseLine and then reaches the base parser, whose framework exceptions become a
 * logged false. The two free functions at the end reach the cheat system through its service id,
 * and act only while the testing property is true.
 */
#include "console/NQCheatSystem.h"

#include "properties/KPPropertyService.h"
#include "framework/com/KRExceptionBase.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"

#include <cctype>
#include <string>

namespace {

std::string Lowered(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Hidden commands' help texts begin with this.
constexpr char kHiddenMark = '*';

}  // namespace

cNQCheatSystem::cNQCheatSystem() : cKRSystemService(kServiceID, kPriority) {}

// The class inherits cIKRUnknown along several bases, so the cast names the one to hand out.
cIKRUnknown* cNQCheatSystem::Create() { return static_cast<cIKRSystemService*>(new cNQCheatSystem); }

bool cNQCheatSystem::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQCheatSystem::kIID) {
        *out = static_cast<cINQCheatSystem*>(this);
    } else if (iid == cIKRCommandParser::kIID) {
        *out = static_cast<cIKRCommandParser*>(this);
    } else {
        return cKRSystemService::QueryInterface(iid, out);
    }
    AddRef();
    return true;
}

void cNQCheatSystem::ParseLine(const char* line) {
    std::string edited(line ? line : "");
    const size_t blank = edited.find_first_of(" \t");
    const size_t wordEnd = blank == std::string::npos ? edited.size() : blank;
    std::string word = edited.substr(0, wordEnd);
    // Only the command word loses its underscores: "show_fps a_b" becomes "showfps a_b". A line
    // that starts with a blank has an empty word and passes unchanged.
    std::erase(word, '_');
    cKRCommandParser::ParseLine((word + edited.substr(wordEnd)).c_str());
}

bool cNQCheatSystem::ExecuteCommand(const char* line) {
    try {
        // Only framework exceptions are caught here; others pass on to the caller.
        ParseLine(line);
        return true;
    } catch (const cIKRExceptionBase& error) {
        cBQDebugMessage(8, "NQCheatSystem", __LINE__)
            .Log("NQCheatSystem", 2, "ERROR IN CHEAT: %s\n with command %s\n", error.GetMessage(), line ? line : "");
        return false;
    }
}

bool cNQCheatSystem::GetCommandNames(const char* prefix, std::vector<const char*>* names) {
    if (!names) return false;
    const std::string wanted = Lowered(prefix);
    for (int32_t i = 0; i < GetCommandCount(); ++i) {
        cIKRCommand* command = GetCommand(i);
        const char* help = command->GetHelp(kKRHelpBrief);
        if (help && help[0] == kHiddenMark) continue;
        const char* name = command->GetName();
        // An empty or null prefix matches every visible name; a name shorter than the prefix never
        // matches.
        if (Lowered(name).compare(0, wanted.size(), wanted) == 0) names->push_back(name);
    }
    return true;
}

namespace {

bool NQCheatSystemTestingCheatsEnabled() {
    cKRServiceRef<cIKPPropertyService> properties(cKPPropertyService::kServiceID);
    // A missing service, a missing property or a failed read counts as disabled.
    if (!properties) return false;
    cIKRPropertySet* set = properties->GetPropertySet();
    constexpr const char* kKey = "testingCheatsEnabled";
    if (!set->HasProperty(kKey)) return false;
    AnyBoolean enabled(false);
    return set->GetPropertyValue(kKey, enabled) && enabled.Get();
}

}  // namespace

void NQRegisterTestingCheat(cIKRCommand* command) {
    if (!NQCheatSystemTestingCheatsEnabled()) return;
    cKRServiceRef<cINQCheatSystem> cheats(cINQCheatSystem::kServiceID);
    if (cheats) cheats->AddCommand(command);
}

void NQUnregisterTestingCheat(const char* name) {
    if (!name || !NQCheatSystemTestingCheatsEnabled()) return;
    cKRServiceRef<cINQCheatSystem> cheats(cINQCheatSystem::kServiceID);
    if (cheats) cheats->RemoveCommand(name);
}
