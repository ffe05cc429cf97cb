/*
 * Gives a test a real cKPUIMainMenu over a layout text and six made-up items, with small
 * replacements around it for the image source, the screen and the application's service. SetUp
 * links what the layout needs and fills layout and items; a test may change both before Open,
 * which registers the layout, points at the items and adds the menu to the root window. Files and
 * Names then read the rows back, and Button sends commands. TearDown removes the windows before
 * the images and font they use.
 */
#pragma once
// The main menu on the headless window system with the program's own main-menu layout and
// a list of items: the fixture of the main menu's tests.
#include "app/items/KPItemRecord.h"
#include "app/ui/IKPAppFW.h"
#include "app/ui/KPUIMainMenu.h"
#include "app/ui/KPWinListBox.h"
#include "app/ui/KPMessageDialog.h"
#include "app/ui/tests/ModalTestSupport.h"
#include "buffers2d/tests/BufferTestSupport.h"
#include "controls/IKRWinBMP.h"
#include "controls/IKRWinTextEdit.h"
#include "controls/KRWinTextEdit.h"
#include "framework/files/KRStringHash.h"
#include "framework/com/KRSystemService.h"
#include "framework/files/KRSystemInfo.h"
#include "framework/log/BQDebugMessage.h"
#include "platform/Environment.h"
#include "platform/tests/TempFolder.h"
#include "windows/IKRWinBtn.h"

#include <fstream>
#include <map>
#include <sstream>

namespace mainmenutest {

using namespace uitest;

// The application's window classes the layout names and a stand-in text edit.
class MainMenuTestDirector final : public cKRCOMDirector {
public:
    // Ties the list box's class id to its factory, so the layout's clsid for the list can be
    // created once this director is linked.
    MainMenuTestDirector() : cKRCOMDirector(0x7e5a0093) {
        AddClass(cKPWinListBox::kCLSID, &cKPWinListBox::Create);
    }
};

// Images of the layout by key, in place of packages.
class ImageSource final : public cIKRWinScriptResourceSource {
public:
    // Any other interface id gets false before out is touched.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRWinScriptResourceSource::kIID && iid != cIKRUnknown::kIID) return false;
        return KRAnswerInterface<cIKRWinScriptResourceSource>(this, out);
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        // The count is copied first because the object, and mRefCount with it, is gone after
        // delete this.
        const uint32_t count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }
    bool GetImage(const cKRResKey& key, cITovBuffer** out) override {
        const auto it = images.find(key.mInstance);
        // Both the group and the instance must match; an unknown instance, such as 6B1A0009 in the
        // missing image case, makes the menu's Init fail.
        if (key.mGroup != cKPUIMainMenu::kListImageGroup || it == images.end()) return false;
        *out = it->second.Get();
        (*out)->AddRef();
        return true;
    }
    bool GetString(const cKRResKey&, cKRString&) override { return false; }
    // Keyed by the instance part of the resource key alone; each entry holds a reference, and
    // GetImage adds another for its caller.
    std::map<uint32_t, cKRAutoRef<cITovBuffer>> images;

private:
    // Starts at zero, so the first holder's AddRef makes it one; a new source has to go straight
    // into a cKRAutoRef.
    uint32_t mRefCount = 0;
};

// The screen window's stand-in: a parent window that keeps what the main menu asks of it.
class FakeScreen final : public TestWin, public cIKPUIScreen {
public:
    // Answers for the screen interface itself and leaves the rest to the window base. Both bases
    // declare the reference calls, so AddRef and Release below forward to the window's single
    // count and a hold through either interface keeps the same object.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKPUIScreen::kIID) return KRAnswerInterface<cIKPUIScreen>(this, out);
        return TestWin::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return TestWin::AddRef(); }
    uint32_t Release() override { return TestWin::Release(); }
    cIKRWin* GetWindow() override { return this; }
    bool Update(uint32_t) override { return true; }
    // Keeps the bare pointer without a reference, enough to compare it with the fixture's font
    // while that is held.
    void SetDialogFont(cIKRFont* font) override { dialogFont = font; }
    // Only notes the request, in order; GetState goes on answering kStateMainMenu.
    void RequestState(int32_t state) override { requested.push_back(state); }
    int32_t GetState() override { return kStateMainMenu; }
    bool StartSynch() override { return false; }
    void SetItemList(tKPItemPointers*) override {}
    tKPItemPointers* GetItemList() override { return nullptr; }

    cIKRFont* dialogFont = nullptr;
    std::vector<int32_t> requested;
};

// The application's service as the main menu reaches it: it writes down the folders asked
// and the items read again, whose object text it makes up.
class ApplicationService final : public cKRSystemService, public cIKPAppFW {
public:
    // Registers under the application's service id, so a lookup by that id finds this object.
    ApplicationService() : cKRSystemService(cIKPAppFW::kServiceID, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKPAppFW::kIID) return KRAnswerInterface<cIKPAppFW>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    cIKPUIScreen* GetScreenWindow() override { return nullptr; }
    cINQRenderSettings* GetRenderSettings() override { return nullptr; }
    // Scans nothing and reports success, so a test's item list stays as it was. The folder is
    // copied into a string and must not be null.
    bool RescanFolder(const char* folder) override {
        asked.emplace_back(folder);
        return true;
    }
    // Overwrites the description in the caller's own record: b.package gets "Object of b.package"
    // and two line breaks, after which the menu's line naming the file is expected to follow
    // directly.
    bool ReadFileObjectInfo(sKPItemRecord& item) override {
        read.push_back(item.fileName);
        item.description = "Object of " + item.fileName + "\n\n";
        return true;
    }
    std::vector<std::string> asked;
    std::vector<std::string> read;
};

// The two status texts are derived or fixed here: listed picks webStatus, and enabledStatus starts
// as "enabled". Path, checksum and description stay unset, so tests that need them fill them in
// afterwards. Both strings must be non-null.
inline sKPItemRecord Item(const char* file, const char* display, int32_t kind, bool checkable, bool listed) {
    sKPItemRecord item;
    item.fileName = file;
    item.displayName = display;
    item.kind = kind;
    item.kindLabel = "kind " + std::to_string(kind);
    item.webCheckable = checkable;
    item.listedOnWeb = listed;
    item.webStatus = listed ? "listed" : "unknown";
    item.enabledStatus = "enabled";
    return item;
}

class MainMenu : public ModalFixture {
protected:
    void SetUp() override {
        ModalFixture::SetUp();
        // Static, so one director serves each test in the process and outlives the test that
        // linked it.
        static MainMenuTestDirector director;
        LinkDirectors({&director});
        source = new ImageSource;
        // The thumb and the track, of the program's own images' sizes.
        for (auto [id, height] : {std::pair{0x6B1A0001u, 32}, std::pair{0x6B1A0002u, 64}}) {
            cKRAutoRef<cITovBuffer> image;
            ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, image.Receive()));
            // ScrollBarStaysInsideTheWindow expects a scroll bar of this same width, 12.
            ASSERT_TRUE(image->Init(12, height, kTovFormatA8R8G8B8, 32));
            source->images[id] = image;
        }
        reader->SetResourceSource(source.Get());
        font = ctrltest::OpenDejaVuSans(12);
        // Rows fall back to this font's cell height when the layout gives no usable row height.
        controls->SetFont(cKPUIMainMenu::kFallbackFontId, font);
        layout = ReadLayoutFile();
        // File names and display names sort differently, so a sort on the wrong name shows:
        // d.package is fourth by file name but "arch" comes first by display name. The mixed
        // letter case also tells a case-blind sort from a byte-wise one. Kind 4 belongs to none of
        // the character, object and catalog filters.
        items = {
            Item("b.package", "Bench", kKPItemObject, true, true),
            Item("A.package", "zebra hat", kKPItemCharacter, true, false),
            Item("c.package", "Carpet", kKPItemCatalog, false, false),
            Item("d.package", "arch", kKPItemObject, true, false),
            Item("e.package", "Eave", 4, false, false),
            Item("f.package", "Ferns", kKPItemCatalog, true, true),
        };
    }
    void TearDown() override {
        // Windows go first, and the pending deletions are flushed, while the image source and font
        // still exist; menus then drops the fixture's own references.
        root->DeleteAllChildren();
        manager->FlushDeletions();
        menus.clear();
        // TearDown also runs after a SetUp that stopped at a fatal failure, so the reader may be
        // null.
        if (reader) reader->SetResourceSource(nullptr);
        source.Reset();
        font.Reset();
        // The log path and debug level belong to the whole process; resetting them here keeps one
        // test's logging out of the next.
        platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", nullptr);
        cBQDebugMessage::SetDebugLevel(0);
        ModalFixture::TearDown();
    }

    static std::string ReadLayoutFile() {
        // A file that cannot be read yields an empty text, not a failure at this point.
        std::ifstream file(std::string(KR_SOURCE_DIR) + "/data/UI/Layouts/BECA0005-main-menu.layout");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The layout with one text replaced (nothing when from is empty).
    static std::string Replaced(std::string text, const std::string& from, const std::string& to) {
        if (from.empty()) return text;
        // Replaces the first occurrence only. A text that is not found is reported and the layout
        // comes back unchanged, so a case cannot quietly test the unmodified layout.
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }
    // A main menu over the items, made and initialised as the screen does.
    cKPUIMainMenu* Open(const std::string& script, bool* initialised = nullptr) {
        PutLayout(cKPUIMainMenu::kLayoutId, script);
        pointers.clear();
        // These point into the items vector, so items must be added before Open: growing the
        // vector later could move the records and leave the pointers dangling.
        for (sKPItemRecord& item : items) pointers.push_back(&item);
        auto* menu = new cKPUIMainMenu(&pointers);
        // The creator holds it while it starts: its layout's reader holds and lets go of it.
        menus.emplace_back(menu);
        menu->SetArea(0, 0, 792, 566);
        // A failed Init shows as a false result from AddChild; the caller then gets nullptr while
        // menus still holds the object.
        const bool added = root->AddChild(menu);
        if (initialised) *initialised = added;
        return added ? menu : nullptr;
    }
    // An unchecked cast that relies on the test director having created the list, so it needs a
    // menu that opened.
    cKPWinListBox* List(cKPUIMainMenu* menu) { return static_cast<cKPWinListBox*>(menu->GetListBox()->GetWindow()); }
    // The file names of the rows, in row order.
    std::vector<std::string> Files(cKPUIMainMenu* menu) {
        std::vector<std::string> out;
        cKPWinListBox* list = List(menu);
        for (int32_t row = 0; row < list->GetRowCount(); ++row) {
            // Starts at -1 so that a failed read ends as "?" and not as an index into items.
            // Column 2 carries the item's index, which moves with its row: after sorting by
            // display name row 0 holds 3, giving d.package.
            int32_t index = -1;
            EXPECT_TRUE(list->GetCellData(row, 2, &index));
            out.push_back(index >= 0 && size_t(index) < items.size() ? items[size_t(index)].fileName : "?");
        }
        return out;
    }
    // Reads the text on display instead of the item behind it, so a row can be "arch" here and
    // d.package in Files.
    std::vector<std::string> Names(cKPUIMainMenu* menu) {
        std::vector<std::string> out;
        cKPWinListBox* list = List(menu);
        for (int32_t row = 0; row < list->GetRowCount(); ++row) {
            const char* text = nullptr;
            EXPECT_TRUE(list->GetCellText(row, 2, &text));
            out.push_back(text ? text : "?");
        }
        return out;
    }
    // Skips the mouse and the button window and hands the command straight to the menu; the result
    // is the menu's own answer.
    bool Button(cKPUIMainMenu* menu, uint32_t id) {
        return menu->KROnCommand(cIKRWinBtn::kMessageActivated, id);
    }

    cKRAutoRef<ImageSource> source;
    cKRAutoRef<cIKRFont> font;
    std::string layout;
    std::vector<sKPItemRecord> items;
    tKPItemPointers pointers;
    std::vector<cKRAutoRef<cKPUIMainMenu>> menus;
};

}  // namespace mainmenutest
