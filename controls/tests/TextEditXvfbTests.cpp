// Text edits under real input: a private Xvfb shows the device window, xdotool
// clicks into an edit, types UTF-8 text, selects with Shift and the arrows, copies,
// and pastes into a second edit, all through the device window, the input
// service and the window manager; the window shows the selection and the caret as
// an independent reference draws them.
#include "controls/KRWinTextEdit.h"
#include "controls/tests/DrawingControlFixture.h"
#include "controls/tests/TextEditReference.h"
#include "framework/clipboard/KRClipboard.h"
#include "platform/d3d9/WindowPresentTarget.h"
#include "windows/tests/XvfbWindowFixture.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace xservertest;
using namespace xvfbwin;

class EditOnX : public XvfbWindowFixture<controltest::ControlFixture> {
protected:
    void SetUp() override {
        XvfbWindowFixture<controltest::ControlFixture>::SetUp();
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
        XvfbWindowFixture<controltest::ControlFixture>::TearDown();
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

    // Dispatches messages and delivers the windows' posted ones (the caret's blinks) for
    // that long.
    void PumpFor(uint32_t milliseconds) {
        const uint64_t until = pf::MonotonicMilliseconds() + milliseconds;
        PumpUntil([&] {
            Deliver();
            return pf::MonotonicMilliseconds() >= until;
        });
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

// What the user sees: text typed into an edit, the caret placed between two words by a
// click, two letters selected with Shift and the arrows, the caret in its shown phase. The
// window manager paints the screen, which goes to the real window the way the software
// device presents its frames; the window as the X server has it (xwd) matches the
// reference picture: every pixel off the glyphs exact (background, outline, selection band,
// caret bar), and at most 2 + width + height ink pixels per glyph differing from FreeType's.
TEST_F(EditOnX, TheWindowShowsTheSelectionAndTheCaretAsTheReferenceDraws) {
    ASSERT_EQ(pf::VideoDriverName(), "x11");
    constexpr uint32_t kSize = 22;  // a line of 24 pixels or more: a caret two pixels wide
    cKRAutoRef<cIKRFont> shownFont = OpenDejaVu(kSize);
    ASSERT_TRUE(shownFont);
    ctrltest::FreeTypeFace ft(ctrltest::kDejaVuSans, kSize);
    ASSERT_NE(ft.face, nullptr);
    editpicture::sLine line = editpicture::SelectionSample();
    cIKRWinTextEdit* edit = MakeControl<cIKRWinTextEdit>(line.area);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->SetFont(shownFont));
    ASSERT_TRUE(edit->Init());
    editpicture::ApplyColours(edit);
    line.lineHeight = int32_t(edit->GetLineHeight());
    ASSERT_GE(line.lineHeight, 24);
    line.caretWidth = 2;
    line.gutter = edit->GetGutterX();
    line.baseline = shownFont->GetBaseline();

    cKRRect client;
    const std::string xWindow = ShowDeviceWindow(&client);
    ASSERT_FALSE(xWindow.empty()) << "the X server never showed the window";
    ASSERT_EQ(RunBounded({"xdotool", "windowfocus", "--sync", xWindow}, nullptr), 0);
    const int32_t middle = line.area.top + line.lineHeight / 2;
    ASSERT_TRUE(Click(client, line.area.right - 10, middle));
    ASSERT_TRUE(PumpUntil([&] { return manager->GetFocus() == edit->GetWin(); })) << "the click gave no focus";
    ASSERT_EQ(TypeText(line.text, 20), 0);
    ASSERT_TRUE(PumpUntil([&] { return Text(edit) == line.text; })) << "typed: " << Text(edit);

    // A second click within the edit's double-click time would select a word: the user
    // pauses first, then clicks on the left edge of "of".
    PumpFor(cKRWinTextEdit::kDoubleClickMilliseconds + 100);
    const int32_t between = line.area.left + line.gutter + ft.Width(line.text.substr(0, line.from));
    ASSERT_TRUE(Click(client, between, middle));
    const auto at = std::make_pair(uint32_t(line.from), uint32_t(line.from));
    ASSERT_TRUE(PumpUntil([&] { return Selection(edit) == at; }))
        << Selection(edit).first << "," << Selection(edit).second;
    const auto selected = std::make_pair(uint32_t(line.from), uint32_t(line.to));
    ASSERT_TRUE(WithModifier("shift", 0x10, {"Right", "Right"}, [&] { return Selection(edit) == selected; }))
        << Selection(edit).first << "," << Selection(edit).second;
    // The pointer rests away from the edit.
    ASSERT_TRUE(RunBounded({"xdotool", "mousemove", "--sync", std::to_string(client.left + 700),
                            std::to_string(client.top + 500)},
                           nullptr) == 0);

    // The caret blinks on its timer: frames go to the window until the X server shows the
    // caret bar. The dump is of the frame presented just before it, so the picture and the
    // caret's phase belong together.
    const cKRRect bar = editpicture::CaretBar(line, ft);
    const auto showsCaret = [&](const XwdImage& image) {
        for (int32_t y = bar.top; y < bar.bottom; ++y)
            for (int32_t x = bar.left; x < bar.right; ++x)
                if (image.Pixel(uint32_t(x), uint32_t(y)) != (editpicture::kCaret & 0xFFFFFF)) return false;
        return true;
    };
    std::optional<XwdImage> shown;
    ASSERT_TRUE(PumpUntil([&] {
        Deliver();
        const std::vector<uint32_t> frame = PaintScreen(editpicture::kBackground);
        const sKRD3DFrame presented{reinterpret_cast<const uint8_t*>(frame.data()), kScreenWidth * 4,
                                    uint32_t(kScreenWidth), uint32_t(kScreenHeight), D3DFMT_X8R8G8B8};
        if (!KRGetWindowPresentTarget()->PresentFrame(reinterpret_cast<HWND>(device->GetWindowHandle()), presented,
                                                      nullptr, nullptr))
            return false;
        shown = DumpWindowNamed(kCaption);
        return shown && shown->Width() == uint32_t(kScreenWidth) && shown->Height() == uint32_t(kScreenHeight) &&
               showsCaret(*shown);
    })) << "the window never showed the caret at " << bar.left << "," << bar.top;
    editpicture::ExpectMatches(editpicture::Compare(line, ft, kScreenWidth, kScreenHeight,
                                                    [&](int32_t x, int32_t y) {
                                                        return shown->Pixel(uint32_t(x), uint32_t(y));
                                                    }),
                               "window");
}

}  // namespace
