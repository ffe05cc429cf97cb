// The main menu on the headless window system with the program's own main-menu layout: its
// set-up from the layout's list settings, the list modes, the sort buttons and the commands
// its buttons send.
#include "app/ui/tests/MainMenuFixture.h"
#include "app/ui/KPMessageDialog.h"
#include "app/ui/tests/ModalTestSupport.h"
#include "content/net/BQConnectionManager.h"
#include "content/net/tests/PythonHTTPServer.h"
#include "platform/BrowserOpener.h"
#include "platform/tests/EnvironmentOverride.h"
#include "buffers2d/tests/BufferTestSupport.h"
#include "controls/IKRWinBMP.h"
#include "framework/files/KRStringHash.h"
#include "framework/files/KRSystemInfo.h"
#include "framework/log/BQDebugMessage.h"
#include "platform/Environment.h"
#include "platform/tests/TempFolder.h"
#include "windows/IKRWinBtn.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace mainmenutest;

TEST(ListColour, IsExactlyThreeNumbersUpTo255) {
    const struct {
        const char* text;
        bool valid;
        uint32_t colour;
    } cases[] = {
        {"255,0,0", true, 0xFFFF0000}, {"26,32,107", true, 0xFF1A206B}, {"0,0,0", true, 0xFF000000},
        {"256,0,0", false, 0},         {"1,2", false, 0},               {"1,2,3,4", false, 0},
        {" 1,2,3", false, 0},          {"1,2,3 ", false, 0},            {"1,,3", false, 0},
        {"", false, 0},                {"a,b,c", false, 0},             {"-1,0,0", false, 0},
        {"99999999999,0,0", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t colour = 0x12345678;
        EXPECT_EQ(KPParseListColour(c.text, &colour), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(colour, c.colour) << c.text;
        }
    }
}

TEST_F(MainMenu, SetsUpTheListFromTheLayoutSettings) {
    static const sKRVersionString kStrings[] = {{"FileVersion", "9.8.7"}, {nullptr, nullptr}};
    static const sKRVersionTable kTable = {true, 0x0409, 0x04b0, kStrings};
    KRSetVersionTable(&kTable);
    cKPUIMainMenu* menu = Open(layout);
    KRSetVersionTable(nullptr);
    ASSERT_NE(menu, nullptr);
    cKPWinListBox* list = List(menu);
    // 3 + 200 + 350 + 110 and the rest fill the list's own width (761).
    const int32_t widths[] = {3, 200, 350, 110, 761 - 663};
    ASSERT_EQ(list->GetColumnCount(), 5);
    for (int32_t column = 0; column < 5; ++column) EXPECT_EQ(list->GetColumnWidth(column), widths[column]);
    EXPECT_EQ(list->GetRowHeight(), 18);
    EXPECT_EQ(list->GetVisibleRows(), 260 / 18);
    EXPECT_EQ(menu->GetListMode(), uint32_t(kKPListAll));
    EXPECT_EQ(list->GetRowCount(), 6);
    cKRAutoRef<cIKRWinTextEdit> version;
    ASSERT_TRUE(menu->FindDescendantAs(cKPUIMainMenu::kVersionId, cIKRWinTextEdit::kIID, version.ReceiveVoid()));
    const std::string versionText = version->GetTextData();
    ASSERT_GE(versionText.size(), 6u);
    EXPECT_EQ(versionText.substr(versionText.size() - 6), " 9.8.7") << versionText;
    cIKRWin* description = menu->FindDescendant(cKPUIMainMenu::kDescriptionId);
    ASSERT_NE(description, nullptr);
    // The layout's bar became the description's outside bar: the edit holds it as its
    // vertical bar child, and it left the menu's own windows.
    EXPECT_EQ(menu->FindDescendant(cKPUIMainMenu::kDescriptionScrollbarId), nullptr);
    cKRAutoRef<cIKRWinScrollbar2> bar;
    ASSERT_TRUE(description->FindChildAs(cKRWinTextEdit::kVerticalBarId, cIKRWinScrollbar2::kIID, bar.ReceiveVoid()));
    EXPECT_EQ(bar->GetThumbImage(), source->images[0x6B1A0001].Get());
    // Row data words are the file names' hashes; column 2 carries the item's index.
    int32_t row = -1;
    EXPECT_TRUE(list->FindRowByData(int32_t(KRHashString24("d.package", false)), &row));
    EXPECT_EQ(row, 3);
    EXPECT_TRUE(menu->FindDescendant(cKPUIMainMenu::kEnglishHeaderId)->IsVisible());
    EXPECT_FALSE(menu->FindDescendant(cKPUIMainMenu::kOtherHeaderId)->IsVisible());
}

// With more items than rows shown, the list takes its scroll bar inside the window.
TEST_F(MainMenu, ScrollBarStaysInsideTheWindow) {
    for (int i = 0; i < 20; ++i) items.push_back(Item("x.package", "x", kKPItemObject, false, false));
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    cKPWinListBox* list = List(menu);
    ASSERT_NE(list->GetScrollbar(), nullptr);
    EXPECT_TRUE(list->GetScrollbar()->GetWindow()->IsVisible());
    EXPECT_EQ(list->GetRight(), 784);
    EXPECT_EQ(list->GetScrollbar()->GetWindow()->GetWidth(), 12);
}

// Broken list settings in the layout: each makes Init fail with the logged reason, or is
// taken as the rule says.
TEST_F(MainMenu, ListSettingsDecideWhetherInitSucceeds) {
    const struct {
        const char* name;
        std::string from, to;
        bool initialised;
        const char* logged;
    } cases[] = {
        {"missing colour", "caption=\"kListBoxTextColorNormal=26,32,107\"", "caption=\"\"", false,
         "Failed to get property in cKPUIMainMenu::InitListBox()"},
        {"colour out of range", "kListBoxBgColorDisabled=218,221,255", "kListBoxBgColorDisabled=218,221,256", false,
         "Failed to get property in cKPUIMainMenu::InitListBox()"},
        {"missing image", "kListBoxScrollbarThumb=6B1A0001", "kListBoxScrollbarThumb=6B1A0009", false,
         "Failed to get property in cKPUIMainMenu::InitListBox()"},
        {"no settings window", "id=0x0000CCCC", "id=0x0000CCCD", false,
         "Failed to get property in cKPUIMainMenu::InitListBox()"},
        {"no list", "clsid=0x0F8EFB6E", "clsid=KRWin", false,
         "Failed to get listbox window in cKPUIMainMenu::InitListBox()"},
        {"no picture window", "clsid=KRWinBMP", "clsid=KRWin", false,
         "Failed to obtain a child window in cKPUIMainMenu::Init()"},
        {"missing row height keeps the font's", "caption=\"kListBoxRowHeight=18\"", "caption=\"\"", true, ""},
        {"zero row height keeps the font's", "kListBoxRowHeight=18", "kListBoxRowHeight=0", true, ""},
    };
    TempFolder temp;
    const std::string logFile = temp.HostPath("log.txt");
    platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", logFile.c_str());
    cBQDebugMessage::SetDebugLevel(2);
    for (const auto& c : cases) {
        std::ofstream(logFile, std::ios::trunc).close();
        root->DeleteAllChildren();
        manager->FlushDeletions();
        bool initialised = false;
        testing::internal::CaptureStderr();
        cKPUIMainMenu* menu = Open(Replaced(layout, c.from, c.to), &initialised);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(initialised, c.initialised) << c.name;
        std::stringstream logged;
        logged << std::ifstream(logFile).rdbuf();
        EXPECT_NE(logged.str().find(c.logged), std::string::npos) << c.name << ": " << logged.str();
        if (menu && c.initialised) {
            cKPWinListBox* list = List(menu);
            EXPECT_EQ(list->GetRowHeight(), font->GetCellHeight()) << c.name;
            EXPECT_EQ(list->GetVisibleRows(), 260 / font->GetCellHeight()) << c.name;
        }
    }
}

// The filter buttons: the rows each mode shows, in item order; items neither checkable
// nor listed are shown in the list's colours, the others in red.
TEST_F(MainMenu, FilterButtonsShowTheirModes) {
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    const struct {
        uint32_t button;
        uint32_t mode;
        std::vector<std::string> files;
    } cases[] = {
        {cKPUIMainMenu::kButtonCharacters, kKPListCharacters, {"A.package"}},
        {cKPUIMainMenu::kButtonObjects, kKPListObjects, {"b.package", "d.package"}},
        {cKPUIMainMenu::kButtonCatalog, kKPListCatalog, {"c.package", "f.package"}},
        {cKPUIMainMenu::kButtonNotOnTheWeb, kKPListNotOnTheWeb, {"A.package", "d.package"}},
        {cKPUIMainMenu::kButtonAll, kKPListAll,
         {"b.package", "A.package", "c.package", "d.package", "e.package", "f.package"}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Button(menu, c.button)) << c.button;
        EXPECT_EQ(menu->GetListMode(), c.mode) << c.button;
        EXPECT_EQ(Files(menu), c.files) << c.button;
        cKPWinListBox* list = List(menu);
        for (int32_t row = 0; row < list->GetRowCount(); ++row) {
            int32_t index = -1;
            list->GetCellData(row, 2, &index);
            const sKPItemRecord& item = items[size_t(index)];
            const bool red = item.webCheckable && !item.listedOnWeb;
            for (int32_t column = 1; column < 5; ++column)
                EXPECT_EQ(list->Row(row)->Cell(column)->colours[0] == cKPUIMainMenu::kUnlistedColour, red)
                    << item.fileName << " column " << column;
        }
    }
}

// Before any web check no item is listed: mode 6 shows every web-checkable item, in red.
TEST_F(MainMenu, BeforeTheWebCheckModeSixShowsEveryCheckableItemInRed) {
    for (sKPItemRecord& item : items) item.listedOnWeb = false;
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Button(menu, cKPUIMainMenu::kButtonNotOnTheWeb));
    EXPECT_EQ(Files(menu), (std::vector<std::string>{"b.package", "A.package", "d.package", "f.package"}));
    cKPWinListBox* list = List(menu);
    for (int32_t row = 0; row < list->GetRowCount(); ++row)
        for (int32_t column = 1; column < 5; ++column)
            for (uint32_t colour : list->Row(row)->Cell(column)->colours)
                EXPECT_EQ(colour, cKPUIMainMenu::kUnlistedColour) << row << "," << column;
}

// Sort buttons: a repeat reverses; 17 and 20 switch the name column between display and
// file names; the selection stays on its items.
TEST_F(MainMenu, SortButtonsSortAndARepeatReverses) {
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    cKPWinListBox* list = List(menu);
    list->SetSelection(1, true, false, false);  // A.package, "zebra hat"
    const struct {
        uint32_t button;
        std::vector<std::string> names;
    } steps[] = {
        {cKPUIMainMenu::kButtonSortDisplayName, {"arch", "Bench", "Carpet", "Eave", "Ferns", "zebra hat"}},
        {cKPUIMainMenu::kButtonSortDisplayName, {"zebra hat", "Ferns", "Eave", "Carpet", "Bench", "arch"}},
        {cKPUIMainMenu::kButtonSortFileName, {"A.package", "b.package", "c.package", "d.package", "e.package",
                                              "f.package"}},
        {cKPUIMainMenu::kButtonSortDisplayName, {"zebra hat", "Ferns", "Eave", "Carpet", "Bench", "arch"}},
    };
    for (const auto& press : steps) {
        EXPECT_TRUE(Button(menu, press.button)) << press.button;
        EXPECT_EQ(Names(menu), press.names) << press.button;
        int32_t index = -1;
        ASSERT_TRUE(list->GetCellData(list->GetFirstSelected(), 2, &index));
        EXPECT_EQ(items[size_t(index)].fileName, "A.package") << press.button;
    }
    EXPECT_TRUE(menu->ShowsDisplayNames());
    EXPECT_FALSE(Button(menu, 21));
}

// A press on a real button of the layout reaches the main menu through the layout's windows.
TEST_F(MainMenu, ButtonPressesReachTheMenu) {
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    cIKRWin* button = menu->FindDescendant(cKPUIMainMenu::kButtonCharacters);
    ASSERT_NE(button, nullptr);
    cKRWinMessage down = Mouse(kKRWinLeftDown, 3, 3, kKRWinModLeftButton), up = Mouse(kKRWinLeftUp, 3, 3);
    button->DoMessage(&down);
    button->DoMessage(&up);
    Deliver();
    EXPECT_EQ(menu->GetListMode(), uint32_t(kKPListCharacters));
    EXPECT_EQ(Files(menu), std::vector<std::string>{"A.package"});
}

// Started before the screen takes it as its child, as the screen does: the screen gets the
// list font for its dialogs once the menu is its child, and button 13 asks it to quit.
TEST_F(MainMenu, QuitGoesThroughTheScreen) {
    cKRAutoRef<FakeScreen> screen(new FakeScreen);
    screen->SetArea(0, 0, 792, 566);
    PutLayout(cKPUIMainMenu::kLayoutId, layout);
    pointers.clear();
    cKRAutoRef<cKPUIMainMenu> menu(new cKPUIMainMenu(&pointers));
    ASSERT_TRUE(menu->Init());
    ASSERT_TRUE(root->AddChild(screen.Get()));
    ASSERT_TRUE(screen->AddChild(menu.Get()));
    EXPECT_EQ(screen->dialogFont, font.Get());
    EXPECT_TRUE(Button(menu.Get(), cKPUIMainMenu::kButtonQuit));
    EXPECT_EQ(screen->requested, std::vector<int32_t>{cIKPUIScreen::kStateQuitRequested});
    screen->DeleteAllChildren();
}

// The credits run as a modal dialog over the main menu until its button ends them.
TEST_F(MainMenu, CreditsShowModallyUntilClosed) {
    PutLayout(cKPMessageDialog::kCreditsLayout, DialogLayout({0x10001}));
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    std::string shown;
    StepInLoop([&] {
        if (cIKRWin* text = root->FindDescendant(cKPMessageDialog::kTextWindowId)) shown = text->GetCaption();
        Click(0x10001);
    });
    LoopWatchdog watchdog(std::chrono::seconds(20));
    EXPECT_TRUE(Button(menu, cKPUIMainMenu::kButtonCredits));
    EXPECT_NE(shown.find("The Zums 2 Keepall"), std::string::npos) << shown;
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(root->FindDescendant(cKPMessageDialog::kTextWindowId), nullptr) << "closed after the run";
}

TEST_F(MainMenu, EmptyItemListLeavesTheListEmpty) {
    items.clear();
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(List(menu)->GetRowCount(), 0);
    EXPECT_FALSE(Button(menu, cKPUIMainMenu::kButtonAll));
}

// The web check's pieces of the menu: the checksums of the fixture's items, every other one
// on the list; item 2 is damaged (no checksum).
class MainMenuSynch : public MainMenu {
protected:
    void SetUp() override {
        MainMenu::SetUp();
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].fullPath = "Z:\\Downloads\\" + items[i].fileName;
            items[i].description = "about " + items[i].fileName;
            if (i != 2) items[i].checksumText = Checksum(i);
        }
        items[2].damaged = true;
        network = new cBQConnectionManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(network));
        network->Init();
        // The marker and the opener's record live in the test's own folders.
        env.Set("XDG_CONFIG_HOME", config.Host().c_str());
        const std::string stub = config.HostPath("opener.sh");
        std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.args\"\n";
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        env.Set(platform::kBrowserOpenerVariable, stub.c_str());
        application = AddService<ApplicationService>(static_cast<cIKRSystemService*>(new ApplicationService));
    }
    void TearDown() override {
        if (application) static_cast<cIKRSystemService*>(application.Get())->Shutdown();
        application.Reset();
        MainMenu::TearDown();
    }
    static std::string Checksum(size_t i) {
        char text[33];
        std::snprintf(text, sizeof text, "%016zx%016zx", i + 0x77, i * 2654435761u);
        return text;
    }
    std::string OpenerArguments() { return testsupport::ReadHostFile(config.HostPath("opener.sh.args")); }
    int32_t RowOf(cKPUIMainMenu* menu, size_t item) {
        int32_t row = -1;
        EXPECT_TRUE(FindRow(menu, item, &row)) << item;
        return row;
    }
    bool FindRow(cKPUIMainMenu* menu, size_t item, int32_t* row) {
        for (int32_t r = 0; r < List(menu)->GetRowCount(); ++r) {
            int32_t index = -1;
            if (List(menu)->GetCellData(r, 2, &index) && index == int32_t(item)) {
                *row = r;
                return true;
            }
        }
        return false;
    }

    cBQConnectionManager* network = nullptr;
    EnvironmentOverride env;
    TempFolder config;
    cKRAutoRef<ApplicationService> application;
};

TEST_F(MainMenuSynch, RightClickOrButtonOneOpensTheSelectedItemsPage) {
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    sKPWebHost host;
    ASSERT_TRUE(KPParseWebHost("127.0.0.1:8080", host));
    menu->SetWebHost(host);
    const std::string page = "http://127.0.0.1:8080/swapmoot/crc_detail.php?crc=" + Checksum(3) +
                             "&locale=" + std::to_string(cKPLocalizedItemLabels().Language()) + "\n";
    struct Case {
        const char* name;
        size_t item;
        bool button;
        std::string opened;
    };
    const Case cases[] = {
        {"right click", 3, false, page},
        {"button 1", 3, true, page},
        {"a damaged item opens nothing", 2, false, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(config.HostPath("opener.sh.args"));
        List(menu)->ClearSelection();
        ASSERT_TRUE(List(menu)->SetSelection(RowOf(menu, c.item), true, false, false)) << c.name;
        EXPECT_TRUE(c.button ? Button(menu, cKPUIMainMenu::kButtonDetails)
                             : menu->KROnCommand(cIKPWinListBox::kCMDID_ListBoxSelectionClickedR, 0))
            << c.name;
        if (!c.opened.empty()) {
            EXPECT_TRUE(testsupport::WaitUntil([&] { return !OpenerArguments().empty(); })) << c.name;
        }
        EXPECT_EQ(OpenerArguments(), c.opened) << c.name;
    }
    // Without a selection nothing opens; without an opener the address is shown instead.
    List(menu)->ClearSelection();
    EXPECT_TRUE(menu->DoCommandListBoxRightClick());
    EXPECT_EQ(OpenerArguments(), "");
    env.Set(platform::kBrowserOpenerVariable, config.HostPath("missing-opener").c_str());
    PutLayout(cKPMessageDialog::kMessageLayout, DialogLayout({0x10001}));
    ASSERT_TRUE(List(menu)->SetSelection(RowOf(menu, 3), true, false, false));
    std::string shown;
    StepInLoop([&] {
        if (cIKRWin* text = root->FindDescendant(cKPMessageDialog::kTextWindowId)) shown = text->GetCaption();
        Click(0x10001);
    });
    LoopWatchdog watchdog(std::chrono::seconds(20));
    EXPECT_TRUE(menu->DoCommandListBoxRightClick());
    EXPECT_EQ(shown + "\n", page);
    EXPECT_FALSE(watchdog.Fired());
}

TEST_F(MainMenuSynch, TheCheckMarksTheItemsOnTheMainThreadAndRefillsTheList) {
    TempFolder site;
    std::filesystem::create_directories(site.HostPath("zums2_swapmoot"));
    std::string list = "VelmorCRCList\n";
    for (size_t i = 0; i < items.size(); i += 2) list += Checksum(i) + "\n";
    list += "\n";  // an empty line lists no damaged item
    std::ofstream(site.HostPath("zums2_swapmoot/velmoid_crcs.txt"), std::ios::binary) << list;
    PythonServer web(site.Host(), config.HostPath("server.log"));
    ASSERT_TRUE(web.WaitReady());
    // "Don't show again" was answered before: no notice.
    std::filesystem::create_directories(config.HostPath("nq2keepall"));
    std::ofstream(config.HostPath("nq2keepall/KP_silentconnect"), std::ios::binary) << std::string("1\0", 2);

    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Button(menu, cKPUIMainMenu::kButtonObjects));
    sKPWebHost host;
    ASSERT_TRUE(KPParseWebHost("127.0.0.1:" + std::to_string(web.Port()), host));
    menu->SetWebHost(host);
    ASSERT_TRUE(menu->StartSynch());
    // The main loop's ticks deliver the check's posts while the user sorts and scrolls the
    // list (a ThreadSanitizer build shows that the check's threads never touch it).
    int ticks = 0;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        Button(menu, ++ticks % 2 ? cKPUIMainMenu::kButtonSortDisplayName : cKPUIMainMenu::kButtonSortKind);
        ticks % 3 ? List(menu)->ScrollDown() : List(menu)->ScrollUp();
        KRGetMessageServer2()->DispatchPostedMessages();
        return menu->GetListMode() == kKPListAll;
    }));
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].listedOnWeb, i % 2 == 0 && i != 2) << i;
    // Listed objects (kind 0) have their descriptions read again by the application, ending
    // with the line naming their file; the others keep theirs.
    EXPECT_EQ(application->read, std::vector<std::string>{"b.package"});
    EXPECT_EQ(items[0].description,
              "Object of b.package\n\n" + cKPLocalizedItemLabels().Label(18, 35) + " " + items[0].fullPath);
    EXPECT_EQ(items[3].description, "about d.package") << "not listed";
    EXPECT_EQ(items[4].description, "about e.package") << "not an object";
    EXPECT_EQ(List(menu)->GetRowCount(), int32_t(items.size()));
    // One GET for the one check.
    const std::string log = testsupport::ReadHostFile(config.HostPath("server.log"));
    ASSERT_NE(log.find("GET /zums2_swapmoot/velmoid_crcs.txt"), std::string::npos) << log;
    EXPECT_EQ(log.find("GET /zums2_swapmoot/velmoid_crcs.txt"), log.rfind("GET /zums2_swapmoot/velmoid_crcs.txt"));
    EXPECT_TRUE(menu->StartSynch()) << "once per run";
}

}  // namespace
