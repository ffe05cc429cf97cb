// Namespaces, variables, conditional blocks and the version window, driven by scripts.
#include "framework/script/tests/ScriptTestSupport.h"

#include <gtest/gtest.h>

namespace {

using ScriptState = ScriptFixture;

TEST_F(ScriptState, VariablesAreFoundThroughTheScopeStack) {
    RunLines("set g global\nnamespace a\nset x 1\n");
    EXPECT_STREQ(parser->GetNamespace(), "a:");
    EXPECT_STREQ(Var("x"), "1");
    EXPECT_STREQ(Var("a:x"), "1");  // a has no child a: the global scope's child a holds x
    EXPECT_EQ(Var(":x"), nullptr);
    EXPECT_STREQ(Var("g"), "global");  // globals show through unless shadowed
    // set writes into the innermost scope, so a gets a g of its own and the global one keeps its
    // value.
    RunLines("set g inner\nend\n");
    EXPECT_STREQ(parser->GetNamespace(), "");
    EXPECT_STREQ(Var("a:x"), "1");
    EXPECT_EQ(Var("x"), nullptr);
    EXPECT_STREQ(Var("g"), "global");
    EXPECT_STREQ(Var(":a:g"), "inner");

    // A leading ':' in a name that is set names a child scope with an empty name.
    Run("set :y 2\n");
    // A lookup takes the first ':' as the global scope, so ':y' looks for a global y. In '::y' the
    // second ':' steps into the child with the empty name.
    EXPECT_EQ(Var(":y"), nullptr);
    EXPECT_STREQ(Var("::y"), "2");
}

TEST_F(ScriptState, PurgeEmptiesEnteredScopesAndDropsOthers) {
    RunLines("namespace a\nset x 1\nnamespace b\nset y 2\nend\nnamespace c\nset z 3\n");
    parser->PurgeNamespace("a");  // a and a:c are entered, a:b is not
    EXPECT_EQ(Var(":a:x"), nullptr);
    EXPECT_EQ(Var(":a:b:y"), nullptr);
    EXPECT_STREQ(parser->GetNamespace(), "a:c:");
    // c is still the current scope after the purge, so w lands in it and the two ends match as
    // before.
    RunLines("set w 4\nend\nend\n");
    EXPECT_STREQ(Var("a:c:w"), "4");
    // The script command wants the trailing ':', while the method above takes the bare name.
    Run("purge a:\n");
    EXPECT_EQ(Var("a:c:w"), nullptr);
    EXPECT_EQ(LineError("purge a"), "Bad scope 'a' specified\n      in command 'purge a'");
    EXPECT_EQ(LineError("purge :"), "Bad scope ':' specified\n      in command 'purge :'");
}

TEST_F(ScriptState, ConditionalBranchesRunAsWritten) {
    const char* script =
        "if $a\n trace one\nelseif $b\n trace two\nelse\n trace three\nendif\n";
    // With both conditions true only the first branch may run; an elseif after a branch that ran
    // stays inactive.
    const struct {
        const char* a;
        const char* b;
        const char* out;
    } cases[] = {{"1", "1", "one\n"}, {"0", "1", "two\n"}, {"0", "0", "three\n"}};
    for (const auto& c : cases) {
        parser->Reset();
        parser->SetVariable("a", c.a);
        parser->SetVariable("b", c.b);
        Run(script);
        EXPECT_EQ(TakeTrace(), c.out) << c.a << c.b;
    }
    // Nothing inside an inactive branch runs or is evaluated, not even a nested condition.
    Run("if 0\n if nosuchfunction(1)\n  trace inner\n else\n  trace inner-else\n endif\n nosuchcommand\nendif\n");
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(ScriptState, ConditionalMisuseIsReported) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"if 1\nelse\nelse\n", "else following else"},
        {"if 1\nelse\nelseif 1\n", "elseif following else"},
        {"endif\n", "endif without matching if/elseif"},
        {"else\n", "else without matching if/elseif"},
        {"elseif 1\n", "elseif without matching if/elseif"},
        {"if 1\nelse 2\n", "Wrong number of arguments"},
    };
    // No Reset is needed between cases: an error drops the open blocks, so an if left by one
    // script cannot match an endif or else of the next.
    for (const auto& c : cases) EXPECT_NE(Error(c.script).find(c.message), std::string::npos) << c.script;
    EXPECT_THROW(parser->PopMetaBlock(), nKRCommandParser::cError);
}

TEST_F(ScriptState, UpperCaseIfInsideInactiveBranchOpensNoBlock) {
    std::string error = Error("if 0\nIF 1\nendif\nendif\n");
    EXPECT_NE(error.find("(4): error: endif without matching if/elseif"), std::string::npos) << error;
}

TEST_F(ScriptState, IndentLevelFollowsTheBlocks) {
    parser->ParseLine("if 1");
    parser->ParseLine("if 1");
    EXPECT_EQ(parser->GetIndentLevel(), 2);  // the if line ran with one entry below it
    parser->ParseLine("endif");
    // The level is the one the last line ran with: endif ran while two blocks were open, though
    // one is left now.
    EXPECT_EQ(parser->GetIndentLevel(), 2);
    parser->ParseLine("# nothing");
    // A line without a command gives -1, although one if is still open.
    EXPECT_EQ(parser->GetIndentLevel(), -1);
}

TEST_F(ScriptState, VersionWindow) {
    Run("version 7\n");  // no window: anything goes
    EXPECT_EQ(parser->GetScriptVersion(), 7);
    Run("assert \"minVersion()=-1 and maxVersion()=-1\" none\n");
    // With this window 3 passes, while 5 and 0 fall off either end and raise different messages.
    parser->SetVersionRange(1, 4);
    Run("version 3\nassert \"minVersion()=1 and maxVersion()=4\" window\n");
    EXPECT_EQ(parser->GetScriptVersion(), 3);
    EXPECT_EQ(LineError("version 5"),
              "Script version more recent than code: have 5, can only handle up to 4\n      in command 'version 5'");
    EXPECT_EQ(LineError("version 0"),
              "Script version no longer supported: have 0, need at least 1\n      in command 'version 0'");
}

TEST_F(ScriptState, ResetAndRecoveryClearWhatTheyShould) {
    Run("set kept 1\ndefine d x\nenddef\n");
    EXPECT_NE(Error("namespace a\nif 1\nnosuch\n"), "");
    // The failing line dropped the open blocks; variables and definitions stay.
    EXPECT_STREQ(parser->GetNamespace(), "");
    Run("trace after\nassert (definitionExists(\"d\")) d\n");
    EXPECT_STREQ(Var("kept"), "1");
    EXPECT_EQ(TakeTrace(), "after\n");
    // Unlike the recovery after an error, Reset also drops variables and definitions.
    parser->Reset();
    EXPECT_EQ(Var("kept"), nullptr);
    Run("assert (not definitionExists(\"d\")) gone\n");
}

TEST_F(ScriptState, TracesOfTheDebugSwitches) {
    // The assignment is traced with the full name 'n:v', the lookup with the name as written, and
    // the if with its evaluated condition rather than its text.
    Run("debug -varAssignment 1 -varLookup 1 -scope 1 -conditionals 1\n"
        "namespace n\nset v 1\nif $v\nendif\nend\n");
    EXPECT_EQ(TakeTrace(),
              "entering namespace 'n'\n"
              "'n:v' = '1'\n"
              "checking for var 'v' -- found, value = '1'\n"
              "if {true}\n"
              "endif\n"
              "leaving namespace 'n:'\n");
}

}  // namespace
