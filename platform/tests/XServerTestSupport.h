#pragma once
// A private X server for tests that show windows for real, and bounded runs of the X
// tools (xdotool, xwd) that look at them.
#include "platform/Clock.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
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

// xdotool reads the text it types in the locale it runs in: a UTF-8 one, whatever
// locale the test itself was started in.
inline int TypeText(const std::string& utf8, int delayMillis) {
    return RunBounded({"env", "LC_ALL=C.UTF-8", "xdotool", "type", "--delay", std::to_string(delayMillis), utf8},
                      nullptr);
}

// The code points of UTF-8 text (empty when it is not well formed).
inline std::vector<uint32_t> CodePointsOf(const std::string& utf8) {
    std::vector<uint32_t> points;
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t lead = uint8_t(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > utf8.size()) return {};
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const uint8_t trail = uint8_t(utf8[i + k]);
            if ((trail >> 6) != 2) return {};
            point = (point << 6) | (trail & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

// Gives every non-ASCII character of the text a key of its own on the server's
// keyboard (spare keycodes, from the top). Without one, xdotool binds a scratch
// keycode for the single keystroke and unbinds it right after; a client that looks
// the key up later than that (a busy sanitized test does) finds no symbol and gets no
// text. Call it while the client under test is connected: Xvfb resets its keyboard
// when its last client leaves.
inline bool GiveKeysTo(const std::string& utf8) {
    const std::vector<uint32_t> points = CodePointsOf(utf8);
    if (points.empty() && !utf8.empty()) return false;
    std::set<uint32_t> wanted;
    for (uint32_t point : points)
        if (point >= 0x80) wanted.insert(point);
    if (wanted.empty()) return true;
    std::string table;
    if (RunBounded({"xmodmap", "-pke"}, &table) != 0) return false;
    std::vector<int> spare;  // lines "keycode N =" with no symbols
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string keyword, equals, extra;
        int keycode = 0;
        if ((words >> keyword >> keycode >> equals) && keyword == "keycode" && equals == "=" && !(words >> extra))
            spare.push_back(keycode);
    }
    if (spare.size() < wanted.size()) return false;
    std::vector<std::string> args{"xmodmap"};
    for (uint32_t point : wanted) {
        char keysym[16];
        std::snprintf(keysym, sizeof keysym, "U%04X", unsigned(point));
        args.push_back("-e");
        args.push_back("keycode " + std::to_string(spare.back()) + " = " + keysym);
        spare.pop_back();
    }
    return RunBounded(args, nullptr) == 0;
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
