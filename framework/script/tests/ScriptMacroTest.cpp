// Macro definitions: recording, parameters, instantiation and its error reports.
#include "framework/script/tests/ScriptTestSupport.h"

#include <gtest/gtest.h>

namespace {

using ScriptMacros = ScriptFixture;

TEST_F(ScriptMacros, ParametersAreSubstitutedPerInstantiation) {
    // A body is stored as text and its parameters go in at create. &{who} is bare, '&&' gives one
    // '&', and &n brings parentheses: (1+1)*2 is 4, where 1+1*2 would be 3.
    Run("define greet(who n)\n"
        "  trace \"&{who} x&&y\"\n"
        "  seti total \"&n*2\"\n"
        "  trace ${total}  # expanded when the line runs\n"
        "enddef\n"
        "create greet(bob 3)\n"
        "create greet(\"al\" 1+1)\n");
    EXPECT_EQ(TakeTrace(), "bob x&y\n6\nal x&y\n4\n");  // &n is (1+1): one operand
    EXPECT_TRUE(parser->DefinitionExists("greet"));
    EXPECT_FALSE(parser->DefinitionExists("GREET"));
}

TEST_F(ScriptMacros, ParameterErrors) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {{"trace &", "missing parameter name"},
                 {"trace &{", "missing parameter name"},
                 {"trace &1", "bad parameter name"},
                 {"trace &{a", "missing '}'"},
                 {"trace &b", "Unknown parameter: b"}};
    for (const auto& c : cases) {
        parser->Reset();
        Run(std::string("define m(a)\n") + c.body + "\nenddef\n");
        std::string error = LineError("create m(1)");
        EXPECT_EQ(error.find(std::string("\ntest(2): ") + c.message), 0u) << error;
    }
}

TEST_F(ScriptMacros, ErrorsNameTheDefinitionAndItsLine) {
    std::string script(9, '\n');  // define stands at line 10
    script += "define m(a b)\n set x 1\n set y 2\n nosuch &a\nenddef\n";
    Run(script, "file.txt");
    std::string error = LineError("create m(1 2)");
    EXPECT_EQ(error,
              "\nfile.txt(13): Unknown command\n      in command 'nosuch (1)'\n"
              "      in definition 'm', line 3\n      in command 'create m(1 2)'");
    // A count mismatch is not wrapped with the definition.
    EXPECT_EQ(LineError("create m(1 2 3)"), "Wrong number of arguments\n      in command 'create m(1 2 3)'");
    EXPECT_EQ(LineError("create none(1)"), "Unknown definition: 'none'\n      in command 'create none(1)'");
}

TEST_F(ScriptMacros, DefinitionMisuse) {
    Run("define d(x)\nenddef\n");
    EXPECT_NE(Error("define d(y)\nenddef\n").find("Redefinition"), std::string::npos);
    parser->ParseLine("undefine d");
    Run("define d(y)\nenddef\n");  // defined again after undefine
    EXPECT_EQ(LineError("enddef"), "enddef without matching define\n      in command 'enddef'");
    EXPECT_EQ(LineError("undefine nothere"), "Unknown definition nothere\n      in command 'undefine nothere'");
    parser->ParseLine("undefine nothere -silent");
    // Recording inner ends at the first enddef, and neither body is checked yet. The misuse is
    // raised only when create runs the recorded lines.
    Run("define inner(x)\n define y(z)\nenddef\ndefine outer(x)\n undefine d\nenddef\n");
    EXPECT_NE(LineError("create inner(1)").find("Nested definition"), std::string::npos);
    EXPECT_NE(LineError("create outer(1)").find("Inside definition"), std::string::npos);
    // The if stays open within the definition, so the balance check fails when the instantiation
    // ends, not when the body is recorded.
    Run("define open(x)\n if 1\nenddef\n");
    std::string error = LineError("create open(1)");
    EXPECT_NE(error.find("Meta command mismatch.  Possible missing endif or enddef tag.\n      in definition 'open'"),
              std::string::npos)
        << error;
}

TEST_F(ScriptMacros, ArrayCreateRunsEachIndex) {
    // The command passes the running index from 0 and then the count, so 3 gives 0, 1, 2. A count
    // of 0 runs nothing and is no error.
    Run("define item(i n)\n trace \"&{i} of &{n}\"\nenddef\narrayCreate item 3\narrayCreate item 0\n");
    EXPECT_EQ(TakeTrace(), "0 of 3\n1 of 3\n2 of 3\n");
}

TEST_F(ScriptMacros, RepeatedInstantiationsFollowTheirBranches) {
    Run("define pick(v)\n"
        " if \"&v = 1\"\n"
        "  trace one\n"
        "  if 1\n   trace nested\n  endif\n"
        " elseif \"&v = 2\"\n"
        "  trace two\n"
        " else\n"
        "  trace other\n"
        " endif\n"
        " trace done\n"
        "enddef\n");
    // Each value comes back after a different one, so a branch remembered from an earlier
    // instantiation would show up in the trace.
    for (const char* v : {"1", "2", "3", "1", "3", "2"}) Run(std::string("create pick(") + v + ")\n");
    EXPECT_EQ(TakeTrace(),
              "one\nnested\ndone\ntwo\ndone\nother\ndone\none\nnested\ndone\nother\ndone\ntwo\ndone\n");
}

TEST_F(ScriptMacros, DefineInsideAnInactiveBranchIsSkippedWhole) {
    // The enddef has to be skipped along with its define, or it would raise 'enddef without
    // matching define'.
    Run("if 0\ndefine hidden(x)\n trace never\nenddef\nendif\n");
    EXPECT_FALSE(parser->DefinitionExists("hidden"));
    EXPECT_EQ(TakeTrace(), "");
}

TEST_F(ScriptMacros, SelfInstantiationIsBounded) {
    Run("define r(x)\n create r(&x)\nenddef\n");
    std::string error = LineError("create r(1)");
    // Each level adds its own definition line in front, so the text is cut long before the
    // innermost message; what matters is that the run stops and the parser is usable again.
    EXPECT_EQ(error.rfind("\ntest(2): \ntest(2): ", 0), 0u);
    // A define raises an error while an instantiation is running, so this one going through shows
    // that the levels were left again.
    Run("define after(x)\nenddef\n");
}

}  // namespace
