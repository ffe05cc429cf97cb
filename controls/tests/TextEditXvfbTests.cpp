// Text edits under real input: a private Xvfb shows the device window, xdotool
// clicks into an edit, types UTF-8 text, selects with Shift and the arrows, copies,
// and pastes into a second edit, all through the device window, the input
// service and the window manager.
#include "controls/KRWinTextEdit.h"
#include "controls/tests/ControlTestSupport.h"
#include "framework/clipboard/KRClipboard.h"
#include "windows/tests/XvfbWindowFixture.h"

#include <string>
#include <utility>
#include <vector>


namespace {

using namespace xservertest;
using namespace xvfbwin;

class EditOnX : public XvfbWindowFixture<ctrltest::ControlFixture> {
protected:
    void SetUp() override {
        XvfbWindowFixture<ctrltest::ControlFixture>::SetUp();
        if (HasFatalFailure()) return;
        clipboard = new cKRClipboard;
        ASSERT_TRUE(mFrameWork->AddSystemService(clipboard));
        ASSERT_TRUE(clipboard->Init());
        font = ctrltest::OpenDejaVuSans(16);
        ASSERT_TRUE(font);
        controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font);
    }
    void TearDown() override {
        if (clipboard) clipboard->Shutdown();
        font.Reset();
        XvfbWindowFixture<ctrltest::ControlFixture>::TearDown();
    }

    // A house text edit from the control manager, on the root at the area.
    cIKRWinTextEdit* MakeEdit(cKRRect area) {
        cKRAutoRef<cIKRWinTextEdit> edit;
        EXPECT_TRUE(controls->CreateStandardControl(0xe8963e41, cIKRWinTextEdit::kIID, edit.ReceiveVoid()));
        if (!edit) return nullptr;
        cIKRWin* window = edit->GetWin();
        window->SetAreaRect(&area);
        EXPECT_TRUE(root->AddChild(window));
        EXPECT_TRUE(edit->Init());
        return edit.Get();  // the root holds it
    }
    static std::string Text(cIKRWinTextEdit* edit) { return std::string(edit->GetTextData(), edit->GetTextLength()); }
    static std::pair<uint32_t, uint32_t> Selection(cIKRWinTextEdit* edit) {
        uint32_t anchor = 0, end = 0;
        edit->GetSelection(&anchor, &end);
        return {anchor, end};
    }
    bool Click(const cKRRect& client, int32_t x, int32_t y) {
        return RunBounded({"xdotool", "mousemove", "--sync", std::to_string(client.left + x),
                           std::to_string(client.top + y), "click", "1"},
                          nullptr) == 0;
    }

    // Keys pressed while a modifier is held until their effect shows: the device
    // window reads the modifiers when it dispatches a key, so the modifier goes
    // down on its own first and comes up only once the keys were handled.
    template <class Done>
    bool WithModifier(const char* modifier, uint32_t virtualKey, std::vector<std::string> keys, Done done) {
        if (RunBounded({"xdotool", "keydown", modifier}, nullptr) != 0) return false;
        bool ok = PumpUntil([&] { return manager->GetKeyboardState()->IsMarkedDown(virtualKey); });
        keys.insert(keys.begin(), {"xdotool", "key", "--delay", "20"});
        ok = ok && RunBounded(keys, nullptr) == 0 && PumpUntil(done);
        return RunBounded({"xdotool", "keyup", modifier}, nullptr) == 0 && ok;
    }

    cKRClipboard* clipboard = nullptr;
    cKRAutoRef<cIKRFont> font;
};

TEST_F(EditOnX, TypedTextIsSelectedCopiedAndPastedIntoASecondEdit) {
    ASSERT_EQ(pf::VideoDriverName(), "x11");
    cIKRWinTextEdit* first = MakeEdit({50, 50, 450, 80});
    cIKRWinTextEdit* second = MakeEdit({50, 120, 450, 150});
    ASSERT_TRUE(first && second);

    cKRRect client;
    const std::string xWindow = ShowDeviceWindow(&client);
    ASSERT_FALSE(xWindow.empty()) << "the X server never showed the window";
    ASSERT_EQ(RunBounded({"xdotool", "windowfocus", "--sync", xWindow}, nullptr), 0);

    ASSERT_TRUE(Click(client, 60, 60));
    ASSERT_TRUE(PumpUntil([&] { return manager->GetFocus() == first->GetWin(); })) << "the click gave no focus";
    // Latin letters of two bytes and CJK ones of three arrive as UTF-8, whatever
    // locale the test runs in; each character has a key of its own.
    ASSERT_TRUE(OnPath("xmodmap")) << "scripts/setup installs x11-xserver-utils";
    const std::string typed = "Gr\u00fc\u00dfe \u65e5\u672c";
    ASSERT_TRUE(GiveKeysTo(typed));
    ASSERT_EQ(TypeText(typed, 20), 0);
    ASSERT_TRUE(PumpUntil([&] { return Text(first) == typed; })) << "typed: " << Text(first);

    // Five characters back with Shift select "ße 日本" (from byte 4); Ctrl+C copies it.
    const std::string tail = "\u00dfe \u65e5\u672c";
    const auto selected = std::make_pair(uint32_t(typed.size()), uint32_t(typed.size() - tail.size()));
    EXPECT_TRUE(WithModifier("shift", 0x10, {"Left", "Left", "Left", "Left", "Left"},
                             [&] { return Selection(first) == selected; }))
        << Selection(first).first << "," << Selection(first).second;
    cKRString copied;
    EXPECT_TRUE(WithModifier("ctrl", 0x11, {"c"}, [&] {
        return clipboard->GetText(&copied, kKRClipboardSystem) && copied.View() == tail;
    })) << copied.ToStdString();

    ASSERT_TRUE(Click(client, 60, 130));
    ASSERT_TRUE(PumpUntil([&] { return manager->GetFocus() == second->GetWin(); }));
    EXPECT_TRUE(WithModifier("ctrl", 0x11, {"v"}, [&] { return Text(second) == tail; })) << Text(second);
    EXPECT_EQ(Text(first), typed);
}

}  // namespace
