/*
 * Converts paths between the program's drive-letter form and the host's form, in both directions.
 * The drive table comes from the links in a prefix folder's dosdevices, so tests that need their
 * own drives build such a folder first and then point WINEPREFIX at it. Other tests use paths
 * below a temporary folder to check the look-up without case, and the last one holds that look-up
 * to the purely textual conversion.
 */
#include "platform/Drives.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Puts a prefix with drive links in place for one test and restores the environment.
class PrefixEnvironment {
public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
    // reload must follow the change, because the drive table is built from the variable. Build the
    // prefix folder and its links before constructing this.
    explicit PrefixEnvironment(const std::string& prefix) {
        if (const char* old = getenv("WINEPREFIX")) old_ = old, hadOld_ = true;
        setenv("WINEPREFIX", prefix.c_str(), 1);
        platform::ReloadDriveMappings();
    }
    // Reloads once more so that later tests don't see drives of a folder that is about to be
    // deleted.
    ~PrefixEnvironment() {
        if (hadOld_)
            setenv("WINEPREFIX", old_.c_str(), 1);
        else
            unsetenv("WINEPREFIX");
        platform::ReloadDriveMappings();
    }

private:
    std::string old_;
    // Tells a variable that was unset from one that was set but empty, so the destructor restores
    // either state.
    bool hadOld_ = false;
};

// A drive letter counts in either case, both separators are accepted, a trailing separator is
// kept, and a path with a leading separator but no drive resolves from the host root here.
TEST(Drives, HostPathsEnterAsZDriveAndGoBack) {
    EXPECT_EQ(platform::ProgramPathFromHostPath("/home/a"), "Z:\\home\\a");
    EXPECT_EQ(platform::ProgramPathFromHostPath("/"), "Z:\\");
    std::string host;
    ASSERT_TRUE(platform::HostPathFromProgramPath("Z:\\usr\\.\\lib\\..\\bin", host));
    EXPECT_EQ(host, "/usr/bin");
    ASSERT_TRUE(platform::HostPathFromProgramPath("z:/usr/bin/", host));
    EXPECT_EQ(host, "/usr/bin/");
    ASSERT_TRUE(platform::HostPathFromProgramPath("\\usr", host));
    EXPECT_EQ(host, "/usr");
}

TEST(Drives, DotComponentsAreLexicalInEveryForm) {
    const struct {
        const char* program;
        const char* host;
    } cases[] = {
        {"Z:\\usr\\.\\lib\\..\\bin", "/usr/bin"},
        {"Z:\\..\\..\\usr", "/usr"},
        {"\\usr\\no-such-folder\\..\\bin", "/usr/bin"},
        {"no-such-folder\\..\\name.txt", "name.txt"},
        {".\\no-such-folder\\.\\x\\..\\y", "no-such-folder/y"},
        {"..\\..\\a\\..\\b", "../../b"},
        {"a\\..\\..\\b", "../b"},
    };
    for (const auto& c : cases) {
        std::string host;
        ASSERT_TRUE(platform::HostPathFromProgramPath(c.program, host)) << c.program;
        EXPECT_EQ(host, c.host) << c.program;
    }
}

TEST(Drives, UnmappedDrivesAndUncPathsHaveNoHostForm) {
    // Declared before the environment so that it is destroyed after it; the drive table is
    // reloaded while the folder still exists.
    TempFolder empty;  // a prefix without drive links: only Z: exists
    PrefixEnvironment env(empty.Host());
    std::string host;
    EXPECT_FALSE(platform::HostPathFromProgramPath("Q:\\x", host));
    EXPECT_FALSE(platform::HostPathFromProgramPath("\\\\server\\share\\x", host));
}

TEST(Drives, PrefixDosDevicesAddDrives) {
    TempFolder prefix;
    fs::create_directories(prefix.HostPath("drive_c/users/Player/Documents"));
    fs::create_directories(prefix.HostPath("dosdevices"));
    fs::create_symlink("../drive_c", prefix.HostPath("dosdevices/c:"));
    fs::create_symlink("/dev/sda1", prefix.HostPath("dosdevices/c::"));  // raw device: ignored
    PrefixEnvironment env(prefix.Host());

    EXPECT_EQ(platform::WindowsPrefixFolder(), prefix.Host());
    std::string host;
    ASSERT_TRUE(platform::HostPathFromProgramPath("C:\\users\\Player", host));
    // The drive's host folder is the link's resolved target, so the expected path is built from
    // the canonical form of drive_c, not from dosdevices/c:.
    EXPECT_EQ(host, fs::canonical(prefix.HostPath("drive_c")).string() + "/users/Player");
    std::string canonicalDocs = fs::canonical(prefix.HostPath("drive_c/users/Player/Documents")).string();
    // The folder also lies under Z:, but the way back must prefer the more specific C: drive.
    EXPECT_EQ(platform::ProgramPathFromHostPath(canonicalDocs), "C:\\users\\Player\\Documents");
    int letters = 0;
    // Other drives are ignored. C and Z must add up to two, so the raw device link may not add a
    // second C.
    for (auto& d : platform::MappedDrives()) letters += (d.letter == 'C') + (d.letter == 'Z');
    EXPECT_EQ(letters, 2);
}

// Needs a host file system that tells case apart, since "Downloads" and "downloads" stand side by
// side at the end.
TEST(Drives, MissingNamesAreFoundWithoutCase) {
    TempFolder dir;
    fs::create_directories(dir.HostPath("Downloads/Sub"));
    std::ofstream(dir.HostPath("Downloads/Sub/X.PACKAGE")) << "x";

    std::string host;
    ASSERT_TRUE(platform::HostPathFromProgramPath(dir.Program("downloads\\sub\\x.package"), host));
    EXPECT_EQ(host, dir.HostPath("Downloads/Sub/X.PACKAGE"));
    // A name that does not exist in any case is kept as written, below the part that exists.
    ASSERT_TRUE(platform::HostPathFromProgramPath(dir.Program("DOWNLOADS\\new\\File.txt"), host));
    EXPECT_EQ(host, dir.HostPath("Downloads/new/File.txt"));
    // An exact match wins over one that differs only in case.
    fs::create_directories(dir.HostPath("downloads"));
    ASSERT_TRUE(platform::HostPathFromProgramPath(dir.Program("downloads"), host));
    EXPECT_EQ(host, dir.HostPath("downloads"));
}

// The first look-up may cache a listing without the file. The second must notice the new file with
// no reload in between.
TEST(Drives, ListingCacheFollowsChangesInTheFolder) {
    TempFolder dir;
    std::string host;
    ASSERT_TRUE(platform::HostPathFromProgramPath(dir.Program("readme.txt"), host));
    EXPECT_EQ(host, dir.HostPath("readme.txt"));
    std::ofstream(dir.HostPath("ReadMe.TXT")) << "x";
    ASSERT_TRUE(platform::HostPathFromProgramPath(dir.Program("readme.txt"), host));
    EXPECT_EQ(host, dir.HostPath("ReadMe.TXT"));
}

}  // namespace

// The look-up without case keeps names that exist in no case as written, so over such
// names it answers what the conversion as spelled must: the two are held to each other.
TEST(Drives, PathsAsSpelledMatchTheLookUpOverMissingNames) {
    TempFolder prefix;
    fs::create_directories(prefix.HostPath("drive_c"));
    fs::create_directories(prefix.HostPath("dosdevices"));
    fs::create_symlink("../drive_c", prefix.HostPath("dosdevices/c:"));
    // D: is the host root itself, so its cases try a drive whose folder is just a slash.
    fs::create_symlink("/", prefix.HostPath("dosdevices/d:"));
    PrefixEnvironment env(prefix.Host());

    std::string deep = "C:";
    // Each seven steps go down six folders and up one. 1500 steps are 214 such rounds and two more
    // names, which leaves 214 * 5 + 2 = 1072 levels.
    for (int i = 0; i < 1500; ++i) deep += i % 7 == 6 ? "\\.." : "\\Nq-deep";
    // A single name of 5000 characters, far beyond the 255 bytes that common file systems allow.
    std::string longName = "Z:\\" + std::string(5000, 'n') + "\\Nq-x";
    // The cases on Z:, D: and relative paths reach the real host, so the Nq- names must not exist
    // there in any case; otherwise the look-up could rightly change their spelling.
    const std::string cases[] = {
        "C:\\Nq-Folder\\Nq-File.package", "c:/Nq-Folder/./Nq-File", "C:\\Nq-a\\..\\Nq-b\\", "C:\\..\\..\\Nq-a",
        "C:", "C:\\", "c:\\\\Nq-a//\\Nq-b", "C:Nq-relative\\Nq-x", "C:\\Nq-a\\..", "C:\\Nq-a\\Nq-b\\..\\..\\..\\",
        "D:\\Nq-a", "d:\\..\\Nq-a\\..", "D:", "Z:\\Nq-a\\.\\Nq-B", "z:/", "\\Nq-a\\Nq-b", "/Nq-a/../Nq-c/",
        "Nq-rel\\Nq-x", "..\\..\\Nq-a\\..\\Nq-b", "Nq-a\\..\\..\\Nq-b", ".\\.", "..", "Nq-a\\..", "", "\\",
        "Q:\\Nq-a", "\\\\server\\share", "//server/share", deep, longName,
    };
    for (const std::string& program : cases) {
        std::string looked = "unchanged";
        std::string spelled = "unchanged";
        const bool lookedOk = platform::HostPathFromProgramPath(program, looked);
        // Both conversions must also agree on refusing, as for the unmapped Q: and the server
        // paths. The results are compared only when both succeed.
        ASSERT_EQ(platform::HostPathAsSpelled(program, spelled), lookedOk) << program;
        if (lookedOk) {
            EXPECT_EQ(spelled, looked) << program;
        }
    }
}
