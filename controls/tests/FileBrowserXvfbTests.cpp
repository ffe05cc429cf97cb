// The file browser under real input: a private Xvfb shows the device window and xdotool
// double-clicks into a folder of a temporary tree, presses the up button, picks a file and
// presses OK; the browser's owner then reads the chosen file's path.
#include "controls/KRWinFileBrowser.h"
#include "controls/tests/ControlTestSupport.h"
#include "platform/tests/EnvironmentOverride.h"
#include "platform/tests/TempFolder.h"
#include "windows/IKRWinBtn.h"
#include "windows/tests/XvfbWindowFixture.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Browser = cIKRWinFileBrowser;
using namespace xservertest;
using namespace xvfbwin;

class BrowserOnX : public XvfbWindowFixture<ctrltest::ControlFixture> {
protected:
    void SetUp() override {
        // c: is a temporary folder, so the tree and its paths are the same everywhere.
        const fs::path prefix = fs::path(temp.Host()) / "prefix";
        fs::create_directories(prefix / "dosdevices");
        fs::create_directories(prefix / "drive_c" / "dir" / "inner");
        fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
        std::ofstream(prefix / "drive_c" / "dir" / "other.txt") << "x";
        std::ofstream(prefix / "drive_c" / "dir" / "inner" / "deep.txt") << "x";
        env.Set("WINEPREFIX", prefix.c_str());
        XvfbWindowFixture<ctrltest::ControlFixture>::SetUp();
        if (HasFatalFailure()) return;
        font = ctrltest::OpenDejaVuSans(14);
        ASSERT_TRUE(font);
        controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font);
    }
    void TearDown() override {
        font.Reset();
        XvfbWindowFixture<ctrltest::ControlFixture>::TearDown();
    }

    std::string Current() {
        cKRString path;
        browser->GetDefaultPath(&path);
        return path.CStr();
    }
    // Delivers what the windows posted (button activations) until the condition holds.
    template <class Condition>
    bool Until(Condition condition) {
        return PumpUntil([&] {
            manager->DeliverPostedMessages();
            return condition();
        });
    }
    // The screen point in the middle of a window, or of a cell of a grid element.
    bool Middle(cIKRWin* window, const cKRRect& local, int32_t* x, int32_t* y) {
        *x = (local.left + local.right) / 2, *y = (local.top + local.bottom) / 2;
        if (!window->LocalToRoot(x, y)) return false;
        *x += client.left, *y += client.top;
        return true;
    }
    bool ClickAt(int32_t x, int32_t y, int clicks) {
        return RunBounded({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "--repeat",
                           std::to_string(clicks), "--delay", "60", "1"},
                          nullptr) == 0;
    }
    bool ClickRow(int32_t row, int clicks) {
        cIKRWin* list = browser->FindElement(Browser::kElementFileList);
        cKRAutoRef<cIKRWinGrid> grid;
        if (!list || !list->QueryInterface(cIKRWinGrid::kIID, grid.ReceiveVoid())) return false;
        cKRRect cell;
        int32_t x = 0, y = 0;
        return grid->GetCellRect(2, row, &cell) && Middle(list, cell, &x, &y) && ClickAt(x, y, clicks);
    }
    bool ClickElement(uint32_t id) {
        cIKRWin* window = browser->FindElement(id);
        int32_t x = 0, y = 0;
        return window && Middle(window, cKRRect{0, 0, window->GetWidth(), window->GetHeight()}, &x, &y) &&
               ClickAt(x, y, 1);
    }

    TempFolder temp;
    EnvironmentOverride env;
    cKRAutoRef<cIKRFont> font;
    cKRWinFileBrowser* browser = nullptr;
    cKRRect client;
};

TEST_F(BrowserOnX, WalksATreeAndAnswersTheChosenFile) {
    ASSERT_EQ(pf::VideoDriverName(), "x11");
    // The owner reads the browser's choice when OK is pressed, as a dialog does.
    std::string answered;
    TestWin* owner = Add(cKRRect{700, 500, 710, 510});
    owner->onMessage = [&](cKRWinMessage* m) {
        if (m->type == kKRWinCommand && m->param1 == cIKRWinBtn::kMessageActivated && m->param2 == Browser::kElementOK) {
            cKRFileBrowserSelection selection;
            if (browser->GetSelection(&selection)) answered = selection.fullPath.CStr();
        }
        return false;
    };
    cKRAutoRef<Browser> made;
    ASSERT_TRUE(KRCreateInstance(Browser::kCLSID, made.Receive()));
    browser = static_cast<cKRWinFileBrowser*>(made.Get());
    browser->SetDefaultPath("c:\\dir");
    browser->SetNotifyTarget(owner);
    browser->GetWin()->MoveTo(40, 40);
    ASSERT_TRUE(root->AddChild(browser->GetWin()));
    ASSERT_EQ(Current(), "C:\\dir\\");

    ASSERT_FALSE(ShowDeviceWindow(&client).empty()) << "the X server never showed the window";
    ASSERT_EQ(browser->Entries().size(), 3u);  // "..", "inner", "other.txt"

    ASSERT_TRUE(ClickRow(1, 2));
    ASSERT_TRUE(Until([&] { return Current() == "C:\\dir\\inner\\"; })) << Current();
    ASSERT_TRUE(ClickElement(Browser::kElementUpButton));
    ASSERT_TRUE(Until([&] { return Current() == "C:\\dir\\"; })) << Current();
    ASSERT_TRUE(ClickRow(2, 1));
    ASSERT_TRUE(Until([&] { return browser->CurrentRow() == 2; }));
    ASSERT_TRUE(ClickElement(Browser::kElementOK));
    ASSERT_TRUE(Until([&] { return !answered.empty(); }));
    EXPECT_EQ(answered, "C:\\dir\\other.txt");
}

}  // namespace
