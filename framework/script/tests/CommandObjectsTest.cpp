/*
 * Checks the objects a command parser works with: which interfaces they answer, how sets and name
 * maps own and find commands, and how names are folded and hashed and floats formatted. Adding a
 * command takes a reference, and replacing it or destroying the set gives it back, which the tests
 * read from reference counts and the live counters of the test classes. Commands passed as bare
 * new expressions belong to the container alone.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/script/KRCommand.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRCommandNameMap.h"
#include "framework/script/KRCommandSet.h"
#include "framework/script/KRExprFunction.h"
#include "framework/script/tests/ScriptTestCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class Half final : public cKRExprFunction {
public:
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator& evaluator) override {
        KRExprParseArgument(evaluator, out, cursor);
        out.v[0] /= 2;
        return out;
    }
    const char* GetName() override { return "half"; }
};

TEST(CommandObjects, AnswerTheirInterfaces) {
    struct Case {
        cIKRUnknown* object;
        bool command, set, meta, function;
    };
    cKRAutoRef<cIKRCommand> command(new TestCommand("c"));
    cKRAutoRef<cIKRCommandSet> set(new TestCommandSet("s"));
    cKRAutoRef<cIKRMetaCommand> meta(new TestMetaCommand);
    cKRAutoRef<cIKRExprFunction> function(new Half);
    const Case cases[] = {
        {command.Get(), true, false, false, false},
        {set.Get(), true, true, false, false},
        {meta.Get(), true, false, true, false},
        {function.Get(), false, false, false, true},
    };
    for (const Case& c : cases) {
        const std::pair<uint32_t, bool> ids[] = {{cIKRUnknown::kIID, true},
                                                 {cIKRCommand::kIID, c.command},
                                                 {cIKRCommandSet::kIID, c.set},
                                                 {cIKRMetaCommand::kIID, c.meta},
                                                 {cIKRExprFunction::kIID, c.function}};
        for (const auto& [iid, answers] : ids) {
            cKRAutoRef<cIKRUnknown> face;
            EXPECT_EQ(c.object->QueryInterface(iid, face.ReceiveVoid()), answers) << std::hex << iid;
        }
        EXPECT_FALSE(c.object->QueryInterface(cIKRCommand::kIID, nullptr));
    }
    // The function's two faces are one object.
    EXPECT_EQ(static_cast<cKRExprHandler*>(static_cast<Half*>(function.Get())), function->GetFunction());
}

TEST(CommandObjects, SetReplacesAndReleasesSubCommands) {
    {
        cKRAutoRef<cIKRCommandSet> set(new TestCommandSet("s"));
        // The test's own reference and the set's make the 2 checked below; it also keeps first
        // alive once the set has replaced it.
        cKRAutoRef<TestCommand> first(new TestCommand("go"));
        EXPECT_EQ(set->AddCommand(first), 7);  // the command's SetParser result
        EXPECT_EQ(first->RefCount(), 2u);
        set->AddCommand(first);  // the same object again adds no reference
        EXPECT_EQ(first->RefCount(), 2u);
        // "GO" folds to the same key as "go" and takes its place. The set holds the only
        // reference, so the raw pointer is valid as long as the set keeps the command.
        TestCommand* second = new TestCommand("GO");
        set->AddCommand(second);
        EXPECT_EQ(first->RefCount(), 1u);  // released by the set
        EXPECT_EQ(set->FindCommand("go", 2), second);
        EXPECT_EQ(TestCommand::sLive, 2);
    }
    EXPECT_EQ(TestCommand::sLive, 0);  // destroying the set released its command once
    EXPECT_EQ(TestCommandSet::sLive, 0);
}

TEST(CommandObjects, SetNamesFoldUnlessCaseSensitive) {
    cKRAutoRef<cIKRCommandSet> set(new TestCommandSet("s"));
    // Folding lookups in the set stop short of 128 characters: the name of 128 is not found, the
    // one of 127 is.
    std::string longName(128, 'a');
    set->AddCommand(new TestCommand("Name"));
    set->AddCommand(new TestCommand("x["));
    set->AddCommand(new TestCommand(longName));
    EXPECT_NE(set->FindCommand("NAME", 4), nullptr);
    EXPECT_NE(set->FindCommand("nAmE", 4), nullptr);
    EXPECT_NE(set->FindCommand("x{", 2), nullptr);  // '{' and '[' differ only in bit 0x20
    EXPECT_EQ(set->FindCommand(longName.c_str(), 128), nullptr);
    set->AddCommand(new TestCommand(std::string(127, 'b')));
    EXPECT_NE(set->FindCommand(std::string(127, 'B').c_str(), 127), nullptr);
}

TEST(CommandObjects, NameMapRules) {
    EXPECT_EQ(KRCommandNameHash("ab"), uint32_t('a' + 'b'));
    // Bytes count as signed; the carry out of bit 31 is added back in.
    EXPECT_EQ(KRCommandNameHash("\xff\xff"), 0xFFFFFFFFu);
    // 0xFFFFFFFF + 2 overflows to 1, and the carry makes it 2. With two 0xFF bytes the sum wraps
    // to 0xFFFFFFFE and the carry gives 0xFFFFFFFF.
    EXPECT_EQ(KRCommandNameHash("\xff\x02"), 2u);
    // Folding clears bit 0x20 of every byte, letter or not: '{' (0x7B) becomes '[' (0x5B) and '1'
    // (0x31) becomes 0x11.
    char name[] = "set{1";
    KRFoldCommandName(name, 5);
    EXPECT_STREQ(name, "SET[\x11");

    cKRCommandNameMap exact(true);
    cKRAutoRef<TestCommand> lower(new TestCommand("run")), upper(new TestCommand("RUN"));
    exact.Insert(lower);
    exact.Insert(upper);
    EXPECT_EQ(exact.Find("run", 3), lower.Get());
    EXPECT_EQ(exact.Find("RUN", 3), upper.Get());
    std::string longName(300, 'q');
    cKRAutoRef<TestCommand> longCommand(new TestCommand(longName));
    exact.Insert(longCommand);
    EXPECT_EQ(exact.Find(longName.c_str(), 300), longCommand.Get());  // no length limit

    cKRCommandNameMap folded(false);
    // Too long to fold: Insert throws, and the count of 1 shows that it kept no reference.
    cKRAutoRef<TestCommand> huge(new TestCommand(std::string(5000, 'h')));
    EXPECT_THROW(folded.Insert(huge), nKRCommandParser::cError);
    EXPECT_EQ(huge->RefCount(), 1u);
}

TEST(CommandObjects, ReplacingInACaseSensitiveMapKeepsAValidKey) {
    cKRCommandNameMap exact(true);
    // The map alone owns this command, so replacing it frees the name too; a key still pointing at
    // that text would break the Find and Erase below.
    exact.Insert(new TestCommand("name"));
    cKRAutoRef<TestCommand> second(new TestCommand("name"));
    exact.Insert(second);  // the first command and its name text are gone now
    EXPECT_EQ(exact.Find("name", 4), second.Get());
    EXPECT_TRUE(exact.Erase("name", 4));
    EXPECT_EQ(exact.Size(), 0u);
}

TEST(CommandObjects, FormatFloats) {
    char buffer[85];
    // The exponent has no padding zero: C's own %g would print 1.5e+06.
    ASSERT_TRUE(KRFormatFloats(buffer, sizeof buffer, "(%g,%g,%g,%g)", 1.0, 0.5, -2.25, 1500000.0));
    EXPECT_STREQ(buffer, "(1,0.5,-2.25,1.5e+6)");
    // The text needs 4 characters and the closing zero, so 6 bytes are enough while 4 fail below.
    ASSERT_TRUE(KRFormatFloats(buffer, 6, "(%g)", 12.0));
    EXPECT_STREQ(buffer, "(12)");
    EXPECT_FALSE(KRFormatFloats(buffer, 4, "(%g)", 12.0));  // exactly as long as the text
    EXPECT_FALSE(KRFormatFloats(buffer, 2, "(%g)", 12.0));
    char big[200];
    EXPECT_TRUE(KRFormatFloats(big, sizeof big, "(%g,%g)", -1.0e-30, 3.0e38));
    EXPECT_STREQ(big, "(-1e-30,3e+38)");
}

}  // namespace
