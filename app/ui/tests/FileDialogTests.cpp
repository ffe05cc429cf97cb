// The application's file browser and the file dialog around it with the program's own
// layout: the browser leaves out the name field, the type box and their labels, the dialog
// lists folders only and answers the folder chosen with OK.
#include "app/ui/KPFileDialog.h"
#include "app/ui/KPWinFileBrowser.h"
#include "app/ui/tests/ModalTestSupport.h"
#include "controls/IKRWinGrid.h"
#include "platform/tests/EnvironmentOverride.h"
#include "platform/tests/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace uitest;
using Browser = cIKRWinFileBrowser;

class FileBrowserDirector final : public cKRCOMDirector {
public:
    FileBrowserDirector() : cKRCOMDirector(0x7e5a0f7e) { AddClass(cKPWinFileBrowser::kCLSID, &cKPWinFileBrowser::Create); }
};

// c: is a temporary folder holding two folders and a file.
class FileDialogTest : public ModalFixture {
protected:
    void SetUp() override {
        const fs::path prefix = fs::path(temp.Host()) / "prefix";
        fs::create_directories(prefix / "dosdevices");
        for (const char* folder : {"Downloads", "Teleport"}) fs::create_directories(prefix / "drive_c" / folder);
        std::ofstream(prefix / "drive_c" / "loose.package") << "x";
        fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
        env.Set("WINEPREFIX", prefix.c_str());
        ModalFixture::SetUp();
        static FileBrowserDirector director;
        LinkDirectors({&director});
        std::ifstream file(std::string(KR_SOURCE_DIR) + "/data/UI/Layouts/BECA0999-file-dialog.layout");
        std::stringstream text;
        text << file.rdbuf();
        PutLayout(cKPFileDialog::kFileDialogLayout, text.str());
        parent = Add(cKRRect{0, 0, 792, 566});
    }

    // The browser inside the running dialog.
    cKRAutoRef<Browser> FindBrowser() {
        cKRAutoRef<Browser> browser;
        if (cIKRWin* window = root->FindDescendant(cKPFileDialog::kBrowserWindowId))
            window->QueryInterface(Browser::kIID, browser.ReceiveVoid());
        return browser;
    }
    // A real click on the name cell of the row in the browser's list.
    void ClickRow(Browser* browser, int32_t row) {
        cIKRWin* list = browser->GetWin()->FindChild(Browser::kElementFileList);
        ASSERT_NE(list, nullptr);
        cKRAutoRef<cIKRWinGrid> grid;
        ASSERT_TRUE(list->QueryInterface(cIKRWinGrid::kIID, grid.ReceiveVoid()));
        cKRRect cell;
        ASSERT_TRUE(grid->GetCellRect(2, row, &cell));
        for (uint32_t kind : {kKRWinLeftDown, kKRWinLeftUp}) {
            cKRWinMessage m = Mouse(kind, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
            list->DoMessage(&m);
        }
    }
    static std::vector<std::string> Names(Browser* browser) {
        std::vector<std::string> names;
        for (const auto& e : static_cast<cKRWinFileBrowser*>(browser)->Entries()) names.emplace_back(e.name.CStr());
        return names;
    }

    TempFolder temp;
    EnvironmentOverride env;
    cIKRWin* parent = nullptr;
};

TEST_F(FileDialogTest, TheBrowserAnswersItsMarkerAndLeavesOutTheNameAndTypeParts) {
    cKRAutoRef<cIKPWinFileBrowser> made;
    ASSERT_TRUE(KRCreateInstance(cKPWinFileBrowser::kCLSID, made.Receive()));
    cKRAutoRef<Browser> browser;
    ASSERT_TRUE(made->QueryInterface(Browser::kIID, browser.ReceiveVoid()));
    cKRAutoRef<cIKPWinFileBrowser> marker;
    ASSERT_TRUE(browser->QueryInterface(cIKPWinFileBrowser::kIID, marker.ReceiveVoid()));
    EXPECT_EQ(marker.Get(), made.Get());
    ASSERT_TRUE(root->AddChild(browser->GetWin()));
    for (uint32_t id : {Browser::kElementFileName, Browser::kElementFileType, Browser::kElementFileNameLabel,
                        Browser::kElementFileTypeLabel})
        EXPECT_EQ(browser->FindElement(id), nullptr) << std::hex << id;
    for (uint32_t id : {Browser::kElementLookIn, Browser::kElementLookInLabel, Browser::kElementFileList,
                        Browser::kElementOK, Browser::kElementCancel})
        EXPECT_NE(browser->FindElement(id), nullptr) << std::hex << id;
    EXPECT_EQ(Names(browser.Get()), (std::vector<std::string>{"Downloads", "Teleport", "loose.package"}));
}

TEST_F(FileDialogTest, ListsFoldersOnlyAndAnswersTheFolderClicked) {
    const struct {
        uint32_t button;
        int32_t result;
    } cases[] = {{cKPFileDialog::kOKButtonId, 2}, {cKPFileDialog::kCancelButtonId, 0}};
    for (const auto& c : cases) {
        cKRAutoRef<cKPFileDialog> dialog(new cKPFileDialog);
        std::vector<std::string> listed;
        StepInLoop([&] {
            cKRAutoRef<Browser> browser = FindBrowser();
            ASSERT_TRUE(browser);
            listed = Names(browser.Get());
            ClickRow(browser.Get(), 0);
            Click(c.button);
        });
        LoopWatchdog watchdog(std::chrono::seconds(20));
        EXPECT_EQ(dialog->DoModal(parent, true), c.result);
        // Folders only.
        EXPECT_EQ(listed, (std::vector<std::string>{"Downloads", "Teleport"}));
        std::string path;
        EXPECT_TRUE(dialog->GetSelectedPath(path));
        EXPECT_EQ(path, "c:\\Downloads\\");
    }
}

// The dialog shows one pair of OK and Cancel, the browser's, side by side at its bottom
// right; the folder list fills the area the layout gives the browser down to them, and its
// name column reaches the list's right edge.
TEST_F(FileDialogTest, TheFolderListFillsTheBrowserAboveOnePairOfButtons) {
    cKRAutoRef<cKPFileDialog> dialog(new cKPFileDialog);
    StepInLoop([&] {
        cIKRWin* frame = root->FindDescendant(0x10000);
        cKRAutoRef<Browser> browser = FindBrowser();
        ASSERT_TRUE(frame && browser);
        cIKRWin* window = browser->GetWin();
        cKRRect area;
        ASSERT_TRUE(window->GetArea(&area));
        EXPECT_EQ(area, (cKRRect{12, 32, 508, 392}));  // as the layout places it
        for (uint32_t id : {cKPFileDialog::kOKButtonId, cKPFileDialog::kCancelButtonId})
            EXPECT_FALSE(frame->HasChildWithId(id)) << std::hex << id;
        cIKRWin* list = browser->FindElement(Browser::kElementFileList);
        cIKRWin* ok = browser->FindElement(Browser::kElementOK);
        cIKRWin* cancel = browser->FindElement(Browser::kElementCancel);
        cIKRWin* newFolder = browser->FindElement(Browser::kElementNewFolderButton);
        ASSERT_TRUE(list && ok && cancel && newFolder);
        // In the browser's 496 x 360: margins of 6 right and below, 8 between list and buttons.
        EXPECT_EQ((cKRRect{list->GetLeft(), list->GetTop(), list->GetRight(), list->GetBottom()}),
                  (cKRRect{4, 32, 490, 324}));
        EXPECT_EQ((cKRRect{cancel->GetLeft(), cancel->GetTop(), cancel->GetRight(), cancel->GetBottom()}),
                  (cKRRect{416, 332, 490, 354}));
        EXPECT_EQ((cKRRect{ok->GetLeft(), ok->GetTop(), ok->GetRight(), ok->GetBottom()}),
                  (cKRRect{334, 332, 408, 354}));
        EXPECT_EQ(newFolder->GetRight(), 481);  // the top row keeps to the right edge
        cKRAutoRef<cIKRWinGrid> grid;
        ASSERT_TRUE(list->QueryInterface(cIKRWinGrid::kIID, grid.ReceiveVoid()));
        cKRRect cell;
        ASSERT_TRUE(grid->GetCellRect(2, 0, &cell));
        EXPECT_EQ(cell.right, list->GetWidth() - 1);
        Click(cKPFileDialog::kCancelButtonId);
    });
    LoopWatchdog watchdog(std::chrono::seconds(20));
    EXPECT_EQ(dialog->DoModal(parent, true), 0);
}

}  // namespace
