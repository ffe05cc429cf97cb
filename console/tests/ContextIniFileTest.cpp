/*
 * Checks how INI lookups choose between a plain section and its context variants, and how two
 * kinds of marker are replaced in text. A context and a hyphen before the section name form the
 * variant, so context second turns Paths into second-Paths. Contexts come from the constructor
 * argument and the command line, which the tests set before they build the object.
 */
#include "console/NQContextIniFile.h"
#include "console/NQLocalizedString.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class ContextIni : public FrameWorkFixture {
protected:
    std::string Get(const char* commandLine, const char* section, const char* key, const char* context = nullptr) {
        mFrameWork->SetCommandLineText(commandLine);
        // The file is closed at the end of this statement, before the lookup object is built. The
        // section [-Paths] belongs to the empty context.
        std::ofstream(temp.HostPath("a.ini")) << "[Paths]\nkey=plain %GameDataDir%\nonly=plain\n"
                                                 "[second-Paths]\nkey=%GameDataDir%x%gamedatadir%\n"
                                                 "[-Paths]\nempty=from empty context\n";
        cNQContextIniFile ini(temp.Program("a.ini").c_str(), context);
        cKRString value;
        return ini.GetString(cKRString(section), cKRString(key), value) ? value.ToStdString() : "(none)";
    }
    TempFolder temp;
};

// Without a directory manager the token stays; the replacement itself is tested below.
TEST_F(ContextIni, LaterContextBeatsThePlainSection) {
    EXPECT_EQ(Get("program -iniContext:first;second", "Paths", "key"), "%GameDataDir%x%gamedatadir%");
    // The fallback works key by key: second-Paths exists but lacks this key, so the plain section
    // supplies it.
    EXPECT_EQ(Get("program -iniContext:first;second", "Paths", "only"), "plain");
    EXPECT_EQ(Get("program", "Paths", "key"), "plain %GameDataDir%");
    EXPECT_EQ(Get("program", "Paths", "key", "second"), "%GameDataDir%x%gamedatadir%");
    // The two adjacent semicolons yield an empty context, which reads [-Paths].
    EXPECT_EQ(Get("program -iniContext:first;;second", "Paths", "empty"), "from empty context");
    EXPECT_EQ(Get("program", "Paths", "missing"), "(none)");
}

TEST_F(ContextIni, ContextsComeFromTheArgumentThenTheSwitch) {
    mFrameWork->SetCommandLineText("program -iniContext:a;;b");
    cNQContextIniFile ini("x.ini", "given");
    // The argument comes first, then a, the empty one and b from the switch.
    ASSERT_EQ(ini.GetContexts().size(), 4u);
    EXPECT_EQ(ini.GetContexts()[0].ToStdString(), "given");
    EXPECT_EQ(ini.GetContexts()[2].ToStdString(), "");
}

// Both cases are replaced, and a folder holding the token is inserted once (no endless loop).
TEST(GameDataDir, EveryTokenReplacedOnce) {
    cKRString value("%GameDataDir%a;%GAMEDATADIR%b");
    NQReplaceGameDataDir(value, cKRString("C:\\%GameDataDir%\\"));
    // The folder ends in a backslash, so the text after each token joins on directly.
    EXPECT_EQ(value.ToStdString(), "C:\\%GameDataDir%\\a;C:\\%GameDataDir%\\b");
}

TEST(LocalizedString, BulletsBecomeZeroWidthSpaces) {
    // The bytes e2 80 a2 are U+2022 in UTF-8 and e2 80 8b are U+200B. Both take three bytes, so
    // the length stays the same, and neighbouring bullets are replaced one by one.
    cKRString text("\xe2\x80\xa2 one \xe2\x80\xa2\xe2\x80\xa2");
    NQReplaceBullets(text);
    EXPECT_EQ(text.ToStdString(), "\xe2\x80\x8b one \xe2\x80\x8b\xe2\x80\x8b");
}

}  // namespace
