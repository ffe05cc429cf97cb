/*
 * Checks a command line held both as text and as a list of arguments. Parsing keeps the given text
 * and splits it at blanks outside double quotes; the lookups then search the arguments for
 * switches or words, and the Find methods answer an index or -1. Editing works on the arguments
 * and rebuilds the text from them, adding quotes where an argument contains a blank.
 */
#include "framework/text/KRCommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(KRCommandLine, SplitsAtBlanksOutsideQuotes) {
    cKRCommandLine line(" -memoryReport  \"C:\\Program Files\\x.dat\"\t\n");
    ASSERT_EQ(line.GetArgCount(), 2u);
    EXPECT_STREQ(line.GetArg(0), "-memoryReport");
    EXPECT_STREQ(line.GetArg(1), "C:\\Program Files\\x.dat");
    EXPECT_TRUE(line.HasSwitch("memoryreport"));
    EXPECT_FALSE(line.HasSwitch("memory"));
    // An index past the end gives an empty string, not null, so callers needn't check the count
    // first.
    EXPECT_STREQ(line.GetArg(2), "");
    EXPECT_EQ(line.GetArgString(7).Length(), 0u);
    cKRString text;
    EXPECT_TRUE(line.GetCommandLine(text));
    EXPECT_STREQ(text.CStr(), " -memoryReport  \"C:\\Program Files\\x.dat\"\t\n");  // kept as given

    cKRCommandLine inner("a\"b c\"d e");
    ASSERT_EQ(inner.GetArgCount(), 2u);
    // Quotes inside an argument still protect the blank but stay in the result; just a pair around
    // the whole argument is dropped.
    EXPECT_STREQ(inner.GetArg(0), "a\"b c\"d");
    EXPECT_EQ(cKRCommandLine("   ").GetArgCount(), 0u);
    EXPECT_EQ(cKRCommandLine().GetArgCount(), 0u);
}

TEST(KRCommandLine, NamedSwitchValues) {
    cKRCommandLine line("/level:3 /empty: -name:\"a b\" \\plain -mixed:'x\"");
    cKRString value;
    EXPECT_TRUE(line.GetSwitchValue("LEVEL", value, false));
    EXPECT_STREQ(value.CStr(), "3");
    // A colon with nothing after it counts as no value.
    EXPECT_FALSE(line.GetSwitchValue("empty", value, false));
    EXPECT_TRUE(line.GetSwitchValue("name", value, true));
    EXPECT_STREQ(value.CStr(), "a b");
    // The last parameter asks for quotes to be stripped. The two ends are handled even if they
    // differ: 'x" becomes x.
    EXPECT_TRUE(line.GetSwitchValue("mixed", value, true));
    EXPECT_STREQ(value.CStr(), "x");
    EXPECT_TRUE(line.GetSwitchValue("mixed", value, false));
    EXPECT_STREQ(value.CStr(), "'x\"");
    EXPECT_FALSE(line.GetSwitchValue("", value, false));
    // HasSwitch also accepts a switch that carries a value, while FindSwitch below doesn't.
    EXPECT_TRUE(line.HasSwitch("level"));
    EXPECT_TRUE(line.HasSwitch("PLAIN"));
    EXPECT_EQ(line.FindSwitch("plain", 0), 3);
    // The second parameter is the index where the search starts; \plain is argument 3, so starting
    // at 4 misses it.
    EXPECT_EQ(line.FindSwitch("plain", 4), -1);
    EXPECT_EQ(line.FindSwitch("level", 0), -1);  // a switch with a value is not a plain switch
}

TEST(KRCommandLine, LetterSwitches) {
    cKRCommandLine line("x -v -Wfast /q\"slow\" -e\"\"");
    cKRString value("stale");
    EXPECT_TRUE(line.GetLetterSwitchValue('v', value, true));
    // A bare -v is found with an empty value, and the old content of the output must be cleared.
    EXPECT_EQ(value.Length(), 0u);
    EXPECT_TRUE(line.GetLetterSwitchValue('w', value, true));
    EXPECT_STREQ(value.CStr(), "fast");
    EXPECT_TRUE(line.GetLetterSwitchValue('Q', value, true));
    EXPECT_STREQ(value.CStr(), "slow");
    EXPECT_TRUE(line.GetLetterSwitchValue('q', value, false));
    EXPECT_STREQ(value.CStr(), "\"slow\"");
    EXPECT_TRUE(line.GetLetterSwitchValue('e', value, true));
    EXPECT_EQ(value.Length(), 0u);
    EXPECT_FALSE(line.GetLetterSwitchValue('z', value, true));
    EXPECT_EQ(line.FindLetterSwitch('V', 0), 1);
    EXPECT_EQ(line.FindLetterSwitch('w', 0), -1);  // -Wfast is longer than a letter switch
}

TEST(KRCommandLine, FindingArguments) {
    cKRCommandLine line("Alpha beta GAMMA");
    EXPECT_EQ(line.FindArg("gamma", false), 2);
    EXPECT_EQ(line.FindArg("gamma", true), -1);
    // Matches part of an argument, here the middle of beta, whereas FindArg needs the whole one.
    // The flag turns on case sensitivity.
    EXPECT_EQ(line.FindArgContaining("ET", false), 1);
    EXPECT_EQ(line.FindArgContaining("ET", true), -1);
}

TEST(KRCommandLine, EditingRebuildsTheText) {
    cKRCommandLine line("one two");
    EXPECT_TRUE(line.InsertArg("with blank", 1));
    // An index past the end appends.
    EXPECT_TRUE(line.InsertArg("last", 99));
    cKRString text;
    line.GetCommandLine(text);
    EXPECT_STREQ(text.CStr(), "one \"with blank\" two last");
    EXPECT_TRUE(line.RemoveArg(99));  // past the end: the last one
    EXPECT_TRUE(line.RemoveArg(0));
    line.GetCommandLine(text);
    EXPECT_STREQ(text.CStr(), "\"with blank\" two");

    cKRCommandLine empty;
    // Removing from an empty line succeeds and changes nothing.
    EXPECT_TRUE(empty.RemoveArg(0));
    EXPECT_EQ(empty.GetArgCount(), 0u);

    const char* argv[] = {"/usr/bin/prog", "-a", "two words"};
    // The host's arguments are already split and are taken one for one, so the blank in the last
    // doesn't divide it.
    cKRCommandLine fromHost(3, argv);
    ASSERT_EQ(fromHost.GetArgCount(), 3u);
    EXPECT_STREQ(fromHost.GetArg(2), "two words");
    fromHost.GetCommandLine(text);
    EXPECT_STREQ(text.CStr(), "/usr/bin/prog -a \"two words\"");
}

TEST(KRCommandLine, ProgramArgument) {
    cKRCommandLine same("x.exe -a");
    // The first argument names the same program apart from directory and case, so it is replaced
    // and the count stays 2. In the next case -a is no such name, so the path is inserted before
    // it.
    KRSetProgramArg(same, "C:\\Dir\\X.EXE");
    ASSERT_EQ(same.GetArgCount(), 2u);
    EXPECT_STREQ(same.GetArg(0), "C:\\Dir\\X.EXE");
    EXPECT_STREQ(same.GetArg(1), "-a");

    cKRCommandLine other("-a");
    KRSetProgramArg(other, "C:\\Dir\\X.EXE");
    ASSERT_EQ(other.GetArgCount(), 2u);
    EXPECT_STREQ(other.GetArg(0), "C:\\Dir\\X.EXE");

    cKRCommandLine own("framework_text_tests -q");
    KRSetProgramArg(own);
    ASSERT_EQ(own.GetArgCount(), 2u);
    EXPECT_EQ(own.GetArg(0)[1], ':');  // the drive form of the running program

    cKRCommandLine* shared = new cKRCommandLine("a");
    cIKRCommandLine* view = nullptr;
    ASSERT_TRUE(shared->QueryInterface(cIKRCommandLine::kIID, reinterpret_cast<void**>(&view)));
    // A new object starts without a reference; QueryInterface adds the one that this call drops to
    // zero. Neither pointer may be used afterwards.
    EXPECT_EQ(view->Release(), 0u);
}

}  // namespace
