#pragma once
#include "windows/tests/WinTestSupport.h"

#include <cstdint>
#include <vector>

// A window fixture whose test window takes the controls' notifications.
class ControlFixture : public WinFixture {
protected:
    void SetUp() override {
        WinFixture::SetUp();
        receiver = Add(cKRRect{700, 500, 710, 510});
        receiver->onMessage = [this](cKRWinMessage* m) {
            received.push_back(*m);
            return answer;
        };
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

    TestWin* receiver = nullptr;
    std::vector<cKRWinMessage> received;
    bool answer = false;
};
