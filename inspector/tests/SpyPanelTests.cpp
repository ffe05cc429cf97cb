// Opening the inspector: the switch and the key, interrupt mode over a modal dialog, the
// tree of windows with their class names, the status lines, "Find" and the menu's choices.
#include "controls/IKRWinGrid.h"
#include "controls/IKRWinListBox.h"
#include "controls/IKRWinTreeView.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinText.h"
#include "inspector/KRSpyMarker.h"
#include "inspector/tests/SpyFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using spytest::InspectorFixture;

constexpr uint32_t kPause = 19;
constexpr uint32_t kBreak = 3;

// Tests put windows on the fixture's root, open the inspector by key or through KRSpyOpen, and
// read it back through its panel. Steps for a nested loop must be queued before the call that
// enters the loop, because that call returns only when the loop has ended.
class SpyOpening : public InspectorFixture {
protected:
    // The switch is read from the command line in OnStart, so a test that opens the inspector by
    // key calls this before its first key press.
    void StartWithCommandLine(const char* line) {
        mFrameWork->SetCommandLineText(line);
        GetKRSpyCOMDirector()->OnStart(mFrameWork->GetCOM());
    }
    // A window with the focus that writes down the keys it gets.
    TestWin* FocusWindow() {
        TestWin* window = Add({10, 10, 60, 60});
        window->onMessage = [this](cKRWinMessage* m) {
            // Only key-down messages are recorded, so one PressKey adds one entry and not two.
            if (m->type == kKRWinKeyDown) keys.push_back(uint32_t(m->param1));
            return false;
        };
        manager->SetFocus(window);
        return window;
    }
    std::string NodeText(cKRSpyPanel* panel, cIKRWin* window) {
        const int32_t node = panel->NodeOf(window);
        // A window that is not in the tree has a negative node, and gives an empty text here
        // instead of a lookup with that number.
        return node < 0 ? std::string() : panel->Tree()->GetNodeText(uint32_t(node)).CStr();
    }
    std::vector<uint32_t> keys;
};

TEST_F(SpyOpening, WithoutTheSwitchPauseIsAnOrdinaryKey) {
    StartWithCommandLine("NQ2Keepall.exe -quietCrash");
    FocusWindow();
    PressKey(kPause);
    PressKey(kBreak);
    EXPECT_EQ(Frame(), nullptr);
    EXPECT_EQ(keys, (std::vector<uint32_t>{kPause, kBreak}));
}

TEST_F(SpyOpening, WithTheSwitchPauseAndBreakOpenTheInspectorAndNoOtherKeyDoes) {
    StartWithCommandLine("NQ2Keepall.exe -winInspector");
    FocusWindow();
    struct Case {
        uint32_t key;
        bool opens;
    };
    for (const Case c : {Case{'A', false}, Case{kPause, true}, Case{kBreak, true}}) {
        // Each pass starts with no recorded keys and, through the close at the end of a pass that
        // opened it, no open inspector, so one key's result cannot hide the next one's.
        keys.clear();
        PressKey(c.key);
        cIKRWin* frame = Frame();
        EXPECT_EQ(frame != nullptr, c.opens) << c.key;
        // The key that opens the inspector is taken; any other goes on to the focus.
        EXPECT_EQ(keys.empty(), c.opens) << c.key;
        if (!frame) continue;
        EXPECT_STREQ(frame->GetCaption(), kKRSpyCaption);
        EXPECT_TRUE(KRSpyIsMarked(frame));
        EXPECT_FALSE(PanelOf(frame)->IsInterrupt());
        CloseFrame(frame);
        EXPECT_EQ(Frame(), nullptr);
    }
}

TEST_F(SpyOpening, ASecondPauseBringsTheOpenInspectorForward) {
    StartWithCommandLine("NQ2Keepall.exe -winInspector");
    PressKey(kPause);
    cIKRWin* first = Frame();
    ASSERT_NE(first, nullptr);
    Add({0, 0, 50, 50})->BringToTop();
    PressKey(kPause);
    EXPECT_EQ(Frame(), first);
    // The frame and the added window; a second inspector would make three.
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(manager->GetFocus(), first);
}

TEST_F(SpyOpening, PauseInAModalDialogOpensTheInterruptModeAndClosingReturnsToTheDialog) {
    StartWithCommandLine("NQ2Keepall.exe -winInspector");
    TestWin* dialog = Add({100, 100, 300, 200});
    std::string caption;
    // Each flag starts at the value that fails the test, so a step that never runs is noticed.
    bool hostModal = false, dialogTookInput = true, frameGone = false, dialogStillModal = false;
    // The outer step runs in the dialog's loop and the inner one in the inspector's. The inner
    // step is queued before Pause is pressed because PressKey does not come back until the
    // inspector has closed; only then can the outer step look at what is left and end the dialog
    // with 7.
    QueueStep([&] {
        QueueStep([&] {
            cIKRWin* frame = Frame();
            ASSERT_NE(frame, nullptr);
            caption = frame->GetCaption();
            cIKRWin* host = frame->GetParent();
            hostModal = host && host->TestFlag(kKRWinFlagModal) && KRSpyIsMarked(host) &&
                        *host->Area() == *root->Area();
            // The user interface behind the host stops: a click on the dialog reaches nobody.
            dialogTookInput = false;
            dialog->onMessage = [&](cKRWinMessage* m) {
                if (m->type == kKRWinLeftDown) dialogTookInput = true;
                return false;
            };
            // The point (150, 150) lies inside the dialog, which spans 100 to 300 across and 100
            // to 200 down, so the click would reach it if the host let it through.
            cKRWinMessage click = Mouse(kKRWinLeftDown, 150, 150);
            manager->ProcessMouseMessage(&click);
            dialog->onMessage = nullptr;
            CloseFrame(frame);
        });
        PressKey(kPause);  // runs the inspector's loop until it closes
        frameGone = Frame() == nullptr;
        dialogStillModal = dialog->TestFlag(kKRWinFlagModal) && manager->IsModalActive();
        manager->EndModal(dialog, 7);
    });
    LoopWatchdog watchdog(std::chrono::seconds(20));
    // DoModal returns the code given to EndModal, so 7 shows that the dialog was ended by its own
    // step and not by the inspector's closing.
    EXPECT_EQ(manager->DoModal(dialog), 7);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(caption, kKRSpyInterruptCaption);
    EXPECT_TRUE(hostModal);
    EXPECT_FALSE(dialogTookInput);
    EXPECT_TRUE(frameGone);
    EXPECT_TRUE(dialogStillModal);
    EXPECT_EQ(root->GetChildCount(), 1);  // the host went with the inspector
}

TEST_F(SpyOpening, AltWithPauseAsksForInterruptModeWithoutADialog) {
    StartWithCommandLine("NQ2Keepall.exe -winInspector");
    bool interrupt = false;
    // The PressKey below stays inside the inspector's loop until this step sends Escape, so the
    // mode is read while the frame still exists.
    QueueStep([&] {
        cIKRWin* frame = Frame();
        ASSERT_NE(frame, nullptr);
        interrupt = PanelOf(frame)->IsInterrupt();
        PressKey(27);  // Escape closes the inspector's frame
        Deliver();
    });
    LoopWatchdog watchdog(std::chrono::seconds(20));
    PressKey(kPause, kKRWinModAlt);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(interrupt);
    EXPECT_EQ(Frame(), nullptr);
    EXPECT_FALSE(manager->IsModalActive());
    EXPECT_EQ(root->GetChildCount(), 0);
}

TEST_F(SpyOpening, TheTreeNamesEachWindowByItsClassAndLeavesTheInspectorOut) {
    cKRAutoRef<cIKRWinBtn> button;
    ASSERT_TRUE(controls->CreateButton(kKRBtnStyleStandard, 0xb7, "OK", nullptr, 0, 0, button.ReceiveVoid()));
    cKRAutoRef<cIKRWinText> text;
    ASSERT_TRUE(controls->CreateText(0x7e, "A caption longer than sixteen", text.ReceiveVoid()));
    cKRAutoRef<cIKRWinTreeView> tree;
    ASSERT_TRUE(KRCreateInstance(cIKRWinTreeView::kCLSID, tree.Receive()));
    cKRAutoRef<cIKRWinGrid> grid;
    ASSERT_TRUE(KRCreateInstance(cIKRWinGrid::kCLSID, grid.Receive()));
    TestWin* plain = Add({0, 0, 40, 40});
    plain->SetId(0xabcdef01);
    plain->SetCaption("plain");
    struct Case {
        cIKRWin* window;
        std::string line;
    };
    // A line is the id in eight hex digits, the class in brackets and the caption in quotes, cut
    // to 16 characters: "A caption longer than sixteen" ends after "longer". The test's own window
    // class has no known name and shows as [unknown].
    const Case cases[] = {
        {plain, "abcdef01 [unknown] \"plain\""},
        {button->GetWindow(), "000000b7 [Btn] \"OK\""},
        {text->GetWin(), "0000007e [Text] \"A caption longer\""},
        {tree->GetWin(), "00000000 [TreeView] \"\""},
        {grid->GetWindow(), "00000000 [Grid] \"\""},
    };
    // Add has already put the plain window under the root; the others were only created and still
    // need a parent to appear in the tree.
    for (const Case& c : cases)
        if (c.window != plain) {
            ASSERT_TRUE(root->AddChild(c.window));
        }

    cIKRWin* frame = KRSpyOpen(false);
    ASSERT_NE(frame, nullptr);
    cKRSpyPanel* panel = PanelOf(frame);
    panel->Refresh();
    for (const Case& c : cases) EXPECT_EQ(NodeText(panel, c.window), c.line);
    // The root is the tree's top; the inspector and everything inside it stay out.
    EXPECT_EQ(panel->Tree()->GetParentId(uint32_t(panel->NodeOf(plain))), panel->NodeOf(root));
    EXPECT_LT(panel->NodeOf(frame), 0);
    EXPECT_LT(panel->NodeOf(panel->Tree()->GetWin()), 0);

    // A window that comes or goes shows at the next tick.
    TestWin* late = Add({0, 0, 5, 5});
    // The tree is a snapshot: until Refresh runs, a new window has no node.
    EXPECT_LT(panel->NodeOf(late), 0);
    panel->Refresh();
    EXPECT_GE(panel->NodeOf(late), 0);
    root->DeleteChild(late);
    manager->FlushDeletions();
    panel->Refresh();
    EXPECT_LT(panel->NodeOf(late), 0);
}

TEST_F(SpyOpening, TheTreesActivationOpensTheDetailViewAndItsRightClickTheMessageView) {
    TestWin* target = Add({0, 0, 40, 40});
    cIKRWin* frame = KRSpyOpen(false);
    ASSERT_NE(frame, nullptr);
    cKRSpyPanel* panel = PanelOf(frame);
    panel->Refresh();
    const uintptr_t node = uintptr_t(panel->NodeOf(target));
    // The cast to cIKRWin comes first because the address of that base can differ from the address
    // of the TestWin object, and the captions print the former.
    const std::string address = KRSpyFormat("%p", static_cast<void*>(static_cast<cIKRWin*>(target)));
    struct Case {
        cKRWinMessage notification;
        std::string caption;
    };
    // The node travels in different places: as the second parameter of an activation, after the
    // tree's id, but as the first parameter of a right click.
    const Case cases[] = {
        {{cIKRWinTreeView::kMessageActivated, cKRSpyPanel::kTreeID, node, 0}, "KRWin: " + address},
        {{cIKRWinTreeView::kMessageRightClick, node, 0, 0}, "KRMessages: " + address},
    };
    for (Case c : cases) {
        const int32_t before = root->GetChildCount();
        // The tree reports to its notify target, the inspector's frame.
        panel->Tree()->GetWin()->SendMessage(panel->Tree()->GetWin()->GetNotifyTarget(), &c.notification);
        ASSERT_EQ(root->GetChildCount(), before + 1);
        std::vector<std::string> captions;
        // The callback captures nothing and gets the vector through the user pointer. Its cast
        // from cIKRUnknown relies on the enumeration asking for cIKRWin::kIID.
        root->EnumerateChildren(
            cIKRWin::kIID,
            [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
                static_cast<std::vector<std::string>*>(user)->push_back(static_cast<cIKRWin*>(child)->GetCaption());
                return true;
            },
            &captions);
        EXPECT_EQ(std::count(captions.begin(), captions.end(), c.caption), 1) << c.caption;
    }
}

TEST_F(SpyOpening, StatusLinesNameTheMouseFocusAndCaptureWindows) {
    TestWin* focus = Add({0, 0, 100, 100});
    focus->SetId(0xaa);
    focus->SetCaption("focused");
    manager->SetFocus(focus);
    cIKRWin* frame = KRSpyOpen(false);
    ASSERT_NE(frame, nullptr);
    cKRSpyPanel* panel = PanelOf(frame);
    // The move lands at (20, 20), within the focused window's square of 0 to 100, so the mouse and
    // keyboard lines describe the same window.
    cKRWinMessage move = Mouse(kKRWinMouseMove, 20, 20);
    manager->ProcessMouseMessage(&move);
    panel->Refresh();
    const std::string address = KRSpyFormat("%p", static_cast<void*>(static_cast<cIKRWin*>(focus)));
    const std::string described = address + " (ID:000000aa) [unknown] \"focused\"";
    EXPECT_EQ(panel->StatusText(cKRSpyPanel::kStatusMouse), "Mouse: " + described);
    EXPECT_EQ(panel->StatusText(cKRSpyPanel::kStatusKeyboard), "Keyboard: " + described);
    EXPECT_EQ(panel->StatusText(cKRSpyPanel::kStatusCapture), "Capture: none");
    manager->SetFocus(nullptr);
    manager->SetCapture(focus);
    panel->Refresh();
    EXPECT_EQ(panel->StatusText(cKRSpyPanel::kStatusKeyboard), "Keyboard: none");
    EXPECT_EQ(panel->StatusText(cKRSpyPanel::kStatusCapture), "Capture: " + described);
    manager->ReleaseCapture(focus);
    // Only the fixed wording is checked, not the count or the size.
    EXPECT_NE(panel->StatusText(cKRSpyPanel::kStatusCaches).find(" caches ("), std::string::npos);
}

TEST_F(SpyOpening, FindSelectsTheWindowUnderTheReleasedButton) {
    TestWin* outer = Add({0, 0, 300, 300});
    TestWin* inner = Add({50, 50, 100, 100}, outer);
    cIKRWin* frame = KRSpyOpen(false);
    ASSERT_NE(frame, nullptr);
    cKRSpyPanel* panel = PanelOf(frame);
    bool hiddenWhilePicking = false;
    // Find hides the frame and runs its own loop until a click picks a window, so the press and
    // release are queued first. The point (60, 70) lies in both outer and inner; the child, not
    // the window around it, must be the result.
    QueueStep([&] {
        hiddenWhilePicking = !frame->IsVisible();
        cKRWinMessage down = Mouse(kKRWinLeftDown, 60, 70);
        manager->ProcessMouseMessage(&down);
        cKRWinMessage up = Mouse(kKRWinLeftUp, 60, 70);
        manager->ProcessMouseMessage(&up);
    });
    LoopWatchdog watchdog(std::chrono::seconds(20));
    EXPECT_EQ(panel->Find(), inner);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(hiddenWhilePicking);
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_EQ(panel->SelectedWindow(), inner);
    EXPECT_EQ(manager->GetCapture(), nullptr);
    EXPECT_EQ(root->GetChildCount(), 2);  // the picker is gone
}

TEST_F(SpyOpening, TheMenuTogglesAddressesAndProfiling) {
    TestWin* window = Add({0, 0, 30, 30});
    window->SetId(0x5);
    cIKRWin* frame = KRSpyOpen(false);
    cKRSpyPanel* panel = PanelOf(frame);
    panel->Refresh();
    EXPECT_EQ(panel->MenuTexts(),
              (std::vector<std::string>{"  Flush buffer caches", "  Profiling mode", "  Show addresses"}));
    const std::string address = KRSpyFormat("%p", static_cast<void*>(static_cast<cIKRWin*>(window)));

    // Choosing this entry or the profiling one flips its mark: two blanks when off, an x and a
    // blank when on. With addresses on, the address stands in place of the id.
    panel->Choose(cKRSpyPanel::kMenuAddresses);
    EXPECT_EQ(panel->MenuTexts()[cKRSpyPanel::kMenuAddresses], "x Show addresses");
    EXPECT_EQ(NodeText(panel, window), address + " [unknown] \"\"");

    panel->Choose(cKRSpyPanel::kMenuProfiling);
    EXPECT_EQ(panel->MenuTexts()[cKRSpyPanel::kMenuProfiling], "x Profiling mode");
    // Two paints give the window's line its leading 2(2). The measured time varies, so the rest is
    // searched for the text that follows it; the line carries the id although the addresses are
    // still switched on.
    PaintScreen(0xff000000);
    PaintScreen(0xff000000);
    panel->Choose(cKRSpyPanel::kMenuFlush);  // rebuilds the tree with the counts so far
    const std::string line = NodeText(panel, window);
    EXPECT_EQ(line.substr(0, 5), "2(2) ") << line;
    EXPECT_NE(line.find("ms 00000005 [unknown] \"\""), std::string::npos) << line;
    // Profiling leaves the status lines out.
    cKRAutoRef<cIKRWinGen> gen;
    ASSERT_TRUE(frame->QueryInterface(cIKRWinGen::kIID, gen.ReceiveVoid()));
    cKRRect client;
    gen->GetClientRect(&client);
    // The tree gains the room of the status lines: its bottom is one button height above the
    // client's bottom, and once profiling is off again it rises by kStatusCount lines.
    EXPECT_EQ(panel->Tree()->GetWin()->GetBottom(), client.bottom - cKRSpyPanel::kButtonHeight);

    panel->Choose(cKRSpyPanel::kMenuProfiling);
    panel->Choose(cKRSpyPanel::kMenuAddresses);
    EXPECT_EQ(NodeText(panel, window), "00000005 [unknown] \"\"");
    EXPECT_EQ(panel->Tree()->GetWin()->GetBottom(),
              client.bottom - cKRSpyPanel::kButtonHeight - cKRSpyPanel::kStatusCount * cKRSpyPanel::kLineHeight);
}

TEST_F(SpyOpening, MoreOpensAMenuWhoseChosenEntryTakesEffect) {
    cIKRWin* frame = KRSpyOpen(false);
    ASSERT_NE(frame, nullptr);
    cKRSpyPanel* panel = PanelOf(frame);
    bool menuMarked = false;
    QueueStep([&] {
        // The menu holds the mouse while it runs; a click on its third row chooses it.
        cIKRWin* menu = manager->GetCapture();
        ASSERT_NE(menu, nullptr);
        menuMarked = KRSpyIsMarked(menu);
        cKRAutoRef<cIKRWinListBox> list;
        ASSERT_TRUE(menu->QueryInterface(cIKRWinListBox::kIID, list.ReceiveVoid()));
        ASSERT_EQ(list->GetItemCount(), 3);
        // The row height is not assumed: y walks down until ItemFromPoint reports the wanted row,
        // and the assertion after the loop catches a row that was never found.
        int32_t y = 0;
        while (y < menu->GetHeight() && list->ItemFromPoint(0, y, false) != cKRSpyPanel::kMenuAddresses) ++y;
        ASSERT_LT(y, menu->GetHeight());
        int32_t x = 4;
        // The list is probed in its own coordinates but the input path takes root coordinates, so
        // the found point is converted once for both press and release.
        menu->LocalToRoot(&x, &y);
        for (uint32_t kind : {kKRWinLeftDown, kKRWinLeftUp}) {
            cKRWinMessage click = Mouse(kind, x, y);
            manager->ProcessMouseMessage(&click);
        }
    });
    LoopWatchdog watchdog(std::chrono::seconds(20));
    cKRWinMessage more{kKRWinCommand, cIKRWinGen::kButtonActivated, cKRSpyPanel::kMoreID, 0};
    frame->DoMessage(&more);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(menuMarked);
    EXPECT_TRUE(panel->ShowsAddresses());
    EXPECT_FALSE(panel->IsProfiling());
    EXPECT_EQ(manager->GetCapture(), nullptr);
}

TEST_F(SpyOpening, BrightnessOfTheButtonImageChoosesTheTextColour) {
    struct Case {
        std::vector<uint32_t> pixels;  // 0x00RRGGBB
        uint32_t luminance;
    };
    // Green weighs most and blue least; 182, 54 and 19 add up to the 255 of white. One black and
    // one white pixel average 127.5, expected as 128.
    const Case cases[] = {
        {{0x000000}, 0},   {{0xffffff}, 255}, {{0x00ff00}, 182},
        {{0xff0000}, 54},  {{0x0000ff}, 19},  {{0x000000, 0xffffff}, 128},
    };
    for (const Case& c : cases) {
        cKRAutoRef<cITovBuffer> image = Make(int32_t(c.pixels.size()), 1, kTovFormatA8R8G8B8);
        ASSERT_TRUE(image->Lock(kTovLockWrite));
        for (size_t x = 0; x < c.pixels.size(); ++x)
            image->SetPixel(int32_t(x), 0,
                            image->PackRGB(c.pixels[x] >> 16, (c.pixels[x] >> 8) & 0xff, c.pixels[x] & 0xff));
        image->Unlock(kTovLockWrite);
        EXPECT_EQ(KRSpyAverageLuminance(image.Get()), c.luminance) << c.pixels.size() << " " << c.pixels[0];
    }
    // A dark button image (at most 127) turns the status text white.
    cKRAutoRef<cITovBuffer> dark = Make(1, 1, kTovFormatA8R8G8B8);
    ASSERT_TRUE(dark->Lock(kTovLockWrite));
    dark->SetPixel(0, 0, dark->PackRGB(20, 20, 20));
    dark->Unlock(kTovLockWrite);
    // The image is in place before the panel opens, as the colour is read right after opening
    // without a Refresh. Its grey of 20 is well under the limit of 127.
    ASSERT_TRUE(controls->SetImage(cKRSpyPanel::kDarkButtonImageID, dark.Get()));
    cIKRWin* frame = KRSpyOpen(false);
    ASSERT_NE(frame, nullptr);
    cKRAutoRef<cIKRWinText> status;
    ASSERT_TRUE(frame->FindChildAs(cKRSpyPanel::kStatusID, cIKRWinText::kIID, status.ReceiveVoid()));
    uint32_t color = 0;
    ASSERT_TRUE(status->GetTextDeviceColor(&color));
    EXPECT_EQ(color, frame->MakeDeviceColorRGB(0xffffff));
}

}  // namespace
