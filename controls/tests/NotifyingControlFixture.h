#pragma once
// The controls' tests that watch notifications: the headless window system with the control
// manager, the house font, and a receiver window that keeps every message it is sent.
#include "controls/tests/ControlTestSupport.h"
#include "fonts/KRFont.h"
#include "fonts/KRFontCOMDirector.h"
#include "platform/Drives.h"
#include "windows/KRWinCtrlMgr.h"
#include "windows/tests/WinTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

// A window fixture with the control manager, a default font and a test window that takes
// the controls' notifications.
class ControlFixture : public ctrltest::ControlFixture {
protected:
    static constexpr uint32_t kFontSize = 12;

    void SetUp() override {
        ctrltest::ControlFixture::SetUp();
        font = ctrltest::OpenDejaVuSans(kFontSize);
        ASSERT_TRUE(font);
        font->SetColors(0xff000000, kKRFontOwnColor);
        controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font);
        receiver = Add(cKRRect{780, 550, 790, 560});
        receiver->onMessage = [this](cKRWinMessage* m) {
            received.push_back(*m);
            return answer;
        };
    }
    void TearDown() override {
        font.Reset();
        ctrltest::ControlFixture::TearDown();
    }

    // A control added to the root at the area, its notifications going to the receiver.
    template <class W>
    W* AddControl(W* control, cKRRect area) {
        control->SetNotifyTarget(receiver);
        Add(area, nullptr, 0, control);
        EXPECT_TRUE(control->Init());
        return control;
    }

    // A mouse message in the window's own coordinates, as the manager dispatches it.
    static bool Mouse(cIKRWin* window, uint32_t kind, int32_t x, int32_t y, uint32_t modifiers = 0) {
        cKRWinMessage m{kind, uint16_t(int16_t(x)), uint16_t(int16_t(y)), uintptr_t(modifiers) << 16};
        return window->DoMessage(&m);
    }
    static bool Key(cIKRWin* window, uint32_t kind, uint32_t key, uintptr_t modifiers = 0) {
        cKRWinMessage m{kind, key, modifiers, 1};
        return window->DoMessage(&m);
    }

    // The Command messages with that id the receiver got.
    size_t CountCommands(uint32_t id) const {
        size_t n = 0;
        for (const cKRWinMessage& m : received)
            if (m.type == kKRWinCommand && m.param1 == id) ++n;
        return n;
    }

    cKRAutoRef<cIKRFont> font;
    TestWin* receiver = nullptr;
    std::vector<cKRWinMessage> received;
    bool answer = false;
};
