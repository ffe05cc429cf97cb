// Finding another process by the program name on its command line, as a Windows program
// under Wine shows it.
#include "platform/ProcessList.h"

#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// "sleep" started with a first argument of our choosing; killed and reaped at the end.
class Sleeper {
public:
    explicit Sleeper(std::string first) {
        std::vector<std::string> args = {std::move(first), "30"};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, "/bin/sleep", nullptr, nullptr, argv.data(), environ) != 0) mPid = 0;
    }
    ~Sleeper() {
        if (mPid <= 0) return;
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    bool Started() const { return mPid > 0; }
    pid_t Pid() const { return mPid; }

private:
    pid_t mPid = 0;
};

}  // namespace

TEST(ProcessList, FindsAProgramByItsWindowsPathWithoutCase) {
    const std::string name = "KRProcessListProbe" + std::to_string(getpid()) + ".exe";
    EXPECT_FALSE(platform::AnyOtherProcessRuns(name));
    {
        Sleeper sleeper("C:\\Program Files\\Zeb Games\\" + name);
        ASSERT_TRUE(sleeper.Started());
        const std::string procFile = "/proc/" + std::to_string(sleeper.Pid()) + "/cmdline";
        // The child's own entry must show its command line before the search can find it; a
        // sandbox that mounts the /proc of another pid namespace has no such entry.
        if (!testsupport::WaitUntil([&] {
                return testsupport::ReadHostFile(procFile).find(name) != std::string::npos;
            }))
            GTEST_SKIP() << procFile << " does not show our own child, it reads \""
                         << testsupport::ReadHostFile(procFile) << "\": this /proc is not our pid namespace's";
        EXPECT_TRUE(platform::AnyOtherProcessRuns(name)) << "cmdline of the child: " << testsupport::ReadHostFile(procFile);
        std::string upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(platform::AnyOtherProcessRuns(upper));
        // A name is matched whole, not as the end of a longer one.
        EXPECT_FALSE(platform::AnyOtherProcessRuns(name.substr(1)));
    }
    EXPECT_FALSE(platform::AnyOtherProcessRuns(name));
}

// A program of another Wine prefix runs in another installation: it does not count.
TEST(ProcessList, APrefixOfItsOwnKeepsAProgramApart) {
    const std::string name = "KRProcessListOther" + std::to_string(getpid()) + ".exe";
    const char* old = std::getenv("WINEPREFIX");
    const std::string kept = old ? old : "";
    setenv("WINEPREFIX", "/nonexistent/other-prefix", 1);
    Sleeper sleeper("C:\\Games\\" + name);
    if (old)
        setenv("WINEPREFIX", kept.c_str(), 1);
    else
        unsetenv("WINEPREFIX");
    ASSERT_TRUE(sleeper.Started());
    const std::string procFile = "/proc/" + std::to_string(sleeper.Pid()) + "/cmdline";
    if (!testsupport::WaitUntil([&] { return testsupport::ReadHostFile(procFile).find(name) != std::string::npos; }))
        GTEST_SKIP() << procFile << ": this /proc is not our pid namespace's";
    EXPECT_FALSE(platform::AnyOtherProcessRuns(name));
    setenv("WINEPREFIX", "/nonexistent/other-prefix", 1);
    EXPECT_TRUE(platform::AnyOtherProcessRuns(name));
    if (old)
        setenv("WINEPREFIX", kept.c_str(), 1);
    else
        unsetenv("WINEPREFIX");
}
