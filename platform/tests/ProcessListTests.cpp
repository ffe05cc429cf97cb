// Finding another process by the program name on its command line, as a Windows program
// under Wine shows it.
#include "platform/ProcessList.h"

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
        EXPECT_TRUE(platform::AnyOtherProcessRuns(name));
        std::string upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(platform::AnyOtherProcessRuns(upper));
        // A name is matched whole, not as the end of a longer one.
        EXPECT_FALSE(platform::AnyOtherProcessRuns(name.substr(1)));
    }
    EXPECT_FALSE(platform::AnyOtherProcessRuns(name));
}
