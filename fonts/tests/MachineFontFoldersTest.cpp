// Finding the machine's fonts: fontconfig's configuration, the folders below it, and the
// director that starts the font system with them.
#include "FontTestSupport.h"

#include "fonts/IKRFontSystem.h"
#include "fonts/KRFontSystem.h"
#include "fonts/KRMachineFontFolders.h"
#include "framework/com/KRServiceLookups.h"
#include "platform/tests/EnvironmentOverride.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace fonttest;

namespace {

namespace fs = std::filesystem;
using tFolders = std::vector<std::string>;

// Lays out small font configurations in a temporary folder, points environment variables at them
// and checks which folders come back. The first two tests call the lookup functions directly, one
// for reading configuration files and one for expanding the named folders into trees. The last
// goes through the font director, which must be started before the font system can be found, and
// then asks that system for a font. The variables and files have to be in place before the call
// under test, since its result depends on them.
void WriteText(const std::string& hostPath, const std::string& text) {
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream(hostPath) << text;
}

// Wraps a fragment in a complete fontconfig document. The body goes in as it stands, so special
// characters must already be escaped, as in "&amp;".
std::string Config(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n" + body +
           "</fontconfig>\n";
}

TEST(MachineFontFolders, FontConfigFoldersFollowIncludesAndPrefixes) {
    TempFolder folder;
    EnvironmentOverride environment;
    environment.Set("HOME", "/home/t");
    // With this variable unset, the "xdg" prefix on a folder falls back to .local/share below
    // HOME, giving /home/t/.local/share/fonts.
    environment.Set("XDG_DATA_HOME", nullptr);
    // The "xdg" prefix on an include uses this folder instead, which is how user.conf is found.
    environment.Set("XDG_CONFIG_HOME", folder.Host().c_str());
    // Covers the ways a folder can be named or dropped. The comment and the plain relative path
    // give nothing, while prefix "relative" resolves against the folder of the configuration file.
    // Blanks around a path are trimmed and "&amp;" is decoded. The last include names the file
    // itself and must not add its folders a second time or loop.
    WriteText(folder.HostPath("fonts.conf"),
              Config("  <dir>/abs/one</dir>\n"
                     "  <!-- <dir>/commented</dir> -->\n"
                     "  <dir prefix=\"xdg\">fonts</dir>\n"
                     "  <dir>~/.fonts</dir>\n"
                     "  <dir>relative/to/the/working/folder</dir>\n"
                     "  <dir prefix=\"relative\">mine</dir>\n"
                     "  <dir> /a &amp; b </dir>\n"
                     "  <include ignore_missing=\"yes\">conf.d</include>\n"
                     "  <include ignore_missing=\"yes\">missing.conf</include>\n"
                     "  <include ignore_missing=\"yes\" prefix=\"xdg\">user.conf</include>\n"
                     "  <include>fonts.conf</include>\n"));
    // Written in reverse to show that an included folder is read in name order, 10 before 20. Only
    // names with a leading digit and the ending .conf are taken, so README and late.conf add
    // nothing.
    WriteText(folder.HostPath("conf.d/20-more.conf"), Config("<dir>/from/include</dir>\n"));
    WriteText(folder.HostPath("conf.d/10-first.conf"), Config("<dir>/first</dir>\n"));
    WriteText(folder.HostPath("conf.d/README"), Config("<dir>/not/a/conf</dir>\n"));
    WriteText(folder.HostPath("conf.d/late.conf"), Config("<dir>/no/leading/digit</dir>\n"));
    WriteText(folder.HostPath("user.conf"), Config("<dir>/from/user</dir>\n"));
    // Included folders appear where their include stands, here after the direct entries.
    const tFolders expected = {"/abs/one",   "/home/t/.local/share/fonts", "/home/t/.fonts", folder.HostPath("mine"),
                               "/a & b",     "/first",                     "/from/include",  "/from/user"};
    EXPECT_EQ(KRReadFontConfigFolders(folder.HostPath("fonts.conf")), expected);

    // A damaged file keeps the folders read before the damage; a missing one names none.
    WriteText(folder.HostPath("bad.conf"), "<fontconfig><dir>/kept</dir><dir>/lost</fontconfig>");
    EXPECT_EQ(KRReadFontConfigFolders(folder.HostPath("bad.conf")), tFolders{"/kept"});
    EXPECT_EQ(KRReadFontConfigFolders(folder.HostPath("missing.conf")), tFolders{});

    environment.Set("FONTCONFIG_FILE", folder.HostPath("fonts.conf").c_str());
    EXPECT_EQ(KRFontConfigFile(), folder.HostPath("fonts.conf"));
    // A relative name is looked up below /etc/fonts, not in the working folder.
    environment.Set("FONTCONFIG_FILE", "local.conf");
    EXPECT_EQ(KRFontConfigFile(), "/etc/fonts/local.conf");
    environment.Set("FONTCONFIG_FILE", nullptr);
    EXPECT_EQ(KRFontConfigFile(), "/etc/fonts/fonts.conf");
}

TEST(MachineFontFolders, SystemFoldersAreTheConfiguredTreesWithoutLinks) {
    TempFolder folder;
    fs::create_directories(folder.HostPath("fonts/truetype/dejavu"));
    fs::create_directories(folder.HostPath("fonts/type1"));
    // The link leads back into the same tree; following it would list the truetype folders twice
    // under different names.
    fs::create_directory_symlink(folder.HostPath("fonts/truetype"), folder.HostPath("fonts/link"));
    // The same folder is named twice around one that does not exist: the result holds it once and
    // leaves the missing one out.
    WriteText(folder.HostPath("fonts.conf"), Config("<dir>" + folder.HostPath("fonts") + "</dir><dir>" +
                                                    folder.HostPath("missing") + "</dir><dir>" +
                                                    folder.HostPath("fonts") + "</dir>"));
    EnvironmentOverride environment;
    environment.Set("FONTCONFIG_FILE", folder.HostPath("fonts.conf").c_str());
    tFolders found = KRSystemFontFolders();
    // Sorted so that the test does not depend on the order in which folders are walked.
    std::sort(found.begin(), found.end());
    const std::string root = folder.Program("fonts");
    EXPECT_EQ(found, (tFolders{root, root + "\\truetype", root + "\\truetype\\dejavu", root + "\\type1"}));

    // A configuration that names no folder leaves the system's usual one.
    WriteText(folder.HostPath("fonts.conf"), Config(""));
    found = KRSystemFontFolders();
    ASSERT_FALSE(found.empty());
    // Only the first entry is checked, because what lies below it depends on the machine running
    // the test.
    EXPECT_EQ(found.front(), "Z:\\usr\\share\\fonts");
}

class FontDirectorTest : public FontFixture {
protected:
    void TearDown() override {
        // The test looks up the font system through the cached services, so the cache is emptied
        // before the framework is torn down and the next test does not meet an old service.
        KRResetCachedServices();
        FontFixture::TearDown();
    }
};

// Enumeration callback: user must point to the vector that receives the class ids.
void Collect(uint32_t classId, uint32_t, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(classId); }

TEST_F(FontDirectorTest, StartingTheLibraryAddsTheFontSystemWithTheMachinesFonts) {
    std::vector<uint32_t> classes;
    GetKRFontCOMDirector()->EnumClassObjects(&Collect, &classes);
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(classes, (std::vector<uint32_t>{0x08CDA30B, 0x1AA404AC, 0x20673960}));

    // The machine: a system font folder and a Windows prefix without fonts.
    TempFolder machine;
    fs::create_directories(machine.HostPath("fonts/truetype"));
    fs::copy_file(kDejaVuSansMono, machine.HostPath("fonts/truetype/DejaVuSansMono.ttf"));
    WriteText(machine.HostPath("fonts.conf"), Config("<dir>" + machine.HostPath("fonts") + "</dir>"));
    EnvironmentOverride environment;
    environment.Set("FONTCONFIG_FILE", machine.HostPath("fonts.conf").c_str());
    // This folder is not created, so the prefix contributes no fonts and the copied file is the
    // only face.
    environment.Set("WINEPREFIX", machine.HostPath("no-prefix").c_str());

    // The font system must not exist before the director is started, or the next steps would prove
    // nothing.
    EXPECT_EQ(KRGetFontSystem(), nullptr);
    ASSERT_TRUE(GetKRFontCOMDirector()->OnStart(mFrameWork->GetCOM()));
    cIKRFontSystem* fonts = KRGetFontSystem();
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->GetFaceList(nullptr, 0), 1u);
    cKRAutoRef<cIKRFont> font;
    // The first name is not on this machine, so the list has to fall through to the second.
    font.Adopt(fonts->CreateFont("Courier New, DejaVu Sans Mono", 1, 12, 0, true));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->GetPitch(), 2);
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(fonts->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
    EXPECT_EQ(service->GetServiceID(), cKRFontSystem::kServiceID);
    EXPECT_EQ(service->GetServicePriority(), 900000);
    cKRAutoRef<cIKRFontSystem> back;
    // Going to the service interface and back must end at the same pointer, so both belong to one
    // object.
    EXPECT_TRUE(service->QueryInterface(cIKRFontSystem::kIID, back.ReceiveVoid()));
    EXPECT_EQ(back.Get(), fonts);
}

}  // namespace
