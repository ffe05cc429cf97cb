// The application's modal dialogs: results of their buttons, dialogs that cannot be shown,
// the notice's toggle and the file dialog's buttons.
#include "app/ui/KPFileDialog.h"
#include "app/ui/KPMessageDialog.h"
#include "app/ui/KPNoticeDialog.h"
#include "app/ui/tests/ModalTestSupport.h"
#include "windows/IKRWinText.h"

namespace {

using namespace uitest;

class Dialogs : public ModalFixture {
protected:
    // Runs the dialog modally and returns its result. The click has to be queued before DoModal,
    // which does not return until the dialog ends; a press of 0 queues a step that clicks nothing.
    template <class Dialog>
    int32_t Run(Dialog* dialog, uint32_t press, cIKRWin* parent) {
        LoopWatchdog watchdog(std::chrono::seconds(20));
        StepInLoop([this, press] {
            if (press) Click(press);
        });
        return dialog->DoModal(parent, true);
    }
};

TEST_F(Dialogs, AMessageDialogAnswersTheButtonThatEndedIt) {
    constexpr uint32_t kLayout = 0xbeca0300;
    PutLayout(kLayout, DialogLayout({0x10001, 0x10002, 0x10003, 0x10004}));
    cIKRWin* parent = Add(cKRRect{0, 0, 700, 500});
    const struct {
        uint32_t button;
        int32_t result;
    } cases[] = {{0x10001, 0}, {0x10002, 1}, {0x10003, 2}};
    for (const auto& c : cases) {
        cKRAutoRef<cKPMessageDialog> dialog(new cKPMessageDialog(kLayout));
        dialog->Text() = "Quit now?";
        // The position is read inside the step because the framed window no longer exists once
        // DoModal returns. The click comes last, as it ends the dialog, and a value still at -1
        // would show that the step never ran.
        int32_t left = -1, top = -1;
        StepInLoop([&] {
            cIKRWin* framed = root->FindDescendant(0x10000);
            left = framed->GetLeft();
            top = framed->GetTop();
            Click(c.button);
        });
        LoopWatchdog watchdog(std::chrono::seconds(20));
        EXPECT_EQ(dialog->DoModal(parent, true), c.result) << std::hex << c.button;
        // Centred in the parent, and gone afterwards.
        EXPECT_EQ(left, 200);
        // With the parent 700 by 500 at the origin, 200 and 150 fit a dialog of 300 by 200: (700 -
        // 300) / 2 and (500 - 200) / 2.
        EXPECT_EQ(top, 150);
        EXPECT_EQ(root->FindDescendant(0x10000), nullptr);
    }
}

TEST_F(Dialogs, ADialogThatCannotBeShownAnswersFour) {
    constexpr uint32_t kWithoutText = 0xbeca0301;
    PutLayout(kWithoutText, DialogLayout({0x10001}, false));
    cIKRWin* parent = Add(cKRRect{0, 0, 700, 500});
    // No layout was put under this id. No click is queued in this test either, so DoModal has to
    // return by itself in both cases.
    cKRAutoRef<cKPMessageDialog> missing(new cKPMessageDialog(0xbeca03ff));
    EXPECT_EQ(missing->DoModal(parent, true), cKPDialog::kResultNotShown);
    cKRAutoRef<cKPMessageDialog> textless(new cKPMessageDialog(kWithoutText));
    EXPECT_EQ(textless->DoModal(parent, true), cKPDialog::kResultNotShown);
    EXPECT_EQ(root->FindDescendant(0x10000), nullptr);
    // A dialog that failed to show must not leave the manager in a modal run.
    EXPECT_FALSE(manager->IsModalActive());
}

TEST_F(Dialogs, TheNoticeFlipsItsToggle) {
    PutLayout(cKPNoticeDialog::kNoticeLayout, DialogLayout({0x10001, cKPNoticeDialog::kToggleButtonId}));
    cIKRWin* parent = Add(cKRRect{0, 0, 700, 500});
    cKRAutoRef<cKPNoticeDialog> notice(new cKPNoticeDialog);
    LoopWatchdog watchdog(std::chrono::seconds(20));
    StepInLoop([&] {
        // Three presses give 1, 0, 1 from a start of 0. They also show that the toggle button
        // leaves the dialog open, since the button after them is the one that ends it with 0.
        Click(cKPNoticeDialog::kToggleButtonId);
        Click(cKPNoticeDialog::kToggleButtonId);
        Click(cKPNoticeDialog::kToggleButtonId);
        Click(0x10001);
    });
    EXPECT_EQ(notice->DoModal(parent, true), 0);
    EXPECT_EQ(notice->GetToggle(), 1);
}

TEST_F(Dialogs, TheFileDialogAnswersOKCancelAndFourForOtherButtonsWithoutABrowser) {
    PutLayout(cKPFileDialog::kFileDialogLayout,
              DialogLayout({cKPFileDialog::kOKButtonId, cKPFileDialog::kCancelButtonId, 0x10002}, false));
    cIKRWin* parent = Add(cKRRect{0, 0, 700, 500});
    // The numbering differs from the message dialog's: here OK gives 2 and Cancel gives 0.
    const struct {
        uint32_t button;
        int32_t result;
    } cases[] = {{cKPFileDialog::kOKButtonId, 2}, {cKPFileDialog::kCancelButtonId, 0}, {0x10002, 4}};
    for (const auto& c : cases) {
        cKRAutoRef<cKPFileDialog> dialog(new cKPFileDialog);
        EXPECT_EQ(Run(dialog.Get(), c.button, parent), c.result) << std::hex << c.button;
        // The old content shows that a call without a selection empties the string as well as
        // returning false.
        std::string path = "left over";
        EXPECT_FALSE(dialog->GetSelectedPath(path));
        EXPECT_TRUE(path.empty());
    }
}

}  // namespace
