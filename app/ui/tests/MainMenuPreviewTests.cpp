// The main menu's picture preview and its enable, disable and delete buttons over real
// package files: the counter and the picture of the selected item, stepping, damaged
// items, names changed under the preview, and deleting after a confirmation.
#include "app/ui/tests/MainMenuFixture.h"
#include "app/ui/tests/PreviewTestSupport.h"

#include "app/items/KPAssetInfoReader.h"
#include "app/items/KPItemLabels.h"

#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinTextEdit.h"
#include "framework/text/KRDisplayText.h"
#include "platform/tests/TestSupport.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/tests/ImageTestSupport.h"

#include <filesystem>
#include <set>

namespace {

using namespace mainmenutest;

// Records are written under the type the preview itself uses, so the two cannot drift apart.
constexpr uint32_t kTextureType = cKPPreviewPackage::kTextureType;

class MainMenuPreview : public MainMenu {
protected:
    void SetUp() override {
        MainMenu::SetUp();
        // The directors for persistent and scene graph classes, linked so that the texture records
        // in the packages can be read.
        LinkDirectors({GetKRPersistCOMDirector(), GetKRSceneGraphCOMDirector()});
        // The base fixture's items have no files behind them, so they are replaced. The order of
        // the calls below fixes the indices tests rely on: pictures is 0, damaged 1, off 2, plain
        // 3 and broken 4.
        items.clear();
        // Two pictures, a damaged file, a disabled item with one picture, one without any.
        AddItem("pictures.package", kKPItemCharacter, 2);
        // Written by hand as plain text; the -1 in the next call adds the item without overwriting
        // this file with a real package.
        std::ofstream(folder.HostPath("damaged.package")) << "not a package";
        AddItem("damaged.package", kKPItemCharacter, -1);
        AddItem("off.packagedisabled", kKPItemObject, 1);
        AddItem("plain.package", kKPItemCharacter, 0);
        AddItem("broken.package", kKPItemObject, 1, 1);
    }

    // An item; its package holds pictures textures (none written when negative), then the
    // broken records, then the given texture records.
    void AddItem(const std::string& file, int32_t kind, int pictures, int broken = 0,
                 const std::vector<imagetest::Bytes>& textures = {}) {
        sKPItemRecord item = Item(file.c_str(), file.c_str(), kind, false, false);
        // The record holds the path in the program's form, while the tests reach the same file
        // through HostPath.
        item.fullPath = folder.Program(file);
        // The extension alone decides: off.packagedisabled starts disabled, the other items
        // enabled.
        item.enabled = !file.ends_with(kKPDisabledExtension);
        item.description = "about " + file;
        items.push_back(item);
        // The item is already in the list at this point; only its package is skipped.
        if (pictures < 0) return;
        cKRAutoRef<cKRDBSegmentPackedFile> package(new cKRDBSegmentPackedFile);
        package->Init();
        package->SetPath(cKRString(std::string_view(item.fullPath)));
        // A fatal failure here leaves AddItem only; the caller carries on.
        ASSERT_TRUE(package->Open(true, true));
        for (int i = 0; i < pictures; ++i) {
            // The first picture is stored in format 1 and later ones in format 8, so stepping also
            // changes the format being decoded.
            const imagetest::Bytes record =
                    imagetest::EncodeImage({"w=32", "h=16", "levels=1", "format=" + std::to_string(i ? 8 : 1)}).record;
            // Instance numbers run on through the three loops, so no record overwrites another:
            // one picture and one broken record get 1 and 2, and extra textures continue from
            // there.
            ASSERT_TRUE(package->WriteRecord(cKRResKey(kTextureType, 1, uint32_t(i + 1)), record.data(),
                                             uint32_t(record.size())));
        }
        const std::string garbage = "no image here";
        for (int i = 0; i < broken; ++i)
            ASSERT_TRUE(package->WriteRecord(cKRResKey(kTextureType, 1, uint32_t(pictures + i + 1)), garbage.data(),
                                             uint32_t(garbage.size())));
        for (size_t i = 0; i < textures.size(); ++i)
            ASSERT_TRUE(package->WriteRecord(cKRResKey(kTextureType, 1, uint32_t(pictures + broken + i + 1)),
                                             textures[i].data(), uint32_t(textures[i].size())));
        package->Close();
        package->Shutdown();
    }

    // Selects the row of the item and tells the menu, as the list does.
    bool Select(cKPUIMainMenu* menu, const std::string& file) {
        cKPWinListBox* list = List(menu);
        list->ClearSelection();
        // Looked up afresh on each call, since sorting, filtering and renaming change which row
        // holds a file. The file must be among the rows shown; one that is filtered out has no
        // row.
        const std::vector<std::string> files = Files(menu);
        const auto at = std::find(files.begin(), files.end(), file);
        EXPECT_NE(at, files.end()) << file;
        list->SetSelection(int32_t(at - files.begin()), true, false, false);
        // Setting the selection from code does not reach the menu by itself, so the command is
        // sent here. Its result is false when the item's package cannot be opened, as for
        // damaged.package.
        return menu->KROnCommand(cIKPWinListBox::kCMDID_ListBoxSelectionChanged, 0);
    }
    std::string Counter(cKPUIMainMenu* menu) { return menu->FindDescendant(cKPUIMainMenu::kCounterId)->GetCaption(); }
    // The shown picture's size, or 0 x 0 without one.
    std::pair<int32_t, int32_t> Picture(cKPUIMainMenu* menu) {
        cKRAutoRef<cIKRWinBMP> picture;
        EXPECT_TRUE(menu->FindDescendantAs(cKPUIMainMenu::kPictureId, cIKRWinBMP::kIID, picture.ReceiveVoid()));
        cKRAutoRef<cITovBuffer> image;
        // A missing window, a failed query and a null image all count as no picture.
        if (!picture || !picture->QueryImage(cITovBuffer::kIID, image.ReceiveVoid()) || !image) return {0, 0};
        return {image->GetWidth(), image->GetHeight()};
    }
    // The colours of the shown picture's pixels.
    std::set<uint32_t> PictureColours(cKPUIMainMenu* menu) {
        cKRAutoRef<cIKRWinBMP> picture;
        menu->FindDescendantAs(cKPUIMainMenu::kPictureId, cIKRWinBMP::kIID, picture.ReceiveVoid());
        cKRAutoRef<cITovBuffer> image;
        std::set<uint32_t> colours;
        // Pixels are read only between Lock and Unlock of level 0. If there is nothing to lock the
        // set stays empty, which cannot equal the one-colour set a test expects.
        if (!picture || !picture->QueryImage(cITovBuffer::kIID, image.ReceiveVoid()) || !image || !image->Lock(0))
            return colours;
        for (int32_t y = 0; y < image->GetHeight(); ++y)
            for (int32_t x = 0; x < image->GetWidth(); ++x) colours.insert(image->GetPixel(x, y));
        image->Unlock(0);
        return colours;
    }
    std::string Description(cKPUIMainMenu* menu) {
        cKRAutoRef<cIKRWinTextEdit> text;
        menu->FindDescendantAs(cKPUIMainMenu::kDescriptionId, cIKRWinTextEdit::kIID, text.ReceiveVoid());
        // A missing edit and null text both come back as an empty string.
        const char* data = text ? text->GetTextData() : nullptr;
        return data ? data : "";
    }
    // A set, so the directory's own order does not matter. Names are taken as the host stores
    // them, which keeps bytes that are not UTF-8 comparable.
    std::set<std::string> OnDisk() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Host()))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempFolder folder;
};

TEST_F(MainMenuPreview, SelectionShowsThePicturesOneAtATime) {
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    cIKRWin* window = menu->FindDescendant(cKPUIMainMenu::kPictureId);
    // Taken before the selection: the stored pictures are 32 by 16, so finding the window's size
    // afterwards shows they were scaled.
    const std::pair<int32_t, int32_t> windowSize{window->GetWidth(), window->GetHeight()};

    EXPECT_TRUE(Select(menu, "pictures.package"));
    EXPECT_EQ(Counter(menu), "1 / 2");
    EXPECT_EQ(Picture(menu), windowSize) << "resized to the window";
    EXPECT_EQ(Description(menu), "about pictures.package");
    const struct {
        uint32_t button;
        const char* counter;
    } steps[] = {{cKPUIMainMenu::kButtonNextPicture, "2 / 2"},     {cKPUIMainMenu::kButtonNextPicture, "2 / 2"},
                 {cKPUIMainMenu::kButtonPreviousPicture, "1 / 2"}, {cKPUIMainMenu::kButtonPreviousPicture, "1 / 2"},
                 {cKPUIMainMenu::kButtonNextPicture, "2 / 2"}};
    // Stepping stops at both ends and does not wrap: Next at 2 / 2 stays there, and so does
    // Previous at 1 / 2. The last step leaves the second picture showing for the check that
    // follows.
    for (const auto& press : steps) {
        EXPECT_TRUE(Button(menu, press.button));
        EXPECT_EQ(Counter(menu), press.counter);
    }
    // Opening the package again would put the counter back to 1 / 2.
    EXPECT_TRUE(Select(menu, "pictures.package")) << "the open item again changes nothing";
    EXPECT_EQ(Counter(menu), "2 / 2");

    // A valid package without textures counts as opened, so the command succeeds, unlike for a
    // damaged file.
    EXPECT_TRUE(Select(menu, "plain.package"));
    EXPECT_EQ(Counter(menu), "0 / 0");
    EXPECT_EQ(Picture(menu), std::make_pair(0, 0));
}

// A damaged item shows no picture and its own description, and stepping after it reads
// nothing.
TEST_F(MainMenuPreview, DamagedItemClearsThePreview) {
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    // Shows a good item first, so that there is a picture and a counter to clear.
    ASSERT_TRUE(Select(menu, "pictures.package"));
    EXPECT_FALSE(Select(menu, "damaged.package"));
    EXPECT_EQ(Counter(menu), "0 / 0");
    EXPECT_EQ(Picture(menu), std::make_pair(0, 0));
    EXPECT_EQ(Description(menu), "about damaged.package");
    // With nothing to step through the buttons still count as handled.
    for (const uint32_t button : {cKPUIMainMenu::kButtonNextPicture, cKPUIMainMenu::kButtonPreviousPicture})
        EXPECT_TRUE(Button(menu, button));
    EXPECT_EQ(Counter(menu), "0 / 0");
}

// A record that is no image still counts; it shows an empty picture, never the one before.
TEST_F(MainMenuPreview, PictureThatDoesNotDecodeShowsEmpty) {
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Select(menu, "broken.package"));
    EXPECT_EQ(Counter(menu), "1 / 2");
    // The first record is a real picture, so the empty one after stepping comes from the second
    // record alone.
    EXPECT_NE(Picture(menu), std::make_pair(0, 0));
    EXPECT_TRUE(Button(menu, cKPUIMainMenu::kButtonNextPicture));
    EXPECT_EQ(Counter(menu), "2 / 2");
    EXPECT_EQ(Picture(menu), std::make_pair(0, 0));
}

// Disable and Enable act on the selected rows, while the preview follows the item it has open. The
// test selects one enabled and one disabled item, so Disable changes one file and Enable then
// changes both.
TEST_F(MainMenuPreview, DisablingAndEnablingRenameTheFilesUnderThePreview) {
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Select(menu, "pictures.package"));
    // Kept to show that two renames leave the package's content byte for byte the same.
    const std::string before = testsupport::ReadHostFile(folder.HostPath("pictures.package"));
    const std::vector<std::string> files = Files(menu);
    // Adds a second row to the selection without sending the command, so the preview stays on
    // pictures.package.
    List(menu)->SetSelection(int32_t(std::find(files.begin(), files.end(), "off.packagedisabled") - files.begin()),
                             true, false, false);
    EXPECT_TRUE(Button(menu, cKPUIMainMenu::kButtonDisable)) << "the enabled one changed";
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"pictures.packagedisabled", "damaged.package", "off.packagedisabled",
                                               "plain.package", "broken.package"}));
    EXPECT_EQ(items[0].fileName, "pictures.packagedisabled");
    // The preview has to take over the new path, or the next picture would be looked for under a
    // name that no longer exists.
    EXPECT_EQ(menu->GetPreview().GetPath(), folder.Program("pictures.packagedisabled"));
    EXPECT_TRUE(Button(menu, cKPUIMainMenu::kButtonNextPicture)) << "the pictures stay available";
    EXPECT_EQ(Counter(menu), "2 / 2");

    EXPECT_TRUE(Button(menu, cKPUIMainMenu::kButtonEnable));
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"pictures.package", "damaged.package", "off.package", "plain.package",
                                               "broken.package"}));
    EXPECT_EQ(testsupport::ReadHostFile(folder.HostPath("pictures.package")), before);
    EXPECT_TRUE(Button(menu, cKPUIMainMenu::kButtonEnable)) << "the button is handled";
    // Called directly because the button's result only says that the command was handled, while
    // this one says whether something changed.
    EXPECT_FALSE(menu->DoChangeArchiveStatus(cKPUIMainMenu::kButtonEnable)) << "all enabled already: no change";
}

// After Disable or Enable each changed row shows its item's new name as the list shows
// names: the new file name while it shows file names (one row or several), the display name
// while it shows those; a refused change leaves the row as it was. Every status cell is its
// item's status.
TEST_F(MainMenuPreview, AChangedItemsRowShowsItsNameAsTheListShowsNames) {
    // The part before the first dot, so off.packagedisabled becomes "Shown off". Done before Open
    // so that the rows are built with these names.
    for (sKPItemRecord& item : items) item.displayName = "Shown " + item.fileName.substr(0, item.fileName.find('.'));
    // Only the refused change opens this message box; its single button is the one the step below
    // clicks.
    PutLayout(cKPMessageDialog::kMessageLayout, DialogLayout({0x10001}));
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    // The cases run in order on one menu, each starting from the file names the previous one left.
    // The refused change therefore still expects off and plain disabled by the case before it.
    const struct {
        const char* what;
        uint32_t sort;  // a sort button pressed first, or 0
        std::vector<std::string> selected;
        uint32_t button;
        const char* clash;  // a file in the way of the change, or nullptr
        // The expected name column from the top row down.
        std::vector<std::string> names;
    } changes[] = {
        {"file names, one row", cKPUIMainMenu::kButtonSortFileName, {"plain.package"}, cKPUIMainMenu::kButtonDisable,
         nullptr,
         {"broken.package", "damaged.package", "off.packagedisabled", "pictures.package", "plain.packagedisabled"}},
        {"file names, two rows", 0, {"pictures.package", "broken.package"}, cKPUIMainMenu::kButtonDisable, nullptr,
         {"broken.packagedisabled", "damaged.package", "off.packagedisabled", "pictures.packagedisabled",
          "plain.packagedisabled"}},
        {"file names, enabling",
         0,
         {"broken.packagedisabled", "damaged.package", "off.packagedisabled", "pictures.packagedisabled",
          "plain.packagedisabled"},
         cKPUIMainMenu::kButtonEnable,
         nullptr,
         {"broken.package", "damaged.package", "off.package", "pictures.package", "plain.package"}},
        {"display names", cKPUIMainMenu::kButtonSortDisplayName, {"plain.package", "off.package"},
         cKPUIMainMenu::kButtonDisable, nullptr,
         {"Shown plain", "Shown pictures", "Shown off", "Shown damaged", "Shown broken"}},
        {"a refused change", cKPUIMainMenu::kButtonSortFileName, {"pictures.package"}, cKPUIMainMenu::kButtonDisable,
         "pictures.packagedisabled",
         {"broken.package", "damaged.package", "off.packagedisabled", "pictures.package", "plain.packagedisabled"}},
    };
    cKPWinListBox* list = List(menu);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        if (change.sort) {
            // As the expected names show, the sort direction flips with each press even when the
            // button differs: file names ascending, then display names descending, then file names
            // ascending again.
            ASSERT_TRUE(Button(menu, change.sort));
        }
        list->ClearSelection();
        // Read after the sort, which moves the rows, and by current file name, which earlier cases
        // have changed.
        const std::vector<std::string> files = Files(menu);
        for (const std::string& file : change.selected) {
            const auto at = std::find(files.begin(), files.end(), file);
            ASSERT_NE(at, files.end()) << file;
            // Each call adds its row to the selection, which was cleared above.
            list->SetSelection(int32_t(at - files.begin()), true, false, false);
        }
        std::string failure;
        if (change.clash) {
            // Occupies the name the rename would produce, so the change has to be refused.
            std::ofstream(folder.HostPath(change.clash)) << "in the way";
            StepInLoop([&] {
                // The caption is copied before the click, which closes the box and takes its text
                // window away.
                if (cIKRWin* text = root->FindDescendant(cKPMessageDialog::kTextWindowId)) failure = text->GetCaption();
                Click(0x10001);
            });
        }
        LoopWatchdog watchdog(std::chrono::seconds(20));
        EXPECT_TRUE(Button(menu, change.button));
        EXPECT_FALSE(watchdog.Fired());
        // The text is filled only from inside the message box, so this checks both that a refusal
        // shows one and that a successful change shows none.
        EXPECT_EQ(!failure.empty(), change.clash != nullptr) << "a refused change is shown";
        EXPECT_EQ(Names(menu), change.names);
        for (int32_t row = 0; row < list->GetRowCount(); ++row) {
            int32_t index = -1;
            const char* status = nullptr;
            // The index in column 2 leads from the row to its item, whatever the sort order;
            // column 4 holds the status text.
            ASSERT_TRUE(list->GetCellData(row, 2, &index) && list->GetCellText(row, 4, &status));
            EXPECT_EQ(std::string(status), items[size_t(index)].enabledStatus) << "row " << row;
        }
    }
    EXPECT_TRUE(items[0].enabled) << "the refused item stays enabled";
}

// A file whose name is not UTF-8, read as the scan reads it: its row shows the name whole
// with U+FFFD for each bad byte, Disable renames exactly that file (its bytes kept), and the
// description shown names the new file.
TEST_F(MainMenuPreview, ANameThatIsNotUTF8IsShownWholeAndDisablingRenamesThatFile) {
    // Each of the two bad bytes becomes its own U+FFFD, three bytes in UTF-8, so the 9 bytes of
    // the name become 13 when shown.
    const std::string bad = "Bad\xff\xfeName", shown = "Bad\xEF\xBF\xBD\xEF\xBF\xBDName";
    // A copy of the package with two pictures, hence the counter 1 / 2 once it opens.
    std::filesystem::copy_file(folder.HostPath("pictures.package"), folder.HostPath(bad + ".package"));
    cKPItemLabelTokens labels(1);
    cKPAssetInfoReader scan(labels, nullptr, nullptr);
    sKPItemRecord read;
    // Goes through the real reader instead of AddItem, since how it fills in the names is part of
    // what is tested.
    ASSERT_TRUE(scan.ReadAssetInfo(folder.Program(bad + ".package"), read));
    items.push_back(read);
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> names = Names(menu);
    EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end()) << "shown whole";
    // The record's file name is the display form with U+FFFD; the bytes that find the file on disk
    // are kept in the full path.
    ASSERT_TRUE(Select(menu, shown + ".package"));
    EXPECT_EQ(Counter(menu), "1 / 2") << "its file opens";
    EXPECT_TRUE(Description(menu).ends_with(" " + KRDisplayText(folder.Program(bad + ".package"))))
        << Description(menu);
    const std::set<std::string> before = OnDisk();

    EXPECT_TRUE(menu->DoChangeArchiveStatus(cKPUIMainMenu::kButtonDisable));
    std::set<std::string> after = before;
    // Starts from the names seen before and swaps one entry, so a change to another file fails the
    // comparison too.
    after.erase(bad + ".package");
    after.insert(bad + ".packagedisabled");
    EXPECT_EQ(OnDisk(), after) << "exactly that file changed name";
    EXPECT_EQ(menu->GetPreview().GetPath(), folder.Program(bad + ".packagedisabled"));
    EXPECT_TRUE(Description(menu).ends_with(" " + KRDisplayText(folder.Program(bad + ".packagedisabled"))))
        << Description(menu);
    // Compares against the literal text as well, so the check does not rest on KRDisplayText
    // alone.
    EXPECT_TRUE(Description(menu).ends_with(shown + ".packagedisabled"));
}

TEST_F(MainMenuPreview, DeleteAsksFirstAndKeepsTheFilter) {
    // The test uses the first button to cancel and the third to confirm.
    PutLayout(cKPMessageDialog::kConfirmationLayout, DialogLayout({0x10001, 0x10002, 0x10003}));
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    // The filter leaves pictures, damaged and plain as rows 0, 1 and 2.
    ASSERT_TRUE(Button(menu, cKPUIMainMenu::kButtonCharacters));
    ASSERT_EQ(Files(menu), (std::vector<std::string>{"pictures.package", "damaged.package", "plain.package"}));
    ASSERT_TRUE(Select(menu, "pictures.package"));
    // Adds damaged.package to the selection without telling the menu, so two items are up for
    // deletion while the preview stays on the first.
    List(menu)->SetSelection(1, true, false, false);
    const std::set<std::string> all = OnDisk();
    // One watchdog spans both dialogs, which is why it is checked only after the second.
    LoopWatchdog watchdog(std::chrono::seconds(20));

    StepInLoop([&] { Click(0x10001); });
    EXPECT_TRUE(Button(menu, cKPUIMainMenu::kButtonDelete));
    EXPECT_EQ(OnDisk(), all) << "cancelled";
    // Cancelling leaves the preview alone as well as the files.
    EXPECT_EQ(Counter(menu), "1 / 2");

    StepInLoop([&] { Click(0x10003); });
    EXPECT_TRUE(Button(menu, cKPUIMainMenu::kButtonDelete));
    EXPECT_FALSE(watchdog.Fired());
    // The two selected files are gone; off and broken, hidden by the filter, are untouched.
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"off.packagedisabled", "plain.package", "broken.package"}));
    EXPECT_EQ(menu->GetListMode(), uint32_t(kKPListCharacters));
    EXPECT_EQ(Names(menu), std::vector<std::string>{"plain.package"});
    // The open item was among those deleted, so counter, picture and description are all emptied.
    EXPECT_EQ(Counter(menu), "0 / 0");
    EXPECT_EQ(Picture(menu), std::make_pair(0, 0));
    EXPECT_EQ(Description(menu), "");
}

// A see-through picture after an opaque one is blended over the picture window's own fill:
// opaque, so nothing of the picture before it, nor of what lies under the window, shows.
TEST_F(MainMenuPreview, SeeThroughPictureShowsOverTheWindowsFill) {
    // Added before Open, which collects the pointers. The record's colour has alpha 0 with full
    // green, so green would show up if the picture were copied without blending.
    AddItem("clear.package", kKPItemObject, 0, 0, {previewtest::UniformRecord(0x0000ff00)});
    cKPUIMainMenu* menu = Open(layout);
    ASSERT_NE(menu, nullptr);
    uint32_t fill = 0;
    ASSERT_TRUE(menu->FindDescendant(cKPUIMainMenu::kPictureId)->GetFillColorWord(&fill));
    // Shown first so that pixels left over from an opaque picture would add colours to the set.
    ASSERT_TRUE(Select(menu, "pictures.package"));
    ASSERT_TRUE(Select(menu, "clear.package"));
    EXPECT_EQ(Counter(menu), "1 / 1");
    // The fill with full alpha must be the only colour: a fill of 0x102030 would give 0xff102030
    // for each pixel.
    EXPECT_EQ(PictureColours(menu), std::set<uint32_t>{0xff000000u | fill});
}

}  // namespace
