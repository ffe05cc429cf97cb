// Macro definitions: recording, instantiation and '&' parameter substitution.
#include "framework/script/KRCommandParser.h"

#include <algorithm>
#include <cstring>

using nKRCommandParser::cError;
using nKRCommandParser::Require;

namespace {

constexpr bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
constexpr bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// The view points into the line's own characters, so it is valid only while the line is unchanged.
// A blank line gives an empty view.
std::string_view FirstWordOf(const cKRString& line) {
    const char* start = line.CStr();
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r') ++start;
    const char* end = start;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') ++end;
    return {start, static_cast<size_t>(end - start)};
}

}  // namespace

// Orders by length first, then by bytes from the last to the first: "zz" comes before "abc", and
// "ba" before "ab" because their last bytes are compared first. mDefinitions is sorted this way,
// so its searches and insertions must all use this function.
bool KRDefinitionNameLess(const std::string& left, const std::string& right) {
    if (left.size() != right.size()) return left.size() < right.size();
    for (size_t i = left.size(); i-- > 0;)
        if (left[i] != right[i]) return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[i]);
    return false;
}

std::vector<std::shared_ptr<cKRCommandDefinition>>::iterator cKRCommandParser::FindDefinition(
    const std::string& name) {
    auto found = std::lower_bound(mDefinitions.begin(), mDefinitions.end(), name,
                                  [](const std::shared_ptr<cKRCommandDefinition>& entry, const std::string& key) {
                                      return KRDefinitionNameLess(entry->name, key);
                                  });
    // lower_bound gives the first entry not less than the name, which may be a different one, so
    // equality is still checked.
    if (found != mDefinitions.end() && (*found)->name == name) return found;
    return mDefinitions.end();
}

bool cKRCommandParser::DefinitionExists(const char* name) { return FindDefinition(name) != mDefinitions.end(); }

// Starts a recording in mRecording. The macro joins mDefinitions only in EndDefine, so it can't be
// found or run before its enddef.
void cKRCommandParser::Define(cIKRMetaCommand* meta, cKRCommandArgs& args) {
    args.CheckUnhandledSwitches();
    // A macro body can't define macros: while an instantiation runs, the stack is not empty and
    // the define is refused.
    Require(mInstantiations.empty(), "Nested definition");
    const char** given = args.GetArgs(2);
    if (FindDefinition(given[0]) != mDefinitions.end()) throw cError("Redefinition");
    // Comes after the checks above, so a define they refuse leaves no meta block open.
    PushMetaBlock(meta);
    if (mDebug[kDebugDefinitions]) {
        Trace(args.GetToken(0));
        Trace(" ");
        Trace(given[0]);
        Trace("(");
        Trace(given[1]);
        Trace(")\n");
    }
    auto definition = std::make_shared<cKRCommandDefinition>();
    definition->name = given[0];
    definition->parameters.Parse(given[1], false, true);
    definition->sourceName = mSourceName.CStr();
    definition->line = mLineNumber;
    mRecording = std::move(definition);
}

// Returns true only for an active "enddef", matched byte for byte. A "define" inside the body is
// recorded like any other line, so the first "enddef" ends the recording.
bool cKRCommandParser::RecordLine(const cKRString& line, bool active) {
    std::string_view word = FirstWordOf(line);
    if (word == "enddef") {
        if (active) return true;
        // A define met in an inactive branch ends here without a definition.
        PopMetaBlock();
        return false;
    }
    // Blank lines are not stored, but each stored line keeps its own file line number, so the gaps
    // don't shift the positions in error messages.
    if (active && !word.empty() && mRecording) {
        mRecording->AddLine(mLineNumber, line.CStr(), line.Length());
        if (mDebug[kDebugDefinitions]) {
            Trace("   ");
            Trace(line.CStr());
            Trace("\n");
        }
    }
    return false;
}

void cKRCommandParser::EndDefine(cKRCommandArgs& args) {
    Require(args.GetTokenCount() == 1, "Wrong number of arguments");
    Require(mRecording != nullptr, "enddef without matching define");
    PopMetaBlock();
    // Inserting at the lower bound keeps mDefinitions sorted, which the binary search in
    // FindDefinition relies on.
    auto at = std::lower_bound(mDefinitions.begin(), mDefinitions.end(), mRecording,
                               [](const std::shared_ptr<cKRCommandDefinition>& a,
                                  const std::shared_ptr<cKRCommandDefinition>& b) {
                                   return KRDefinitionNameLess(a->name, b->name);
                               });
    mDefinitions.insert(at, std::move(mRecording));
    mRecording.reset();
    if (mDebug[kDebugDefinitions]) Trace("enddef\n");
}

void cKRCommandParser::Undefine(cKRCommandArgs& args) {
    bool silent = args.TakeSwitch("silent");
    args.CheckUnhandledSwitches();
    // Refused while any macro is running, not just the one named.
    Require(mInstantiations.empty(), "Inside definition");
    const char* name = args.GetArgs(1)[0];
    auto found = FindDefinition(name);
    if (found == mDefinitions.end()) {
        if (silent) return;
        throw cError("Unknown definition %s", name);
    }
    if (mDebug[kDebugDefinitions]) {
        Trace(args.GetToken(0));
        Trace(" ");
        Trace(name);
        Trace("\n");
    }
    mDefinitions.erase(found);
}

// Runs a macro by pushing its arguments on mInstantiations and giving each body line, with
// parameters replaced, to ParseLine. A body line may itself be a create, which nests here;
// SubstituteParameters then reads the newest entry.
void cKRCommandParser::Create(cKRCommandArgs& args) {
    args.CheckUnhandledSwitches();
    const char** given = args.GetArgs(2);
    auto found = FindDefinition(given[0]);
    if (found == mDefinitions.end()) throw cError("Unknown definition: '%s'", given[0]);
    // Holds a share of the definition for the whole run, so the body being walked does not depend
    // on its entry in mDefinitions.
    std::shared_ptr<cKRCommandDefinition> definition = *found;
    if (mDebug[kDebugInstantiations]) {
        Trace(args.GetToken(0));
        Trace(" ");
        Trace(given[0]);
        Trace("(");
        Trace(given[1]);
        Trace(")\n");
    }
    size_t metaDepth = mMetaBlocks.size();
    size_t startDepth = mConditionals.size();
    mInstantiations.push_back({definition, cKRCommandArgs()});
    mInstantiations.back().values.Parse(given[1], false, IsCaseSensitive());
    // There are no default values: a macro with two parameters needs exactly two arguments.
    if (mInstantiations.back().values.GetTokenCount() != definition->parameters.GetTokenCount()) {
        mInstantiations.pop_back();
        throw cError("Wrong number of arguments");
    }
    cKRString savedName(mSourceName);
    int32_t savedLine = mLineNumber;
    if (definition->line != 0) mSourceName.AssignCString(definition->sourceName.c_str());
    int32_t running = 0;  // index of the body line being run
    try {
        const char* text = definition->bodyText.data();
        cKRString copy;
        for (auto& body : definition->bodyLines) {
            const char* line = text;
            // The body lines lie one after another, each ended by a zero. The step to the next one
            // must come before the skip below, or text and bodyLines would drift apart.
            text += std::strlen(text) + 1;
            running = static_cast<int32_t>(&body - definition->bodyLines.data());
            int32_t relativeDepth = static_cast<int32_t>(mConditionals.size() - startDepth);
            // In an inactive branch, lines known to lie at or below the current depth are skipped
            // without being parsed. At relative depth 1 a line cached at 1 is skipped, while one
            // cached at 0 is still parsed.
            if (!mConditionals.back().active && body.cachedDepth >= relativeDepth) continue;
            copy.AssignCString(line);
            SubstituteParameters(copy);
            if (mDebug[kDebugInstantiations]) {
                cKRString trace;
                trace.Sprintf("   %d:%s\n", body.line - definition->line, copy.CStr());
                Trace(trace.CStr());
            }
            if (definition->line != 0) mLineNumber = body.line;
            ParseLine(copy.CStr());
            // Stored relative to the depth at the start, so the cache also fits a later create
            // made at another depth: level 4 with a start depth of 3 gives 1. A level of -1,
            // meaning no command was found, stays -1.
            int32_t depth = mIndentLevel;
            if (depth >= 0) depth -= static_cast<int32_t>(startDepth);
            // A run that finds no command doesn't overwrite a depth learned earlier.
            if (body.cachedDepth == cKRCommandDefinition::kDepthUnknown || mIndentLevel >= 0)
                body.cachedDepth = depth;
        }
        mSourceName = savedName;
        mLineNumber = savedLine;
        // Checked inside the try, so a mismatch is reported with the macro's name like any other
        // error; running then still names the last body line.
        Require(mMetaBlocks.size() == metaDepth, "Meta command mismatch.  Possible missing endif or enddef tag.");
    } catch (const cError& error) {
        mInstantiations.pop_back();
        // An empty body has no line to blame, so the definition's own line is used and the
        // relative line is 0.
        const cKRCommandDefinition::sLine& body = definition->bodyLines.empty()
                                                      ? cKRCommandDefinition::sLine{definition->line, 0}
                                                      : definition->bodyLines[static_cast<size_t>(running)];
        int32_t relative = body.line - definition->line;
        if (definition->line != 0)
            mErrorText.Sprintf("\n%s(%d): %s\n      in definition '%s', line %d", definition->sourceName.c_str(),
                               body.line, error.GetMessage(), definition->name.c_str(), relative);
        else
            mErrorText.Sprintf("%s\n      in definition '%s', line %d", error.GetMessage(), definition->name.c_str(),
                               relative);
        // The wrapping adds text at every nesting level, so the end is cut off at the longest
        // message an error takes.
        if (mErrorText.Length() > cError::kMaxMessage) mErrorText.Resize(cError::kMaxMessage);
        throw cError::FromText(mErrorText.CStr());
    } catch (...) {
        mInstantiations.pop_back();
        throw;
    }
    mInstantiations.pop_back();
}

// With the name lamp and a count of 3 it runs "create lamp(0 3)", "create lamp(1 3)" and "create
// lamp(2 3)", so the macro must have exactly two parameters: index and count. A count of zero or
// less runs nothing.
void cKRCommandParser::ArrayCreate(cKRCommandArgs& args) {
    args.CheckUnhandledSwitches();
    const char** given = args.GetArgs(2);
    int32_t count = EvalInt(given[1]);
    cKRString name(given[0]);  // the arguments are reused by the nested lines
    cKRString line;
    for (int32_t i = 0; i < count; ++i) {
        line.Sprintf("%s %s(%d %d)", "create", name.CStr(), i, count);
        ParseLine(line.CStr());
    }
}

// Only the innermost instantiation's parameters are visible. An outer macro passes its own on in a
// line such as "create inner(&x)", where &x is replaced before inner starts. With w given as 1+2,
// "&w*2" becomes "(1+2)*2" and "&{w}*2" becomes "1+2*2"; "&&" yields one '&'.
void cKRCommandParser::SubstituteParameters(cKRString& line) {
    if (mInstantiations.empty() || !std::memchr(line.CStr(), '&', line.Length())) return;
    const sInstantiation& top = mInstantiations.back();
    const cKRCommandArgs& names = top.definition->parameters;
    const cKRString source(line);
    line.Clear();
    const char* at = source.CStr();
    for (;;) {
        const char* amp = std::strchr(at, '&');
        if (!amp) {
            line.AppendChars(at, static_cast<uint32_t>(std::strlen(at)));
            break;
        }
        line.AppendChars(at, static_cast<uint32_t>(amp - at));
        at = amp + 1;
        if (*at == '&') {
            line.AppendChars("&", 1);
            ++at;
            continue;
        }
        bool braced = *at == '{';
        if (braced) ++at;
        if (!*at) throw cError("missing parameter name");
        if (!IsNameStart(*at)) throw cError("bad parameter name");
        const char* nameStart = at;
        while (IsNameChar(*at)) ++at;
        std::string_view name(nameStart, static_cast<size_t>(at - nameStart));
        if (braced) {
            if (*at != '}') throw cError("missing '}'");
            ++at;
        }
        const char* value = nullptr;
        // Names are compared byte for byte even when the parser ignores case, and the first match
        // wins. Names and values share an index, which holds because Create has checked that their
        // counts are equal.
        for (int32_t i = 0; i < names.GetTokenCount() && !value; ++i)
            if (name == names.GetToken(static_cast<uint32_t>(i))) value = top.values.GetToken(static_cast<uint32_t>(i));
        if (!value) throw cError("Unknown parameter: %.*s", static_cast<int>(name.size()), name.data());
        if (!braced) line.AppendChars("(", 1);
        line.AppendChars(value, static_cast<uint32_t>(std::strlen(value)));
        if (!braced) line.AppendChars(")", 1);
        if (line.Length() > kMaxLineLength) throw cError("INTERNAL BUFFER OVERFLOW");
    }
}

// Lists in the order of mDefinitions, so shorter names come first rather than alphabetically. A
// macro box with parameters w and h prints as "box( w h)".
void cKRCommandParser::DumpDefinitions() {
    for (const auto& definition : mDefinitions) {
        std::string line = definition->name + "(";
        for (int32_t i = 0; i < definition->parameters.GetTokenCount(); ++i)
            line += std::string(" ") + definition->parameters.GetToken(static_cast<uint32_t>(i));
        line += ")\n";
        Trace(line.data(), line.size());
    }
}
