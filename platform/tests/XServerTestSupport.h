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

#include <cstdlib>
#include <optional>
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
        // -noreset: a client connecting while the server resets after its last client left
        // is refused, and the tests' short xdotool calls leave it that way often.
        const char* argv[] = {"Xvfb",      "-displayfd", "3",        "-screen", "0", "1024x768x24",
                              "-nolisten", "tcp",        "-noreset", nullptr};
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

// A window dump in xwd's format: a header of big-endian 32-bit fields, the window name,
// the colour map, then the pixel rows. Only 32-bit ZPixmap dumps are read; every size
// is checked against the bytes there are.
class XwdImage {
public:
    static std::optional<XwdImage> Parse(const std::string& bytes) {
        constexpr size_t kFieldCount = 25;
        constexpr uint32_t kVersion = 7, kZPixmap = 2, kColorEntryBytes = 12;
        if (bytes.size() < kFieldCount * 4) return std::nullopt;
        auto field = [&](size_t i) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + i * 4;
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        XwdImage image;
        const uint64_t headerSize = field(0);
        if (field(1) != kVersion || field(2) != kZPixmap || field(11) != 32) return std::nullopt;
        image.mWidth = field(4);
        image.mHeight = field(5);
        image.mLittleEndian = field(7) == 0;
        image.mStride = field(12);
        const uint64_t colors = field(19);
        image.mPixels = headerSize + colors * kColorEntryBytes;
        if (headerSize < kFieldCount * 4 || uint64_t(image.mWidth) * 4 > image.mStride) return std::nullopt;
        if (image.mPixels + uint64_t(image.mStride) * image.mHeight > bytes.size()) return std::nullopt;
        image.mBytes = bytes;
        return image;
    }
    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    // 0x00RRGGBB of the pixel (the server's masks are the usual 24-bit ones).
    uint32_t Pixel(uint32_t x, uint32_t y) const {
        const auto* p = reinterpret_cast<const uint8_t*>(mBytes.data()) + mPixels + uint64_t(y) * mStride + x * 4;
        const uint32_t value = mLittleEndian ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16
                                             : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16;
        return value & 0xFFFFFF;
    }
    // Pixels of the top-left width x height area that differ from rgb.
    uint64_t CountOther(uint32_t width, uint32_t height, uint32_t rgb) const {
        uint64_t other = 0;
        for (uint32_t y = 0; y < height && y < mHeight; ++y)
            for (uint32_t x = 0; x < width && x < mWidth; ++x) other += Pixel(x, y) != rgb;
        return other;
    }

private:
    std::string mBytes;
    uint32_t mWidth = 0, mHeight = 0, mStride = 0;
    uint64_t mPixels = 0;
    bool mLittleEndian = true;
};

// The first visible window of that name as the X server has it (read with xwd); none when
// it cannot be found or read. Looked up each time: a window layer may make its X window again.
inline std::optional<XwdImage> DumpWindowNamed(const std::string& name) {
    std::string found, output;
    if (RunBounded({"xdotool", "search", "--onlyvisible", "--name", name}, &found) != 0 || found.empty())
        return std::nullopt;
    if (RunBounded({"xwd", "-silent", "-id", found.substr(0, found.find('\n'))}, &output) != 0) return std::nullopt;
    return XwdImage::Parse(output);
}

}  // namespace xservertest
