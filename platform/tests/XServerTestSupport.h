#pragma once
// A private X server for tests that show windows for real, and bounded runs of the X
// tools (xdotool, xwd) that look at them.
#include "platform/Clock.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace xservertest {

namespace pf = platform;

inline bool OnPath(const char* program) {
    const char* path = getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        std::string candidate = paths.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a command (through timeout(1), so it cannot hang) and answers its output; the
// status is -1 when it could not run.
inline int RunBounded(std::vector<std::string> args, std::string* output) {
    args.insert(args.begin(), {"timeout", "10"});
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while (started && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    close(pipeFds[0]);
    if (output) *output = text;
    if (!started) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private X server on a display number it picks itself; stopped when the object goes.
class PrivateXServer {
public:
    PrivateXServer() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The reading end closes first: it may be descriptor 3 itself.
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
        if (posix_spawnp(&mPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) mPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd ready{pipeFds[0], POLLIN, 0};
        const uint64_t deadline = pf::MonotonicMilliseconds() + 20000;
        while (mPid && pf::MonotonicMilliseconds() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&ready, 1, 200) <= 0) continue;
            char buffer[32];
            ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
            if (got <= 0) break;
            number.append(buffer, size_t(got));
        }
        close(pipeFds[0]);
        if (number.find('\n') != std::string::npos) mDisplay = ":" + number.substr(0, number.find('\n'));
    }
    ~PrivateXServer() {
        if (mPid == 0) return;
        kill(mPid, SIGTERM);
        const uint64_t deadline = pf::MonotonicMilliseconds() + 5000;
        int status = 0;
        while (waitpid(mPid, &status, WNOHANG) == 0) {
            if (pf::MonotonicMilliseconds() > deadline) {
                kill(mPid, SIGKILL);
                waitpid(mPid, &status, 0);
                break;
            }
            poll(nullptr, 0, 20);
        }
    }
    const std::string& Display() const { return mDisplay; }

private:
    pid_t mPid = 0;
    std::string mDisplay;
};

}  // namespace xservertest
