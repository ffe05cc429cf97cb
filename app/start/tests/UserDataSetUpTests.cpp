// The user-data set-up against folders of the test's own: what is installed from the
// template, and that nothing of the user's is lost.
#include "app/start/KPUserDataSetUp.h"
#include "console/NQDirectoryManager.h"
#include "resdb/packagesets/NQDirectoryIds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The directory manager with the tool's data folder as its only root.
class cTestDirectories final : public cNQDirectoryManager {
public:
    // Takes the folder in the program's drive form, as Drive() returns it.
    explicit cTestDirectories(const std::string& dataFolder) : mDataFolder(dataFolder) {}
    // The count is fixed at 1 because the fixture's unique_ptr owns the object; a Release that
    // deleted it would free it twice.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool RegisterRoots() override {
        // The template folder the tests expect, "Res/UserData/", lies below this root, so
        // everything is read from the test's own data folder and not from an installed game.
        RegisterDirectory(kNQDirGameData, 0, mDataFolder.c_str(), false, kNQAllProducts);
        return true;
    }

private:
    std::string mDataFolder;
};

// A missing file reads as empty text, so comparing with a non-empty text also checks that the file
// exists.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the parent folders first, since a file stream does not, and replaces the text of a file
// that is already there.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class UserDataSetUp : public ::testing::Test {
protected:
    // Only the root folder is made here. The template and user folders are just paths until a test
    // writes into them, which is how a test chooses whether a template exists.
    void SetUp() override {
        std::string pattern = testing::TempDir() + "/userdata_XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a string of its
        // own that can be changed.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        mTemplate = mRoot / "data/Res/UserData";
        mUser = mRoot / "user";
        mDefaults.userData = Drive(mUser);
        mDefaults.allUsers = Drive(mRoot / "public");
        mDirectories = std::make_unique<cTestDirectories>(Drive(mRoot / "data"));
        mDirectories->RegisterDefaultDirectories();
    }
    void TearDown() override {
        mDirectories.reset();
        fs::remove_all(mRoot);
    }
    // The program's drive form of a host folder, with '/' at the end.
    static std::string Drive(const fs::path& folder) { return "Z:" + folder.string() + "/"; }
    // The fixed stamp makes the moved-aside names predictable, such as
    // "Config.old-20260101-000000".
    sKPUserDataResult Run(const sKPUserDataSwitches& switches) {
        return KPSetUpUserData(mDirectories.get(), switches, mDefaults, "20260101-000000");
    }

    // Host paths, the last two below mRoot, so removing mRoot clears away everything a test wrote
    // there. The set-up itself gets them through Drive().
    fs::path mRoot, mTemplate, mUser;
    sKPUserDataDefaults mDefaults;
    std::unique_ptr<cTestDirectories> mDirectories;
};

}  // namespace

// Config/ exists on both sides and is merged file by file: userStartup.cheat is missing and gets
// copied, while shared.ini keeps the user's text. Neighborhoods/ is missing and arrives with its
// sub-folders.
TEST_F(UserDataSetUp, InstallCopiesWhatIsMissingAndKeepsTheUsersConfig) {
    WriteText(mTemplate / "Neighborhoods/N001/hood.package", "template hood");
    WriteText(mTemplate / "Groups.cache", "template groups");
    WriteText(mTemplate / "Config/userStartup.cheat", "template startup");
    WriteText(mTemplate / "Config/shared.ini", "template shared");
    WriteText(mUser / "Config/shared.ini", "the user's own");
    WriteText(mUser / "Cameras/mine.txt", "the user's camera");

    const sKPUserDataResult result = Run({});
    EXPECT_EQ(result.userData, mDefaults.userData);
    EXPECT_EQ(result.templateFolder, Drive(mTemplate));
    EXPECT_EQ(ReadText(mUser / "Neighborhoods/N001/hood.package"), "template hood");
    EXPECT_EQ(ReadText(mUser / "Groups.cache"), "template groups");
    EXPECT_EQ(ReadText(mUser / "Config/userStartup.cheat"), "template startup");
    EXPECT_EQ(ReadText(mUser / "Config/shared.ini"), "the user's own");
    EXPECT_EQ(ReadText(mUser / "Cameras/mine.txt"), "the user's camera");
    // Logs has no template here, so it is made empty.
    EXPECT_TRUE(fs::is_directory(mUser / "Logs"));
    EXPECT_TRUE(fs::is_directory(mRoot / "public"));
    EXPECT_TRUE(result.movedAside.empty());
    // The tool's own configuration ids replace the game's names for them.
    cKRString config;
    ASSERT_TRUE(mDirectories->GetDirectoryPath(0xcc9f7591, &config, true, false, kNQAllProducts));
    EXPECT_EQ(config.ToStdString(), Drive(mRoot / "data") + "Res/KPConfig/");
}

// A forced re-install moves the old folder aside, and only when a template replaces it.
TEST_F(UserDataSetUp, ForceSwitchesMoveTheOldFolderAsideOnlyWhenATemplateExists) {
    WriteText(mUser / "Config/mine.txt", "the user's config");
    WriteText(mUser / "Neighborhoods/N001/hood.package", "the user's hood");
    sKPUserDataSwitches switches;
    // Both switches are given before any template exists, so this first run must leave both
    // folders in place.
    switches.force = {"forceConfigInstall", "forceNeighborhoodReInstall"};
    sKPUserDataResult result = Run(switches);
    EXPECT_TRUE(result.movedAside.empty());
    EXPECT_EQ(ReadText(mUser / "Config/mine.txt"), "the user's config");
    EXPECT_EQ(ReadText(mUser / "Neighborhoods/N001/hood.package"), "the user's hood");

    WriteText(mTemplate / "Config/userStartup.cheat", "template startup");
    // A read-only file has to come through the move unchanged too.
    fs::permissions(mUser / "Config/mine.txt", fs::perms::owner_read);
    result = Run(switches);
    ASSERT_EQ(result.movedAside.size(), 1u);
    EXPECT_EQ(ReadText(mUser / "Config.old-20260101-000000/mine.txt"), "the user's config");
    EXPECT_FALSE(fs::exists(mUser / "Config/mine.txt"));
    EXPECT_EQ(ReadText(mUser / "Config/userStartup.cheat"), "template startup");
    // No template for Neighborhoods/: the user's folder stays.
    EXPECT_EQ(ReadText(mUser / "Neighborhoods/N001/hood.package"), "the user's hood");
    // A second forced run finds a free dated name.
    result = Run(switches);
    // The plain dated name is taken by the run before, so "-2" is added. This folder holds the
    // template's file because that run had installed it in Config/.
    EXPECT_TRUE(fs::exists(mUser / "Config.old-20260101-000000-2/userStartup.cheat"));
}

// A symbolic link inside a folder that is moved aside, or inside the template, is neither
// followed nor copied: its target stays as it was.
TEST_F(UserDataSetUp, SymbolicLinksAreNeverFollowed) {
    WriteText(mRoot / "outside/precious.txt", "precious");
    WriteText(mTemplate / "Config/userStartup.cheat", "template startup");
    fs::create_directory_symlink(mRoot / "outside", mTemplate / "Config/link");
    WriteText(mUser / "Config/mine.txt", "mine");
    fs::create_directory_symlink(mRoot / "outside", mUser / "Config/outside");
    sKPUserDataSwitches switches;
    switches.force = {"forceConfigInstall"};
    const sKPUserDataResult result = Run(switches);
    EXPECT_EQ(ReadText(mRoot / "outside/precious.txt"), "precious");
    // exists() follows links and the target is there, so a copied link would be noticed.
    EXPECT_FALSE(fs::exists(mUser / "Config/link"));
    // The user's link is moved along as a link, still pointing at the outside folder.
    EXPECT_TRUE(fs::is_symlink(mUser / "Config.old-20260101-000000/outside"));
    EXPECT_EQ(ReadText(mUser / "Config/userStartup.cheat"), "template startup");
}

TEST_F(UserDataSetUp, DevelopModeIgnoresTheForceSwitchesAndCopiesNothing) {
    WriteText(mTemplate / "Config/userStartup.cheat", "template startup");
    WriteText(mUser / "Config/mine.txt", "mine");
    sKPUserDataSwitches switches;
    switches.mode = eKPUserDataMode::kDevelop;
    switches.force = {"forceConfigInstall", "forceCamerasInstall"};
    const sKPUserDataResult result = Run(switches);
    // "Res/UserData/" exists, so it is the user-data folder and its own template.
    EXPECT_EQ(result.userData, Drive(mTemplate));
    EXPECT_EQ(result.templateFolder, Drive(mTemplate));
    EXPECT_TRUE(result.movedAside.empty());
    EXPECT_TRUE(result.installed.empty());
    // The default user folder is not the one in use in this mode, so its Config/ stays untouched
    // despite the switch.
    EXPECT_EQ(ReadText(mUser / "Config/mine.txt"), "mine");
}

// With the template as the user's folder, source and target of the copying would be the same, so
// install mode uses the default instead. Any other folder is taken as given and made when missing,
// Logs included.
TEST_F(UserDataSetUp, AnActiveFolderEqualToTheTemplateFallsBackToTheDefault) {
    fs::create_directories(mTemplate);
    sKPUserDataSwitches switches;
    switches.activeUserDataDir = Drive(mTemplate);
    EXPECT_EQ(Run(switches).userData, mDefaults.userData);
    switches.activeUserDataDir = Drive(mRoot / "elsewhere");
    EXPECT_EQ(Run(switches).userData, Drive(mRoot / "elsewhere"));
    EXPECT_TRUE(fs::is_directory(mRoot / "elsewhere/Logs"));
}
