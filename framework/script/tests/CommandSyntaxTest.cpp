// Typed command syntax: definitions, conversion, errors and the three help forms.
#include "framework/script/KRCommandParser.h"
#include "framework/script/KRCommandSyntax.h"
#include "framework/text/KRStringFields.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The first word is the command's own name, so options and arguments begin at the second. The
// vector is taken by value so that a test can pass a braced list.
int32_t ParseWords(cKRCommandSyntax& syntax, std::vector<const char*> tokens, cIKRCommandParser* parser = nullptr) {
    return syntax.Parse(static_cast<int32_t>(tokens.size()), tokens.data(), parser);
}

TEST(CommandSyntax, AnOptionWithAGivenBit) {
    cKRCommandSyntax syntax(true);
    // Define takes a variable list ended by nullptr. Each pattern is followed by what its markers
    // call for and then by its help text; here '^' takes a bit number, and bit 0 gives the mask 1.
    ASSERT_EQ(syntax.Define("Lists render targets", "-listPages^", 0, "List the pages", nullptr), 0);
    EXPECT_EQ(ParseWords(syntax, {"rt", "-listPages"}), cKRCommandSyntax::kOk);
    EXPECT_EQ(syntax.GetGivenMask(), 1u);
    // "-list" is only the beginning of "-listPages", and options are not completed from a prefix.
    EXPECT_EQ(ParseWords(syntax, {"rt", "-list"}), cKRCommandSyntax::kUnknownOption);
    EXPECT_EQ(std::string(syntax.GetMessage()).rfind("Unknown option 'list'", 0), 0u);
    // The bit set by the successful parse before must not survive a failed one.
    EXPECT_EQ(syntax.GetGivenMask(), 0u);
    // No such option was defined; passing true to the constructor adds it. With false, as further
    // down, "-h" is unknown.
    EXPECT_EQ(ParseWords(syntax, {"rt", "-help"}), cKRCommandSyntax::kHelpAsked);
    std::string help = syntax.GetMessage();
    EXPECT_EQ(help.rfind("rt ", 0), 0u);
    EXPECT_NE(help.find("\n    Options:\n    -listPages \n        List the pages\n"), std::string::npos) << help;
    EXPECT_STREQ(syntax.GetHelp("rt", 0), "rt, Lists render targets");
}

TEST(CommandSyntax, PositionalArgumentsAndTheirUsage) {
    cKRCommandSyntax syntax(true);
    int32_t count = 0;
    float scale = 7;
    ASSERT_EQ(syntax.Define("Scales", "<count:int> [<scale:float>]", &count, &scale, "count: how many\nscale", nullptr),
              0);
    EXPECT_EQ(ParseWords(syntax, {"s", "12abc"}), cKRCommandSyntax::kOk);  // no parser: atoi
    EXPECT_EQ(count, 12);
    // An optional argument left out does not touch its variable, so a default can be stored there
    // beforehand.
    EXPECT_EQ(scale, 7);
    EXPECT_EQ(ParseWords(syntax, {"s"}), cKRCommandSyntax::kNotEnoughArguments);
    EXPECT_STREQ(syntax.GetMessage(), "Not enough arguments");
    EXPECT_EQ(ParseWords(syntax, {"s", "1", "2", "3"}), cKRCommandSyntax::kTooManyArguments);
    EXPECT_STREQ(syntax.GetMessage(), "Too many default arguments (expecting at most 2)\n");
    // 0 asks for the one-line form, 1 for the full text and 2 for HTML, where the angle brackets
    // have to be escaped.
    EXPECT_STREQ(syntax.GetHelp("s", 1),
                 "s <count:int> [<scale:float>]\n    count: how many\n    scale\n\n    Options:\n");
    EXPECT_STREQ(syntax.GetHelp("s", 2),
                 "<tr><td><a name=\"s\"></a><b>s</b> <i>&lt;count:int&gt; [&lt;scale:float&gt;]</i>\n"
                 "<br><blockquote><p>count: how many\nscale\n Options:</p></blockquote></td></tr>");

    cKRCommandSyntax plain(false);
    int32_t value = 0;
    // The shorter notation: "%d" is an integer argument without a name, shown as <int> in the
    // help.
    ASSERT_EQ(plain.Define("", "%d", &value, "", nullptr), 0);
    EXPECT_EQ(std::string(plain.GetHelp("p", 1)).rfind("p <int>\n", 0), 0u);
    EXPECT_EQ(ParseWords(plain, {"p", "-h"}), cKRCommandSyntax::kUnknownOption);  // no help switch
}

TEST(CommandSyntax, EnumeratedTypes) {
    // The entry with a null name ends the table.
    static const sKRCommandEnumEntry kSwitch[] = {{"on", 1}, {"off", 0}, {nullptr, 0}};
    cKRCommandSyntax syntax(true);
    // Starts at -1 so that storing the 0 of "off" can be told from storing nothing.
    int32_t state = -1;
    // ":onOff" with its table defines a type, which the pattern after it then uses by name.
    ASSERT_EQ(syntax.Define("", ":onOff", kSwitch, "<state:onOff>", &state, "", nullptr), 0);
    EXPECT_EQ(ParseWords(syntax, {"e", "off"}), cKRCommandSyntax::kOk);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(ParseWords(syntax, {"e", "on"}), cKRCommandSyntax::kOk);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(ParseWords(syntax, {"e", "ON"}), cKRCommandSyntax::kUnknownKeyword);
    EXPECT_STREQ(syntax.GetMessage(), "Unknown enum 'ON' of type onOff");
    std::string help = syntax.GetHelp("e", 1);
    EXPECT_NE(help.find("\n    onOff:\n       on\n       off\n"), std::string::npos) << help;

    cKRCommandEnumTable table(kSwitch);
    EXPECT_EQ(table.Lookup("on"), 1);
    EXPECT_THROW(table.Lookup("On"), nKRCommandParser::cError);
}

TEST(CommandSyntax, DefinitionErrors) {
    cKRCommandSyntax syntax(true);
    int32_t a = 0;
    EXPECT_EQ(syntax.Define("", "[<a:int>", &a, "", nullptr), cKRCommandSyntax::kDefineUnbalanced);
    EXPECT_EQ(syntax.Define("", "<a:int> ... <b:int>", &a, &a, "", nullptr),
              cKRCommandSyntax::kDefineMisplacedEllipsis);
    // The ellipsis repeats the argument before it and must come last. Here there is nothing to
    // repeat; in the case above, another argument follows.
    EXPECT_EQ(syntax.Define("", "...", "", nullptr), cKRCommandSyntax::kDefineMisplacedEllipsis);
    // An unknown type name passes Define and is reported only when a word has to be converted.
    EXPECT_EQ(syntax.Define("", "<a:whatever>", &a, "", nullptr), 0);
    EXPECT_EQ(ParseWords(syntax, {"x", "1"}), cKRCommandSyntax::kBadType);
    EXPECT_STREQ(syntax.GetMessage(), "Unknown arg type 0");
}

TEST(CommandSyntax, OptionsWithArraysAndAParser) {
    cKRAutoRef<cKRCommandParser> parser(new cKRCommandParser);
    ASSERT_TRUE(parser->Init(false));
    cKRCommandSyntax syntax(true);
    std::vector<int32_t> numbers;
    std::array<float, 4> colour{};
    float where[3] = {9, 9, 9};
    std::string label;
    // The values follow the order of the markers in each pattern. In "-values^ <n:int> ..." the
    // '^' comes first, so bit 3 stands before &numbers; in "-colour" it comes after the colour, so
    // 4 stands between the colour's array and &label.
    ASSERT_EQ(syntax.Define("", "<at:vector3>", where, "", "-values^ <n:int> ...", 3, &numbers, "numbers",
                            "-colour <c:colorRGBA>^ [<label:string>]", colour.data(), 4, &label, "", nullptr),
              0);
    // With a parser, the words are evaluated as expressions, so "1+1" is stored as 2, and a colour
    // of three components gets an alpha of 1.
    EXPECT_EQ(ParseWords(syntax, {"c", "1,2,3", "-values", "1+1", "3", "-colour", "0.5,0.5,0.5", "name"}, parser),
              cKRCommandSyntax::kOk);
    EXPECT_EQ(numbers, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(where[2], 3.0f);
    EXPECT_EQ(colour[3], 1.0f);
    EXPECT_EQ(label, "name");
    // Bits 3 and 4 give 8 + 16 = 24.
    EXPECT_EQ(syntax.GetGivenMask(), (1u << 3) | (1u << 4));
    EXPECT_EQ(ParseWords(syntax, {"c", "1", "-colour"}, parser), cKRCommandSyntax::kNotEnoughArguments);
    EXPECT_STREQ(syntax.GetMessage(), "Not enough arguments: expecting at least 1 more in -colour");
    // Without a parser vectors are consumed but left alone.
    where[0] = 9;
    EXPECT_EQ(ParseWords(syntax, {"c", "5,5,5"}), cKRCommandSyntax::kOk);
    EXPECT_EQ(where[0], 9.0f);

    cKRCommandArgs args;
    args.Parse("c 1 -bogus", true, false);
    try {
        // Raises its error as an exception, where Parse returns a code and leaves the text in
        // GetMessage.
        syntax.ParseCommand(args, parser);
        ADD_FAILURE();
    } catch (const nKRCommandParser::cError& e) {
        EXPECT_STREQ(e.GetMessage(), "Unknown option 'bogus' in -bogus");
    }
}

TEST(StringFields, CutFieldAndNextToken) {
    cKRString text("  a b");
    // The two helpers treat leading separators differently. From "  a b", KRCutField cuts at the
    // first blank and returns an empty field, while KRNextToken skips both blanks, returns "a" and
    // leaves "b".
    EXPECT_STREQ(KRCutField(text, " ").CStr(), "");
    EXPECT_STREQ(text.CStr(), " a b");
    std::string rest = "  a b";
    EXPECT_EQ(KRNextToken(rest, " "), "a");
    EXPECT_EQ(rest, "b");
    EXPECT_EQ(KRNextToken(rest, " "), "b");
    EXPECT_EQ(rest, "");
    cKRString whole("x,y");
    // Without separators the whole text is one field, and nothing is left.
    EXPECT_STREQ(KRCutField(whole, nullptr).CStr(), "x,y");
    EXPECT_TRUE(whole.IsEmpty());
}

}  // namespace
