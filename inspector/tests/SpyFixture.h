#pragma once
// The inspector over the controls' headless window system, with the modal loop running as
// in the program: steps queued here run one by one as the loops take the thread's messages,
// so a step can act inside the inspector's own modal host while a dialog runs beneath it.
#include "controls/tests/ModalLoopFixture.h"
#include "windows/IKRWinGen.h"
#include "inspector/KRSpyCOMDirector.h"
#include "inspector/KRSpyPanel.h"

#include <deque>
#include <functional>
#include <utility>

namespace spytest {

class InspectorFixture : public ctrltest::ModalLoopFixture {
protected:
    void SetUp() override {
        ctrltest::ModalLoopFixture::SetUp();
        if (HasFatalFailure()) return;
        LinkDirectors({GetKRSpyCOMDirector()});
        step = [this] {
            if (queue.empty()) return;
            std::function<void()> next = std::move(queue.front());
            queue.pop_front();
            next();
        };
    }
    void TearDown() override {
        queue.clear();
        ctrltest::ModalLoopFixture::TearDown();
    }

    // The step runs when a modal loop next takes the thread's messages.
    void QueueStep(std::function<void()> action) {
        queue.push_back(std::move(action));
        platform::PostMessage(device.queueWindow, platform::WM_USER, 0, 0);
    }

    // The inspector's open frame, or null.
    cIKRWin* Frame() { return root->FindDescendant(cKRSpyPanel::kFrameID); }
    static cKRSpyPanel* PanelOf(cIKRWin* frame) {
        cKRAutoRef<cIKRWinGen> gen;
        if (!frame || !frame->QueryInterface(cIKRWinGen::kIID, gen.ReceiveVoid())) return nullptr;
        return static_cast<cKRSpyPanel*>(gen->GetHandler());
    }
    template <class View>
    static View* ViewOf(cIKRWin* frame) {
        cKRAutoRef<cIKRWinGen> gen;
        if (!frame || !frame->QueryInterface(cIKRWinGen::kIID, gen.ReceiveVoid())) return nullptr;
        return static_cast<View*>(gen->GetHandler());
    }

    // A key going down and up through the manager's input path.
    void PressKey(uint32_t key, uint32_t modifiers = 0) {
        cKRWinMessage down = Key(kKRWinKeyDown, key, modifiers);
        manager->ProcessKeyMessage(&down);
        cKRWinMessage up = Key(kKRWinKeyUp, key, modifiers);
        manager->ProcessKeyMessage(&up);
    }
    // Closes a framed window as its close button does.
    void CloseFrame(cIKRWin* frame) {
        cKRWinMessage close{kKRWinCommand, cIKRWinGen::kButtonActivated, cIKRWinGen::kCloseButtonID, 0};
        frame->DoMessage(&close);
        Deliver();
    }

    std::deque<std::function<void()>> queue;
};

}  // namespace spytest
