// The file browser over temporary folder trees: what it lists and in which order, filters,
// navigation, new folders, the drive and Look-in lists, the typed name, and the removal of
// sub-folders that never reaches outside the current folder.
#include "controls/IKRWinTextEdit.h"
#include "controls/KRWinFileBrowser.h"
#include "controls/KRWinGrid.h"
#include "controls/tests/NotifyingControlFixture.h"
#include "platform/tests/EnvironmentOverride.h"
#include "platform/tests/TempFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Browser = cIKRWinFileBrowser;

// The temporary stream is closed at the end of the statement, so the one-byte file is on disk
// before anything lists it. It creates no folders: the parent must exist already, and a failed
// open goes unnoticed here.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Presses on the grids lie far apart in time unless a test moves the clock.
uint64_t gNow = 0;
// A plain function, so that its address can be handed to a grid's SetClock. The time it returns
// moves only when a test adds to gNow.
uint64_t TestClock() { return gNow; }

// Copies the names in list order into strings, so that one comparison checks both the content and
// the order of a listing.
std::vector<std::string> Names(const std::vector<sKRFileBrowserEntry>& entries) {
    std::vector<std::string> names;
    for (const sKRFileBrowserEntry& e : entries) names.emplace_back(e.name.CStr());
    return names;
}

// A Windows prefix whose c: is a temporary folder and whose d: points nowhere, so the drive
// table is the same on every machine.
class FileBrowserTest : public ControlFixture {
protected:
    // The drive folders and WINEPREFIX are in place before the base SetUp runs, so whatever starts
    // there already sees this prefix. The message hook comes last because the receiver it is set
    // on belongs to the base fixture.
    void SetUp() override {
        const fs::path prefix = fs::path(temp.Host()) / "prefix";
        fs::create_directories(prefix / "dosdevices");
        fs::create_directories(prefix / "drive_c");
        // The target is relative to the folder holding the link, so "../drive_c" seen from
        // dosdevices is prefix/drive_c.
        fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
        // Nothing creates "nowhere". Making a symlink does not need its target, so d: exists as a
        // link that cannot be followed.
        fs::create_symlink("../nowhere", prefix / "dosdevices" / "d:");
        env.Set("WINEPREFIX", prefix.c_str());
        driveC = prefix / "drive_c";
        ControlFixture::SetUp();
        receiver->onMessage = [this](cKRWinMessage* m) {
            received.push_back(*m);
            // For these two messages param2 is the address of a selection. It is copied while the
            // message is being handled, so the tests never hold on to the sender's pointer.
            if (m->type == kKRWinCommand && (m->param1 == Browser::kMessageSelectionChanged ||
                                             m->param1 == Browser::kMessageEntryActivated))
                selections.push_back(*reinterpret_cast<const cKRFileBrowserSelection*>(m->param2));
            // Here param2 is the address of a string instead, so the message type and param1 must
            // be checked before the cast.
            if (m->type == kKRWinCommand && m->param1 == Browser::kMessageDirectoryChanged)
                directories.emplace_back(reinterpret_cast<const cKRString*>(m->param2)->CStr());
            return answer;
        };
    }

    // A browser listing the folder (a host path), made by class id; the elements named are
    // switched off before it starts.
    cKRWinFileBrowser* Open(const std::string& folder, std::vector<uint32_t> off = {}) {
        // This reference is dropped on return. The raw pointer handed back is therefore good only
        // while the window tree or the fixture still holds the browser.
        cKRAutoRef<Browser> made;
        EXPECT_TRUE(KRCreateInstance(Browser::kCLSID, made.Receive()));
        auto* browser = static_cast<cKRWinFileBrowser*>(made.Get());
        for (uint32_t id : off) browser->ShowElement(id, false);
        // The path is set before the browser is added, so its first listing is already of the
        // wanted folder and a test can read Entries() straight after Open.
        browser->SetDefaultPath(folder.c_str());
        return AddControl(browser, cKRRect{0, 0, 396, 236});
    }
    // Gives the program's spelling of a host path, which lets a test name the same folder in a
    // form other than "C:\...".
    static std::string Program(const fs::path& host) { return platform::ProgramPathFromHostPath(host.string()); }
    // A folder of the c: drive as the browser holds it: "C:\a\b\".
    static std::string C(const std::string& relative = "") {
        // The root needs its own case: C("a\\b") gives C:\a\b\, but joining an empty name the same
        // way would end in two backslashes.
        return relative.empty() ? "C:\\" : "C:\\" + relative + "\\";
    }
    // GetDefaultPath follows navigation: after GoToPath, GoUp or OpenEntry it answers the folder
    // moved to, not the one first set.
    static std::string Current(cKRWinFileBrowser* browser) {
        cKRString path;
        browser->GetDefaultPath(&path);
        return path.CStr();
    }

    // Members are destroyed in reverse order, so env goes before temp and the prefix folder still
    // exists while the override ends.
    TempFolder temp;
    EnvironmentOverride env;
    fs::path driveC;
    // Selection changes and activations both land here, so back() is the latest of either kind.
    std::vector<cKRFileBrowserSelection> selections;
    std::vector<std::string> directories;
};

TEST(FileBrowserSort, OrdersByTheSortSettings) {
    const uint32_t D = Browser::kEntryDirectory, F = Browser::kEntryFile, B = Browser::kEntryBackDir;
    const std::vector<sKRFileBrowserEntry> entries = {
        {F, 0, nullptr, "b.TXT"}, {D, 0, nullptr, "Zeta"}, {F, 0, nullptr, "a.txt"},
        {B, 0, nullptr, ".."},    {F, 0, nullptr, "c.doc"}, {D, 0, nullptr, "alpha"},
    };
    // As the expected orders show, file keys 0 and 1 sort by name up and down, 2 and 3 by
    // extension up and down. The directories value puts folders before the files for 0 and 1,
    // after them for 2 and 3, the odd ones descending. With 3/1/2 the files run b.TXT, a.txt,
    // c.doc: extension descending, ties by name descending, then alpha and Zeta.
    const struct {
        int32_t primary, secondary, directories;
        std::vector<std::string> order;
    } cases[] = {
        {2, 0, 0, {"..", "alpha", "Zeta", "c.doc", "a.txt", "b.TXT"}},
        {0, 2, 0, {"..", "alpha", "Zeta", "a.txt", "b.TXT", "c.doc"}},
        {1, 2, 1, {"..", "Zeta", "alpha", "c.doc", "b.TXT", "a.txt"}},
        {3, 1, 2, {"..", "b.TXT", "a.txt", "c.doc", "alpha", "Zeta"}},
        {0, 0, 3, {"..", "a.txt", "b.TXT", "c.doc", "Zeta", "alpha"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.primary << "/" << c.secondary << "/" << c.directories);
        // The sort works in place, so each case starts from a fresh copy of the same unsorted
        // list.
        std::vector<sKRFileBrowserEntry> sorted = entries;
        KRFileBrowserSortEntries(sorted, c.primary, c.secondary, c.directories);
        EXPECT_EQ(Names(sorted), c.order);
        // The one-pair rule agrees with the sort.
        for (size_t i = 0; i + 1 < sorted.size(); ++i)
            EXPECT_FALSE(KRFileBrowserCompareEntries(sorted[i + 1], sorted[i], c.primary, c.secondary, c.directories));
    }
}

TEST_F(FileBrowserTest, ListsBackDirectoryFirstExceptAtADriveRoot) {
    fs::create_directories(driveC / "sub" / "inner");
    Touch(driveC / "sub" / "a.txt");
    Touch(driveC / "top.txt");
    // The drive is given without a slash and in lower case, yet the browser holds it as "C:\". The
    // paths compared in these tests depend on that form.
    cKRWinFileBrowser* browser = Open("c:");
    EXPECT_EQ(Current(browser), C());
    EXPECT_EQ(Names(browser->Entries()), (std::vector<std::string>{"sub", "top.txt"}));
    ASSERT_TRUE(browser->FindElement(Browser::kElementUpButton));
    EXPECT_FALSE(browser->FindElement(Browser::kElementUpButton)->IsEnabled());
    // At a drive root there is no ".." row, the up button is disabled and GoUp refuses, so all
    // three ways up agree.
    EXPECT_FALSE(browser->GoUp());

    // Set before moving, so the listing made by GoToPath already uses it: a.txt comes before the
    // folder inner, while ".." keeps its place at the top.
    browser->SetDirectorySort(Browser::kDirectoriesBottomDescending);
    ASSERT_TRUE(browser->GoToPath("c:/sub"));
    EXPECT_EQ(Names(browser->Entries()), (std::vector<std::string>{"..", "a.txt", "inner"}));
    EXPECT_TRUE(browser->FindElement(Browser::kElementUpButton)->IsEnabled());
    EXPECT_EQ(directories.back(), "C:\\sub\\");
    ASSERT_TRUE(browser->GoUp());
    EXPECT_EQ(Current(browser), "C:\\");
}

TEST_F(FileBrowserTest, FiltersFileNamesWithoutCase) {
    // A folder whose name looks like a text file. It stays listed in every case, even under
    // "*.DOC", which shows that patterns apply to files only.
    fs::create_directories(driveC / "docs" / "Folder.TXT");
    // A pattern has to cover the whole name: "*.txt" takes B.TXT but not d.txt.bak.
    for (const char* name : {"a.txt", "B.TXT", "c.doc", "noext", "d.txt.bak"}) Touch(driveC / "docs" / name);
    cKRWinFileBrowser* browser = Open(C("docs"));
    browser->SetDirectorySort(Browser::kDirectoriesTopAscending);
    const struct {
        std::vector<const char*> patterns;
        std::vector<std::string> listed;
    } cases[] = {
        {{}, {"..", "Folder.TXT", "a.txt", "B.TXT", "c.doc", "d.txt.bak", "noext"}},
        {{"*.txt"}, {"..", "Folder.TXT", "a.txt", "B.TXT"}},
        {{"*.DOC", "no*"}, {"..", "Folder.TXT", "c.doc", "noext"}},
    };
    for (const auto& c : cases) {
        // Filters add up, and a file is listed when one of them matches, as "*.DOC" with "no*"
        // shows. Each case therefore has to begin with none, and with none every file is listed.
        browser->RemoveAllFilters();
        for (const char* pattern : c.patterns) browser->AddFilterItem(pattern, nullptr, 0, 0);
        browser->SetFileSort(Browser::kSortNameAscending, Browser::kSortExtensionAscending);
        browser->Refresh();
        EXPECT_EQ(Names(browser->Entries()), c.listed);
    }
}

TEST_F(FileBrowserTest, ListingSurvivesLinksFifosAndForeignNames) {
    const fs::path dir = driveC / "odd";
    fs::create_directories(dir / "real");
    // Seen from odd, ".." is the root of the drive, so the link leads back to the folder that
    // contains odd.
    fs::create_directory_symlink("..", dir / "loop");
    // Opening a pipe for reading waits for a writer, and there is none here, so a listing that
    // opened its entries would hang.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    Touch(dir / "\xc3\xa9t\xc3\xa9.txt");
    fs::create_symlink("missing-target", dir / "dangling");
    cKRWinFileBrowser* browser = Open(C("odd"));
    // A link to a folder sorts among the folders, while the dangling link and the pipe count as
    // files. The last name starts with byte 0xc3, above every ASCII letter, so it follows "pipe".
    EXPECT_EQ(Names(browser->Entries()),
              (std::vector<std::string>{"..", "loop", "real", "dangling", "pipe", "\xc3\xa9t\xc3\xa9.txt"}));
    // Walking into the loop lists its target once; it never recurses.
    ASSERT_TRUE(browser->OpenEntry(1));
    EXPECT_EQ(Current(browser), C("odd\\loop"));
    // Row 0 is "..", and the link's target is the drive root, whose visible folder is odd itself.
    EXPECT_EQ(Names(browser->Entries())[1], "odd");
}

TEST_F(FileBrowserTest, NewFoldersAreNumberedFromTwo) {
    fs::create_directories(driveC / "work");
    cKRWinFileBrowser* browser = Open(C("work"));
    ASSERT_TRUE(browser->CreateNewFolder());
    ASSERT_TRUE(browser->CreateNewFolder());
    // Replaces the base name for the folders made from now on. "Made" is not taken yet, so it gets
    // no number.
    browser->SetNewFolderName("Made");
    ASSERT_TRUE(browser->CreateNewFolder());
    EXPECT_TRUE(fs::is_directory(driveC / "work" / "New Folder"));
    EXPECT_TRUE(fs::is_directory(driveC / "work" / "New Folder (2)"));
    EXPECT_EQ(Names(browser->Entries()), (std::vector<std::string>{"..", "Made", "New Folder", "New Folder (2)"}));
    cKRAutoRef<cIKRWinGrid> list;
    ASSERT_TRUE(browser->FindElement(Browser::kElementFileList)->QueryInterface(cIKRWinGrid::kIID, list.ReceiveVoid()));
    // The arguments are column, then row. Row 1 is "Made", the folder created last, so a new
    // folder is selected after the list has been sorted again.
    EXPECT_TRUE(list->IsSelected(0, 1));
}

TEST_F(FileBrowserTest, ColumnsAndDropDownSizeKeepTheirLimits) {
    Touch(driveC / "Notes.TXT");
    cKRWinFileBrowser* browser = Open(C());
    EXPECT_FALSE(browser->SetColumns(nullptr, 0));
    // The count goes in as the room in the array and comes back as the number of columns. The
    // refused call above has left the two default columns in place.
    int32_t kinds[4] = {9, 9, 9, 9}, count = 4;
    browser->GetColumns(kinds, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(kinds[0], Browser::kColumnIcon);
    EXPECT_EQ(kinds[1], Browser::kColumnName);
    const int32_t withExtension[3] = {Browser::kColumnName, Browser::kColumnExtension, Browser::kColumnIcon};
    EXPECT_TRUE(browser->SetColumns(withExtension, 3));
    int32_t a = 0, b = 0, c = 0;
    browser->GetColumns3(&a, &b, &c);
    EXPECT_EQ((std::vector<int32_t>{a, b, c}), (std::vector<int32_t>(withExtension, withExtension + 3)));
    // The extension column shows the extension in lower case without its dot.
    browser->Refresh();
    cKRAutoRef<cIKRWinGrid> list;
    ASSERT_TRUE(browser->FindElement(Browser::kElementFileList)->QueryInterface(cIKRWinGrid::kIID, list.ReceiveVoid()));
    char text[64] = {};
    // Column 1 is the extension in the order just set. Row 0 is the file, because a drive root has
    // no ".." row.
    ASSERT_TRUE(list->GetCellText(1, 0, text, sizeof text));
    EXPECT_STREQ(text, "txt");
    ASSERT_TRUE(list->GetCellText(0, 0, text, sizeof text));
    EXPECT_STREQ(text, "Notes.TXT");
    browser->SetDriveListSize(2);
    // The size asked for was 2 and 4 is read back, so small values are raised to a minimum.
    EXPECT_EQ(browser->GetDriveListSize(), 4);
}

TEST_F(FileBrowserTest, ListsMappedDrivesAndTheCurrentPath) {
    fs::create_directories(driveC / "one" / "two");
    cKRWinFileBrowser* browser = Open(C("one\\two"));
    std::vector<std::string> nodes;
    // Writes each node as name/depth: drives have depth 0, and the folders of the current path
    // follow their own drive one level deeper each. z: is listed although the prefix has no link
    // for it.
    for (const auto& node : browser->LookInNodes()) nodes.push_back(std::string(node.name.CStr()) + "/" + std::to_string(node.depth));
    // d: maps nowhere and is left out.
    EXPECT_EQ(nodes, (std::vector<std::string>{"c:/0", "one/1", "two/2", "z:/0"}));
    // The current node is the last folder of the path: "two", at index 2.
    EXPECT_EQ(browser->CurrentLookInNode(), 2);
    EXPECT_EQ(browser->ChooseStartPath(), "c:\\");
    // Picking another drive replaces the whole path with its root.
    ASSERT_TRUE(browser->PickLookInEntry(3));
    EXPECT_EQ(Current(browser), "z:\\");
    ASSERT_TRUE(browser->PickLookInEntry(0));
    // A picked drive keeps the lower-case spelling of its node, "c:\", unlike the "C:\" that
    // results from setting a path.
    EXPECT_EQ(Current(browser), "c:\\");
}

TEST_F(FileBrowserTest, SelectionsAndTheTypedName) {
    fs::create_directories(driveC / "pick" / "sub");
    Touch(driveC / "pick" / "file.txt");
    cKRWinFileBrowser* browser = Open(C("pick"));
    const std::string dir = C("pick");
    // The rows are "..", sub and file.txt, so row 1 is the folder. The fixture's hook records the
    // selection this causes.
    ASSERT_TRUE(browser->SelectEntry(1));
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.back().type, cKRFileBrowserSelection::kDirectory);
    EXPECT_EQ(std::string(selections.back().fullPath.CStr()), dir + "sub\\");
    // Row 9 lies past the three rows and is refused. Row 1 stays selected, which the cases below
    // rely on.
    EXPECT_FALSE(browser->SelectEntry(9));

    cKRAutoRef<cIKRWinTextEdit> field;
    ASSERT_TRUE(browser->FindElement(Browser::kElementFileName)->QueryInterface(cIKRWinTextEdit::kIID, field.ReceiveVoid()));
    // A typed name takes precedence over the selected row. It need not exist: new.txt is answered
    // as a file, while sub is found to be a folder and gets its closing backslash. The last case
    // answers the row selected before the loop.
    const struct {
        const char* typed;
        int32_t type;
        std::string fullPath;
    } cases[] = {
        {"new.txt", cKRFileBrowserSelection::kFile, dir + "new.txt"},
        {"sub", cKRFileBrowserSelection::kDirectory, dir + "sub\\"},
        {"", cKRFileBrowserSelection::kDirectory, dir + "sub\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        field->SetText(cKRString(c.typed), false);
        cKRFileBrowserSelection selection;
        ASSERT_TRUE(browser->GetSelection(&selection));
        EXPECT_EQ(selection.type, c.type);
        EXPECT_EQ(std::string(selection.fullPath.CStr()), c.fullPath);
    }
    // Choosing the file puts its name in the field; activating reports without moving.
    ASSERT_TRUE(browser->SelectEntry(2));
    EXPECT_STREQ(field->GetTextData(), "file.txt");
    ASSERT_TRUE(browser->ActivateEntry(1));
    EXPECT_EQ(selections.back().type, cKRFileBrowserSelection::kDirectory);
    EXPECT_EQ(browser->CurrentRow(), 2);
}

TEST_F(FileBrowserTest, DeletesOnlyRealSubFoldersOfTheCurrentFolder) {
    // cur is the folder being browsed. outside and target lie next to it, so any change to them
    // means that a deletion left the current folder.
    const fs::path cur = driveC / "cur", outside = driveC / "x", target = driveC / "kept";
    for (const fs::path& p : {cur / "doomed" / "deep", cur / "slashed", cur / "holds-link", outside, target})
        fs::create_directories(p);
    Touch(target / "precious");
    fs::create_directory_symlink(target, cur / "link");
    fs::create_directory_symlink(target, cur / "holds-link" / "inner-link");
    fs::create_directories(cur / "via");
    fs::create_directory_symlink(target, cur / "via" / "hop");
    cKRWinFileBrowser* browser = Open(C("cur"));
    const std::string c = "C:\\cur";
    // All cases run on one tree, in order. The refused paths come first, so they are tried while
    // every folder is still in place.
    const struct {
        std::string path;
        bool removed;
    } cases[] = {
        {c + "\\..\\x", false},          // climbs out
        {c + "/../x", false},
        {c, false},                      // the current folder itself
        {c + "\\", false},
        {"C:\\x", false},                // elsewhere
        {Program(outside), false},       // elsewhere, in another form
        {c + "\\link", false},           // a link, not a folder of its own
        {c + "\\via\\hop\\", false},     // through a link
        {c + "\\missing", false},
        {"", false},
        {c + "\\doomed", true},
        {c + "/slashed/", true},
        {c + "\\holds-link", true},      // the link inside goes as a link
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(browser->DeleteDirectory(k.path.c_str()), k.removed);
    }
    EXPECT_TRUE(fs::is_directory(outside));
    // holds-link was removed with everything in it, and its inner link points at this file's
    // folder. The file is still there only if the link was removed without being followed.
    EXPECT_TRUE(fs::exists(target / "precious"));
    EXPECT_TRUE(fs::is_symlink(cur / "link"));
    EXPECT_FALSE(fs::exists(cur / "doomed"));
    EXPECT_FALSE(fs::exists(cur / "slashed"));
    EXPECT_FALSE(fs::exists(cur / "holds-link"));
    // Read without a Refresh, so DeleteDirectory has to bring the listing up to date itself.
    EXPECT_EQ(Names(browser->Entries()), (std::vector<std::string>{"..", "link", "via"}));
}

TEST_F(FileBrowserTest, ShowsItsElementsAndLeavesOutSwitchedOffOnes) {
    fs::create_directories(driveC / "el" / "sub");
    cKRWinFileBrowser* full = Open(C("el"));
    const struct {
        uint32_t id;
        const char* caption;
    } texts[] = {
        {Browser::kElementLookInLabel, "Look in:"},
        {Browser::kElementFileNameLabel, "File name:"},
        {Browser::kElementFileTypeLabel, "Files of type:"},
        {Browser::kElementOK, "OK"},
        {Browser::kElementCancel, "Cancel"},
    };
    // The drive list is the one element missing at the start, because its window exists only while
    // the drop-down is open.
    for (uint32_t id = Browser::kElementFirst; id <= Browser::kElementLast; ++id)
        EXPECT_EQ(full->FindElement(id) != nullptr, id != Browser::kElementDriveList) << std::hex << id;
    for (const auto& t : texts) {
        cIKRWin* window = full->FindElement(t.id);
        ASSERT_TRUE(window);
        EXPECT_STREQ(window->GetCaption(), t.caption);
    }
    EXPECT_EQ(full->GetWidth(), 396);
    EXPECT_EQ(full->GetHeight(), 236);

    // Switches off the file name and file type parts, which leaves a browser for folders. It must
    // still list and navigate without those windows.
    const std::vector<uint32_t> off = {Browser::kElementFileName, Browser::kElementFileType,
                                       Browser::kElementFileNameLabel, Browser::kElementFileTypeLabel};
    cKRWinFileBrowser* folders = Open(C("el"), off);
    for (uint32_t id : off) EXPECT_FALSE(folders->FindElement(id)) << std::hex << id;
    EXPECT_EQ(Names(folders->Entries()), (std::vector<std::string>{"..", "sub"}));
    ASSERT_TRUE(folders->OpenEntry(1));
    EXPECT_EQ(Current(folders), C("el\\sub"));
}

TEST_F(FileBrowserTest, LookInDropDownOpensAndClosesWithoutMoving) {
    fs::create_directories(driveC / "a" / "b");
    cKRWinFileBrowser* browser = Open(C("a\\b"));
    ASSERT_TRUE(browser->OpenDriveList());
    cIKRWin* drop = browser->FindElement(Browser::kElementDriveList);
    ASSERT_TRUE(drop);
    // The drop-down overlaps the field by one pixel: if the field's bottom is 24, the list starts
    // at 23.
    EXPECT_EQ(drop->GetTop(), browser->FindElement(Browser::kElementLookIn)->GetBottom() - 1);
    EXPECT_TRUE(Key(drop, kKRWinKeyDown, 27));
    EXPECT_FALSE(browser->FindElement(Browser::kElementDriveList));
    EXPECT_EQ(Current(browser), C("a\\b"));
    // Enter picks the highlighted node: the drive here.
    ASSERT_TRUE(browser->OpenDriveList());
    // Looked up again because closing the list removed the earlier window, so the old pointer must
    // not be used.
    drop = browser->FindElement(Browser::kElementDriveList);
    cKRAutoRef<cIKRWinGrid> grid;
    ASSERT_TRUE(drop->QueryInterface(cIKRWinGrid::kIID, grid.ReceiveVoid()));
    // Column 0, row 0 is the node c:. The nodes of this path are c:, a, b and then z:.
    grid->SetSelection(0, 0);
    EXPECT_TRUE(Key(drop, kKRWinKeyDown, 13));
    EXPECT_FALSE(browser->FindElement(Browser::kElementDriveList));
    EXPECT_EQ(Current(browser), "c:\\");
}

TEST_F(FileBrowserTest, OneClickOnARowSelectsItsFolder) {
    for (const char* path : {"click/a", "click/b/inner", "click/b/more", "click/c"})
        fs::create_directories(driveC / path);
    cKRWinFileBrowser* browser = Open(C("click"));
    cIKRWin* window = browser->FindElement(Browser::kElementFileList);
    ASSERT_TRUE(window);
    auto* list = static_cast<cKRWinGrid*>(window);
    list->SetClock(&TestClock);
    // A press and release on the name cell of the row, well after the last press.
    const auto click = [&](int32_t row) {
        // Moves the clock before every press, so that two clicks on the same row never count as a
        // double click. The presses of this test fall at 2000, 4000, 6000 and 8000.
        gNow += 2000;
        cKRRect cell;
        // Column 2 holds the names, after the icon and the empty column. A failed ASSERT leaves
        // only this lambda, and the checks after the step then report the wrong row.
        ASSERT_TRUE(list->GetCellRect(2, row, &cell));
        const int32_t x = (cell.left + cell.right) / 2, y = (cell.top + cell.bottom) / 2;
        Mouse(window, kKRWinLeftDown, x, y);
        Mouse(window, kKRWinLeftUp, x, y);
    };
    const auto chosen = [&] {
        cKRFileBrowserSelection selection;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(browser->GetSelection(&selection));
        return std::string(selection.fullPath.CStr());
    };
    // Rows: "..", a, b, c; inside b: "..", inner, more. After each step the row is the
    // browser's, the list's highlighted one and the one chosen.
    const struct {
        // The steps build on one another and must keep their order. Opening b selects its "..",
        // which is reported unresolved as C:\click\b\..\, and the next click hits the same row 2,
        // which now holds "more" instead of b.
        const char* step;
        std::function<void()> act;
        int32_t row;
        std::string path;
    } steps[] = {
        {"click b", [&] { click(2); }, 2, C("click\\b")},
        {"arrow up to a", [&] { Key(window, kKRWinKeyDown, 38); }, 1, C("click\\a")},
        {"click b again", [&] { click(2); }, 2, C("click\\b")},
        {"open b", [&] { ASSERT_TRUE(browser->OpenEntry(2)); }, 0, C("click\\b") + "..\\"},
        {"click more, where b was", [&] { click(2); }, 2, C("click\\b\\more")},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(browser->CurrentRow(), s.row);
        EXPECT_TRUE(list->IsSelected(0, s.row));
        EXPECT_EQ(chosen(), s.path);
    }
}

// The browser as a dialog holds it: inside a window with a pixel buffer of its own, listing
// more folders than its list shows. The icon column and the names are parted by the empty
// column only (the browser's grid lines are off), and the list's scroll bar shows the house
// scroll-bar strip at the list's right edge.
TEST_F(FileBrowserTest, ListInABufferedDialogHasNoLinesAndTheHouseScrollBar) {
    constexpr int32_t kFrame = 16;
    constexpr uint32_t kUpArrow = 0xff2060c0, kOther = 0xffc0a020;
    constexpr uint32_t kScrollbarImageID = 0xe8963ec7;
    // Twelve frames; the upright bar's start arrow is frame 6.
    cKRAutoRef<cITovBuffer> strip = Make(12 * kFrame, kFrame, kTovFormatA8R8G8B8);
    ASSERT_TRUE(strip->Lock(kTovLockWrite | 1));
    // Colours frame 6 alone, x from 96 to 111, so that drawing any other frame shows as the other
    // colour.
    for (int32_t y = 0; y < kFrame; ++y)
        for (int32_t x = 0; x < 12 * kFrame; ++x) strip->SetPixel(x, y, x / kFrame == 6 ? kUpArrow : kOther);
    strip->Unlock(kTovLockWrite | 1);
    ASSERT_TRUE(controls->SetImage(kScrollbarImageID, strip));
    // Twelve folders and ".." make 13 rows, more than the list can show, which is what brings up
    // the scroll bar.
    for (int i = 0; i < 12; ++i) fs::create_directories(driveC / "many" / ("folder " + std::to_string(i)));

    constexpr cKRRect kDialog{20, 20, 440, 280}, kBrowser{10, 10, 406, 246};
    TestWin* dialog = Add(kDialog);
    dialog->color = 0xffdaddff;
    dialog->SetFlag(kKRWinFlagPixelBuffer, true);
    cKRAutoRef<Browser> made;
    ASSERT_TRUE(KRCreateInstance(Browser::kCLSID, made.Receive()));
    auto* browser = static_cast<cKRWinFileBrowser*>(made.Get());
    for (uint32_t id : {Browser::kElementFileName, Browser::kElementFileType, Browser::kElementFileNameLabel,
                        Browser::kElementFileTypeLabel})
        browser->ShowElement(id, false);
    browser->SetDefaultPath(C("many").c_str());
    Add(kBrowser, dialog, 0, browser);
    // Init comes after the browser has its place in the dialog and its switched-off elements. The
    // list window is looked up only after it.
    ASSERT_TRUE(browser->Init());
    cIKRWin* window = browser->FindElement(Browser::kElementFileList);
    ASSERT_TRUE(window);
    auto* list = static_cast<cKRWinGrid*>(window);
    cIKRWin* bar = window->FindChild(cKRWinGrid::kVerticalBarId);
    ASSERT_TRUE(bar) << "13 rows need the scroll bar";

    const std::vector<uint32_t> screen = PaintScreen(0xff305070);
    // Window positions are relative to the parent, so the list's place on the screen is the sum
    // along the chain: 20 for the dialog, 10 for the browser, then the list's own offset.
    const int32_t left = kDialog.left + kBrowser.left + window->GetLeft();
    const int32_t top = kDialog.top + kBrowser.top + window->GetTop();
    // Takes a point inside the list. The alpha bits are forced on because the expected colours are
    // opaque: a screen pixel 0x00ffffff compares as 0xffffffff.
    const auto at = [&](int32_t x, int32_t y) {
        return screen[size_t(top + y) * kScreenWidth + size_t(left + x)] | 0xff000000u;
    };
    // Rows below the selected first one: white from the icon column's right edge to the names.
    for (int32_t row = 1; row < 4; ++row) {
        cKRRect icon, name;
        ASSERT_TRUE(list->GetCellRect(0, row, &icon));
        ASSERT_TRUE(list->GetCellRect(2, row, &name));
        const int32_t y = (icon.top + icon.bottom) / 2;
        // The range includes the first pixel of the name cell, so a line drawn on either edge of
        // the empty column would be caught.
        for (int32_t x = icon.right; x < name.left + 1; ++x)
            EXPECT_EQ(at(x, y), 0xffffffffu) << "row " << row << " at x " << x;
    }
    // The bar is as wide as a frame, and its up arrow is the strip's.
    EXPECT_EQ(bar->GetWidth(), kFrame);
    EXPECT_EQ(bar->GetLeft(), window->GetWidth() - kFrame);
    // Samples the centre of the first frame, 8 pixels in from the bar's left and top edges.
    EXPECT_EQ(at(bar->GetLeft() + kFrame / 2, bar->GetTop() + kFrame / 2), kUpArrow);
}

}  // namespace
