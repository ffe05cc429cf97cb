#pragma once
// Controls run in the window manager's modal loop: the manager with a device window posting
// into the thread's queue, whose procedure runs the test's step when the loop dispatches
// WM_USER, so that the step acts while the modal window runs. As in the program, the loop
// ticks the framework (which delivers the windows' posts) and announces its begin and end
// on the message server; the house font gives the controls their sizes.
#include "controls/tests/ControlTestSupport.h"
#include "platform/MessageQueue.h"
#include "windows/IKRWinMgr.h"
#include "windows/tests/ModalStepFixture.h"

#include <chrono>
#include <functional>

namespace ctrltest {

class ModalLoopFixture : public ModalStepFixture<ControlFixture> {
protected:
    static constexpr uint32_t kFontSize = 12;

    void SetUp() override {
        ModalStepFixture::SetUp();
        if (HasFatalFailure()) return;
        font = OpenFont(kFontSize);
        ASSERT_TRUE(controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font.Get()));
    }
    void TearDown() override {
        font.Reset();
        ModalStepFixture::TearDown();
    }
    // Runs the modal call with the step queued to run inside its loop; answers the call's
    // result. A loop that does not end within the watchdog's limit is ended with WM_QUIT.
    int32_t RunModal(const std::function<int32_t()>& call) {
        LoopWatchdog watchdog(std::chrono::seconds(20));
        platform::PostMessage(device.queueWindow, platform::WM_USER, 0, 0);
        return call();
    }

    cKRAutoRef<cIKRFont> font;
};

}  // namespace ctrltest
