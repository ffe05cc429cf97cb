/*
 * Runs small rule scripts against one hand-filled adapter record and checks what they leave in it:
 * the recognised card, device properties, options and error texts. Each script goes through a file
 * in a temporary folder, and a script error comes back as plain text that a test can compare. The
 * record lives for a whole test, so successive runs in one test build on each other unless the
 * test resets fields in between. The last test runs the program's own rules file on the same
 * record.
 */
#include "console/NQConfigDeviceRecord.h"
#include "console/NQConfigScript.h"
#include "framework/script/KRCommandError.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fstream>
#include <string>

namespace {

using ::testing::HasSubstr;

// One adapter's record with the stand-in adapter's ids and driver, and a script file.
class ConfigScript : public ::testing::Test {
protected:
    ConfigScript() {
        // 0x4b52 is 19282 in decimal; the card cases below use both spellings.
        record.vendorId = 0x4b52;
        record.deviceId = 0x0009;
        // The text after the comma must not disturb the build, which the comparisons below read as
        // 4.0.0.1.
        record.driverVersionText = "4.0.0.1, GUID: {6B7A0C41-2F3E-4D15-9A61-4B5253574439}";
        record.adapterNumber = 0;
    }
    // Runs the text as the script; the error text, or "" when it ran through.
    std::string Run(const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before the script is opened. Each run replaces the previous script.
        std::ofstream(folder.HostPath("rules.zgr"), std::ios::binary) << text;
        try {
            NQRunConfigScript(record, folder.Program("rules.zgr").c_str(), inputs);
        } catch (const nKRCommandParser::cError& error) {
            // Only the parser's own error becomes text; another exception type would leave this
            // helper and fail the test.
            return error.GetMessage();
        }
        return "";
    }
    uint32_t Uint(const char* name) {
        // The lookup's result is ignored on purpose: a property that was not set leaves the marker
        // 0xdeadbeef, which no script here assigns.
        AnyUint32 value(0xdeadbeef);
        record.deviceProperties->GetPropertyValue(name, value);
        return value.Get();
    }
    TempFolder folder;
    cNQConfigDeviceRecord record;
    sNQConfigScriptInputs inputs;
};

TEST_F(ConfigScript, CardsAreRecognisedByHexOrDecimalIdsAndTheFirstMatchWins) {
    struct sCase {
        const char* name;
        const char* script;
        bool found;
        const char* card;
    };
    // A vendor line may carry several ids and one match is enough, as 0x1 0X4B52 shows. A card
    // counts only under the vendor of its own block, so a matching vendor further down does not
    // revive an earlier card.
    const sCase cases[] = {
        {"hexadecimal ids", "vendor V 0x1 0X4B52\ncard 0x0009 First\nend\n", true, "First"},
        {"decimal ids", "vendor V 19282\ncard 9 Decimal\nend\n", true, "Decimal"},
        {"first of two matching cards", "vendor V 0x4b52\ncard 9 First\ncard 0x9 Second\nend\n", true, "First"},
        {"a later vendor block keeps the card", "vendor V 0x4b52\ncard 9 First\nend\nvendor W 0x4b52\ncard 9 Other\nend\n",
         true, "First"},
        {"card of a vendor that does not match", "vendor V 0x10de\ncard 9 Wrong\nend\n", false, ""},
        {"card before its vendor", "vendor V 0x10de\ncard 9 Early\nend\nvendor W 0x4b52\nend\n", false, ""},
    };
    for (const sCase& c : cases) {
        // A recognised card is kept by later vendor blocks, so without this reset the match of one
        // case would carry over into the next.
        record.cardFound = false;
        record.cardName.clear();
        EXPECT_EQ(Run(c.script), "") << c.name;
        EXPECT_EQ(record.cardFound, c.found) << c.name;
        EXPECT_EQ(record.cardName, c.card) << c.name;
    }
}

TEST_F(ConfigScript, RecognisedCardIsVisibleToTheRestOfTheScript) {
    EXPECT_EQ(Run("vendor \"KR Soft\" 0x4b52\n card 9 \"Soft Card\"\nend\n"
                  "stringProp seen \"${isCardFound} ${cardVendor} ${cardName}\"\n"),
              "");
    AnyString seen;
    ASSERT_TRUE(record.deviceProperties->GetPropertyValue("seen", seen));
    // The leading 1 is isCardFound. The quotes keep the spaces inside both names, and the
    // variables are expanded within the quoted text.
    EXPECT_EQ(seen.Text().ToStdString(), "1 KR Soft Soft Card");
    EXPECT_EQ(record.cardVendor, "KR Soft");
}

TEST_F(ConfigScript, CompareDriverBuildOrdersTheFourNumbers) {
    struct sCase {
        const char* argument;
        uint32_t expected;  // result + 1
    };
    const sCase cases[] = {{"4.0.0.0", 0}, {"4.0.0.1", 1}, {"4.0.0.2", 2}, {"5.0.0.0", 2},
                           {"3.9.9.9", 0}, {"4.0.0.1.7", 1}};
    for (const sCase& c : cases) {
        EXPECT_EQ(Run(std::string("uintProp r \"compareDriverBuild(") + c.argument + ") + 1\"\n"), "") << c.argument;
        EXPECT_EQ(Uint("r"), c.expected) << c.argument;
    }
    // A quoted argument, as conditions write it.
    EXPECT_EQ(Run("if (compareDriverBuild(\"4.0.1.0\") > 0)\n uintProp r 9\nendif\n"), "");
    EXPECT_EQ(Uint("r"), 9u);
    EXPECT_THAT(Run("uintProp r \"compareDriverBuild(6.1.2)\"\n"),
                HasSubstr("invalid driver format - must be of form 6.1.2.4520"));
    // The argument is well formed this time; the adapter's own version text is what cannot be
    // read, and it gives the same error.
    record.driverVersionText = "unknown";
    EXPECT_THAT(Run("uintProp r \"compareDriverBuild(6.1.2.4520)\"\n"),
                HasSubstr("invalid driver format - must be of form 6.1.2.4520"));
}

TEST_F(ConfigScript, OptionsCollectSettingsAndSetOptionChoosesOne) {
    EXPECT_EQ(Run("option Quality\n"
                  " setting 3\n"
                  "  boolProp fast 1\n  uintProp level 7\n  intProp alias 8\n  sintProp bias -2\n  floatProp scale 0.5\n"
                  " setting 1\n  uintProp level 1\n"
                  "end\n"
                  "uintProp direct 5\n"
                  "setOption Quality 3\n"
                  "uintProp chosen \"getOption(Quality)\"\n"
                  "uintProp missing \"getOption(Nothing)\"\n"),
              "");
    ASSERT_EQ(record.options.size(), 1u);
    const sNQConfigOption& option = record.options[0];
    // The highest setting number, 3, decides the size: slots 0 to 3 exist, and 0 and 2 stay empty
    // because the script defines only 3 and 1.
    ASSERT_EQ(option.settings.size(), 4u);
    EXPECT_TRUE(option.settings[0].uints.empty());
    ASSERT_EQ(option.settings[3].bools.size(), 1u);
    // uintProp and intProp share this list, so level and alias make two; sintProp has its own.
    EXPECT_EQ(option.settings[3].uints.size(), 2u);
    EXPECT_EQ(option.settings[3].sints.front().second, -2);
    EXPECT_EQ(option.settings[3].floats.front().second, 0.5f);
    EXPECT_EQ(option.value, 3u);
    EXPECT_EQ(Uint("chosen"), 3u);
    // Reading an unknown option gives 0 and no error, whereas setOption on an unknown one ends the
    // script.
    EXPECT_EQ(Uint("missing"), 0u);
    // Property commands outside the block set device properties, inside they do not.
    EXPECT_EQ(Uint("direct"), 5u);
    EXPECT_EQ(Uint("level"), 0xdeadbeefu);
}

TEST_F(ConfigScript, ScriptErrorsEndTheRun) {
    struct sCase {
        const char* script;
        const char* error;
    };
    // The second case shows that an option must be defined before it is set, even if its block
    // follows later in the script.
    const sCase cases[] = {
        {"option A\n uintProp x 1\nend\n", "no setting command specified"},
        {"setOption Later 0\noption Later\n setting 0\nend\n", "Unknown option: 'Later'"},
        {"logSystemInfo text -loud\n", "Unhandled switches:  loud"},
        {"option A -fast\nend\n", "Unhandled switches:  fast"},
        {"option A\n setting 256\nend\n", "setting number 256 outside 0 to 255"},
        {"option A\n setting -1\nend\n", "setting number -1 outside 0 to 255"},
        {"vendor V 0xzz\nend\n", "invalid id '0xzz'"},
    };
    for (const sCase& c : cases) {
        // Several cases define an option A, so each starts without the options of the one before.
        record.options.clear();
        // The appended line would set a property if the script went on after the error; the marker
        // read below shows that it did not.
        EXPECT_THAT(Run(std::string(c.script) + "uintProp after 1\n"), HasSubstr(c.error)) << c.script;
        EXPECT_EQ(Uint("after"), 0xdeadbeefu) << c.script;
    }
    EXPECT_EQ(Run(""), "");
    cNQConfigDeviceRecord other;
    // An empty script file runs through without error, but an empty script path throws.
    EXPECT_THROW(NQRunConfigScript(other, "", inputs), nKRCommandParser::cError);
}

// A value that selects no setting is not taken: the option keeps its value.
TEST_F(ConfigScript, SetOptionIgnoresValuesBeyondTheSettings) {
    // Two settings allow the values 0 and 1. Both 2, which equals the count, and -1 are passed
    // over without a script error, so the 1 set first remains.
    EXPECT_EQ(Run("option A\n setting 0\n setting 1\nend\nsetOption A 1\nsetOption A 2\nsetOption A -1\n"), "");
    EXPECT_EQ(record.options[0].value, 1u);
}

TEST_F(ConfigScript, VariablesDescribeTheAdapter) {
    // The dollar sign must come out unchanged: substituted text is not expanded a second time.
    record.texts[kTextCardName] = "Card; With $dollar";
    record.numbers[kNumberTextureMemory] = 32.0f;
    record.numbers[kNumberMonitorAspect] = 1.25f;
    record.capabilityBits = kCapFPU | kCapAppControlledAA;
    inputs.cardConfig = "7";
    inputs.isLastUsed = true;
    EXPECT_EQ(Run("stringProp v \"${cardNameText}|${textureMemory}|${monitorAspect}|${MMX}${FPU}${appControlledAA}|"
                  "${cardConfig}|${isNewDevice}|${configParserErrorCode}|${buildType}\"\n"),
              "");
    AnyString v;
    ASSERT_TRUE(record.deviceProperties->GetPropertyValue("v", v));
    // Traced: 32.0 prints without decimals, 011 is MMX off with the other two capabilities on, 7
    // is the card config, 0 says the adapter is not new because it was last used, and 1 is the
    // error code before a script sets it to 0. buildType is empty.
    EXPECT_EQ(v.Text().ToStdString(), "Card; With $dollar|32|1.25|011|7|0|1|");
}

TEST_F(ConfigScript, TheProgramsRulesConfigureTheStandInAdapter) {
    record.texts[kTextCardName] = "KR Software Rasterizer";
    const std::string path = std::string(KR_DATA_DIR) + "/Config/Graphics Rules.zgr";
    NQRunConfigScript(record, platform::ProgramPathFromHostPath(path).c_str(), inputs);
    EXPECT_TRUE(record.cardFound);
    EXPECT_EQ(record.cardName, "KR Software Rasterizer");
    EXPECT_EQ(Uint("configParserErrorCode"), 0u);
    // Both start as false, so a lookup that fills in nothing cannot pass the checks below.
    AnyBoolean queries(false), probe(false);
    EXPECT_TRUE(record.deviceProperties->GetPropertyValue("queriesOK", queries) && queries.Get());
    EXPECT_TRUE(record.deviceProperties->GetPropertyValue("disableTexMemEstimateAdjustment", probe) && probe.Get());
    // A fatal check, because the next line dereferences the result.
    ASSERT_NE(record.FindOption("AntiAliasing"), nullptr);
    EXPECT_EQ(record.FindOption("AntiAliasing")->value, 0u);
    EXPECT_FALSE(record.logLines.empty());
}

}  // namespace
