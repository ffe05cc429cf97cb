// The commands and expression functions every command parser starts with.
#include "framework/log/BQDebugMessage.h"
#include "framework/files/KRPath.h"
#include "framework/script/KRCommandAlias.h"
#include "framework/script/KRCommandEnumTable.h"
#include "framework/script/KRCommandParser.h"
#include "framework/script/KRCommandSet.h"
#include "framework/text/KRNumberText.h"
#include "platform/AsciiCase.h"

#include <cstdint>
#include <cstring>
#include <string>

using nKRCommandParser::cError;
using nKRCommandParser::Require;

namespace {

using tRun = void (*)(cKRCommandParser& parser, cKRCommandArgs& args);

// A built-in command: its name, help text and the parser operation it runs.
class cBuiltinCommand final : public cKRCommand {
public:
    // Keeps the text pointers without copying them, so they must outlive the command; the literals
    // in kBuiltins do.
    cBuiltinCommand(cKRCommandParser& parser, const char* name, const char* help, const char* fullHelp, tRun run)
        : mParser(parser), mName(name), mHelp(help), mFullHelp(fullHelp), mRun(run) {}
    int32_t Execute(cKRCommandArgs& args) override {
        // The run functions return nothing and report failure by throwing cError, so the 0 below
        // is reached only when the operation finished.
        mRun(mParser, args);
        return 0;
    }
    const char* GetName() override { return mName; }
    // A command with a full help answers each detail with its own text (none for HTML);
    // the others answer every detail with their one help.
    const char* GetHelp(int32_t detail) override {
        if (!mFullHelp) return mHelp;
        return detail == kKRHelpBrief ? mHelp : detail == kKRHelpFull ? mFullHelp : nullptr;
    }
    int32_t GetBlockDepthChange() override;

private:
    // Held by reference, so the command must not be run once its parser is gone.
    cKRCommandParser& mParser;
    const char* mName;
    const char* mHelp;
    const char* mFullHelp;
    tRun mRun;
};

// Answers how the block depth changes, 0 for a built-in that closes nothing. The exact comparison
// is enough even when the parser ignores case, because mName is the table's own spelling and not
// what the script typed.
int32_t cBuiltinCommand::GetBlockDepthChange() {
    // else and elseif close the branch they end; endif closes every entry its if opened.
    if (std::strcmp(mName, "else") == 0 || std::strcmp(mName, "elseif") == 0) return -1;
    if (std::strcmp(mName, "endif") == 0) return -mParser.GetTopPopCount();
    return 0;
}

// "if": opens a conditional block and filters the lines of inactive branches.
class cIfCommand final : public cKRMetaCommand {
public:
    explicit cIfCommand(cKRCommandParser& parser) : mParser(parser) {}
    int32_t Execute(cKRCommandArgs& args) override {
        // The switch check comes second, so a switch that OpenIf takes is not reported. A stray
        // switch therefore raises its error after OpenIf has already run.
        mParser.OpenIf(this, args);
        args.CheckUnhandledSwitches();
        return 0;
    }
    const char* GetName() override { return "if"; }
    const char* GetHelp(int32_t) override { return "*Start a conditional block"; }
    void PushAsMetaBlock() override { mParser.PushMetaBlock(this); }
    bool FilterLine(cKRString& line, bool active) override { return mParser.FilterInactiveLine(line, active); }

private:
    cKRCommandParser& mParser;
};

// "define": records the lines up to "enddef".
class cDefineCommand final : public cKRMetaCommand {
public:
    explicit cDefineCommand(cKRCommandParser& parser) : mParser(parser) {}
    int32_t Execute(cKRCommandArgs& args) override {
        mParser.Define(this, args);
        return 0;
    }
    const char* GetName() override { return "define"; }
    const char* GetHelp(int32_t) override { return "*Start a macro definition block"; }
    void PushAsMetaBlock() override { mParser.PushMetaBlock(this); }
    bool FilterLine(cKRString& line, bool active) override { return mParser.RecordLine(line, active); }

private:
    cKRCommandParser& mParser;
};

// "namespace": a block whose "end" leaves the namespace again.
class cNamespaceCommand final : public cKRCommandSet {
public:
    explicit cNamespaceCommand(cKRCommandParser& parser) : mParser(parser) {}
    int32_t Execute(cKRCommandArgs& args) override {
        // Both checks, for switches and for exactly one plain argument, come before the push, so a
        // malformed line raises its error without leaving a block or a namespace open.
        args.CheckUnhandledSwitches();
        const char* name = args.GetArgs(1)[0];
        mParser.PushCommandSet(this);
        mParser.EnterNamespace(name);
        return 0;
    }
    const char* GetName() override { return "namespace"; }
    const char* GetHelp(int32_t) override { return "*Begins a new namespace scope"; }
    // Undoes the EnterNamespace call made in Execute; the two must stay paired.
    void EndBlock() override { mParser.LeaveNamespace(); }

private:
    cKRCommandParser& mParser;
};

// Reads '(' "text" [, "text"] ')' after a function name.
class cStringFunction final : public cKRExprFunction {
public:
    using tTest = float (*)(cKRCommandParser& parser, std::string_view first, std::string_view second);
    cStringFunction(cKRCommandParser& parser, const char* name, const char* help, int arguments, tTest test)
        : mParser(parser), mName(name), mHelp(help), mArguments(arguments), mTest(test) {}
    // Reads the call's text through cursor and leaves a single number in out. For varExists("x")
    // it expects '(', reads x, expects ')', runs the test and answers 1 or 0 in v[0] with count 1.
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator&) override {
        std::string_view first, second;
        KRExprExpectChar(cursor, '(');
        // A function with no arguments still needs its parentheses, as in minVersion(); both views
        // then stay empty and its test ignores them.
        if (mArguments > 0) first = KRExprReadQuotedString(cursor);
        if (mArguments > 1) {
            KRExprExpectChar(cursor, ',');
            second = KRExprReadQuotedString(cursor);
        }
        KRExprExpectChar(cursor, ')');
        // Starts from a fresh value, so nothing out held before remains beside the one component
        // set here.
        out = cKRExprValue();
        // Runs only after the closing parenthesis was accepted, so a malformed call raises its
        // error before the parser is queried.
        out.v[0] = mTest(mParser, first, second);
        out.count = 1;
        return out;
    }
    const char* GetName() override { return mName; }
    const char* GetHelp(int32_t) override { return mHelp; }

private:
    cKRCommandParser& mParser;
    const char* mName;
    const char* mHelp;
    int mArguments;
    tTest mTest;
};

// The command name is token 0, so a bare command counts 1. Switch tokens count too: "end -x" has
// two tokens and is refused, which is why callers need no separate switch check.
void NoArguments(cKRCommandArgs& args) { Require(args.GetTokenCount() == 1, "Wrong number of arguments"); }

// Switch check, then exactly n plain arguments.
const char** Checked(cKRCommandArgs& args, uint32_t n) {
    // Nothing has been taken yet at this point, so any switch on the line raises the error. Use
    // this only for commands without switches. For "set x 5" with n = 2 the result is {"x", "5"};
    // the pointers lead into args and hold only until args is parsed again.
    args.CheckUnhandledSwitches();
    return args.GetArgs(n);
}

// Takes the formatter's success flag together with its text, so that a value that did not fit its
// buffer raises an error and the variable is not assigned.
void SetFormatted(cKRCommandParser& parser, const char* name, bool fits, const char* text) {
    Require(fits, "INTERNAL BUFFER OVERFLOW");
    parser.SetVariable(name, text);
}

// The entry with a null name closes the table, so new levels go before it.
const sKRCommandEnumEntry kLogLevels[] = {
    {"always", 4}, {"error", 2}, {"warning", 3}, {"info", 5}, {"debug", 6}, {nullptr, 0}};
// Must equal the number of "error" in kLogLevels, because RunLog compares it with the looked-up
// value.
constexpr int32_t kLogLevelError = 2;

// Reads [group] level message from the right, so the level is at count - 2: with two arguments it
// is given[0] and the group is "Script", with three it is given[1] and given[0] is the group. A
// single argument is accepted but logs nothing.
void RunLog(cKRCommandParser&, cKRCommandArgs& args) {
    uint32_t count = 0;
    const char** given = args.GetArgs(&count, 1, 3);
    if (count >= 2) {
        // Built on the first call that gets here and then shared by every parser.
        static const cKRCommandEnumTable sLevels(kLogLevels);
        const char* group = count == 3 ? given[0] : "Script";
        int32_t level = sLevels.Lookup(given[count - 2]);
        // Other known levels are looked up but not written. The message goes in as a "%s"
        // argument, so a percent sign in script text is not read as a format.
        if (level == kLogLevelError)
            cBQDebugMessage(8, "KRCommandParser", __LINE__).Log(group, kLogLevelError, "%s\n", given[count - 1]);
    }
    args.CheckUnhandledSwitches();
}

// Makes a command from two to four arguments and fills in missing help. For alias ls "list" the
// brief help becomes "aliased to list" and the full help names both ls and list.
void RunAlias(cKRCommandParser& parser, cKRCommandArgs& args) {
    uint32_t count = 0;
    const char** given = args.GetArgs(&count, 2, 4);
    // Copied into strings because given points into args, whose text is replaced by the next
    // Parse, while the alias lives on.
    std::string name = given[0], text = given[1];
    std::string brief = count >= 3 ? given[2] : "aliased to " + text;
    std::string full = count >= 4 ? given[3] : name + " <arguments>\n    Aliased to '" + text + " <arguments>'\n";
    // The alias has a private destructor, so this code could neither delete it nor hold it on the
    // stack; the parser receives the pointer.
    parser.AddCommand(new cKRCommandAlias(name, text, brief, full));
}

// Takes its switches first and then requires zero plain arguments, so "dump foo" fails before
// printing. An unknown switch is reported only at the end, after the requested dumps were written.
// The output order is fixed and does not follow the line.
void RunDump(cKRCommandParser& parser, cKRCommandArgs& args) {
    bool variables = args.TakeSwitch("variables");
    bool definitions = args.TakeSwitch("definitions");
    bool scope = args.TakeSwitch("scope");
    args.GetArgs(0);
    if (variables) parser.DumpVariables();
    if (definitions) parser.DumpDefinitions();
    if (scope) {
        parser.Trace("'");
        parser.Trace(parser.GetNamespace());
        parser.Trace("'\n");
    }
    args.CheckUnhandledSwitches();
}

// Each switch carries one boolean expression, as in "debug -scope 1"; settings that are not named
// stay as they are.
void RunDebug(cKRCommandParser& parser, cKRCommandArgs& args) {
    static constexpr struct {
        const char* name;
        cKRCommandParser::eDebugSwitch which;
    } kSwitches[] = {{"varAssignment", cKRCommandParser::kDebugVarAssignment},
                     {"varLookup", cKRCommandParser::kDebugVarLookup},
                     {"scope", cKRCommandParser::kDebugScope},
                     {"conditionals", cKRCommandParser::kDebugConditionals},
                     {"definitions", cKRCommandParser::kDebugDefinitions},
                     {"instantiations", cKRCommandParser::kDebugInstantiations}};
    // Goes through the table and not the line, taking one record a name. With "debug -scope 1
    // -scope 0" the first value is applied and the second record stays unhandled, so the check
    // below raises an error.
    for (const auto& entry : kSwitches)
        if (const char** value = args.GetSwitchArgs(entry.name, 1))
            parser.SetDebugSwitch(entry.which, parser.EvalBool(value[0]));
    args.CheckUnhandledSwitches();
}

// Lists every token, switches included, so it makes no switch check. For "showArguments a (b c)"
// the lines are "0: showArguments", "1: a" and "2: b c", the outer parentheses having been dropped
// by the scan.
void RunShowArguments(cKRCommandParser& parser, cKRCommandArgs& args) {
    std::string text = "arguments:\n";
    for (int32_t i = 0; i < args.GetTokenCount(); ++i)
        text += std::to_string(i) + ": " + args.GetToken(static_cast<uint32_t>(i)) + "\n";
    parser.Trace(text.data(), text.size());
}

// Stores the value only if it is among the listed choices: "sete mode fast (slow fast)" passes,
// "sete mode quick (slow fast)" raises "Unknown enum".
void RunSete(cKRCommandParser& parser, cKRCommandArgs& args) {
    const char** given = Checked(args, 3);
    // A second object is needed because given points into args, which parsing the choices there
    // would overwrite.
    cKRCommandArgs choices;
    // No command name is declared, so the first word counts as a choice; "slow fast" gives two
    // values.
    choices.Parse(given[2], false, parser.IsCaseSensitive());
    uint32_t count = 0;
    // At least one choice is required, with no practical upper limit, so an empty list raises an
    // error here.
    const char** values = choices.GetArgs(&count, 1, UINT32_MAX);
    bool known = false;
    // The comparison is exact: "Fast" does not match "fast" even when the parser ignores case.
    for (uint32_t i = 0; i < count && !known; ++i) known = std::strcmp(values[i], given[1]) == 0;
    Require(known, "Unknown enum");
    parser.SetVariable(given[0], given[1]);
}

// Evaluates the expression to kCount floats and stores them as text such as "(1,2.5)". The
// parentheses make the stored text scan as one token when it stands on a command line.
template <uint32_t kCount>
void RunSetVector(cKRCommandParser& parser, cKRCommandArgs& args) {
    const char** given = Checked(args, 2);
    float v[4] = {};
    // Sized for the four-element form. The limits given to the formatter below are 44, 65 and 85,
    // and none may exceed this size.
    char text[85];
    bool fits = false;
    // Only the branch for kCount is compiled. The last one takes every count other than 2 and 3,
    // so a further size needs a branch of its own.
    if constexpr (kCount == 2) {
        parser.EvalVector2(v, given[1], 1);
        fits = KRFormatFloats(text, 44, "(%g,%g)", double(v[0]), double(v[1]));
    } else if constexpr (kCount == 3) {
        parser.EvalVector3(v, given[1], 1);
        fits = KRFormatFloats(text, 65, "(%g,%g,%g)", double(v[0]), double(v[1]), double(v[2]));
    } else {
        parser.EvalVector4(v, given[1], 1);
        fits = KRFormatFloats(text, 85, "(%g,%g,%g,%g)", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
    }
    SetFormatted(parser, given[0], fits, text);
}

// A row of the command table. A null run marks a command that has its own class, for which
// RegisterBuiltins uses only the name.
struct sBuiltin {
    const char* name;
    const char* help;
    tRun run;
    const char* fullHelp = nullptr;  // for the commands whose help differs by detail
};

// In registration order; if, define and namespace are objects of their own, made in place.
const sBuiltin kBuiltins[] = {
    {"include", "*Includes the given file",
     [](cKRCommandParser& p, cKRCommandArgs& a) { p.ParseFile(Checked(a, 1)[0], cIKRCommandParser::kFileResolve); }},
    {"sinclude", "*Includes the given file, with no error if the file does not exist",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         // The optional flag is the only difference from include.
         p.ParseFile(Checked(a, 1)[0], cIKRCommandParser::kFileResolve | cIKRCommandParser::kFileOptional);
     }},
    {"wildInclude",
     "*Includes multiple files matching names with wild cards. Use 'subfolders' option to scan subfolders.",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         a.CheckUnhandledSwitches();
         uint32_t count = 0;
         const char** given = a.GetArgs(&count, 1, 2);
         // The word is compared without regard to case. Any other second argument is accepted and
         // leaves the subfolders flag off.
         bool below = count == 2 && platform::EqualsNoCase(given[1], "subfolders");
         p.ParseFiles(given[0], cIKRCommandParser::kFileResolve | (below ? cIKRCommandParser::kFileSubfolders : 0));
     }},
    {"end", "*End a block",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         NoArguments(a);
         p.EndCommandSet();
     }},
    {"ignoreErrors", "*Continue processing after a script error",
     [](cKRCommandParser& p, cKRCommandArgs& a) { p.SetIgnoreErrors(p.EvalBool(Checked(a, 1)[0])); }},
    {"list", "*List all commands and functions registered with this parser instance",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         NoArguments(a);
         // Asks every command for its brief help, as a check that each has one to give.
         for (int32_t i = 0; i < p.GetCommandCount(); ++i) p.GetCommand(i)->GetHelp(kKRHelpBrief);
     }},
    {"eval", "*Parse the given argument as a command",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         cKRString line(Checked(a, 1)[0]);  // the arguments are reused by the nested line
         p.ParseLine(line.CStr());
     }},
    {"assert", "*Raise a script error if the argument does not evaluate true",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         // The message is required, since exactly two arguments must be given; it is the text
         // shown when the condition is false.
         const char** given = Checked(a, 2);
         if (!p.EvalBool(given[0])) throw cError("Assertion failure: '%s'", given[1]);
     }},
    {"set", "*Set the value of a variable",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         const char** given = Checked(a, 2);
         p.SetVariable(given[0], given[1]);
     }},
    {"sete", "*Sets a variable with a value restricted to a set of enumerations", RunSete},
    {"setb", "*Sets a variable with a boolean value",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         const char** given = Checked(a, 2);
         // Whatever form the expression had, the variable ends up as "1" or "0".
         p.SetVariable(given[0], p.EvalBool(given[1]) ? "1" : "0");
     }},
    {"seti", "*Sets a variable with an integer value",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         const char** given = Checked(a, 2);
         // The temporary string lives until the whole call has returned, so its c_str() is valid
         // while SetVariable runs.
         p.SetVariable(given[0], std::to_string(p.EvalInt(given[1])).c_str());
     }},
    {"setf", "*Sets a variable with a floating point value",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         const char** given = Checked(a, 2);
         char text[32];
         // The order in which the arguments are evaluated does not matter: text is passed as an
         // address, and its contents are read only after the formatter has filled it.
         SetFormatted(p, given[0], KRFormatDouble(p.EvalFloat(given[1]), text, sizeof text, 6), text);
     }},
    {"setc", "*Sets a variable with a RGB or ARGB color value",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         const char** given = Checked(a, 2);
         float c[4];
         p.EvalColor(c, given[1]);
         char text[85];
         // Four components are written whatever the input form was, so an RGB color is stored as a
         // four-element sequence too.
         bool fits = KRFormatFloats(text, sizeof text, "(%g,%g,%g,%g)", double(c[0]), double(c[1]), double(c[2]),
                                    double(c[3]));
         SetFormatted(p, given[0], fits, text);
     }},
    {"setv2", "*Sets a variable with a 2 element sequence value", RunSetVector<2>},
    {"setv3", "*Sets a variable with a 3 element sequence value", RunSetVector<3>},
    {"setv4", "*Sets a variable with a 4 element sequence value", RunSetVector<4>},
    {"namespace", nullptr, nullptr},
    {"purge", "*Purge variable definitions from the given namespace scope",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         const char* path = Checked(a, 1)[0];
         size_t length = std::strlen(path);
         // Accepts "a:" but refuses "a", ":" and an empty path. The length test must stay first:
         // with length 0 the index length - 1 would wrap around.
         Require(length > 1 && path[length - 1] == ':', "Bad scope '%s' specified", path);
         p.PurgeNamespace(path);
     }},
    {"if", nullptr, nullptr},
    {"elseif", "*Elseif clause of conditional block",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         // The switch check follows so that switches ElseIf takes are not reported.
         p.ElseIf(a);
         a.CheckUnhandledSwitches();
     }},
    {"else", "*Else clause of conditional block", [](cKRCommandParser& p, cKRCommandArgs& a) { p.Else(a); }},
    {"endif", "*End conditional block", [](cKRCommandParser& p, cKRCommandArgs& a) { p.EndIf(a); }},
    {"define", nullptr, nullptr},
    {"enddef", "*End a macro definition block", [](cKRCommandParser& p, cKRCommandArgs& a) { p.EndDefine(a); }},
    {"undefine", "*Undefine a previously defined macro",
     [](cKRCommandParser& p, cKRCommandArgs& a) { p.Undefine(a); }},
    {"create", "*Instantiate the given definition", [](cKRCommandParser& p, cKRCommandArgs& a) { p.Create(a); }},
    {"arrayCreate", "*Instantiate the named definition a given number of times",
     [](cKRCommandParser& p, cKRCommandArgs& a) { p.ArrayCreate(a); }},
    {"dump", "*Dump the internal state of this parser instance", RunDump},
    {"debug", "*Enable parser debugging aids", RunDebug},
    {"showArguments", "*Output the arguments of this command", RunShowArguments},
    {"debuggerBreak", "*Break into the debugger", [](cKRCommandParser&, cKRCommandArgs& a) { NoArguments(a); }},
    {"version", "*Set version of the current script",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         p.SetScriptVersion(p.EvalInt(a.GetArgs(1)[0]));
         a.CheckUnhandledSwitches();
     }},
    {"trace", "*Output the given string",
     [](cKRCommandParser& p, cKRCommandArgs& a) {
         // The text and its line end go out as two calls, so the script's string needs no newline
         // of its own.
         p.Trace(Checked(a, 1)[0]);
         p.Trace("\n");
     }},
    {"log", "*Output a log message", RunLog},
    {"alias",
     "*[aliasName] [textToInsertForAlias] [brief help] [full help] Create a simple textual replacement alias for a "
     "command.",
     RunAlias,
     "alias <aliasName:string> <textToInsertForAlias:string> [<brief help:string> [<full help:string>]]\n"
     "    Create a simple textual replacement alias for a command.\n"},
};

// A row of the function table; arguments is 0, 1 or 2 and tells cStringFunction how many quoted
// strings to read.
struct sBuiltinFunction {
    const char* name;
    const char* help;
    int arguments;
    cStringFunction::tTest test;
};

const sBuiltinFunction kFunctions[] = {
    {"varExists", "*Returns true if the given variable exists (has a value)", 1,
     [](cKRCommandParser& p, std::string_view name, std::string_view) {
         // A string_view need not end in a zero byte, so the name is copied into a string before
         // it is passed as a C string.
         return p.GetVariable(std::string(name).c_str()) ? 1.0f : 0.0f;
     }},
    {"definitionExists", "*Returns true if the given definition exists", 1,
     [](cKRCommandParser& p, std::string_view name, std::string_view) {
         return p.DefinitionExists(std::string(name).c_str()) ? 1.0f : 0.0f;
     }},
    {"commandExists", "*Returns true if the given command exists", 1,
     [](cKRCommandParser& p, std::string_view name, std::string_view) {
         return p.CommandExists(std::string(name).c_str()) ? 1.0f : 0.0f;
     }},
    {"minVersion", "*Returns the minimum script version the parser will accept.", 0,
     [](cKRCommandParser& p, std::string_view, std::string_view) { return float(p.GetVersionMinimum()); }},
    {"maxVersion", "*Returns the maximum script version the parser will accept.", 0,
     [](cKRCommandParser& p, std::string_view, std::string_view) { return float(p.GetVersionMaximum()); }},
    {"match", "*Returns true on a wildcard match.", 2,
     [](cKRCommandParser&, std::string_view pattern, std::string_view text) {
         // The argument order is swapped here: scripts write match("a*", "abc") with the pattern
         // first, while the matcher takes the text first.
         return KRWildcardMatchCase(cKRString(text), cKRString(pattern), false) ? 1.0f : 0.0f;
     }},
};

}  // namespace

// Fills the parser from the two tables, commands first and in table order. Each object keeps a
// reference to this parser and is handed over by pointer; nothing here deletes it.
void cKRCommandParser::RegisterBuiltins() {
    for (const sBuiltin& builtin : kBuiltins) {
        if (builtin.run) {
            AddCommand(new cBuiltinCommand(*this, builtin.name, builtin.help, builtin.fullHelp, builtin.run));
        } else if (std::strcmp(builtin.name, "if") == 0) {
            AddCommand(new cIfCommand(*this));
        } else if (std::strcmp(builtin.name, "define") == 0) {
            AddCommand(new cDefineCommand(*this));
        } else {
            // Takes every row with a null run that is not "if" or "define", which today is only
            // "namespace". A new row of that kind needs its own branch above, or it would register
            // a second namespace command.
            AddCommand(new cNamespaceCommand(*this));
        }
    }
    // The function table needs no special rows, since one class serves them all and differs only
    // in the test it calls.
    for (const sBuiltinFunction& function : kFunctions)
        AddFunction(new cStringFunction(*this, function.name, function.help, function.arguments, function.test));
}
