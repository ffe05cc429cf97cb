#include "platform/Drives.h"
#include "platform/FileSystemInfo.h"
#include "platform/UserFolders.h"
#include "platform/tests/EnvironmentOverride.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;

// The profile has a Documents folder, but the registry names another one that is not on disk, and
// the registry must win without a check that its folder exists.
TEST(UserFolders, ThePrefixsShellFoldersComeFirst) {
    TempFolder prefix;
    fs::create_directories(prefix.HostPath("dosdevices"));
    fs::create_directories(prefix.HostPath("drive_c/users/tester/Documents"));
    // A relative link is resolved from the folder it lies in, so "../drive_c" leads from
    // dosdevices to the drive_c beside it.
    fs::create_directory_symlink("../drive_c", prefix.HostPath("dosdevices/c:"));
    std::ofstream(prefix.HostPath("user.reg"))
        << "WINE REGISTRY Version 2\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders]\n"
           "\"Personal\"=\"C:\\\\users\\\\tester\\\\Mes documents \\x00e0 moi\\\\\"\n";
    EnvironmentOverride env;
    env.Set("WINEPREFIX", prefix.Host().c_str());
    env.Set("USER", "tester");
    std::string out;
    ASSERT_TRUE(platform::SpecialFolderPath(platform::kFolderDocuments, out));
    // The escape \x00e0 in the file comes out as the UTF-8 bytes C3 A0, and the trailing backslash
    // of the registry value is gone.
    EXPECT_EQ(out, "C:\\users\\tester\\Mes documents \xc3\xa0 moi");
    // Folders the key does not name come from the profile as before.
    ASSERT_TRUE(platform::SpecialFolderPath(platform::kFolderMusic, out));
    EXPECT_EQ(out, "C:\\users\\tester\\Music");
}

// This prefix has no user.reg, so the answers come from the folders on disk and from defaults.
TEST(UserFolders, PrefixUserFoldersFoundWithoutCase) {
    TempFolder prefix;
    fs::create_directories(prefix.HostPath("dosdevices"));
    fs::create_directories(prefix.HostPath("drive_c/users/tester/My Documents"));
    fs::create_directories(prefix.HostPath("drive_c/users/tester/appdata/roaming"));
    fs::create_directories(prefix.HostPath("drive_c/users/Public"));
    fs::create_directory_symlink("../drive_c", prefix.HostPath("dosdevices/c:"));
    EnvironmentOverride env;
    env.Set("WINEPREFIX", prefix.Host().c_str());
    env.Set("USER", "tester");

    std::string out;
    ASSERT_TRUE(platform::SpecialFolderPath(platform::kFolderDocuments, out));
    // Only "My Documents" exists here, so that name is given instead of "Documents".
    EXPECT_EQ(out, "C:\\users\\tester\\My Documents");
    ASSERT_TRUE(platform::SpecialFolderPath(platform::kFolderAppData, out));
    // The answer has the usual Windows spelling although the folders on disk are in lower case;
    // turning it back into a host path below must find them all the same.
    EXPECT_EQ(out, "C:\\users\\tester\\AppData\\Roaming");
    std::string host;
    ASSERT_TRUE(platform::HostPathFromProgramPath(out, host));
    EXPECT_EQ(host, prefix.HostPath("drive_c/users/tester/appdata/roaming"));
    ASSERT_TRUE(platform::SpecialFolderPath(platform::kFolderCommonAppData, out));
    // Neither this folder nor the Windows folder below was created: both are answered by name
    // alone.
    EXPECT_EQ(out, "C:\\ProgramData");
    // The recycle bin has no path to give, so the call fails instead of inventing one.
    EXPECT_FALSE(platform::SpecialFolderPath(platform::kFolderRecycleBin, out));
    ASSERT_TRUE(platform::WindowsFolder(out));
    EXPECT_EQ(out, "C:\\windows");

    // Another user name finds the one profile the prefix has.
    env.Set("USER", "somebody-else");
    // Public also lies under users but must not be mistaken for the user's own profile.
    ASSERT_TRUE(platform::SpecialFolderPath(platform::kFolderDesktopDirectory, out));
    EXPECT_EQ(out, "C:\\users\\tester\\Desktop");
}

TEST(UserFolders, XdgFoldersWithoutAPrefix) {
    TempFolder home;
    fs::create_directories(home.HostPath("cfg"));
    std::ofstream(home.HostPath("cfg/user-dirs.dirs")) << "# written by a test\n"
                                                        << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                                        << "XDG_MUSIC_DIR=\"/srv/music\"\n";
    EnvironmentOverride env;
    env.Set("WINEPREFIX", home.HostPath("no-prefix-here").c_str());
    env.Set("HOME", home.Host().c_str());
    env.Set("XDG_CONFIG_HOME", home.HostPath("cfg").c_str());
    env.Set("XDG_DATA_HOME", nullptr);
    // The rest of the test means nothing if a prefix is found after all, so it stops here in that
    // case.
    ASSERT_TRUE(platform::WindowsPrefixFolder().empty());

    std::string out;
    ASSERT_TRUE(platform::SpecialFolderPath(platform::kFolderDocuments, out));
    // $HOME in the settings file is replaced by the home folder, while the absolute music path
    // below is taken as it stands and only changed to its Z: form.
    EXPECT_EQ(out, platform::ProgramPathFromHostPath(home.HostPath("Docs")));
    ASSERT_TRUE(platform::SpecialFolderPath(platform::kFolderMusic, out));
    EXPECT_EQ(out, "Z:\\srv\\music");
    ASSERT_TRUE(platform::SpecialFolderPath(platform::kFolderDesktop, out));
    // The settings file has no line for the desktop, so the name below the home folder is used.
    // Application data falls back to .local/share because XDG_DATA_HOME is unset.
    EXPECT_EQ(out, platform::ProgramPathFromHostPath(home.HostPath("Desktop")));
    ASSERT_TRUE(platform::SpecialFolderPath(platform::kFolderAppData, out));
    EXPECT_EQ(out, platform::ProgramPathFromHostPath(home.HostPath(".local/share")));
    EXPECT_FALSE(platform::WindowsFolder(out));
}

TEST(FileSystemInfo, FoldersSpaceTimesAndDrives) {
    TempFolder dir;
    EnvironmentOverride env;
    env.Set("TMPDIR", dir.Host().c_str());
    // The temporary folder ends in a backslash, which TempFolder's own program path lacks.
    EXPECT_EQ(platform::TemporaryFolder(), dir.Program() + "\\");
    env.Set("TMPDIR", nullptr);
    EXPECT_EQ(platform::TemporaryFolder(), "Z:\\tmp\\");

    std::string cwd;
    ASSERT_TRUE(platform::WorkingFolder(cwd));
    EXPECT_EQ(cwd, platform::ProgramPathFromHostPath(fs::current_path().string()));
    EXPECT_EQ(platform::CurrentDriveLetter(), cwd[0]);
    std::string other;
    ASSERT_TRUE(platform::WorkingFolderOfDrive('z', other));
    EXPECT_EQ(other, cwd);

    uint64_t freeBytes = 0;
    // None of the three levels exists yet; the free space must still be that of the disk they
    // would be made on.
    ASSERT_TRUE(platform::FreeDiskSpace(dir.Program("not\\made\\yet"), freeBytes));
    // Other processes write to the same disk meanwhile: compare within a margin.
    uint64_t expected = fs::space(dir.Host()).available;
    uint64_t margin = 256ull << 20;
    EXPECT_GT(freeBytes, 0u);
    EXPECT_LE(freeBytes, expected + margin);
    // The margin is added to the left side because these are unsigned numbers: subtracting it from
    // a smaller expected value would wrap round to a huge one.
    EXPECT_GE(freeBytes + margin, expected);

    std::ofstream(dir.HostPath("f")) << "x";
    platform::FileTimes times;
    ASSERT_TRUE(platform::QueryFileTimes(dir.Program("f"), times));
    EXPECT_GT(times.modified, 1500000000);
    // Kept apart because times is handed to further calls below, including ones that fail.
    const platform::FileTimes spelled = times;
    EXPECT_FALSE(platform::QueryFileTimes(dir.Program("missing"), times));
    // A name as spelled takes one stat, another case the look-up without case, a link is
    // followed: the same file answers the same times every way.
    fs::create_symlink(dir.HostPath("f"), dir.HostPath("link"));
    for (const char* name : {"F", "link", "LINK"}) {
        platform::FileTimes again;
        ASSERT_TRUE(platform::QueryFileTimes(dir.Program(name), again)) << name;
        EXPECT_EQ(again.modified, spelled.modified) << name;
        EXPECT_EQ(again.created, spelled.created) << name;
    }
    fs::create_symlink(dir.HostPath("gone"), dir.HostPath("dangling"));
    // Links are followed, so one whose target is missing counts as a missing file although the
    // link itself exists.
    EXPECT_FALSE(platform::QueryFileTimes(dir.Program("dangling"), times));
    // The second file was never made, yet its volume can be told from the folder.
    EXPECT_TRUE(platform::OnSameVolume(dir.Program("f"), dir.Program("g")));

    auto drives = platform::LogicalDrives();
    ASSERT_FALSE(drives.empty());
    // Relies on the order of the list: Z comes last, after drives a prefix may add.
    EXPECT_EQ(drives.back().letter, 'Z');
    for (const auto& d : drives) EXPECT_EQ(d.kind, platform::kDriveFixed);
    std::string label;
    EXPECT_FALSE(platform::VolumeLabel("Z:\\", label));
}

}  // namespace

namespace {

TEST(UserFolders, TheProgramsConfigurationFolderIsPerUser) {
    TempFolder home;
    EnvironmentOverride env;
    env.Set("WINEPREFIX", nullptr);
    env.Set("HOME", home.Host().c_str());
    struct Case {
        const char* configHome;  // null: unset
        std::string host;
    };
    // A relative XDG_CONFIG_HOME counts as unset, and a trailing slash must not lead to a doubled
    // one in the result.
    const Case cases[] = {
        {nullptr, home.Host() + "/.config/nq2keepall"},
        {"relative/ignored", home.Host() + "/.config/nq2keepall"},
        {"/xdg/config/", "/xdg/config/nq2keepall"},
    };
    for (const Case& c : cases) {
        env.Set("XDG_CONFIG_HOME", c.configHome);
        std::string out;
        ASSERT_TRUE(platform::ProgramConfigurationFolder(out)) << (c.configHome ? c.configHome : "unset");
        EXPECT_EQ(out, platform::ProgramPathFromHostPath(c.host)) << (c.configHome ? c.configHome : "unset");
    }
}

}  // namespace
