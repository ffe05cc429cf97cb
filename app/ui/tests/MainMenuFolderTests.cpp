// Button 9 of the main menu: the file dialog over a temporary drive; the folder chosen with
// OK goes to the application's content scan, Cancel changes nothing.
#include "app/ui/IKPAppFW.h"
#include "app/ui/KPFileDialog.h"
#include "app/ui/KPWinFileBrowser.h"
#include "app/ui/tests/MainMenuFixture.h"
#include "controls/IKRWinGrid.h"
#include "framework/com/KRSystemService.h"
#include "platform/tests/EnvironmentOverride.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace mainmenutest;
using Browser = cIKRWinFileBrowser;

class FolderDirector final : public cKRCOMDirector {
public:
    // Lets the file dialog's layout create its browser window by class id.
    FolderDirector() : cKRCOMDirector(0x7e5a0f7f) { AddClass(cKPWinFileBrowser::kCLSID, &cKPWinFileBrowser::Create); }
};

using RecordingScan = ApplicationService;

class MainMenuFolder : public MainMenu {
protected:
    void SetUp() override {
        const fs::path prefix = fs::path(temp.Host()) / "prefix";
        fs::create_directories(prefix / "dosdevices");
        // The browser lists these as rows 0 and 1, which is why choosing row 1 is expected to give
        // c:\Teleport\.
        for (const char* folder : {"Downloads", "Teleport"}) fs::create_directories(prefix / "drive_c" / folder);
        // The link's target is relative to dosdevices, so it resolves to prefix/drive_c wherever
        // the temporary folder lies.
        fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
        // Set before the base set-up and before a dialog exists, so drive c: is the temporary one
        // from the start.
        env.Set("WINEPREFIX", prefix.c_str());
        MainMenu::SetUp();
        static FolderDirector director;
        LinkDirectors({&director});
        std::ifstream file(std::string(KR_SOURCE_DIR) + "/data/UI/Layouts/BECA0999-file-dialog.layout");
        std::stringstream text;
        text << file.rdbuf();
        PutLayout(cKPFileDialog::kFileDialogLayout, text.str());
        scan = AddService<RecordingScan>(static_cast<cIKRSystemService*>(new RecordingScan));
    }
    void TearDown() override {
        // Shut down and released before the base TearDown; scan is null if SetUp stopped early.
        if (scan) static_cast<cIKRSystemService*>(scan.Get())->Shutdown();
        scan.Reset();
        MainMenu::TearDown();
    }
    // Inside the dialog: a click on the row's name in the browser, then on the button.
    void ChooseRow(int32_t row, uint32_t button) {
        cIKRWin* list = nullptr;
        if (cIKRWin* browser = root->FindDescendant(cKPFileDialog::kBrowserWindowId))
            list = browser->FindChild(Browser::kElementFileList);
        // Stays null if either the browser or its list is missing. Leaving here means the button
        // is not pressed, and the dialog is left to the test's watchdog.
        ASSERT_NE(list, nullptr);
        cKRAutoRef<cIKRWinGrid> grid;
        ASSERT_TRUE(list->QueryInterface(cIKRWinGrid::kIID, grid.ReceiveVoid()));
        cKRRect cell;
        // The grid takes the column first, unlike the list box's cell calls, which take the row
        // first.
        ASSERT_TRUE(grid->GetCellRect(2, row, &cell));
        // Press and release both land at the cell's centre: edges 10 and 110 give x = 60. They go
        // directly to the list.
        for (uint32_t kind : {kKRWinLeftDown, kKRWinLeftUp}) {
            cKRWinMessage m = Mouse(kind, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
            list->DoMessage(&m);
        }
        Click(button);
    }

    // Members are destroyed in reverse order, so the folder outlives the override that names it.
    TempFolder temp;
    EnvironmentOverride env;
    cKRAutoRef<RecordingScan> scan;
};

// Both cases choose the same row, so only the button decides whether a scan is asked for.
TEST_F(MainMenuFolder, OKOnAFolderAsksForItsScanAndCancelChangesNothing) {
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> before = Files(menu);
    const struct {
        uint32_t button;
        bool result;
        std::vector<std::string> asked;
    } cases[] = {
        {cKPFileDialog::kCancelButtonId, false, {}},
        {cKPFileDialog::kOKButtonId, true, {"c:\\Teleport\\"}},
    };
    for (const auto& c : cases) {
        scan->asked.clear();
        // Queued before the button press, because Button runs the dialog's loop and returns only
        // once the dialog has closed.
        StepInLoop([&] { ChooseRow(1, c.button); });
        LoopWatchdog watchdog(std::chrono::seconds(20));
        EXPECT_EQ(Button(menu, cKPUIMainMenu::kButtonOpen), c.result);
        EXPECT_FALSE(watchdog.Fired());
        EXPECT_EQ(scan->asked, c.asked);
        EXPECT_EQ(Files(menu), before);
        EXPECT_EQ(root->FindDescendant(cKPFileDialog::kBrowserWindowId), nullptr) << "closed after the run";
    }
}

}  // namespace
