/*
 * Feeds script lines and expressions to a command parser and checks what comes out: which commands
 * ran, what they were given, and the exact error texts. Most tests share a fixture holding one
 * initialised parser; its helpers register counting commands and turn a thrown cError into a
 * string to compare. Teardown drops the parser and then looks at the count of live commands, so
 * these tests also check ownership. The last two stand outside the fixture: one runs parsers on
 * several threads, the other makes a parser by class id.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/script/KRCommandParser.h"
#include "framework/script/KRCommandParserCOMDirector.h"
#include "framework/script/tests/ScriptTestCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using nKRCommandParser::cError;

namespace {

// Many commands capture locals of the test body by reference. TearDown runs after that body has
// returned, so it may release such commands but must not run them.
class ParserTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(parser->Init(false)); }
    // The parser has to go before the count is read; as a member it would otherwise live until the
    // fixture is destroyed, and its commands would still be counted.
    void TearDown() override {
        parser.Reset();
        EXPECT_EQ(TestCommand::sLive, 0);  // every registered command released once
    }
    // The caller gets a plain pointer without a reference of its own, so it is good only while the
    // command stays registered.
    TestCommand* Add(const char* name, std::function<void(cKRCommandArgs&)> run = {}) {
        TestCommand* command = new TestCommand(name, std::move(run));
        parser->AddCommand(command);
        return command;
    }
    // An empty result means that the line raised no cError. Exceptions of other types are not
    // caught here and reach the test itself.
    std::string Error(const char* line) {
        try {
            parser->ParseLine(line);
        } catch (const cError& e) {
            return e.GetMessage();
        }
        return "";
    }

    // GoogleTest builds a new fixture object for each test, so commands and errors do not carry
    // over from one test to the next.
    cKRAutoRef<cKRCommandParser> parser{new cKRCommandParser};
};

TEST_F(ParserTest, ConfigurationLineReachesItsCommandWithSwitches) {
    std::vector<std::string> seen;
    Add("logFilter", [&](cKRCommandArgs& args) {
        uint32_t count = 0;
        const char** groups = args.GetSwitchArgs("groups", &count, 1, 4);
        // A switch missing from the line gives a null pointer, hence the test of groups before it
        // is indexed.
        for (uint32_t i = 0; groups && i < count; ++i) seen.push_back(std::string("group ") + groups[i]);
        if (const char** level = args.GetSwitchArgs("level", 1)) seen.push_back(std::string("level ") + level[0]);
        if (args.TakeSwitch("enable")) seen.push_back("enable");
        // Comes after the three switch reads, so that only switches nobody asked for are left for
        // it to find.
        args.CheckUnhandledSwitches();
        const char** plain = args.GetArgs(1);
        seen.push_back(std::string("name ") + plain[0]);
    });
    // The name is in the wrong case, the plain argument is quoted, and -groups gets two words
    // because -enable ends its list; 2 lies within the 1 to 4 asked for.
    parser->ParseLine("  LOGFILTER \"Default filter\" -level warning -groups Render Script -enable   # the usual set-up");
    // The order is that in which the command asks, not that of the line, where -level stands
    // before -groups.
    EXPECT_EQ(seen, (std::vector<std::string>{"group Render", "group Script", "level warning", "enable",
                                              "name Default filter"}));
    EXPECT_EQ(parser->GetIndentLevel(), 1);  // one conditional entry, no depth change
}

TEST_F(ParserTest, NamesFoldUnlessCaseSensitive) {
    TestCommand* set = Add("set");
    // '[' is 0x5B and '{' is 0x7B, the same 0x20 apart as 'A' and 'a'. Folding joins them too, so
    // the line "x{" runs this command.
    TestCommand* bracket = Add("x[");
    for (const char* line : {"set", "SET", "Set a b", "x{"}) parser->ParseLine(line);
    EXPECT_EQ(set->runs, 3);
    EXPECT_EQ(bracket->runs, 1);

    std::string longName(128, 'n');
    TestCommand* longCommand = Add(longName.c_str());  // accepted, but never found
    EXPECT_EQ(Error(longName.c_str()), "Unknown command\n      in command '" + longName + "'");
    EXPECT_EQ(longCommand->runs, 0);
    EXPECT_FALSE(parser->RemoveCommand(longName.c_str()));
    // 127 characters is the longest name that can still be found. Looking it up in capitals shows
    // that folding reaches the last character.
    TestCommand* shorter = Add(std::string(127, 'n').c_str());
    parser->ParseLine(std::string(127, 'N').c_str());
    EXPECT_EQ(shorter->runs, 1);

    // A local reference, so this parser and its command are gone before TearDown counts.
    cKRAutoRef<cKRCommandParser> exact(new cKRCommandParser);
    ASSERT_TRUE(exact->Init(true));
    TestCommand* lower = new TestCommand("set");
    exact->AddCommand(lower);
    exact->ParseLine("set");
    EXPECT_THROW(exact->ParseLine("SET"), cError);
    EXPECT_EQ(lower->runs, 1);
    EXPECT_TRUE(exact->CommandExists("SeT"));  // ignores case whatever the parser's rule
    // The whole name has to match; a leading part of "set" is not enough.
    EXPECT_FALSE(exact->CommandExists("se"));
    EXPECT_TRUE(exact->IsCaseSensitive());
}

TEST_F(ParserTest, LaterCommandsAndOpenSetsShadowEarlierOnes) {
    // Init registers commands of its own, so the test counts from this number and uses it as the
    // index of the first command it adds.
    const int32_t builtins = parser->GetCommandCount();
    TestCommand* first = Add("go");
    TestCommand* second = Add("GO");
    parser->ParseLine("go");
    EXPECT_EQ(first->runs, 0);
    EXPECT_EQ(second->runs, 1);
    EXPECT_EQ(parser->GetCommandCount(), builtins + 2);  // the hidden command stays listed
    EXPECT_EQ(parser->GetCommand(builtins), first);

    // An open command set is searched first, top down.
    cKRAutoRef<TestCommandSet> outer(new TestCommandSet("outer")), inner(new TestCommandSet("inner"));
    parser->AddCommand(outer);
    parser->AddCommand(inner);
    TestCommand* outerGo = new TestCommand("go");
    TestCommand* innerGo = new TestCommand("go");
    outer->AddCommand(outerGo);
    inner->AddCommand(innerGo);
    parser->PushCommandSet(outer);
    parser->ParseLine("go");
    parser->PushCommandSet(inner);
    // Both open sets hold a "go"; the one pushed last answers, and the counts of the other two
    // stay at 1.
    parser->ParseLine("Go");
    EXPECT_EQ(outerGo->runs, 1);
    EXPECT_EQ(innerGo->runs, 1);
    EXPECT_EQ(second->runs, 1);
    // An error drops the open sets: the registry answers again.
    EXPECT_NE(Error("nosuch"), "");
    parser->ParseLine("go");
    EXPECT_EQ(second->runs, 2);

    // Removing takes the visible command off both the map and the list.
    EXPECT_TRUE(parser->RemoveCommand("gO"));
    // Four were added, the two "go" commands and the two sets, and one was removed. Commands
    // inside the sets are not in this count.
    EXPECT_EQ(parser->GetCommandCount(), builtins + 3);
    // The older "go" does not come back into view: the name had one map entry, and that went with
    // the later command.
    EXPECT_NE(Error("go"), "");
    EXPECT_FALSE(parser->RemoveCommandObject(first));  // hidden, so not in the map
}

TEST_F(ParserTest, ErrorsAreWrappedWithEachEnclosingLine) {
    // Runs its first argument as a line of its own, nested in the line being parsed. Each level
    // adds its "in command" part as the error passes, so the inner line is named first.
    Add("eval", [this](cKRCommandArgs& args) { parser->ParseLine(args.GetArgs(1)[0]); });
    Add("fail", [](cKRCommandArgs&) { throw cError("broken %d", 7); });
    // Shares the base interface but is not a cError. Error catches cError alone, so getting a text
    // back shows that the parser turned one into the other.
    struct Foreign : cIKRExceptionBase {
        const char* GetMessage() const override { return "foreign"; }
    };
    Add("foreign", [](cKRCommandArgs&) { throw Foreign(); });
    // The body never asks for a switch, so with the check requested both are reported, as "a q"
    // although the line gives -q first.
    Add("strict", [](cKRCommandArgs&) {})->wantsSwitchCheck = true;

    // All cases run on the same parser, so each also shows that the failure before it left nothing
    // behind, such as a half-read parenthesis.
    const std::pair<const char*, std::string> cases[] = {
        {"nosuch 1", "Unknown command\n      in command 'nosuch 1'"},
        {"eval \"nosuch 1\"", "Unknown command\n      in command 'nosuch 1'\n      in command 'eval \"nosuch 1\"'"},
        {"fail", "broken 7\n      in command 'fail'"},
        {"foreign", "foreign (unknown exception type)\n      in command 'foreign'"},
        {"eval foreign", "foreign (unknown exception type)\n      in command 'foreign'\n      in command 'eval foreign'"},
        {"strict -q -a", "Unhandled switches:  a q\n      in command 'strict -q -a'"},
        {"eval (a b", "missing ')'\n      in command 'eval (a b'"},
        {"x #> y", "'#>' without matching '#<'\n      in command 'x #> y'"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Error(line), message);
        // The parser keeps the text after the throw, with the same wrapping as the exception.
        EXPECT_EQ(parser->GetErrorText(), message);
    }
    // Other exceptions pass through unchanged, and the parser stays usable.
    Add("other", [](cKRCommandArgs&) { throw std::runtime_error("plain"); });
    // Passes through two nested ParseLine calls. The nested line that follows shows that both were
    // unwound properly.
    EXPECT_THROW(parser->ParseLine("eval other"), std::runtime_error);
    TestCommand* ok = Add("ok");
    parser->ParseLine("eval ok");
    EXPECT_EQ(ok->runs, 1);
}

TEST_F(ParserTest, LongErrorsAndLinesAreBounded) {
    std::string longLine = "nosuch " + std::string(5000, 'x');
    std::string message = Error(longLine.c_str());
    // The full text would hold more than 5000 characters; it is cut to exactly the limit.
    EXPECT_EQ(message.size(), size_t(cError::kMaxMessage));
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
    EXPECT_EQ(message.rfind("Unknown command\n      in command 'nosuch xxx", 0), 0u);

    // One byte over the limit: 65536 + 1 = 65537, the figure the message reports.
    std::string huge(cKRCommandParser::kMaxLineLength + 1, 'a');
    EXPECT_EQ(Error(huge.c_str()).rfind("Line too long: 65537 bytes, limit 65536\n      in command 'aaa", 0), 0u);
}

TEST_F(ParserTest, LinesThatRunThemselvesAreBounded) {
    // Has no end of its own; without the nesting limit it would use up the native stack.
    Add("again", [this](cKRCommandArgs&) { parser->ParseLine("again"); });
    std::string message = Error("again");
    EXPECT_EQ(message.rfind("Lines nested too deeply (limit 256)\n      in command 'again'\n", 0), 0u);
    EXPECT_EQ(message.size(), size_t(cError::kMaxMessage));  // 257 wrappings, cut
    // The error must bring the nesting count back down, or this line would start at the limit and
    // fail as well.
    TestCommand* after = Add("after");
    parser->ParseLine("after");
    EXPECT_EQ(after->runs, 1);
}

TEST_F(ParserTest, CommentsAndBlankLinesRunNothing) {
    std::vector<std::string> lines;
    Add("say", [&](cKRCommandArgs& args) { lines.push_back(args.GetArgs(1)[0]); });
    // Order matters, since an open "#<" lasts across ParseLine calls. "#< a block" goes to depth
    // 1, the nested pair goes to 2 and back to 1, and "#> say three" closes the block and runs the
    // rest of its line. In "say five#" the mark needs no blank before it.
    const char* script[] = {
        "", "   \t", "# only a comment", "say one # trailing", "say #< inline #> two",
        "#< a block", "say hidden", "still #< nested #> hidden", "#> say three",
        "#<#< two deep #>#> say four", "say five#",
    };
    for (const char* line : script) parser->ParseLine(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
    // A blank line sets the level to -1, so the value left by the last command does not linger.
    parser->ParseLine("");
    EXPECT_EQ(parser->GetIndentLevel(), -1);
}

TEST_F(ParserTest, MetaBlockSeesLinesFirst) {
    TestCommand* run = Add("run");
    // A local object passed by address, so it has to be popped before the body ends.
    TestMetaCommand meta;
    parser->PushMetaBlock(&meta);
    parser->ParseLine("run  # counted");
    meta.pass = false;
    parser->ParseLine("run");
    EXPECT_EQ(run->runs, 1);
    // The comment is cut off before the meta command sees the line, but the blanks in front of it
    // stay. The second entry is the line that was held back from the command.
    EXPECT_EQ(meta.seen, (std::vector<std::string>{"run  ", "run"}));
    EXPECT_EQ(parser->GetIndentLevel(), -1);  // a swallowed line runs no command
    parser->PopMetaBlock();
    EXPECT_EQ(Error("run"), "");
    try {
        // The only block has been popped already, so this one must raise an error.
        parser->PopMetaBlock();
        FAIL();
    } catch (const cError& e) {
        EXPECT_STREQ(e.GetMessage(), "Not in a meta command parse block");
    }
}

TEST_F(ParserTest, IndentLevelAddsTheCommandsDepthChange) {
    // 1 for the command plus -1 for its depth change gives 0, which stays distinct from the -1 of
    // a line that runs nothing.
    Add("close")->blockDepthChange = -1;
    parser->ParseLine("close");
    EXPECT_EQ(parser->GetIndentLevel(), 0);
}

TEST_F(ParserTest, TypedEvaluation) {
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -1.5 gives -2, and 7 / 2 is 3.5
    // and so 4. The two large entries are 2^22 - 1 and -2^22, which must come through exactly.
    const std::pair<const char*, int32_t> rounding[] = {
        {"2.5", 2}, {"3.5", 4}, {"-0.5", 0}, {"-1.5", -2}, {"0.49", 0}, {"-2.6", -3},
        {"4194303", 4194303}, {"-4194304", -4194304}, {"7 / 2", 4},
    };
    for (const auto& [text, value] : rounding) EXPECT_EQ(parser->EvalInt(text), value) << text;
    // A negative value wraps round to the top of the unsigned range instead of raising an error.
    EXPECT_EQ(parser->EvalUint("-1"), 0xFFFFFFFFu);
    EXPECT_TRUE(parser->EvalBool("1 < 2"));
    EXPECT_FALSE(parser->EvalBool("0"));
    EXPECT_FLOAT_EQ(parser->EvalFloat("1.25 * 2"), 2.5f);

    float v[4] = {9, 9, 9, 9};
    // The last argument is the least number of elements accepted; the most is the size of the
    // vector. With 2 given here, two or three elements pass, while one or four raise the errors
    // checked below.
    parser->EvalVector3(v, "1, 2", 2);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    parser->EvalVector3(v, "(1, 2, 3)", 2);
    EXPECT_EQ(v[2], 3);
    // One element is enough here. pi holds its value in all four components, so v[3] receives it
    // although the count is 1.
    parser->EvalVector4(v, "pi", 1);
    EXPECT_FLOAT_EQ(v[3], 3.14159265f);  // elements beyond the count as the evaluator left them
    parser->EvalVector2(v, "5, 6", 2);
    EXPECT_EQ(v[1], 6);

    float color[4];
    parser->EvalColor(color, "0.1, 0.2, 0.3");
    // Three components are enough for a colour; alpha is then filled in as 1.
    EXPECT_EQ(color[3], 1.0f);
    parser->EvalColorARGB(color, "0.1, 0.2, 0.3, 0.4");
    // The text is in the order r, g, b, a, and the result has alpha moved to the front: 0.4 first,
    // then 0.1.
    EXPECT_FLOAT_EQ(color[0], 0.4f);
    EXPECT_FLOAT_EQ(color[1], 0.1f);
    // Four components are accepted, and the first three are taken.
    parser->EvalColor3(color, "(1, 2, 3, 4)");
    EXPECT_EQ(color[2], 3);

    // Does for the typed calls what Error does for lines: the text of a cError, or an empty string
    // when nothing was thrown.
    auto message = [&](auto call) -> std::string {
        try {
            call();
        } catch (const cError& e) {
            return e.GetMessage();
        }
        return "";
    };
    EXPECT_EQ(message([&] { parser->EvalInt("1, 2"); }), "not a scalar expression");
    EXPECT_EQ(message([&] { parser->EvalBool("(1, 2).xy"); }), "not a scalar expression");
    EXPECT_EQ(message([&] { parser->EvalVector3(v, "1", 2); }), "too few elements in expression");
    EXPECT_EQ(message([&] { parser->EvalVector3(v, "1, 2, 3, 4", 2); }), "too many elements in expression");
    EXPECT_EQ(message([&] { parser->EvalColor(color, "1, 2"); }), "not a 3 or 4 element float expression");
    EXPECT_EQ(message([&] { parser->EvalColor3(color, "1"); }), "not a 3 or 4 element float expression");
    EXPECT_EQ(message([&] { parser->EvalFloat("1 +"); }), "expected '('");
    EXPECT_EQ(message([&] { parser->EvalFloat(" "); }), "bad numerical expression ''");
}

// Scripts know this function by what GetName returns, "twice", not by the class name. The live
// count lets the test see when the parser lets go of it.
class Double final : public cKRExprFunction {
public:
    Double() { ++sLive; }
    ~Double() override { --sLive; }
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator& evaluator) override {
        // Reads the argument into out and moves the cursor past it, so the evaluator can go on
        // with what follows: "twice(3) + 1" is 6 + 1 = 7.
        KRExprParseArgument(evaluator, out, cursor);
        out.v[0] *= 2;
        return out;
    }
    const char* GetName() override { return "twice"; }
    // Reads the context without a null test, so the parser must pass one even before a context has
    // been set.
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        owner = context->owner;
        return 0;
    }
    void* owner = nullptr;
    static inline int sLive = 0;
};

TEST_F(ParserTest, FunctionsAndContexts) {
    Double* twice = new Double;
    parser->AddFunction(twice);
    // Until a context is set, the owner is the parser itself. It is stored as a void pointer, so
    // the parser is cast to the same interface first; a different base could have a different
    // address.
    EXPECT_EQ(twice->owner, static_cast<cIKRCommandParser*>(parser.Get()));
    EXPECT_EQ(parser->EvalFloat("twice(3) + 1"), 7.0f);

    int owner = 0;
    sKRCommandContext context{&owner};
    // Commands added from here on are given the new owner; the function above was set up with the
    // old one.
    parser->SetCommandContext(&context);
    TestCommand* command = Add("owned");
    EXPECT_EQ(command->owner, &owner);
    EXPECT_EQ(command->Parser(), parser.Get());

    // Shutdown releases commands and functions, and the evaluator forgets the function.
    EXPECT_TRUE(parser->Shutdown());
    EXPECT_FALSE(parser->Shutdown());
    EXPECT_EQ(Double::sLive, 0);
    EXPECT_EQ(TestCommand::sLive, 0);
    EXPECT_EQ(parser->GetCommandCount(), 0);
    // The function object no longer exists, so its name must be gone too; a leftover entry would
    // call into freed memory.
    EXPECT_THROW(parser->EvalFloat("twice(3)"), cError);
    EXPECT_TRUE(parser->Init(false));
    EXPECT_FALSE(parser->Init(false));
}

TEST_F(ParserTest, CommandMayRemoveItselfWhileRunning) {
    // The lambda is stored in the command it removes, so the object has to outlast the call even
    // though its registration has gone.
    Add("once", [this](cKRCommandArgs&) { parser->RemoveCommand("once"); });
    parser->ParseLine("once");
    // Checked straight after the line, not at teardown: the command must be released as soon as
    // its run is over.
    EXPECT_EQ(TestCommand::sLive, 0);
    EXPECT_NE(Error("once"), "");
}

// Parsers on different threads never see each other's error texts.
TEST(CommandParserThreads, ErrorTextsStayWithTheirParser) {
    // One slot for each thread, made before the threads start, so they write to separate strings
    // and need no lock.
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        // t is copied because the loop goes on changing it while the thread runs.
        threads.emplace_back([t, &failures] {
            cKRAutoRef<cKRCommandParser> parser(new cKRCommandParser);
            parser->Init(false);
            // Both the letter and the length depend on the thread, for example 300 times 'a' for
            // thread 0 and 302 times 'c' for thread 2, so a text from another thread cannot pass
            // for its own.
            std::string line = "thread" + std::to_string(t) + " " + std::string(300 + t, char('a' + t));
            std::string expected = "Unknown command\n      in command '" + line + "'";
            for (int i = 0; i < 200 && failures[t].empty(); ++i) {
                try {
                    parser->ParseLine(line.c_str());
                } catch (const cError& e) {
                    if (expected != e.GetMessage()) failures[t] = e.GetMessage();
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

TEST(CommandParserComponent, MadeByClassIdThroughItsDirector) {
    cKRCommandParserCOMDirector* director = KRGetCommandParserCOMDirector();
    EXPECT_EQ(director->GetDirectorID(), 0x69cfc8f9u);
    cKRAutoRef<cIKRCommandParser> parser;
    ASSERT_TRUE(director->GetClassObject(cKRCommandParser::kCLSID, cIKRCommandParser::kIID, parser.ReceiveVoid()));
    // The director hands out a parser that is not yet initialised; Init is left to whoever asked
    // for it.
    EXPECT_FALSE(parser->IsInitialized());
    ASSERT_TRUE(parser->Init(false));
    // -1 stands until a script gives a version, and there is no source name before a file is
    // parsed.
    EXPECT_EQ(parser->GetScriptVersion(), -1);
    EXPECT_EQ(parser->GetSourceName(), nullptr);
    EXPECT_STREQ(parser->GetErrorText(), "");
    cKRAutoRef<cIKRUnknown> unknown;
    EXPECT_TRUE(parser->QueryInterface(cIKRUnknown::kIID, unknown.ReceiveVoid()));
    EXPECT_FALSE(parser->QueryInterface(cIKRCommand::kIID, unknown.ReceiveVoid()));
}

}  // namespace
