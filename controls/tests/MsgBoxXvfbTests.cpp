// A message box on a real X server: the box runs in the window manager's modal loop inside
// the program's device window, and a real click on its No button, made by xdotool, ends the
// call with that button's id.
#include "controls/tests/ControlTestSupport.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/MessageQueue.h"
#include "windows/IKRWinMgr.h"
#include "windows/IKRWinMsgBox.h"
#include "windows/tests/XvfbWindowFixture.h"

#include <functional>
#include <string>


namespace {

using Box = cIKRWinMsgBox;

class MsgBoxOnX : public xvfbwin::XvfbWindowFixture<ctrltest::ControlFixture> {
protected:
    void SetUp() override {
        XvfbWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        // The house font gives the box's texts and buttons their sizes.
        font = OpenFont(12);
        ASSERT_TRUE(controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font.Get()));
        // The modal loop announces its begin and end on the message server.
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), announcements.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(announcements));
        ASSERT_TRUE(announcements->Init());
        mFrameWork->SetIdleTicking(true);
        sStep = &step;
        stepWindow = platform::CreateWindowHandle(&MsgBoxOnX::Procedure);
        ASSERT_NE(stepWindow, 0u);
    }
    void TearDown() override {
        if (stepWindow) platform::DestroyWindowHandle(stepWindow);
        sStep = nullptr;
        XvfbWindowFixture::TearDown();
    }
    static platform::LResult Procedure(platform::WindowHandle, uint32_t message, platform::WParam, platform::LParam) {
        if (sStep && *sStep && message == platform::WM_USER) (*sStep)();
        return 0;
    }

    static inline std::function<void()>* sStep = nullptr;
    std::function<void()> step;
    platform::WindowHandle stepWindow = 0;
    cKRAutoRef<cIKRSystemService> announcements;
    cKRAutoRef<cIKRFont> font;
};

TEST_F(MsgBoxOnX, ARealClickOnNoAnswersNo) {
    ASSERT_EQ(platform::VideoDriverName(), "x11");
    ASSERT_NE(manager->GetDeviceWindow(), nullptr) << "the manager did not link the input service";
    cKRRect client;
    ASSERT_FALSE(ShowDeviceWindow(&client).empty()) << "the X server never showed the window";

    // Inside the box's loop: find No on the screen and click its middle for real.
    std::string clicked;
    step = [&] {
        cIKRWin* no = root->FindDescendant(Box::kButtonNo);
        ASSERT_NE(no, nullptr);
        cKRRect area;
        ASSERT_TRUE(no->GetArea(&area));
        int32_t x = area.Width() / 2, y = area.Height() / 2;
        ASSERT_TRUE(no->LocalToRoot(&x, &y));
        x += client.left;
        y += client.top;
        clicked = std::to_string(x) + "," + std::to_string(y);
        ASSERT_EQ(xservertest::RunBounded({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"},
                             nullptr),
                  0);
    };
    LoopWatchdog watchdog(std::chrono::seconds(30));
    platform::PostMessage(stepWindow, platform::WM_USER, 0, 0);
    EXPECT_EQ(uint32_t(manager->MessageBox("Overwrite the file?", "Saving", Box::kStyleYesNoCancel)), Box::kButtonNo)
        << "clicked at " << clicked;
    EXPECT_FALSE(clicked.empty());
    EXPECT_EQ(root->FindDescendant(Box::kButtonNo), nullptr);
    EXPECT_FALSE(manager->IsModalActive());
}

}  // namespace
