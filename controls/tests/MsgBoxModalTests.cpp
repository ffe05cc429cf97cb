// The window manager's MessageBox: the box runs in the manager's modal loop, and a pressed
// button or a key ends the call with the button's id.
#include "controls/tests/ControlTestSupport.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/MessageQueue.h"
#include "windows/IKRWinMgr.h"
#include "windows/IKRWinMsgBox.h"

#include <functional>

namespace {

using namespace ctrltest;
using Box = cIKRWinMsgBox;

// The manager with a device window posting into the thread's queue, whose procedure runs the
// test's step when the modal loop dispatches WM_USER: the step acts while the box runs.
class MsgBoxModal : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        // The house font gives the box's texts and buttons their sizes.
        font = OpenFont(12);
        ASSERT_TRUE(controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font.Get()));
        // The modal loop announces its begin and end on the message server.
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), server.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(server));
        ASSERT_TRUE(server->Init());
        // As in the program: the loop ticks the framework, which delivers the windows' posts.
        mFrameWork->SetIdleTicking(true);
        sStep = &step;
        device.queueWindow = platform::CreateWindowHandle(&MsgBoxModal::Procedure);
        ASSERT_NE(device.queueWindow, 0u);
        ASSERT_TRUE(manager->AttachDeviceWindow(&device));
    }
    void TearDown() override {
        manager->AttachDeviceWindow(nullptr);
        platform::DestroyWindowHandle(device.queueWindow);
        sStep = nullptr;
        ControlFixture::TearDown();
    }
    static platform::LResult Procedure(platform::WindowHandle, uint32_t message, platform::WParam, platform::LParam) {
        if (sStep && *sStep && message == platform::WM_USER) (*sStep)();
        return 0;
    }
    // Runs the step inside the box's loop, then answers what MessageBox answered.
    int32_t RunBox(uint32_t style) {
        LoopWatchdog watchdog(std::chrono::seconds(20));
        platform::PostMessage(device.queueWindow, platform::WM_USER, 0, 0);
        return manager->MessageBox("Overwrite the file?", "Saving", style);
    }

    static inline std::function<void()>* sStep = nullptr;
    std::function<void()> step;
    cKRAutoRef<cIKRSystemService> server;
    cKRAutoRef<cIKRFont> font;
    FakeDeviceWindow device;
};

TEST_F(MsgBoxModal, APressedButtonAnswersItsId) {
    bool boxWasModal = false;
    step = [&] {
        cIKRWin* no = root->FindDescendant(Box::kButtonNo);
        ASSERT_NE(no, nullptr);
        boxWasModal = manager->IsModalActive();
        for (uint32_t kind : {kKRWinLeftDown, kKRWinLeftUp}) {
            cKRWinMessage m = Mouse(kind, 5, 5);
            no->DoMessage(&m);
        }
    };
    EXPECT_EQ(uint32_t(RunBox(Box::kStyleYesNo)), Box::kButtonNo);
    EXPECT_TRUE(boxWasModal);
    // The box is gone with its loop.
    EXPECT_EQ(root->FindDescendant(Box::kButtonNo), nullptr);
    EXPECT_FALSE(manager->IsModalActive());
}

// Enter answers OK and Escape Cancel even in a Yes/No box, so Enter never confirms.
TEST_F(MsgBoxModal, EnterAndEscapeAnswerOKAndCancel) {
    const struct {
        uint32_t key;
        uint32_t result;
    } cases[] = {{13, Box::kButtonOK}, {27, Box::kButtonCancel}};
    for (const auto& c : cases) {
        step = [&] {
            cIKRWin* no = root->FindDescendant(Box::kButtonNo);
            ASSERT_NE(no, nullptr);
            cKRWinMessage key = Key(kKRWinKeyDown, c.key);
            no->GetParent()->DoMessage(&key);
        };
        EXPECT_EQ(uint32_t(RunBox(Box::kStyleYesNo)), c.result) << c.key;
    }
}

// A style the box cannot show fails the call without a loop.
TEST_F(MsgBoxModal, AStyleWithoutButtonsFails) {
    step = [] {};
    EXPECT_EQ(RunBox(9), cIKRWinMgr::kModalFailed);
    platform::ClearMessageQueue();
}

}  // namespace
