// The window manager's MessageBox: the box runs in the manager's modal loop, and a pressed
// button or a key ends the call with the button's id.
#include "controls/tests/ModalLoopFixture.h"
#include "windows/IKRWinMsgBox.h"

namespace {

using namespace ctrltest;
using Box = cIKRWinMsgBox;

class MsgBoxModal : public ModalLoopFixture {
protected:
    int32_t RunBox(uint32_t style) {
        return RunModal([&] { return manager->MessageBox("Overwrite the file?", "Saving", style); });
    }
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
