#pragma once
// Shared pieces of the controls' tests: the headless window system with the control
// manager and the control classes linked, a parent window that writes down the command
// messages its controls post, and fonts opened on Debian's DejaVu files.
#include "buffers2d/IKRFontRenderer.h"
#include "buffers2d/canvas/TovTextDrawer.h"
#include "controls/KRCtrlCOMDirector.h"
#include "fonts/KRFont.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "platform/Drives.h"
#include "windows/KRWinCtrlMgr.h"
#include "windows/tests/WinTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace ctrltest {

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// DejaVu Sans of that pixel size, monochrome (whole pixels in the text colour), taking UTF-8
// text, drawing through the 2D library's text drawer as the program's fonts do (so its text
// follows each window's place in its target); made by class id, so the font director must be
// linked.
inline cKRAutoRef<cIKRFont> OpenDejaVuSans(uint32_t size) {
    cKRAutoRef<cIKRFont> font;
    EXPECT_TRUE(KRCreateInstance(cKRFont::kCLSID, font.Receive()));
    if (!font) return font;
    const cKRAutoRef<cIKRFontRenderer> drawer(static_cast<cIKRFontRenderer*>(cTovTextDrawer::Create()));
    font->SetRenderer(drawer.Get());
    font->SetPath(cKRString(platform::ProgramPathFromHostPath(kDejaVuSans)));
    font->SetSize(size);
    font->SetRenderMode(kKRFontRenderMonochrome);
    font->SetTextEncoding(kKRFontEncodingUTF8);
    EXPECT_TRUE(font->Open()) << kDejaVuSans;
    return font;
}

// One command message: (message id, sender id, value).
struct Command {
    uint32_t message;
    uint32_t sender;
    uint32_t value;
    friend bool operator==(const Command&, const Command&) = default;
};

// A parent that keeps the command messages it receives.
class CommandSink : public TestWin {
public:
    bool OnCommand(uintptr_t command, uintptr_t argument) override {
        commands.push_back({uint32_t(command), uint32_t(argument), pendingValue});
        return true;
    }
    bool DispatchMessage(cKRWinMessage* m) override {
        if (m->type == kKRWinCommand) pendingValue = uint32_t(m->param3);
        return TestWin::DispatchMessage(m);
    }
    std::vector<Command> commands;

private:
    uint32_t pendingValue = 0;
};

class ControlFixture : public WinFixture {
protected:
    void SetUp() override {
        WinFixture::SetUp();
        LinkDirectors({GetKRFontCOMDirector(), GetKRCtrlCOMDirector()});
        controls.Adopt(static_cast<cKRWinCtrlMgr*>(static_cast<cIKRSystemService*>(cKRWinCtrlMgr::Create())));
        controls->AddRef();
        ASSERT_TRUE(mFrameWork->AddSystemService(controls.Get()));
        ASSERT_TRUE(controls->Init());
    }
    void TearDown() override {
        keep.clear();
        // A fixture that shut the manager down first has no windows left to delete.
        if (manager && manager->IsWindowValid(root)) {
            root->DeleteAllChildren();
            manager->FlushDeletions();
        }
        if (controls) controls->Shutdown();
        controls.Reset();
        WinFixture::TearDown();
    }

    cKRAutoRef<cIKRFont> OpenFont(uint32_t size) { return OpenDejaVuSans(size); }

    // Delivers what the windows posted.
    void Deliver() {
        for (int pass = 0; pass < 4; ++pass) manager->DeliverPostedMessages();
    }

    static cKRWinMessage Mouse(uint32_t kind, int32_t x, int32_t y, uint32_t modifiers = 0) {
        return {kind, uintptr_t(uint16_t(x)), uintptr_t(uint16_t(y)), uintptr_t(modifiers) << 16};
    }
    static cKRWinMessage Key(uint32_t kind, uint32_t key, uint32_t modifiers = 0, uint32_t repeat = 1) {
        return {kind, key, modifiers, repeat};
    }

    cKRAutoRef<cKRWinCtrlMgr> controls;
};

}  // namespace ctrltest
