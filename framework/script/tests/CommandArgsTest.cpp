/*
 * Pins down how a command line is split into tokens, plain arguments and switches, and which
 * message a malformed line or a wrong argument count raises. The tests parse literal lines and
 * query the result; Parse's second argument says whether the first token is a command name, its
 * third whether switch names are case-sensitive. Taking a switch marks it as handled inside the
 * args object, so the order of the queries within a test matters.
 */
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nKRCommandParser::cError;

namespace {

std::vector<std::string> Tokens(cKRCommandArgs& args) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < args.GetTokenCount(); ++i) out.emplace_back(args.GetToken(static_cast<uint32_t>(i)));
    return out;
}

// Returns the message of the error Parse raises, or an empty string when the line is accepted, so
// an unexpectedly valid line shows up as a mismatch.
std::string ParseError(const char* line) {
    cKRCommandArgs args;
    try {
        args.Parse(line, true, false);
    } catch (const cError& e) {
        return e.GetMessage();
    }
    return "";
}

// The counts leave out the command name and the switches' own arguments: "cmd a b -s x y -t" has 7
// tokens, made of the name, 2 plain arguments, 2 switches and 2 arguments of -s.
struct TokenCase {
    const char* line;
    std::vector<std::string> tokens;
    int32_t plainCount;
    int32_t switchCount;
};

TEST(CommandArgs, TokenisesLines) {
    // A switch takes the tokens after it up to the next switch, so "cmd -s x a b" has no plain
    // argument. A dash makes no switch before a digit or another dash, nor inside quotes or
    // parentheses: -5, --x, "-y" and (-z) count as 4 plain arguments.
    const TokenCase cases[] = {
        {"cmd a b -s x y -t", {"cmd", "a", "b", "-s", "x", "y", "-t"}, 2, 2},
        {"  cmd\ta\r\nb  ", {"cmd", "a", "b"}, 2, 0},
        {"cmd -s x a b", {"cmd", "-s", "x", "a", "b"}, 0, 1},
        {"cmd \"a b\" c", {"cmd", "a b", "c"}, 2, 0},
        {"cmd (1 (2 3) 4)", {"cmd", "1 (2 3) 4"}, 1, 0},
        {"cmd word\"quoted part\"", {"cmd", "word", "quoted part"}, 2, 0},
        {"cmd -pos(1 2)", {"cmd", "-pos", "1 2"}, 0, 1},
        {"cmd -pos (1 2)", {"cmd", "-pos", "1 2"}, 0, 1},
        {"cmd (\")\" x)", {"cmd", "\")\" x", }, 1, 0},
        {"cmd name(a, b)", {"cmd", "name", "a, b"}, 2, 0},
        {"cmd -5 --x \"-y\" (-z)", {"cmd", "-5", "--x", "-y", "-z"}, 4, 0},
        {"cmd /s \\t", {"cmd", "/s", "\\t"}, 2, 0},
        {"cmd \"\"", {"cmd", ""}, 1, 0},
        {"cmd -x=5", {"cmd", "-x=5"}, 0, 1},
        {"", {}, 0, 0},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.line);
        cKRCommandArgs args;
        args.Parse(c.line, true, false);
        EXPECT_EQ(Tokens(args), c.tokens);
        EXPECT_EQ(args.GetArgCount(), c.plainCount);
        EXPECT_EQ(args.GetSwitchCount(), c.switchCount);
        for (int32_t i = 0; i < args.GetTokenCount(); ++i)
            EXPECT_EQ(args.GetTokenLength(static_cast<uint32_t>(i)), static_cast<int32_t>(c.tokens[size_t(i)].size()));
    }
}

TEST(CommandArgs, MalformedLinesRaiseTheirMessages) {
    // In "(a (b)" the one ')' closes the inner level and leaves the outer open. In "("a)" the open
    // quote swallows the ')', so the quote is reported and not the parenthesis.
    const std::pair<const char*, const char*> cases[] = {
        {"cmd - x", "illegal switch string"},
        {"cmd -", "illegal switch string"},
        {"cmd a)", "unexpected ')'"},
        {"cmd (a (b)", "missing ')'"},
        {"cmd \"a b", "missing end quote"},
        {"cmd (\"a)", "missing end quote"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ParseError(line), message);
    }
}

TEST(CommandArgs, SwitchesCollectTheirArguments) {
    cKRCommandArgs args;
    args.Parse("cmd a b -s x y -t", true, false);
    uint32_t count = 0;
    const char** plain = args.GetArgs(&count, 0, 5);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(plain[0], "a");
    EXPECT_STREQ(plain[1], "b");
    EXPECT_TRUE(args.HasSwitch("s"));
    // Fetching the arguments also takes the switch: afterwards HasSwitch("s") is false and only -t
    // is left unhandled.
    const char** s = args.GetSwitchArgs("s", &count, 1, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(count, 2u);
    const char** tokens = nullptr;
    int32_t tokenCount = 0;
    args.GetTokens(&tokenCount, &tokens);
    EXPECT_EQ(tokenCount, 7);
    EXPECT_EQ(s, tokens + 4);  // first argument of -s is token 4
    EXPECT_STREQ(s[0], "x");
    EXPECT_STREQ(s[1], "y");
    EXPECT_FALSE(args.HasSwitch("s"));
    EXPECT_EQ(args.GetUnhandledSwitchCount(), 1);
    EXPECT_TRUE(args.TakeSwitch("t"));
    EXPECT_EQ(args.CheckUnhandledSwitches(), 0);
}

TEST(CommandArgs, CountChecksRaiseTheirMessages) {
    cKRCommandArgs args;
    args.Parse("cmd a -s x y -v", true, false);
    auto message = [](auto call) -> std::string {
        try {
            call();
        } catch (const cError& e) {
            return e.GetMessage();
        }
        return "";
    };
    EXPECT_EQ(message([&] { args.GetArgs(2); }), "Expecting at least 2 arguments");
    EXPECT_EQ(message([&] { args.GetArgs(nullptr, 0, 0); }), "Expecting at most 0 arguments");
    EXPECT_EQ(message([&] { args.GetSwitchArgs("s", 3); }), "Expecting at least 3 arguments for switch 's'");
    EXPECT_EQ(message([&] { args.GetSwitchArgs("s", nullptr, 0, 1); }), "Expecting at most 1 arguments for switch 's'");
    EXPECT_EQ(message([&] { args.TakeSwitch("s"); }), "Not expecting any arguments for switch 's'");
    // A failed check takes nothing.
    EXPECT_TRUE(args.HasSwitch("s"));
    EXPECT_EQ(message([&] { args.CheckUnhandledSwitches(); }), "Unhandled switches:  s v");
    EXPECT_TRUE(args.TakeSwitch("v"));
    EXPECT_EQ(message([&] { args.CheckUnhandledSwitches(); }), "Unhandled switches:  s");
}

TEST(CommandArgs, RepeatedSwitchIsTakenOncePerOccurrence) {
    cKRCommandArgs args;
    // -v and -V are two occurrences of one switch, so two takes succeed and the third fails;
    // HasSwitch merely looks.
    args.Parse("cmd -v -a 1 -V", true, false);
    EXPECT_TRUE(args.HasSwitch("v"));
    EXPECT_TRUE(args.TakeSwitch("v"));
    EXPECT_TRUE(args.TakeSwitch("V"));  // not case-sensitive: -V is the same switch
    EXPECT_FALSE(args.TakeSwitch("v"));
    std::vector<const char*> names;
    args.GetUnhandledSwitches(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0], "a");

    // Many switches: still sorted by name with repeats in line order.
    std::string line = "cmd";
    for (int i = 0; i < 12; ++i) line += " -s " + std::to_string(i) + " -A";
    args.Parse(line.c_str(), true, false);
    // names still holds the "a" from above; 24 entries instead of 25 show that the call replaces
    // the contents. The 12 A's sort before the 12 s's, which puts the first s at index 12.
    args.GetUnhandledSwitches(names);
    ASSERT_EQ(names.size(), 24u);
    EXPECT_STREQ(names[0], "A");
    EXPECT_STREQ(names[12], "s");
    // Each call takes the next occurrence of -s, so the arguments come back as 0 to 11 in line
    // order.
    for (int i = 0; i < 12; ++i) EXPECT_STREQ(args.GetSwitchArgs("s", 1)[0], std::to_string(i).c_str());

    cKRCommandArgs exact;
    exact.Parse("cmd -v -V", true, true);
    EXPECT_TRUE(exact.TakeSwitch("V"));
    EXPECT_FALSE(exact.TakeSwitch("V"));
    EXPECT_TRUE(exact.TakeSwitch("v"));
}

TEST(CommandArgs, WithoutNameTheFirstTokenIsAnArgument) {
    cKRCommandArgs args;
    args.Parse("a b c", false, false);
    uint32_t count = 0;
    const char** plain = args.GetArgs(&count, 3, 3);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(plain[0], "a");
    args.Parse("cmd", true, false);
    EXPECT_EQ(args.GetArgs(0), nullptr);
}

TEST(CommandArgs, CopiesPointIntoTheirOwnText) {
    cKRCommandArgs original;
    original.Parse("cmd a -s x", true, false);
    // Takes -s before the copy is made, so that the copy has a handled flag to carry over.
    EXPECT_TRUE(original.GetSwitchArgs("s", 1));
    cKRCommandArgs copy(original);
    // Parsing again replaces the original's text; a copy that still pointed into it would no
    // longer read "a".
    original.Parse("other line entirely -q", true, false);
    EXPECT_STREQ(copy.GetToken(1), "a");
    EXPECT_FALSE(copy.HasSwitch("s"));  // handled flag copied
    EXPECT_EQ(copy.GetSwitchCount(), 1);
    cKRCommandArgs assigned;
    assigned = copy;
    EXPECT_STREQ(assigned.GetToken(3), "x");
    EXPECT_NE(assigned.GetToken(3), copy.GetToken(3));
}

TEST(CommandArgs, ReusedAfterAFailedParse) {
    cKRCommandArgs args;
    EXPECT_THROW(args.Parse("cmd (a", true, false), cError);
    std::string huge(cKRCommandArgs::kMaxLength + 1, 'a');
    EXPECT_EQ(ParseError(huge.c_str()), "Command line too long: 65537 bytes, limit 65536");
    huge.pop_back();
    args.Parse(huge.c_str(), true, false);  // the limit itself is accepted
    EXPECT_EQ(args.GetTokenLength(0), 65536);
    args.Parse("cmd b", true, false);
    EXPECT_EQ(args.GetTokenCount(), 2);
    EXPECT_STREQ(args.GetArgs(1)[0], "b");
}

}  // namespace
