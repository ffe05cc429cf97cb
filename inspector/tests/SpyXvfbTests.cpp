// The inspector under real input: a private Xvfb shows the device window, and xdotool's
// Pause key travels through the device window, the input service and the window manager
// to the inspector's key hook, which opens the inspector listing the windows.
#include "controls/IKRWinTreeView.h"
#include "inspector/tests/SpyFixture.h"
#include "windows/tests/XvfbWindowFixture.h"

#include <string>

// SDL's X11 video talks to D-Bus, whose library keeps a buffer until exit; one definition
// serves the whole test program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace xservertest;
using namespace xvfbwin;

class InspectorOnX : public XvfbWindowFixture<ctrltest::ControlFixture> {};

TEST_F(InspectorOnX, PauseOpensTheInspectorListingTheWindows) {
    ASSERT_EQ(pf::VideoDriverName(), "x11");
    LinkDirectors({GetKRSpyCOMDirector()});
    ASSERT_TRUE(GetKRSpyCOMDirector()->Install(manager.Get()));
    TestWin* window = Add({40, 40, 200, 120});
    window->SetId(0x0badcafe);
    window->SetCaption("probe");
    manager->SetFocus(window);

    cKRRect client;
    const std::string xWindow = ShowDeviceWindow(&client);
    ASSERT_FALSE(xWindow.empty()) << "the X server never showed the window";
    ASSERT_EQ(RunBounded({"xdotool", "windowfocus", "--sync", xWindow}, nullptr), 0);
    ASSERT_EQ(RunBounded({"xdotool", "key", "Pause"}, nullptr), 0);
    ASSERT_TRUE(PumpUntil([&] { return root->FindDescendant(cKRSpyPanel::kFrameID) != nullptr; }))
        << "Pause did not open the inspector";

    cIKRWin* frame = root->FindDescendant(cKRSpyPanel::kFrameID);
    EXPECT_STREQ(frame->GetCaption(), kKRSpyCaption);
    cKRAutoRef<cIKRWinGen> gen;
    ASSERT_TRUE(frame->QueryInterface(cIKRWinGen::kIID, gen.ReceiveVoid()));
    auto* panel = static_cast<cKRSpyPanel*>(gen->GetHandler());
    panel->Refresh();
    const int32_t node = panel->NodeOf(window);
    ASSERT_GE(node, 0);
    EXPECT_EQ(std::string(panel->Tree()->GetNodeText(uint32_t(node)).CStr()), "0badcafe [unknown] \"probe\"");
    // The key went to the inspector, not to the focus window.
    EXPECT_EQ(manager->GetFocus(), static_cast<cIKRWin*>(window));
}

}  // namespace
