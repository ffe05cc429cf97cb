// Namespaces, variables, conditional blocks and the script-version window of the parser.
#include "framework/script/KRCommandParser.h"

#include <algorithm>
#include <cstring>
#include <string>

using nKRCommandParser::cError;
using nKRCommandParser::Require;

namespace {

// These words are let through even in an inactive branch, so that nested ifs are still counted.
// The match is byte for byte, in lower case.
constexpr const char* kConditionalWords[] = {"if", "elseif", "else", "endif"};

// The first word of a line (up to blank, tab, line feed or carriage return).
std::string_view FirstWord(const cKRString& line) {
    // The result is a view into the line's text, not a copy, so the line must outlive it. A blank
    // line gives an empty view.
    const char* text = line.CStr();
    const char* start = text;
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r') ++start;
    const char* end = start;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') ++end;
    return {start, static_cast<size_t>(end - start)};
}

}  // namespace

void cKRCommandParser::Trace(const char* text, size_t length) {
    if (mTraceStream) mTraceStream->WriteBytes(text, static_cast<uint32_t>(length));
}

void cKRCommandParser::Trace(const char* text) { Trace(text, std::strlen(text)); }

// Shortens the caller's name while walking down: "a:b:x" ends in scope b under a, with name left
// as "x". A name without ':' gives back the start scope. Null can come back only when create is
// false.
cKRCommandScope* cKRCommandParser::ResolveScope(cKRCommandScope* from, std::string_view& name, bool create) {
    // Every part before a ':' names a child; name keeps the last part.
    for (size_t colon = name.find(':'); colon != std::string_view::npos; colon = name.find(':')) {
        std::string_view part = name.substr(0, colon);
        from = create ? from->FindOrAddChild(part) : from->FindChild(part);
        if (!from) return nullptr;
        name.remove_prefix(colon + 1);
    }
    return from;
}

const char* cKRCommandParser::GetVariable(const char* name) {
    bool trace = mDebug[kDebugVarLookup];
    if (trace) {
        Trace("checking for var '");
        Trace(name);
        Trace("'");
    }
    std::string_view wanted(name);
    const char* found = nullptr;
    // A leading ':' looks only from the global scope down. Other names are tried from the
    // innermost open scope outwards and the first hit wins, so an inner variable hides an outer
    // one.
    if (!wanted.empty() && wanted.front() == ':') {
        wanted.remove_prefix(1);
        if (cKRCommandScope* scope = ResolveScope(&mGlobalScope, wanted, false)) found = scope->FindVariable(wanted);
    } else {
        for (auto scope = mScopes.rbegin(); scope != mScopes.rend() && !found; ++scope) {
            // ResolveScope cuts the name even when it fails, so each scope needs a fresh view of
            // the whole name.
            std::string_view rest = wanted;
            if (cKRCommandScope* reached = ResolveScope(*scope, rest, false)) found = reached->FindVariable(rest);
        }
    }
    if (trace) {
        if (found) {
            Trace(" -- found, value = '");
            Trace(found);
            Trace("'\n");
        } else {
            Trace(" -- not found!\n");
        }
    }
    return found;
}

void cKRCommandParser::SetVariable(const char* name, const char* value) {
    if (mDebug[kDebugVarAssignment]) {
        Trace("'");
        Trace(mNamespacePath.CStr());
        Trace(name);
        Trace("' = '");
        Trace(value);
        Trace("'\n");
    }
    std::string_view last(name);
    // Assignment has no outward search: setting x inside a namespace leaves an outer x as it was.
    cKRCommandScope* scope = ResolveScope(mScopes.back(), last, true);
    scope->SetVariable(last, value);
}

void cKRCommandParser::SetVariableExpanded(const char* name, const char* value) {
    cKRString expanded(value);
    ExpandVariables(expanded, false);
    SetVariable(name, expanded.CStr());
}

void cKRCommandParser::EnterNamespace(const char* name) {
    if (mDebug[kDebugScope]) {
        Trace("entering namespace '");
        Trace(name);
        Trace("'\n");
    }
    cKRCommandScope* scope = mScopes.back()->FindOrAddChild(name);
    mScopes.push_back(scope);
    // The stack holds a bare pointer; a nonzero entered count makes a purge empty this scope
    // instead of deleting it while it is open.
    scope->Enter();
    // Entering b at path "a:" stores 2 and makes the path "a:b:", which LeaveNamespace cuts back
    // to 2 characters.
    mNamespacePathLengths.push_back(mNamespacePath.Length());
    mNamespacePath.AppendChars(name, static_cast<uint32_t>(std::strlen(name)));
    mNamespacePath.AppendChars(":", 1);
}

void cKRCommandParser::LeaveNamespace() {
    if (mDebug[kDebugScope]) {
        Trace("leaving namespace '");
        Trace(mNamespacePath.CStr());
        Trace("'\n");
    }
    if (!mNamespacePathLengths.empty()) {
        mNamespacePath.Resize(mNamespacePathLengths.back());
        mNamespacePathLengths.pop_back();
    }
    // The bottom scope is never popped, because SetVariable and EnterNamespace use mScopes.back()
    // unchecked.
    if (mScopes.size() > 1) {
        mScopes.back()->Leave();
        mScopes.pop_back();
    }
}

void cKRCommandParser::PurgeNamespace(const char* path) {
    if (mDebug[kDebugScope]) {
        Trace("purging namespace '");
        Trace(path);
        Trace("'\n");
    }
    // The path always starts at the global scope; a final ':' changes nothing.
    std::string_view rest(path);
    cKRCommandScope* parent = nullptr;
    cKRCommandScope* scope = &mGlobalScope;
    std::string_view name;
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        name = rest.substr(0, colon);
        parent = scope;
        scope = scope->FindChild(name);
        if (!scope) return;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    // An empty path skips the loop, so the global scope itself is not purged.
    if (!parent) return;
    parent->PurgeOrDropChild(name);
}

void cKRCommandParser::TraceConditional(const char* what, bool active, size_t skipped) {
    if (!mDebug[kDebugConditionals]) return;
    for (size_t i = skipped; i < mConditionals.size(); ++i) Trace("   ");
    Trace(what);
    if (active) Trace(" {true}\n");
    else Trace(" {false}\n");
}

void cKRCommandParser::OpenIf(cIKRMetaCommand* meta, cKRCommandArgs& args) {
    bool result = false;
    // Inside an inactive branch the condition is neither checked nor evaluated.
    if (mConditionals.back().active) result = EvalBool(args.GetArgs(1)[0]);
    // Both pushes come after the evaluation, so an exception from the condition leaves the two
    // stacks as they were.
    PushMetaBlock(meta);
    mConditionals.push_back({1, result, false});
    TraceConditional("if", result, 2);
}

// Treats elseif as an else holding a nested if: the top entry flips to its else side and a new
// entry goes above it. The condition is evaluated only if that side is active, so after a true if
// the later conditions are not run. Each new entry counts one more pop: if, elseif, elseif gives
// 1, 2, 3.
void cKRCommandParser::ElseIf(cKRCommandArgs& args) {
    Require(mConditionals.size() >= 2, "elseif without matching if/elseif");
    sConditional& top = mConditionals.back();
    Require(!top.elseSeen, "elseif following else");
    if (mConditionals[mConditionals.size() - 2].active) top.active = !top.active;
    TraceConditional("else", top.active, 2);
    bool result = false;
    if (top.active) result = EvalBool(args.GetArgs(1)[0]);
    // Read before the push, which may move the entries and leave top dangling.
    int32_t popCount = top.popCount + 1;
    mConditionals.push_back({popCount, result, false});
    TraceConditional("if", result, 2);
}

void cKRCommandParser::Else(cKRCommandArgs& args) {
    Require(args.GetTokenCount() == 1, "Wrong number of arguments");
    Require(mConditionals.size() >= 2, "else without matching if/elseif");
    sConditional& top = mConditionals.back();
    Require(!top.elseSeen, "else following else");
    // Under an inactive outer entry this one stays false; flipping it would run lines the outer
    // branch has switched off.
    if (mConditionals[mConditionals.size() - 2].active) top.active = !top.active;
    top.elseSeen = true;
    TraceConditional("else", top.active, 2);
}

void cKRCommandParser::EndIf(cKRCommandArgs& args) {
    Require(args.GetTokenCount() == 1, "Wrong number of arguments");
    Require(mConditionals.size() >= 2, "endif without matching if/elseif");
    // Only OpenIf pushed a meta block, so one pop serves the whole chain, however many conditional
    // entries popCount then removes.
    PopMetaBlock();
    size_t pops = static_cast<size_t>(mConditionals.back().popCount);
    // The base entry is never removed, whatever a damaged count says.
    mConditionals.resize(mConditionals.size() - std::min(pops, mConditionals.size() - 1));
    if (mDebug[kDebugConditionals]) {
        for (size_t i = 1; i < mConditionals.size(); ++i) Trace("   ");
        Trace("endif\n");
    }
}

// True means the line is to be handled, false that it is skipped. Skipped lines still have their
// first word looked up, so that commands opening a block can push it.
bool cKRCommandParser::FilterInactiveLine(const cKRString& line, bool active) {
    if (active) return true;
    std::string_view word = FirstWord(line);
    if (word.empty()) return false;
    for (const char* conditional : kConditionalWords)
        if (word == conditional) return true;
    // A define (or an if spelt otherwise) is only pushed, so its block is skipped whole.
    if (cIKRCommand* command = FindCommand(word.data(), static_cast<uint32_t>(word.size()))) {
        cIKRMetaCommand* meta = nullptr;
        if (command->QueryInterface(cIKRMetaCommand::kIID, reinterpret_cast<void**>(&meta)) && meta) {
            meta->PushAsMetaBlock();
            meta->Release();
        }
    }
    return false;
}

void cKRCommandParser::SetScriptVersion(int32_t version) {
    // Stored before the checks, so a refused version is kept too. Both limits are themselves
    // accepted.
    mScriptVersion = version;
    if (!mVersionCheck) return;
    Require(version >= mVersionMinimum, "Script version no longer supported: have %d, need at least %d", version,
            mVersionMinimum);
    Require(version <= mVersionMaximum, "Script version more recent than code: have %d, can only handle up to %d",
            version, mVersionMaximum);
}

void cKRCommandParser::DumpVariables() {
    // A work list replaces recursion. The global path is empty, so names print as ":x" or ":a:x",
    // the absolute form GetVariable accepts. The order is that of the hash maps, so it is
    // unspecified.
    std::vector<std::pair<std::string, const cKRCommandScope*>> pending{{std::string(), &mGlobalScope}};
    while (!pending.empty()) {
        auto [path, scope] = pending.back();
        pending.pop_back();
        for (const auto& [name, value] : scope->GetVariables()) {
            std::string line = "'" + path + ":" + name + "' = '" + value + "'\n";
            Trace(line.data(), line.size());
        }
        for (const auto& [name, child] : scope->GetChildren()) pending.emplace_back(path + ":" + name, child.get());
    }
}

void cKRCommandParser::EndCommandSet() {
    Require(!mCommandSets.empty(), "Not inside a block");
    cIKRCommandSet* set = mCommandSets.back();
    // Popped first, so the set is no longer the innermost one when its EndBlock runs.
    mCommandSets.pop_back();
    set->EndBlock();
}
