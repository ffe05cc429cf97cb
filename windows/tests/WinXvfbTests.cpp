// The whole input path on a real X server: a private Xvfb shows the program's device
// window, xdotool clicks and types into it, and the click and the key travel through the
// device window and the input service to the window manager and into a tree of windows;
// the manager moves the real pointer.
#include "framework/com/KRConnectionRegistry.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/KRGraphic4DeviceWindow.h"
#include "graphics/KRGraphic4InputService.h"
#include "graphics/KRGraphic4System.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/tests/XServerTestSupport.h"
#include "windows/tests/WinTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

// SDL's X11 video talks to D-Bus (screen-saver inhibition, input methods), whose library
// keeps a buffer until exit that the leak checker would report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace nKRGraphic4;
using namespace xservertest;
namespace pf = platform;

// The graphics system as the input service sees it: an event source by its id (no device
// ever becomes current here).
class EventOnlySystem final : public cKRSystemService {
public:
    EventOnlySystem() : cKRSystemService(kSystemServiceID, kSystemServicePriority), events(new Events) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cISystem::kIID) return KRAnswerInterface<cIKRConnectable>(events.Get(), out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    class Events final : public cKRConnectable {};
    cKRAutoRef<Events> events;
};

constexpr const char* kCaption = "Keepall window input probe";
constexpr int32_t kClientWidth = 792;
constexpr int32_t kClientHeight = 566;

class WinOnX : public WinFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(OnPath("Xvfb") && OnPath("xdotool")) << "scripts/setup installs Xvfb and xdotool";
        server = std::make_unique<PrivateXServer>();
        ASSERT_FALSE(server->Display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server->Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        WinFixture::SetUp();
    }
    // The program's input chain, which the manager links to when it starts.
    void AddServicesBeforeManager() override {
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
        cKRAutoRef<cIKRSystemService> messages;
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer2::Create(), messages.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(messages));
        ASSERT_TRUE(messages->Init());
        device = static_cast<cDeviceWindow*>(static_cast<cIKRConnectable*>(cDeviceWindow::Create()));
        ASSERT_TRUE(device->QueryInterface(cIKRSystemService::kIID, deviceService.ReceiveVoid()));
        ASSERT_TRUE(mFrameWork->AddSystemService(deviceService));
        ASSERT_TRUE(deviceService->Init());
        deviceService->SetServiceRunning(true);
        ASSERT_TRUE(mFrameWork->AddSystemService(new EventOnlySystem));
        cKRAutoRef<cInputService> input(static_cast<cInputService*>(static_cast<cIKRConnectable*>(cInputService::Create())));
        ASSERT_TRUE(input->QueryInterface(cIKRSystemService::kIID, inputService.ReceiveVoid()));
        ASSERT_TRUE(mFrameWork->AddSystemService(inputService));
        ASSERT_TRUE(input->Init());
    }
    void TearDown() override {
        if (manager) manager->Shutdown();
        if (inputService) inputService->Shutdown();
        if (deviceService) {
            deviceService->Shutdown();
            deviceService->SetServiceRunning(false);
        }
        inputService.Reset();
        deviceService.Reset();
        device.Reset();
        if (server) WinFixture::TearDown();
        server.reset();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    // Takes and dispatches the thread's messages until the condition holds (at most ten
    // seconds).
    template <class Condition>
    bool PumpUntil(Condition condition) {
        const uint64_t deadline = pf::MonotonicMilliseconds() + 10000;
        while (!condition()) {
            if (pf::MonotonicMilliseconds() > deadline) return false;
            pf::WaitMessage(50000);
            pf::Message message;
            while (pf::PeekMessage(&message, 0, 0, 0, pf::PM_REMOVE)) {
                pf::TranslateMessage(&message);
                pf::DispatchMessage(&message);
            }
        }
        return true;
    }
    // Shows the device window on the X server; answers its X window id (empty when it
    // never appeared) and its client rectangle on the screen.
    std::string ShowDeviceWindow(cKRRect* client) {
        device->SetCaption(kCaption);
        device->SetClientSize(kClientWidth, kClientHeight);
        device->SetStyleFlags(15);
        std::string found;
        if (!PumpUntil([&] {
                return RunBounded({"xdotool", "search", "--onlyvisible", "--name", kCaption}, &found) == 0 &&
                       !found.empty();
            }))
            return {};
        if (!PumpUntil([&] {
                *client = device->GetClientScreenRect();
                return client->Width() == kClientWidth && client->Height() == kClientHeight;
            }))
            return {};
        return found.substr(0, found.find('\n'));
    }

    std::unique_ptr<PrivateXServer> server;
    cKRAutoRef<cDeviceWindow> device;
    cKRAutoRef<cIKRSystemService> deviceService;
    cKRAutoRef<cIKRSystemService> inputService;
};

TEST_F(WinOnX, ARealClickLandsInTheRightWindowAndARealKeyReachesTheFocus) {
    ASSERT_EQ(pf::VideoDriverName(), "x11");
    ASSERT_NE(manager->GetDeviceWindow(), nullptr) << "the manager did not link the input service";
    TestWin* panel = Add({100, 80, 400, 300}, nullptr, 0, new TestWin(&journal, "panel"));
    TestWin* button = Add({50, 40, 150, 120}, panel, 0, new TestWin(&journal, "button"));
    Add({500, 80, 700, 300}, nullptr, 0, new TestWin(&journal, "aside"));
    uint32_t keyCode = 0;
    button->onMessage = [&](cKRWinMessage* m) {
        if (m->type == kKRWinKeyDown) keyCode = uint32_t(m->param1);
        return false;
    };

    cKRRect client;
    const std::string xWindow = ShowDeviceWindow(&client);
    ASSERT_FALSE(xWindow.empty()) << "the X server never showed the window";

    // Root (150,120) is the button's corner: the click lands 10,7 inside it.
    const int32_t x = client.left + 160, y = client.top + 127;
    ASSERT_EQ(RunBounded({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"},
                         nullptr),
              0);
    ASSERT_TRUE(PumpUntil([&] {
        return std::find(journal.begin(), journal.end(), "button left 10,7") != journal.end();
    })) << "no click reached the button (" << journal.size() << " messages seen)";
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string& line) { return line.find(" left ") != std::string::npos; }),
              1);
    EXPECT_EQ(manager->GetFocus(), button);
    EXPECT_EQ(manager->GetMouseOver(), button);

    ASSERT_EQ(RunBounded({"xdotool", "windowfocus", "--sync", xWindow}, nullptr), 0);
    ASSERT_EQ(RunBounded({"xdotool", "key", "a"}, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] { return keyCode != 0; })) << "no key reached the focus window";
    EXPECT_EQ(keyCode, 0x41u);  // the virtual key of A

    // The manager moves the real pointer in client coordinates.
    ASSERT_TRUE(manager->SetMousePos(200, 150));
    std::string location;
    const std::string expected = "x:" + std::to_string(client.left + 200) + " y:" + std::to_string(client.top + 150) + " ";
    EXPECT_TRUE(PumpUntil([&] {
        return RunBounded({"xdotool", "getmouselocation"}, &location) == 0 && location.rfind(expected, 0) == 0;
    })) << location << " instead of " << expected;
}

}  // namespace
