// What the decoration controls do with messages: mouse messages reach the parent in the
// parent's coordinates; a text window passes them only with its notify flag and sends keys
// to its notify target.
#include "controls/IKRWinFlatRect.h"
#include "controls/IKRWinOutline.h"
#include "controls/tests/DrawingControlFixture.h"
#include "windows/IKRWinText.h"

using namespace controltest;

namespace {

using PassThrough = ControlFixture;

TEST_F(PassThrough, MouseMessagesReachTheParentInItsCoordinates) {
    TestWin* parent = Add({100, 100, 300, 300});
    // Records each press or move as "type x,y", so a left press at 13,24 reads "7 13,24". Other
    // types leave no entry, so for the Command case only the returned value is checked.
    parent->onMessage = [this](cKRWinMessage* m) {
        if (m->type == kKRWinLeftDown || m->type == kKRWinMouseMove)
            journal.push_back(std::to_string(m->type) + " " + std::to_string(KRWinMouseX(*m)) + "," +
                              std::to_string(KRWinMouseY(*m)));
        return true;
    };
    // All four controls share this area, so the parent's position is the control's own plus 10,20:
    // 3,4 becomes 13,24. The drag to -15,-25 becomes -5,-5, which checks that coordinates stay
    // signed on the way up.
    const cKRRect area{10, 20, 60, 70};
    cIKRWin* flat = MakeControl<cIKRWinFlatRect>(area, parent)->GetWin();
    cIKRWin* outline = MakeControl<cIKRWinOutline>(area, parent)->GetWin();
    cIKRWinText* text = MakeControl<cIKRWinText>(area, parent);
    cIKRWinText* quiet = MakeControl<cIKRWinText>(area, parent);
    // The two text windows differ only in this flag, so the different results below come from it
    // alone.
    text->SetFlag(kKRWinTextNotify, true);
    const struct {
        cIKRWin* window;
        cKRWinMessage message;
        bool handled;
        std::string seen;
    } cases[] = {
        {flat, Mouse(kKRWinLeftDown, 3, 4, kKRWinModLeftButton), true, "7 13,24"},
        {outline, Mouse(kKRWinLeftDown, 3, 4, kKRWinModLeftButton), true, "7 13,24"},
        {text->GetWin(), Mouse(kKRWinLeftDown, 3, 4, kKRWinModLeftButton), true, "7 13,24"},
        {text->GetWin(), Mouse(kKRWinMouseMove, -15, -25, kKRWinModLeftButton), true, "13 -5,-5"},
        {quiet->GetWin(), Mouse(kKRWinLeftDown, 3, 4, kKRWinModLeftButton), false, ""},
        {quiet->GetWin(), {kKRWinCommand, 1, 2, 0}, false, ""},
    };
    for (const auto& c : cases) {
        journal.clear();
        // DoMessage takes a pointer it could write through, so each case sends a copy and compares
        // it with the table afterwards.
        cKRWinMessage message = c.message;
        EXPECT_EQ(c.window->DoMessage(&message), c.handled);
        EXPECT_EQ(journal, c.seen.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.seen});
        EXPECT_EQ(message, c.message);  // the sender's record is left alone
    }
    // Without a parent nothing is handled.
    cKRAutoRef<cIKRWinOutline> orphan;
    ASSERT_TRUE(KRCreateInstance(cIKRWinOutline::kCLSID, orphan.Receive()));
    cKRWinMessage click = Mouse(kKRWinLeftDown, 1, 1, kKRWinModLeftButton);
    EXPECT_FALSE(orphan->GetWin()->DoMessage(&click));
}

TEST_F(PassThrough, TextWindowSendsKeysToItsNotifyTarget) {
    TestWin* target = Add({0, 0, 10, 10});
    std::vector<cKRWinMessage> seen;
    target->onMessage = [&seen](cKRWinMessage* m) {
        seen.push_back(*m);
        return true;
    };
    // The notify flag is not set here: it governs the mouse messages above, while keys go to the
    // target without it.
    cIKRWinText* text = MakeControl<cIKRWinText>({20, 20, 40, 40});
    text->GetWin()->SetNotifyTarget(target);
    cKRWinMessage down{kKRWinKeyDown, 65, 30, 1}, up{kKRWinKeyUp, 66, 31, 2};
    EXPECT_TRUE(text->GetWin()->DoMessage(&down));
    EXPECT_TRUE(text->GetWin()->DoMessage(&up));
    // The key and the second parameter arrive unchanged, but the third is zeroed. The senders use
    // 1 and 2 there so that a forwarded value would show.
    EXPECT_EQ(seen, (std::vector<cKRWinMessage>{{kKRWinKeyDown, 65, 30, 0}, {kKRWinKeyUp, 66, 31, 0}}));
}

}  // namespace
