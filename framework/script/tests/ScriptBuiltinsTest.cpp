// The built-in commands and functions that have behaviour of their own.
#include "framework/script/tests/ScriptTestSupport.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using ScriptBuiltins = ScriptFixture;

TEST_F(ScriptBuiltins, TypedSetCommandsStoreTheirText) {
    // The set commands evaluate their text before storing it, so "2>1" becomes 1 and 1/3 is kept
    // with six decimals. Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    Run("setb t 2>1\nsetb f 0\nseti i 2.5\nseti j 3.5\nsetf x 1/3\nsetc c \"1,0.5,0\"\nsetv2 v2 4\n"
        "setv3 v3 \"1,2,3\"\nsetv4 v4 \"1,2,3,4\"\n");
    // A colour of three components gains an alpha of 1, while the single component given to setv2
    // leaves the second at 0.
    const std::pair<const char*, const char*> expected[] = {
        {"t", "1"}, {"f", "0"}, {"i", "2"}, {"j", "4"}, {"x", "0.333333"}, {"c", "(1,0.5,0,1)"},
        {"v2", "(4,0)"}, {"v3", "(1,2,3)"}, {"v4", "(1,2,3,4)"}};
    for (const auto& [name, value] : expected) EXPECT_STREQ(Var(name), value) << name;
}

TEST_F(ScriptBuiltins, EnumeratedSetIsExact) {
    Run("sete e b \"a b c\"\n");
    EXPECT_STREQ(Var("e"), "b");
    // Unlike command names, the listed words must match in case.
    EXPECT_EQ(LineError("sete e B \"a b c\""), "Unknown enum\n      in command 'sete e B \"a b c\"'");
    EXPECT_EQ(LineError("sete e d \"a b c\""), "Unknown enum\n      in command 'sete e d \"a b c\"'");
}

TEST_F(ScriptBuiltins, ArgumentChecksOfTheBuiltins) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {{"assert 0 m", "Assertion failure: 'm'"},
                 {"end", "Not inside a block"},
                 {"list x", "Wrong number of arguments"},
                 {"debuggerBreak x", "Wrong number of arguments"},
                 {"set a", "Expecting at least 2 arguments"},
                 {"set a b -x", "Unhandled switches:  x"},
                 {"log fatal m", "Unknown enum 'fatal'"},
                 {"trace a b", "Expecting at most 1 arguments"}};
    for (const auto& c : cases) {
        std::string error = LineError(c.line);
        // Keeps the first line of the text, without the "in command" part. If there is no line
        // break, find returns npos and substr takes the whole string.
        EXPECT_EQ(error.substr(0, error.find('\n')), c.message) << c.line;
    }
    // The same commands with acceptable arguments, which must run without an error.
    Run("assert 1 m\nlist\ndebuggerBreak\n");
}

TEST_F(ScriptBuiltins, LogWritesOnlyErrors) {
    testing::internal::CaptureStderr();
    // A single argument is taken as the message, without a level. In the last line a group name
    // comes before the level, so "error" is still found in second place.
    Run("log warning quiet\nlog only-a-message\nlog error loud\nlog Mine error grouped\n");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("quiet"), std::string::npos);
    EXPECT_EQ(log.find("only-a-message"), std::string::npos);
    EXPECT_NE(log.find("loud"), std::string::npos);
    EXPECT_NE(log.find("grouped"), std::string::npos);
}

TEST_F(ScriptBuiltins, AliasRunsItsTextWithTheArguments) {
    // The arguments are put after the alias text, so "x 5" runs as "set y 5". The lookup with a
    // capital X shows that alias names ignore case like other commands.
    Run("alias x \"set y\"\nx 5\nassert (commandExists(\"X\")) alias\n");
    EXPECT_STREQ(Var("y"), "5");
    Run("alias z showArguments \"brief\"\nz -hello\n");
    EXPECT_EQ(TakeTrace(), "arguments:\n0: showArguments\n1: -hello\n");  // switches keep their '-'
    // New commands go to the end of the list, so z is the last one and x stands just before it.
    int32_t last = parser->GetCommandCount() - 1;
    EXPECT_STREQ(parser->GetCommand(last)->GetHelp(kKRHelpBrief), "brief");
    EXPECT_STREQ(parser->GetCommand(last)->GetHelp(kKRHelpFull),
                 "z <arguments>\n    Aliased to 'showArguments <arguments>'\n");
    EXPECT_EQ(parser->GetCommand(last)->GetHelp(kKRHelpHTML), nullptr);
    // No help text was given for x, so its brief help is made from the alias text.
    EXPECT_STREQ(parser->GetCommand(last - 1)->GetHelp(kKRHelpBrief), "aliased to set y");
}

TEST_F(ScriptBuiltins, AliasHasABriefAndAFullHelp) {
    cIKRCommand* alias = nullptr;
    // Looks through the list by exact name and keeps the last match.
    for (int32_t i = 0; i < parser->GetCommandCount(); ++i)
        if (std::string_view(parser->GetCommand(i)->GetName()) == "alias") alias = parser->GetCommand(i);
    ASSERT_NE(alias, nullptr);
    EXPECT_STREQ(alias->GetHelp(kKRHelpBrief),
                 "*[aliasName] [textToInsertForAlias] [brief help] [full help] Create a simple textual replacement "
                 "alias for a command.");
    EXPECT_STREQ(alias->GetHelp(kKRHelpFull),
                 "alias <aliasName:string> <textToInsertForAlias:string> [<brief help:string> [<full help:string>]]\n"
                 "    Create a simple textual replacement alias for a command.\n");
    EXPECT_EQ(alias->GetHelp(kKRHelpHTML), nullptr);
}

TEST_F(ScriptBuiltins, FunctionsAnswerWhatExists) {
    Run("set v 1\ndefine d(x)\nenddef\n");
    // The names differ in how strictly they are compared: "D" does not find the definition d, but
    // "SETI" finds the command. match ignores case and must cover the whole text, so "?b" does not
    // fit "abc".
    const struct {
        const char* expression;
        bool expected;
    } cases[] = {{"varExists(\"v\")", true},          {"varExists(\"w\")", false},
                 {"definitionExists(\"d\")", true},   {"definitionExists(\"D\")", false},
                 {"commandExists(\"SETI\")", true},   {"commandExists(\"nope\")", false},
                 {"match(\"*.TXT\", \"a.txt\")", true}, {"match(\"?b\", \"abc\")", false}};
    for (const auto& c : cases) EXPECT_EQ(parser->EvalBool(c.expression), c.expected) << c.expression;
}

TEST_F(ScriptBuiltins, DumpAndShowArgumentsWriteToTheTrace) {
    // dump runs while namespace a is still open, which is why the scope is shown as 'a:'. The
    // variable set outside carries a bare colon, and the one set inside has the namespace in
    // front.
    RunLines("set g 1\nnamespace a\nset y 2\ndefine mac(p q)\nenddef\ndump -variables -definitions -scope\nend");
    std::string out = TakeTrace();
    EXPECT_NE(out.find("':g' = '1'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("':a:y' = '2'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("mac( p q)\n'a:'\n"), std::string::npos) << out;
    Run("showArguments one -s \"two words\"\n");
    // The quoted words stay one argument and lose their quotes, and the switch keeps its '-' and
    // its place in the line.
    EXPECT_EQ(TakeTrace(), "arguments:\n0: showArguments\n1: one\n2: -s\n3: two words\n");
}

TEST_F(ScriptBuiltins, AMultiFileScriptRunsEndToEnd) {
    TempFolder temp;
    // This file ends its lines with "\r\n" and the main one with "\n"; the script must read both.
    // "&sides" and "&{name}" stand for the arguments of the call, while ${angles} reads the
    // variable set on the line before.
    WriteFile(temp.HostPath("lib.txt"),
              "# shared definitions\r\n"
              "define shape(name sides)\r\n"
              " if \"&sides < 3\"\r\n"
              "  trace \"&{name}: not a polygon\"\r\n"
              " else\r\n"
              "  seti angles \"&sides\"\r\n"
              "  trace \"&{name}: ${angles} angles\"\r\n"
              " endif\r\n"
              "enddef\r\n");
    // optional.txt is never written, so sinclude has to accept a missing file. The block comment
    // opens behind the namespace line and closes on the next one.
    WriteFile(temp.HostPath("main.txt"),
              "version 2\n"
              "include lib.txt\n"
              "sinclude optional.txt\n"
              "namespace shapes #< scopes\n"
              "   can nest #>\n"
              " create shape(line 2)\n"
              " create shape(triangle 3)\n"
              " arrayCreate shape 2\n"
              "end\n"
              "if (varExists(\"shapes:angles\"))\n"
              " trace \"last: ${shapes:angles}\"\n"
              "endif\n");
    parser->ParseFile(temp.Program("main.txt").c_str(), 0);
    // The definition is used four times: for the line, for the triangle, and twice by arrayCreate,
    // with 0 and 1 as names. Only the triangle sets angles, and it does so inside the namespace,
    // so the last line finds 3 under shapes:angles.
    EXPECT_EQ(TakeTrace(),
              "line: not a polygon\n"
              "triangle: 3 angles\n"
              "0: not a polygon\n"
              "1: not a polygon\n"
              "last: 3\n");
    EXPECT_EQ(parser->GetScriptVersion(), 2);
}

}  // namespace
