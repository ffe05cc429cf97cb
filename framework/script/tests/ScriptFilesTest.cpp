// Script text and files: line breaks, comments, '$' expansion, includes and their errors.
#include "framework/script/tests/ScriptTestSupport.h"
#include "framework/script/tests/ScriptTestCommands.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Adds a real folder to the parser fixture, so a test can reach the parser through ParseFile and
// include. Googletest builds a new fixture for each test, so no file or variable carries over.
class ScriptFiles : public ScriptFixture {
protected:
    // Writes a script into the temp folder and answers its program path.
    std::string Script(const std::string& name, const std::string& text) {
        WriteFile(temp.HostPath(name), text);
        return temp.Program(name);
    }
    TempFolder temp;
};

TEST_F(ScriptFiles, LineBreaksAndNumbering) {
    std::vector<std::pair<int32_t, std::string>> seen;
    parser->AddCommand(new TestCommand("line", [&](cKRCommandArgs& args) {
        seen.emplace_back(parser->GetLineNumber(), args.GetTokenCount() > 1 ? args.GetToken(1) : "");
    }));
    Run("line a\r\nline b\n\nline c\n\r\rline d");
    // CR LF and LF CR are one break; LF LF and CR CR are two.
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, std::string>>{{1, "a"}, {2, "b"}, {4, "c"}, {6, "d"}}));
}

TEST_F(ScriptFiles, BlockCommentsSpanLinesAndNest) {
    Run("trace a #< hidden\nstill hidden\n #> trace b\n");
    EXPECT_EQ(TakeTrace(), "a\nb\n");  // text before and after the block joins up
    // The first '#>' closes only the inner block. Without nesting the second one would raise the
    // unmatched error checked below.
    Run("trace #< #< x #> #> d\n   # a line comment only\n\n");
    EXPECT_EQ(TakeTrace(), "d\n");
    EXPECT_EQ(LineError("trace x #> y"), "'#>' without matching '#<'\n      in command 'trace x #> y'");
}

TEST_F(ScriptFiles, VariableExpansion) {
    // The value is a sum so that the parentheses matter: $v*2 as (1+1)*2 is 4, while the bare text
    // 1+1*2 would be 3.
    parser->SetVariable("v", "1+1");
    RunLines("namespace a\nset x inner\nend");
    cKRString text("$v ${v} $$v ${a:x}$a:x");
    // With true, a plain $name is wrapped in parentheses and ${name} goes in bare; '$$' yields one
    // '$', and the v after it stays plain text.
    parser->ExpandVariables(text, true);
    EXPECT_STREQ(text.CStr(), "(1+1) 1+1 $v inner(inner)");
    text.AssignCString("$v");
    parser->ExpandVariables(text, false);
    EXPECT_STREQ(text.CStr(), "1+1");
    parser->SetVariableExpanded("w", "[$v]");
    EXPECT_STREQ(Var("w"), "[1+1]");

    // The first two end before a name begins, the third starts a name with a digit, the fourth
    // lacks its closing brace, and the last is well formed but names nothing that was set.
    const struct {
        const char* text;
        const char* message;
    } errors[] = {{"x $", "missing variable name"},
                  {"x ${", "missing variable name"},
                  {"x $1", "bad variable name"},
                  {"x ${v", "missing '}'"},
                  {"x $nope", "Unknown variable: 'nope'"}};
    for (const auto& e : errors) {
        cKRString bad(e.text);
        try {
            parser->ExpandVariables(bad, true);
            ADD_FAILURE() << e.text;
        } catch (const nKRCommandParser::cError& error) {
            EXPECT_STREQ(error.GetMessage(), e.message) << e.text;
        }
    }
    // 2048 signs are 1024 complete '$$' pairs, so no lone '$' at the end can be what raises the
    // error.
    cKRString huge(std::string(2048, '$').c_str());
    EXPECT_THROW(parser->ExpandVariables(huge, true), nKRCommandParser::cError);
    // Values are inserted as they are, never expanded again.
    parser->SetVariable("loop", "$loop");
    Run("trace ${loop}\n");
    EXPECT_EQ(TakeTrace(), "$loop\n");
}

TEST_F(ScriptFiles, IncludedFileErrorsNameTheFileAndAreLoggedOnce) {
    std::string inner = Script("inner.txt", "set a 1\n\nnosuch command\n");
    Script("outer.txt", "set b 2\ninclude inner.txt\n");
    testing::internal::CaptureStderr();
    std::string error;
    try {
        parser->ParseFile(temp.Program("outer.txt").c_str(), 0);
    } catch (const nKRCommandParser::cError& e) {
        error = e.GetMessage();
    }
    std::string log = testing::internal::GetCapturedStderr();
    // Only the innermost file and line are named; the outer include adds just its 'in command'
    // part.
    EXPECT_EQ(error, inner + "(3): error: Unknown command\n      in command 'nosuch command'\n      in command "
                             "'include inner.txt'");
    // find and rfind agree when the text occurs once, but also when it is absent, where both give
    // npos. The next check rules that out.
    EXPECT_EQ(log.find(inner + "(3): error: "), log.rfind(inner + "(3): error: "));  // once
    EXPECT_NE(log.find(inner + "(3): error: "), std::string::npos);
    EXPECT_STREQ(Var("a"), "1");
    // After an error has left a parse, later ones are not prefixed until the next reset.
    EXPECT_EQ(LineError("nosuch"), "Unknown command\n      in command 'nosuch'");
}

TEST_F(ScriptFiles, MissingFilesAndRefusedPaths) {
    // sinclude passes over a missing file without an error, where include raises 'File not found'.
    Script("main.txt", "sinclude missing.txt\ntrace fine\n");
    parser->ParseFile(temp.Program("main.txt").c_str(), 0);
    EXPECT_EQ(TakeTrace(), "fine\n");
    EXPECT_EQ(LineError(("include " + temp.Program("missing.txt")).c_str()),
              "File not found\n      in command 'include " + temp.Program("missing.txt") + "'");
    for (const char* path : {"relative.txt", "C:\\a\\..\\b.txt", "C:/a/./b.txt", "\\single.txt"}) {
        cKRAutoRef<cKRCommandParser> fresh(new cKRCommandParser);
        ASSERT_TRUE(fresh->Init(false));
        try {
            fresh->ParseFile(path, 0);
            ADD_FAILURE() << path;
        } catch (const nKRCommandParser::cError& e) {
            EXPECT_EQ(std::string(e.GetMessage()), std::string("Path type not supported: ") + path);
        }
    }
}

TEST_F(ScriptFiles, AbsoluteIncludeInsideAFileStandsOnItsOwn) {
    std::string other = Script("other.txt", "trace other\n");
    // The second include is relative and comes after the absolute one, so it shows that main.txt's
    // folder is still the base for relative names.
    std::string main = Script("main.txt", "include " + other + "\ninclude other.txt\n");
    parser->ParseFile(main.c_str(), 0);
    EXPECT_EQ(TakeTrace(), "other\nother\n");
}

TEST_F(ScriptFiles, WildIncludeParsesAllAndReportsTheFailures) {
    Script("a.scr", "set a 1\n");
    std::string bad = Script("b.scr", "nosuch\n");
    Script("c.scr", "set c 1\n");
    Script("skip.txt", "nosuch\n");
    // ofstream creates files but not folders, so sub must exist before Script writes into it.
    std::filesystem::create_directory(temp.HostPath("sub"));
    Script("sub/d.scr", "set d 1\n");
    std::string error;
    try {
        parser->ParseFiles(temp.Program("*.scr").c_str(), 0);
    } catch (const nKRCommandParser::cError& e) {
        error = e.GetMessage();
    }
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("Errors parsing files!\n\n" + bad + "\n\t", 0), 0u) << error;
    EXPECT_EQ(error.find("skip.txt"), std::string::npos);
    EXPECT_STREQ(Var("a"), "1");
    EXPECT_STREQ(Var("c"), "1");
    EXPECT_EQ(Var("d"), nullptr);
    // Clears the variables, so that a d found later was set by the includes that follow.
    parser->Reset();
    Script("sub/e.scr", "nosuch\n");
    EXPECT_EQ(LineError(("wildInclude " + temp.Program("sub\\d.scr") + " flat").c_str()), "");
    EXPECT_STREQ(Var("d"), "1");
    parser->Reset();
    // SubFolders makes the search go down into sub: e.scr fails and is reported, while d.scr
    // beside it still runs.
    EXPECT_NE(LineError(("wildInclude " + temp.Program("*.scr") + " SubFolders").c_str()).find("e.scr"),
              std::string::npos);
    EXPECT_STREQ(Var("d"), "1");
    // The pattern's folder passes the same path check as a single file.
    EXPECT_EQ(LineError("wildInclude ..\\*.scr"),
              "Path type not supported: ..\\*.scr\n      in command 'wildInclude ..\\*.scr'");
}

TEST_F(ScriptFiles, UnbalancedBlocksAtTheEndOfABuffer) {
    EXPECT_EQ(Error("namespace n\n"), "Unbalanced block command in 'test': too many or two few 'end's.\n");
    parser->Reset();
    EXPECT_EQ(Error("if 1\n"), "Unbalanced meta command in 'test': look for missing close tag (e.g. endif/enddef)\n");
}

TEST_F(ScriptFiles, IgnoreErrorsGoesOnAfterEachFailingLine) {
    testing::internal::CaptureStderr();
    Run("ignoreErrors 1\nnosuch\ntrace after\nalsonot\ntrace end\n");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TakeTrace(), "after\nend\n");
    EXPECT_NE(log.find("test(2): error: Unknown command"), std::string::npos);
    EXPECT_NE(log.find("test(4): error: Unknown command"), std::string::npos);
}

TEST_F(ScriptFiles, AFileThatIncludesItselfFailsCleanly) {
    std::string self = Script("self.txt", "include self.txt\n");
    testing::internal::CaptureStderr();
    try {
        parser->ParseFile(self.c_str(), 0);
        ADD_FAILURE();
    } catch (const nKRCommandParser::cError& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("nested too deeply"), std::string::npos);
    }
    // Ends the capture and drops the log, whose text does not matter here. Googletest allows one
    // stderr capture at a time, so each must be closed.
    testing::internal::GetCapturedStderr();
}

}  // namespace
