// The device window on a real X server: a private Xvfb shows it, xdotool finds it by its
// caption and clicks into it, and the click comes back as the window's mouse event.
#include "DeviceWindowTestSupport.h"

#include "graphics/KRGraphic4DisplayDeviceInfo.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// SDL's X11 video talks to D-Bus (screen-saver inhibition, input methods), whose library
// keeps a buffer until exit that the leak checker would report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace nKRGraphic4;
using namespace devicewindowtest;
namespace pf = platform;

bool OnPath(const char* program) {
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
int RunBounded(std::vector<std::string> args, std::string* output) {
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

class DeviceWindowOnX : public DeviceWindowFixture {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        server = std::make_unique<PrivateXServer>();
        ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server->Display().c_str(), 1);
        DeviceWindowFixture::SetUp();
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // The fixture started the window headless; start it again on the X server.
        service->Shutdown();
        ASSERT_TRUE(service->Init());
        handle = window->GetWindowHandle();
    }
    void TearDown() override {
        if (server) DeviceWindowFixture::TearDown();
        server.reset();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    // Pumps the window's messages until the condition holds (at most ten seconds).
    template <class Condition>
    bool PumpUntil(Condition condition) {
        const uint64_t deadline = pf::MonotonicMilliseconds() + 10000;
        while (!condition()) {
            if (pf::MonotonicMilliseconds() > deadline) return false;
            pf::WaitMessage(50000);
            Pump();
        }
        return true;
    }

    std::unique_ptr<PrivateXServer> server;
};

TEST_F(DeviceWindowOnX, TheWindowAppearsAndTakesAClick) {
    ASSERT_EQ(pf::VideoDriverName(), "x11");
    EXPECT_TRUE(pf::HasVisibleDisplay());
    window->SetCaption("Keepall window probe");
    window->SetClientSize(792, 566);
    window->SetStyleFlags(15);
    ASSERT_TRUE(pf::IsWindowVisible(handle));
    std::string found;
    ASSERT_TRUE(PumpUntil([&] {
        return RunBounded({"xdotool", "search", "--onlyvisible", "--name", "Keepall window probe"}, &found) == 0 &&
               !found.empty();
    })) << "the X server never showed the window";
    cKRRect client;
    ASSERT_TRUE(PumpUntil([&] {
        client = window->GetClientScreenRect();
        return client.Width() == 792 && client.Height() == 566;
    }));

    // The window's monitor is the X screen.
    cKRAutoRef<cIDisplayDeviceInfo> display;
    ASSERT_TRUE(cDisplayDeviceInfo::Create()->QueryInterface(cIDisplayDeviceInfo::kIID, display.ReceiveVoid()));
    ASSERT_NE(window->GetMonitor(), 0u);
    display->SetMonitor(window->GetMonitor());
    cKRRect work;
    display->GetWorkArea(&work);
    EXPECT_EQ(work, (cKRRect{0, 0, 1024, 768}));
    EXPECT_STRNE(display->GetDeviceName(), "UNKNOWN");

    const int32_t x = client.left + 100, y = client.top + 50;
    ASSERT_EQ(RunBounded({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& record : listener->Records<sMouseEventRecord>(kMsgMouseEvent))
            if (record.kind == kMouseLeftUp) return true;
        return false;
    })) << "no click arrived at " << x << "," << y << " in " << client.left << "," << client.top << " ("
         << listener->Count(kMsgMouseEvent) << " mouse events)";
    bool down = false;
    for (const auto& record : listener->Records<sMouseEventRecord>(kMsgMouseEvent))
        if (record.kind == kMouseLeftDown) {
            down = true;
            EXPECT_EQ(record.x, 100);
            EXPECT_EQ(record.y, 50);
            EXPECT_EQ(record.modifiers, kModLeftButton);
        }
    EXPECT_TRUE(down);
}

}  // namespace
