// The whole input path on a real X server: a private Xvfb shows the program's device
// window, xdotool clicks and types into it, and the click and the key travel through the
// device window and the input service to the window manager and into a tree of windows;
// the manager moves the real pointer.
#include "windows/tests/XvfbWindowFixture.h"

#include <algorithm>
#include <string>

// SDL's X11 video talks to D-Bus (screen-saver inhibition, input methods), whose library
// keeps a buffer until exit that the leak checker would report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace xservertest;
using namespace xvfbwin;

class WinOnX : public XvfbWindowFixture<WinFixture> {};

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
