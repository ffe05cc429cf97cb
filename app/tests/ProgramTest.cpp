// Runs the program's executable as a user would and checks what reaches the shell.
#include "tools/fixtureprefix/FixturePrefix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProgramRun {
    int status = -1;
    std::string output;
};

// An environment variable set (or, with no value, removed) for a scope, and put back as it
// was after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : mName(name) {
        const char* old = std::getenv(name);
        mHad = old != nullptr;
        if (old) mOld = old;
        if (value)
            Set(*value);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (mHad)
            setenv(mName, mOld.c_str(), 1);
        else
            unsetenv(mName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void Set(const std::string& value) { setenv(mName, value.c_str(), 1); }

private:
    const char* mName;
    bool mHad = false;
    std::string mOld;
};

// Starts an executable with its output (both streams) in outPath; 0 when it did not start.
pid_t Spawn(const char* path, std::vector<std::string> args, const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The program's window stays off the screen unless a run names no video driver (nullptr).
ProgramRun RunProgram(std::vector<std::string> args, const char* program = KR_PROGRAM_PATH,
                      const char* videoDriver = "dummy") {
    ScopedEnv driver("SDL_VIDEODRIVER", videoDriver ? std::optional<std::string>(videoDriver) : std::nullopt);
    std::string outPath = testing::TempDir() + "/program_out_" + std::to_string(getpid()) + ".txt";
    ProgramRun run;
    if (const pid_t pid = Spawn(program, std::move(args), outPath)) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream in(outPath);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    std::remove(outPath.c_str());
    return run;
}

// Every run sees a world of the test's making, never the machine's: a generated Windows
// prefix with the game, a home folder, the C language and a font folder of its own
// holding one font, named by a fontconfig file of its own.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "/program_world_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        ASSERT_TRUE(MakeFixturePrefix(mRoot + "/prefix", {}));
        std::filesystem::create_directories(mRoot + "/home");
        std::filesystem::create_directories(mRoot + "/runtime");
        std::filesystem::create_directories(mRoot + "/tmp");
        std::filesystem::create_directories(mRoot + "/fonts");
        std::filesystem::copy_file(kFont, mRoot + "/fonts/DejaVuSans.ttf");
        std::ofstream(mRoot + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << mRoot
                                             << "/fonts</dir>\n</fontconfig>\n";
        const std::pair<const char*, std::optional<std::string>> world[] = {
            {"WINEPREFIX", mRoot + "/prefix"},
            {"HOME", mRoot + "/home"},
            {"XDG_RUNTIME_DIR", mRoot + "/runtime"},
            {"TMPDIR", mRoot + "/tmp"},
            {"XDG_CONFIG_HOME", std::nullopt},
            {"XDG_DATA_HOME", std::nullopt},
            {"FONTCONFIG_FILE", mRoot + "/fonts.conf"},
            {"LANG", std::string("C")},
            {"LANGUAGE", std::nullopt},
            {"LC_ALL", std::nullopt},
            {"LC_MESSAGES", std::nullopt},
            {"LC_COLLATE", std::nullopt},
        };
        for (const auto& [name, value] : world) mWorld.emplace_back(name, value);
    }
    void TearDown() override {
        mWorld.clear();
        if (!mRoot.empty()) std::filesystem::remove_all(mRoot);
    }

    // A font of Debian's fonts-dejavu-core, which the set-up script installs.
    static constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string mRoot;
    std::list<ScopedEnv> mWorld;
};

}  // namespace

TEST_F(Program, StartsTicksQuitsAndShutsDownInReverseOrder) {
    ProgramRun run = RunProgram({});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("started, highest priority first: name map, component system, allocator, log, connection registry, "
                                      "message server, message-object server, debug display data, cheat system, timer, application directories, game resource manager, "
                                      "device window, buffer manager, graphics system, 2D drawing, input service, graphics application, clipboard, window manager, drag service, viewer windows, font system, scene graph, animation, debug console, control manager, property service, connection manager, input-method manager, game set-up, input-method windows, package metadata, frame clock, application, layout scripts, materials catalog, pattern catalog, part catalog, collection manager, face system, locale"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("ticked 60 times (15 idle passes)"), std::string::npos) << run.output;
    // The fonts of the machine's font folders (here the one font of the test's) are
    // registered at start-up.
    EXPECT_NE(run.output.find("font files: 1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("stopped, lowest priority first: locale, face system, collection manager, part catalog, pattern catalog, materials catalog, layout scripts, application, frame clock, package metadata, input-method windows, game set-up, input-method manager, connection manager, property service, "
                                      "control manager, debug console, animation, scene graph, font system, viewer windows, drag service, window manager, clipboard, graphics application, input service, 2D drawing, graphics system, buffer manager, device window, game resource manager, application directories, timer, cheat system, debug display data, message-object server, message server, "
                                      "connection registry, log, allocator, component system, name map\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
}

// A display the environment names but nobody serves: SDL quietly draws offscreen, and the
// program says so instead of running unseen.
TEST_F(Program, SaysWhenTheDisplayItIsGivenCannotBeOpened) {
    ScopedEnv display("DISPLAY", std::string(":65000"));
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    // SDL's video start loads the session bus client, whose leaks are not the program's.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    ScopedEnv leaks("LSAN_OPTIONS", std::string(lsan ? lsan : "") + ":suppressions=" KR_LSAN_SUPPRESSIONS);
    ProgramRun run = RunProgram({}, KR_PROGRAM_PATH, nullptr);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("window: no display (DISPLAY :65000 cannot be opened); windows are kept offscreen\n"),
              std::string::npos)
        << run.output;
}

TEST_F(Program, ExitCodeMinusOneReachesTheShellAs255) {
    EXPECT_EQ(RunProgram({"-ticks:3", "-exitcode:-1"}).status, 255);
    EXPECT_EQ(RunProgram({"-ticks:3", "-exitcode:7"}).status, 7);
    ProgramRun failed = RunProgram({"/failstart"});
    EXPECT_EQ(failed.status, 255);
    EXPECT_NE(failed.output.find("stopped, lowest priority first"), std::string::npos) << failed.output;
}

TEST_F(Program, PrintsTheGameAndUserDataFoldersOfThePrefix) {
    std::string pattern = testing::TempDir() + "/program_prefix_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    ASSERT_TRUE(MakeFixturePrefix(pattern, {"--packs", "Zums2EP1.exe,Zums2EP2.exe"}));
    ProgramRun run, without;
    {
        ScopedEnv prefix("WINEPREFIX", pattern);
        run = RunProgram({"-ticks:2"});
        prefix.Set(pattern + "/missing");
        without = RunProgram({"-ticks:2"});
    }
    std::filesystem::remove_all(pattern);

    EXPECT_EQ(run.status, 0) << run.output;
    const std::string games = "C:/Program Files (x86)/Zeb Games/";
    EXPECT_NE(run.output.find("game data folders (active Zums2EP2.exe): " + games + "The Zums 2/NQData/, " + games +
                              "The Zums 2 University/NQData/, " + games + "The Zums 2 Nightlife/NQData/\n"),
              std::string::npos)
        << run.output;
    const std::string user = "C:/users/tester/Documents/Zeb Games/The Zums 2/";
    EXPECT_NE(run.output.find("user data folder: " + user + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("content folders: " + user + "Teleport/, " + user + "Downloads/, " + user +
                              "SavedZums/\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(without.output.find("the game is not installed\n"), std::string::npos) << without.output;
}

namespace {

// Starts the program, waits (bounded) until it has started, crashes it with SIGSEGV and
// returns its exit status and output.
ProgramRun CrashRunningProgram(std::vector<std::string> args) {
    ScopedEnv driver("SDL_VIDEODRIVER", std::string("dummy"));
    std::string outPath = testing::TempDir() + "/program_crash_" + std::to_string(getpid()) + ".txt";
    ProgramRun run;
    if (const pid_t pid = Spawn(KR_PROGRAM_PATH, std::move(args), outPath)) {
        auto output = [&] {
            std::ifstream in(outPath);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        };
        for (int i = 0; i < 6000 && output().find("started, highest priority first") == std::string::npos; ++i)
            usleep(10000);
        kill(pid, SIGSEGV);
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.output = output();
    }
    std::remove(outPath.c_str());
    return run;
}

std::vector<std::filesystem::path> ReportsBelow(const std::string& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("The Zums 2 Keepall ", 0) == 0 && entry.path().extension() == ".txt") found.push_back(entry.path());
    }
    return found;
}

}  // namespace

// A crash leaves an exception report in the user-data folder and tells the user, unless
// "quietCrash" is given; the process ends with -1.
TEST_F(Program, ACrashLeavesAnExceptionReportInTheUserDataFolder) {
    std::string pattern = testing::TempDir() + "/program_crash_prefix_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    ASSERT_TRUE(MakeFixturePrefix(pattern, {}));
    std::optional<ScopedEnv> prefix(std::in_place, "WINEPREFIX", pattern);
    ProgramRun told = CrashRunningProgram({"-ticks:0"});
    const std::string userData = pattern + "/drive_c/users/tester/Documents/Zeb Games/The Zums 2";
    std::vector<std::filesystem::path> reports = ReportsBelow(userData);
    std::string report;
    if (!reports.empty()) {
        std::ifstream in(reports[0]);
        std::stringstream text;
        text << in.rdbuf();
        report = text.str();
    }
    ProgramRun quiet = CrashRunningProgram({"-ticks:0", "-quietCrash"});
    const size_t reportCount = ReportsBelow(userData).size();
    prefix.reset();
    std::filesystem::remove_all(pattern);

    EXPECT_EQ(told.status, 255) << told.output;
    ASSERT_EQ(reports.size(), 1u) << told.output;
    EXPECT_NE(report.find("Exception code: 0xC0000005 (-1073741819) ACCESS_VIOLATION.\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Application/module version name: The Zums 2 Keepall\r\n"), std::string::npos) << report;
    EXPECT_NE(told.output.find("An exception report was written to:"), std::string::npos) << told.output;
    EXPECT_NE(told.output.find("The Zums 2 Keepall "), std::string::npos) << told.output;
    EXPECT_EQ(quiet.status, 255) << quiet.output;
    EXPECT_EQ(quiet.output.find("An exception report was written to:"), std::string::npos) << quiet.output;
    EXPECT_EQ(reportCount, 2u);
}

namespace {

// Runs packtool with args (its output dropped); true when it exits with 0.
bool RunPackTool(std::vector<std::string> args) {
    int status = -1;
    if (const pid_t pid = Spawn(KR_PACKTOOL_PATH, std::move(args), "/dev/null")) waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A package at path holding count small records of one group, written by packtool.
bool WritePackage(const std::string& path, uint32_t group, int count) {
    const std::string records = path + ".records";
    std::filesystem::create_directories(records);
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/53545223-%08x-%08x.bin", group, 0x80u + unsigned(i));
        std::ofstream(records + name) << "record " << i;
    }
    const bool written = RunPackTool({"create", path, records, "--replace"});
    std::filesystem::remove_all(records);
    return written;
}

}  // namespace

// Every package in the user-data folder, also in sub-folders, is opened through the game
// resource manager at start-up, whatever the case of its extension; other files are not.
// The prefix's "Thumbnails" folder is opened as a folder of files. A package of a content
// folder is registered but not read there: the item reader reads it, once.
TEST_F(Program, OpensThePackagesOfTheUserDataFolderAtStartUp) {
    std::string pattern = testing::TempDir() + "/program_packages_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    ASSERT_TRUE(MakeFixturePrefix(pattern, {}));
    const std::string userData = pattern + "/drive_c/users/tester/Documents/Zeb Games/The Zums 2";
    std::filesystem::create_directories(userData + "/Projects/Deep");
    ASSERT_TRUE(WritePackage(userData + "/Projects/First.package", 0x7f000001, 3));
    ASSERT_TRUE(WritePackage(userData + "/Projects/Deep/Second.PACKAGE", 0x7f000002, 5));
    ASSERT_TRUE(WritePackage(userData + "/NotAPackage.bin", 0x7f000003, 2));
    std::filesystem::create_directories(userData + "/Downloads/Deep");
    ASSERT_TRUE(WritePackage(userData + "/Downloads/Deep/Content.package", 0x7f000004, 4));
    ProgramRun run;
    {
        ScopedEnv prefix("WINEPREFIX", pattern);
        run = RunProgram({"-ticks:2"});
    }
    std::filesystem::remove_all(pattern);

    EXPECT_EQ(run.status, 0) << run.output;
    const std::string user = "C:/users/tester/Documents/Zeb Games/The Zums 2/";
    // The user's three, and the program's own text and interface packages of its data folder.
    EXPECT_NE(run.output.find("resource segments: 6\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("KPData/Res/Text/ukat.package: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("KPData/Res/Packages/KPUI.package: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  " + user + "Thumbnails/: 0 records\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  " + user + "Projects/First.package: 3 records\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  " + user + "Projects/Deep/Second.PACKAGE: 5 records\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("NotAPackage"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  " + user + "Downloads/Deep/Content.package: read with the content items\n"),
              std::string::npos)
        << run.output;
}

namespace {

// A product's content registry holding only its version record (format 1, then the three
// numbers, little-endian), written by packtool.
bool WriteContentRegistry(const std::string& path, uint32_t first, uint16_t second, uint16_t third) {
    const std::string records = path + ".records";
    std::filesystem::create_directories(records);
    std::string bytes;
    auto put = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bytes += char((value >> (8 * i)) & 0xff);
    };
    put(1, 4);
    put(first, 4);
    put(second, 2);
    put(third, 2);
    std::ofstream(records + "/cdb467b8-00000001-00000001.bin", std::ios::binary) << bytes;
    const bool written = RunPackTool({"create", path, records, "--replace"});
    std::filesystem::remove_all(records);
    return written;
}

}  // namespace

// At start-up on the prefix the game set-up service reads the edition from "Region" and
// the versions of the installed packs from their content registries (not the base game's).
TEST_F(Program, ReportsTheEditionAndThePackVersions) {
    std::string pattern = testing::TempDir() + "/program_setup_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    ASSERT_TRUE(MakeFixturePrefix(pattern, {"--packs", "Zums2EP1.exe,Zums2EP2.exe", "--region", "JP"}));
    const std::string games = pattern + "/drive_c/Program Files (x86)/Zeb Games/";
    ASSERT_TRUE(WriteContentRegistry(games + "The Zums 2/NQData/Res/ContentRegistry", 1, 0, 0));
    ASSERT_TRUE(WriteContentRegistry(games + "The Zums 2 University/NQData/Res/ContentRegistry", 2, 1, 3));
    ASSERT_TRUE(WriteContentRegistry(games + "The Zums 2 Nightlife/NQData/Res/ContentRegistry", 3, 0, 7));
    ProgramRun run, bare;
    {
        ScopedEnv prefix("WINEPREFIX", pattern);
        run = RunProgram({"-ticks:2"});
        // Without an installed game there is no edition and no pack.
        prefix.Set(pattern + "/missing");
        bare = RunProgram({"-ticks:2"});
    }
    std::filesystem::remove_all(pattern);

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("edition: JP (5)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pack versions: 2.1.3,3.0.7\n"), std::string::npos) << run.output;
    EXPECT_NE(bare.output.find("edition: US by default (0)\n"), std::string::npos) << bare.output;
    EXPECT_NE(bare.output.find("pack versions: (none)\n"), std::string::npos) << bare.output;
}

namespace {

// The program in a folder of the test's own, beside an "NQ2Keepall.ini" with the given
// text: a hard link to the built executable (a copy where no link can be made).
std::string ProgramInFolder(const std::string& folder, const std::string& ini) {
    std::filesystem::create_directories(folder);
    const std::string program = folder + "/NQ2Keepall";
    std::error_code error;
    std::filesystem::create_hard_link(KR_PROGRAM_PATH, program, error);
    if (error) std::filesystem::copy_file(KR_PROGRAM_PATH, program, error);
    std::ofstream(folder + "/NQ2Keepall.ini") << ini;
    return error ? std::string() : program;
}

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

}  // namespace

// The configuration folder is "Res/KPConfig/" of the data folder that the ini file names:
// start-up fills the property service from its "globalProps.xml" and runs its
// "LogSettings.cheat", whose file reporter appears in the user's Logs folder.
TEST_F(Program, ReadsItsConfigurationFolderAtStartUp) {
    const std::string data = mRoot + "/data";
    std::filesystem::create_directories(data + "/Res/KPConfig");
    for (const char* name :
         {"globalProps.xml", "savedProps.txt", "userSavedProps.txt", "LogSettings.cheat", "Graphics Rules.zgr"})
        std::filesystem::copy_file(std::string(KR_DATA_DIR) + "/Config/" + name, data + "/Res/KPConfig/" + name);
    const std::string program = ProgramInFolder(mRoot + "/tool", "[Directories]\nGameDataDir=Z:" + data + "/\n");
    ASSERT_FALSE(program.empty());
    ProgramRun run = RunProgram({"-ticks:2"}, program.c_str());
    const std::string logs = mRoot + "/prefix/drive_c/users/tester/Documents/Zeb Games/The Zums 2/Logs";

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("properties: 6 from Z:" + data + "/Res/KPConfig/\n"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::is_regular_file(logs + "/ContentBrowserLog.txt")) << run.output;
}

// The language: the switch "l" names it; else the game's registry number, through the
// game's table; else the language the environment names, and English when it names none.
TEST_F(Program, ChoosesItsLanguageFromTheSwitchTheRegistryOrTheEnvironment) {
    struct Case {
        const char* registry;  // the game's "Language", "-" for none
        const char* lcAll;
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {"-", "de_DE.UTF-8", {}, "language: German\nlanguage number 4 from the locale's default\n"},
        {"-", "C", {}, "language: English\nlanguage number 1 from the locale's default\n"},
        {"21", "de_DE.UTF-8", {}, "language number 19 from the game's registry\n"},
        {"12", "C", {}, "language number -1 from the game's registry\n"},
        {"1", "C", {"-l:German"}, "language: German\nlanguage number 4 from the switch\n"},
        {"3", "C", {"-l:Klingon"}, "language: German\nlanguage number 4 from the game's registry\n"},
    };
    for (const Case& c : cases) {
        const std::string prefix = mRoot + "/prefix-" + c.registry;
        if (!std::filesystem::exists(prefix)) ASSERT_TRUE(MakeFixturePrefix(prefix, {"--language", c.registry}));
        ScopedEnv world("WINEPREFIX", prefix);
        ScopedEnv language("LC_ALL", std::string(c.lcAll));
        std::vector<std::string> args = c.args;
        args.push_back("-ticks:1");
        const ProgramRun run = RunProgram(args);
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.registry << " " << c.lcAll << run.output;
    }
}

// With an ini file naming a data folder of the test's making, start-up reads the ini's
// extra switches, creates the user-data folder from the data folder's template and opens
// the segments of its resource configuration, dropping the entries that cannot open.
TEST_F(Program, SetsItselfUpFromItsIniFileAndDataFolder) {
    const std::string data = mRoot + "/data";
    std::filesystem::create_directories(data + "/Res");
    ASSERT_TRUE(WritePackage(data + "/Res/Own Texts.package", 0x7f000010, 4));
    WriteText(data + "/Sys/KPReleaseResources.ini",
              "[ResourceFactories]\n0xEBFEE33F=0xEBFEEC33\n"
              "[DBSegments]\nBEGIN_GROUP=1\n0x10=0x086D4A89;%DataDirectory%Res/Own Texts.package\n"
              "0x11=0x086D4A89;%DataDirectory%Res/Missing.package\nzz=0x086D4A89;x\nEND_GROUP=1\n");
    WriteText(data + "/Sys/KPResources.ini", "[DBSegments]\n0x12=0x086D4A89;%DataDirectory%Res/Own Texts.package\n");
    std::filesystem::create_directories(data + "/Res/KPConfig");
    std::filesystem::copy_file(std::string(KR_DATA_DIR) + "/Config/Graphics Rules.zgr",
                               data + "/Res/KPConfig/Graphics Rules.zgr");
    WriteText(data + "/Res/UserData/Config/userStartup.cheat", "template startup");
    WriteText(data + "/Res/UserData/TarvoTerrains/Hills/hills.package", "template hills");
    const std::string program = ProgramInFolder(
        mRoot + "/tool", "[CommandLine]\nAppend=-IME:Off -ticks:2\n[Directories]\nGameDataDir=Z:" + data + "\n");
    ASSERT_FALSE(program.empty());
    const std::string user = mRoot + "/prefix/drive_c/users/tester/Documents/Zeb Games/The Zums 2";
    WriteText(user + "/Config/userStartup.cheat", "the user's own");
    const ProgramRun run = RunProgram({}, program.c_str());

    EXPECT_EQ(run.status, 0) << run.output;
    const std::string lines[] = {
        "data folder: Z:" + data + "/\n",
        "user data folder: C:/users/tester/Documents/Zeb Games/The Zums 2/\n",
        "user data files installed: 1\n",
        "resource configuration: Z:" + data + "/Sys/KPReleaseResources.ini (6 entries)\n",
        "language: English\n",
        "resource factories: 1\n",
        "segment opened: Z:" + data + "/Res/Own Texts.package\n",
        "configuration entry dropped: segment 0x00000011: \"Z:" + data + "/Res/Missing.package\" does not open",
        "configuration entry dropped: segment id \"zz\"",
        "input methods: off\n",
        "ticked 2 times",
    };
    for (const std::string& line : lines) EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    EXPECT_EQ(run.output.find("0x00000012"), std::string::npos) << run.output;
    std::ifstream config(user + "/Config/userStartup.cheat");
    std::stringstream text;
    text << config.rdbuf();
    EXPECT_EQ(text.str(), "the user's own");
    EXPECT_TRUE(std::filesystem::is_regular_file(user + "/TarvoTerrains/Hills/hills.package"));
}

// The game's lock and the tool's own, held by other processes, are seen at start-up, and so
// is a game whose mutex lives inside Wine: a process that runs the game's executable.
TEST_F(Program, SeesTheLocksThatOtherProcessesHold) {
    auto lockFile = [&](const char* encoded) {
        const std::string path = mRoot + "/runtime/KRMutex-" + encoded + ".lock";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    };
    const ProgramRun free = RunProgram({"-ticks:1"});
    const int game = lockFile("Global%5CThe%20Zums%202");
    const int own = lockFile("Global%5CThe%20Zums%202%20Keepall");
    const ProgramRun held = RunProgram({"-ticks:1"});
    close(game);
    close(own);
    ProgramRun wine;
    {
        std::vector<std::string> args = {"C:\\Program Files (x86)\\Zeb Games\\The Zums 2\\TZ\\Bin\\Zums2.exe", "30"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t sleeper = 0;
        ASSERT_EQ(posix_spawn(&sleeper, "/bin/sleep", nullptr, nullptr, argv.data(), environ), 0);
        wine = RunProgram({"-ticks:1"});
        kill(sleeper, SIGKILL);
        waitpid(sleeper, nullptr, 0);
    }
    EXPECT_NE(wine.output.find("running elsewhere: sibling tool no, game yes, another copy no\n"), std::string::npos)
        << wine.output;
    EXPECT_NE(free.output.find("running elsewhere: sibling tool no, game no, another copy no\n"), std::string::npos)
        << free.output;
    EXPECT_NE(held.output.find("running elsewhere: sibling tool no, game yes, another copy yes\n"), std::string::npos)
        << held.output;
}

// The user-data folder is named after the game's "DisplayName", and "The Zums 2" without
// one.
TEST_F(Program, NamesTheUserDataFolderAfterTheGamesDisplayName) {
    const std::pair<const char*, const char*> cases[] = {{"-", "The Zums 2"}, {"Die Zums 2", "Die Zums 2"}};
    for (const auto& [displayName, folder] : cases) {
        const std::string prefix = mRoot + "/prefix-" + folder;
        ASSERT_TRUE(MakeFixturePrefix(prefix, {"--display-name", displayName}));
        ScopedEnv world("WINEPREFIX", prefix);
        const ProgramRun run = RunProgram({"-ticks:1"});
        const std::string user = std::string("C:/users/tester/Documents/Zeb Games/") + folder + "/";
        EXPECT_NE(run.output.find("user data folder: " + user + "\n"), std::string::npos) << displayName << run.output;
        EXPECT_TRUE(std::filesystem::is_directory(prefix + "/drive_c/users/tester/Documents/Zeb Games/" + folder +
                                                  "/Logs"))
            << displayName;
    }
}

// Beside the game, its sibling tool or a running copy, or without the game, the tool says
// why in a box titled with its name and ends with -1; the later reason wins.
TEST_F(Program, RefusesToStartBesideTheGameItsSiblingOrACopyAndWithoutTheGame) {
    const std::string game = "Global%5CThe%20Zums%202";
    const std::string sibling = "Global%5CThe%20Zums%202%20Formary";
    const std::string own = "Global%5CThe%20Zums%202%20Keepall";
    const struct {
        std::vector<std::string> locks;
        bool installed;
        const char* text;
    } cases[] = {
        {{game}, true, "The game is running. Close it, then start the content browser again."},
        {{sibling}, true, "Another tool of the game is running. Close it, then start the content browser again."},
        {{game, sibling}, true, "The game is running. Close it, then start the content browser again."},
        // A running copy holds the sibling's lock as well as its own.
        {{own, sibling}, true, "The content browser is already running."},
        {{}, false, "The game is not installed on this computer."},
    };
    for (const auto& c : cases) {
        std::vector<int> held;
        for (const std::string& lock : c.locks) {
            const std::string path = mRoot + "/runtime/KRMutex-" + lock + ".lock";
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
            held.push_back(fd);
        }
        std::optional<ScopedEnv> missing;
        if (!c.installed) missing.emplace("WINEPREFIX", mRoot + "/missing");
        const ProgramRun run = RunProgram({"-ticks:5"});
        for (int fd : held) close(fd);
        EXPECT_EQ(run.status, 255) << c.text << run.output;
        EXPECT_NE(run.output.find(std::string("refused to start: ") + c.text + "\n"), std::string::npos)
            << c.text << run.output;
        // The box, answered by its default button with no display to show it on.
        EXPECT_NE(run.output.find(std::string("[message box] The Zums 2 Keepall\n") + c.text + "\n"),
                  std::string::npos)
            << c.text << run.output;
        EXPECT_EQ(run.output.find("loading screen"), std::string::npos) << run.output;
    }
}

// Without content files the first tick sees the end of the list and the second switches;
// the loading screen sits centred on the 792 x 566 client area.
TEST_F(Program, WithoutContentTheMainMenuStateComesAtTheSecondTick) {
    const ProgramRun run = RunProgram({"-ticks:4"});
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line : {"product name: The Zums 2 Keepall\n", "loading screen at (-4, -17), bar of 400 pixels\n",
                             "content files: 0\n", "main menu state after 2 ticks\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

namespace {

// The text of a file, or empty when it cannot be read.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The one file of the folder whose name ends in the suffix; empty when there is none or more.
std::string OnlyFileEndingIn(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path().string());
    }
    return found.size() == 1 ? found.front() : std::string();
}

constexpr const char* kUserLogs = "/prefix/drive_c/users/tester/Documents/Zeb Games/The Zums 2/Logs";

}  // namespace

// The program's own "Graphics Rules.zgr" recognises the stand-in adapter and chooses its
// options; the device is made in the window's size on the adapter that passed, and the
// configuration log in the user's Logs folder tells what the script chose.
TEST_F(Program, OpensItsDeviceThroughItsGraphicsConfiguration) {
    const ProgramRun run = RunProgram({"-ticks:2"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("graphics device 0 in the window: opened in display mode 792x566x0x0\n"), std::string::npos)
        << run.output;

    const std::string log = OnlyFileEndingIn(mRoot + kUserLogs, "-config-log.txt");
    ASSERT_FALSE(log.empty()) << run.output;
    const std::string text = ReadWholeFile(log);
    EXPECT_NE(text.find("\r\nRecognised: KR Software KR Software Rasterizer\r\n"), std::string::npos) << text;
    const std::string device0 =
        "Device 0\r\n--------\r\n\r\n"
        "Options\r\n-------\r\n"
        "uintProp AntiAliasing 0 #default: 0\r\n"
        "uintProp RenderStrategy 0 #default: 0\r\n\r\n"
        "Option properties\r\n-----------------\r\n"
        "uintProp   antialiasingSupport 0\r\n"
        "uintProp   dynamicRenderStrategy 0\r\n"
        "uintProp   optionAntiAliasing 0\r\n"
        "uintProp   optionRenderStrategy 0\r\n"
        "sintProp   activeDeviceNum 0\r\n\r\n"
        "Device properties\r\n-----------------\r\n"
        "boolProp   disableTexMemEstimateAdjustment true\r\n"
        "boolProp   queriesOK true\r\n"
        "uintProp   configParserErrorCode 0\r\n\r\n";
    const size_t at = text.find("\r\nDevice 0\r\n");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at + 2), device0);
}

// Without a script, with a damaged one or with one that never reports success, no adapter
// is configured: the start fails with exit code -1, the user is told, the error output says
// why and the program's log holds the script's error.
TEST_F(Program, WithoutAUsableGraphicsConfigurationTheStartFailsAndSaysWhy) {
    struct sCase {
        const char* name;
        const char* script;  // null: no "Graphics Rules.zgr"
        const char* reason;
        const char* logged;  // in the program's log; null: nothing asked
    };
    const sCase cases[] = {
        {"missing", nullptr, "\"Graphics Rules.zgr\" is in none of the configuration folders: Z:", nullptr},
        {"a property before any setting",
         "option AntiAliasing\n    uintProp antialiasingSupport 1\nend\nuintProp configParserErrorCode 0\n",
         "none of the 1 adapters passed Z:", "Problem parsing config file for device num: 0, "},
        {"no result code", "logSystemInfo \"nothing else\"\n", "none of the 1 adapters passed Z:",
         "Problem parsing config file"},
    };
    for (const sCase& c : cases) {
        const std::string world = mRoot + "/" + c.name;
        const std::string data = world + "/data";
        std::filesystem::create_directories(data + "/Res/KPConfig");
        for (const char* name : {"globalProps.xml", "savedProps.txt", "userSavedProps.txt", "LogSettings.cheat"})
            std::filesystem::copy_file(std::string(KR_DATA_DIR) + "/Config/" + name, data + "/Res/KPConfig/" + name);
        if (c.script) WriteText(data + "/Res/KPConfig/Graphics Rules.zgr", c.script);
        const std::string program = ProgramInFolder(world + "/tool", "[Directories]\nGameDataDir=Z:" + data + "/\n");
        ASSERT_FALSE(program.empty()) << c.name;
        std::filesystem::remove(mRoot + kUserLogs + "/ContentBrowserLog.txt");
        const ProgramRun run = RunProgram({"-ticks:2"}, program.c_str());

        EXPECT_EQ(run.status, 255) << c.name << run.output;
        EXPECT_NE(run.output.find(std::string("no graphics device: ") + c.reason), std::string::npos)
            << c.name << run.output;
        EXPECT_NE(run.output.find("[message box]"), std::string::npos) << c.name << run.output;
        EXPECT_EQ(run.output.find("loading screen"), std::string::npos) << c.name << run.output;
        if (c.logged)
            EXPECT_NE(ReadWholeFile(mRoot + kUserLogs + "/ContentBrowserLog.txt").find(c.logged), std::string::npos)
                << c.name;
    }
}

// The debug console is a service from the start, hidden; its window is built once the
// program's window and device exist, and it stays hidden until asked for.
TEST_F(Program, MakesItsDebugConsoleHiddenAndBuildsItsWindow) {
    const ProgramRun run = RunProgram({"-ticks:2"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("debug console: window built, hidden\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("debug console: no"), std::string::npos) << run.output;
}

// The program's own graphics configuration forces the software device when the command
// line asks for it through "softwareRendering" or "cardConfig" 1; otherwise the system's
// Direct3D draws.
TEST_F(Program, DrawsThroughTheSoftwareDeviceWhenTheCommandLineAsksForIt) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "the system's Direct3D device"},
        {{"-softwareRendering"}, "the software device"},
        {{"-cardConfig:1"}, "the software device"},
        {{"-cardConfig:2"}, "the system's Direct3D device"},
        {{"-cardConfig:2", "-softwareRendering"}, "the software device"},
    };
    for (const auto& [switches, kind] : cases) {
        std::vector<std::string> args = switches;
        args.push_back("-ticks:2");
        const ProgramRun run = RunProgram(args);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(std::string("graphics device 0 draws through ") + kind + "\n"), std::string::npos)
            << (switches.empty() ? "" : switches[0]) << run.output;
    }
}
