// The main menu's content list: the settings the layout gives it, its columns and colours,
// the list modes and the sort commands.
#include "app/items/KPItemRecord.h"
#include "app/ui/IKPWinListBox.h"
#include "app/ui/KPUIMainMenu.h"
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinScrollbar2.h"
#include "controls/IKRWinTextEdit.h"
#include "fonts/IKRFont.h"
#include "framework/files/KRStringHash.h"
#include "framework/log/BQDebugMessage.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/layout/KRWinScriptResources.h"

#include <string>

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr const char* kPropertyFailure = "Failed to get property in cKPUIMainMenu::InitListBox()\n";
// Decimal and hexadecimal numbers of the settings stay within 32 bits.
constexpr uint64_t kMaxWord = 0xFFFFFFFFu;
// The list columns of the name (its cell data the item's index) and the status.
constexpr int32_t kNameColumn = 2;
constexpr int32_t kStatusColumn = 4;

void Log(int32_t level, const char* text) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, level, "%s", text);
}

void LogValue(const char* name, const std::string& value, const char* why) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kLogGroup, 2, "list setting %s=\"%s\": %s\n", name, value.c_str(), why);
}

// A whole text of digits in the base (10 or 16), at most max; false for anything else.
bool ParseNumber(const std::string& text, uint32_t base, uint64_t max, uint64_t* out) {
    // Ten characters are enough for 4294967295, the largest number the callers ask for. An empty
    // text is refused here, and a prefix such as "0x" fails below because x is no digit.
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return false;
        value = value * base + digit;
        // Testing after each digit keeps the value from ever wrapping: with the limit at 32 bits
        // it stays below 2^36 even in base 16. "256" with a maximum of 255 goes 2, 25, 256 and is
        // refused at the third digit. A refused text leaves *out as it was.
        if (value > max) return false;
    }
    *out = value;
    return true;
}

}  // namespace

bool KPListModeShows(uint32_t mode, const sKPItemRecord& item) {
    // Three modes go by the item's kind; the web mode cuts across kinds and passes over items that
    // cannot be checked. An unknown mode shows no item, so the list comes out empty.
    switch (mode) {
        case kKPListObjects: return item.kind == kKPItemObject;
        case kKPListCharacters: return item.kind == kKPItemCharacter;
        case kKPListCatalog: return item.kind == kKPItemCatalog;
        case kKPListAll: return true;
        case kKPListNotOnTheWeb: return item.webCheckable && !item.listedOnWeb;
        default: return false;
    }
}

// Red comes first and ends up highest: "255,128,0" builds 0xFF, 0xFF80, 0xFF8000 and gives
// 0xFFFF8000 with the opaque top byte. The result is written once all three channels have parsed,
// so a bad text leaves *colour alone.
bool KPParseListColour(const std::string& text, uint32_t* colour) {
    uint32_t rgb = 0;
    size_t start = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const size_t comma = text.find(',', start);
        const bool last = channel == 2;
        // The first two channels must have a comma after them and the third must not: "1,2" fails
        // at the second channel, "1,2,3,4" at the third. Spaces are refused too, by ParseNumber.
        if (last != (comma == std::string::npos)) return false;
        uint64_t value = 0;
        if (!ParseNumber(text.substr(start, last ? std::string::npos : comma - start), 10, 255, &value)) return false;
        rgb = rgb << 8 | uint32_t(value);
        start = comma + 1;
    }
    *colour = 0xFF000000u | rgb;
    return true;
}

// --- the layout's settings ----------------------------------------------------------------

bool cKPUIMainMenu::ReadMenuProperties() {
    // Every later lookup reads mProperties, so InitListBox calls this before anything else.
    cIKRWin* settings = FindDescendant(kPropertyWindowId);
    if (!settings) return false;
    mProperties.ReadFrom(settings);
    return true;
}

// A missing setting, a malformed id and an unknown image all give an empty reference. The last two
// are logged here; InitListBox treats each of them as a failure.
cKRAutoRef<cITovBuffer> cKPUIMainMenu::LoadListImage(const char* property) {
    cKRAutoRef<cITovBuffer> image;
    const std::string* value = mProperties.Find(property);
    uint64_t id = 0;
    if (!value) return image;
    if (!ParseNumber(*value, 16, kMaxWord, &id)) {
        LogValue(property, *value, "not a hexadecimal image id");
        return image;
    }
    image.Adopt(KRWinScriptGetUIImage(kListImageGroup, uint32_t(id)));
    if (!image) LogValue(property, *value, "no such image");
    return image;
}

// The four text colours are stored as normal, selected, highlighted, disabled, the order in which
// the list's cells receive them. The first missing or malformed setting ends the reading, and the
// colours read before it keep their new values.
bool cKPUIMainMenu::ReadListColours() {
    struct {
        const char* name;
        uint32_t* colour;
    } const settings[] = {
        {"kListBoxTextColorNormal", &mTextColours[0]},     {"kListBoxTextColorSelected", &mTextColours[1]},
        {"kListBoxTextColorHighlited", &mTextColours[2]},  {"kListBoxTextColorDisabled", &mTextColours[3]},
        {"kListBoxSelectedRowColor", &mSelectedRowColour}, {"kListBoxBgColorNormal", &mNormalRowColour},
        {"kListBoxBgColorHighlited", &mHighlightRowColour}, {"kListBoxBgColorDisabled", &mDisabledRowColour},
    };
    for (const auto& setting : settings) {
        const std::string* value = mProperties.Find(setting.name);
        if (!value) {
            LogValue(setting.name, "", "missing");
            return false;
        }
        if (!KPParseListColour(*value, setting.colour)) {
            LogValue(setting.name, *value, "not three numbers 0-255 separated by commas");
            return false;
        }
    }
    return true;
}

cKRAutoRef<cIKRFont> cKPUIMainMenu::FindListFont() {
    cKRAutoRef<cIKRFont> font;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!controls) return font;
    uint64_t id = 0;
    const std::string* value = mProperties.Find("kListBoxFont");
    if (value && ParseNumber(*value, 16, kMaxWord, &id)) font = controls->GetFont(uint32_t(id));
    // The fallback serves three cases: no setting, a setting that is no hexadecimal number, and an
    // id for which there is no font.
    if (!font) font = controls->GetFont(kFallbackFontId);
    return font;
}

// --- the list -----------------------------------------------------------------------------

bool cKPUIMainMenu::InitListBox() {
    // Settings, images, colours, font and row height come before the list window because
    // ConfigureListBox uses them all. Missing images or colours stop the menu's list; a missing
    // font or row height does not.
    if (!ReadMenuProperties()) {
        Log(2, kPropertyFailure);
        return false;
    }
    mThumbImage = LoadListImage("kListBoxScrollbarThumb");
    mTrackImage = LoadListImage("kListBoxScrollbarContainer");
    if (!mThumbImage || !mTrackImage || !ReadListColours()) {
        Log(2, kPropertyFailure);
        return false;
    }
    mListFont = FindListFont();
    uint64_t rowHeight = 0;
    const std::string* height = mProperties.Find("kListBoxRowHeight");
    // The INT32_MAX limit keeps the cast below from turning negative. A refused text leaves
    // rowHeight at 0, which ConfigureListBox takes as no setting.
    if (height && !ParseNumber(*height, 10, INT32_MAX, &rowHeight))
        LogValue("kListBoxRowHeight", *height, "not a decimal row height; the font's height is kept");
    mRowHeight = int32_t(rowHeight);
    if (!FindDescendantAs(kListId, cIKPWinListBox::kIID, mListBox.ReceiveVoid())) {
        Log(2, "Failed to get listbox window in cKPUIMainMenu::InitListBox()\n");
        return false;
    }
    if (!ConfigureListBox()) return false;
    // The result is ignored on purpose of order: an empty folder answers false, yet the
    // description's scroll bar still has to be set up.
    UpdateListBox(kKPListAll);
    cKRAutoRef<cIKRWinScrollbar2> bar;
    // This scroll bar belongs to the description text, not to the list, but wears the list's
    // images. Its absence is logged and does not fail the initialisation.
    if (FindDescendantAs(kDescriptionScrollbarId, cIKRWinScrollbar2::kIID, bar.ReceiveVoid())) {
        bar->SetContainerImage(mTrackImage);
        bar->SetArrowsImage(nullptr);
        bar->SetThumbImage(mThumbImage);
    } else {
        Log(2, "Couldn't get scrollbar for text edit!\n");
    }
    if (mDescription) mDescription->SetVScrollBar(bar.Get());
    return true;
}

bool cKPUIMainMenu::ConfigureListBox() {
    // There is no null test here: InitListBox calls this after it has found the list window.
    cIKPWinListBox* list = mListBox.Get();
    list->SetMultiSelect(true, true);
    list->SetExtendedSelect();
    list->SetFont(mListFont);
    // A missing or zero setting keeps the font's height.
    if (mRowHeight > 0) list->SetRowHeight(mRowHeight);
    // Read back after the font and the setting, so it is the height in force whichever of them
    // decided it. The division drops a partial row: a window 200 pixels high with rows of 18 shows
    // 11.
    const int32_t rowHeight = list->GetRowHeight();
    if (rowHeight > 0) list->SetVisibleRows(list->GetWindow()->GetHeight() / rowHeight);
    list->SetTransparentBackground(true);
    if (mTrackImage && mThumbImage)
        list->SetScrollbar(true, false, nullptr, mTrackImage, mThumbImage, kScrollbarGap);
    list->SetSelectedRowColour(mSelectedRowColour, true);
    // Given, but rows are not highlighted under the mouse.
    list->SetHighlightColour(mHighlightRowColour, false);
    list->SetNormalColour(mNormalRowColour, true);
    list->SetDisabledColour(mDisabledRowColour, true);
    // Columns are appended, so old ones must go first or the count test below would fail on a
    // second call.
    list->ClearColumns();
    int64_t used = 0;
    for (int32_t width : kColumnWidths) {
        used += width;
        list->AddColumn(width);
    }
    // The last column takes what the fixed ones leave: 300 pixels used in a window of 420 leave
    // 120. The 64-bit sum cannot overflow, and a window that is too narrow shows as a negative
    // rest.
    const int64_t rest = int64_t(list->GetWindow()->GetWidth()) - used;
    // Four columns must stand before the fifth is added; a lower count means that the list refused
    // one. Cells are addressed by fixed column numbers up to 4, so a shorter layout cannot be
    // used.
    if (list->GetColumnCount() != 4 || rest < 0 || !list->AddColumn(int32_t(rest))) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "the list is %d pixels wide; its columns need at least %lld\n",
                 list->GetWindow()->GetWidth(), static_cast<long long>(used));
        return false;
    }
    return true;
}

// False means that there are no items at all. A mode that matches none of them gives an empty list
// and true, and so does a menu without a list.
bool cKPUIMainMenu::UpdateListBox(uint32_t mode) {
    Log(5, "cKPUIMainMenu::UpdateListBox()\n");
    cIKPWinListBox* list = mListBox.Get();
    if (!list) return true;
    // Remembered so that DoCommandDelete can fill the list again in the same mode.
    mListMode = mode;
    // Rows go before the test for items, so an empty folder does not leave the previous rows on
    // show.
    list->RemoveAllRows(false);
    if (mItems.empty()) {
        Log(2, "Folder is empty!\n");
        return false;
    }
    const uint32_t red[4] = {kUnlistedColour, kUnlistedColour, kUnlistedColour, kUnlistedColour};
    // Thousands of rows: the scroll bar and the repaint are updated once, after the last.
    list->BeginFill();
    for (size_t index = 0; index < mItems.size(); ++index) {
        if (!mItems[index] || !KPListModeShows(mode, *mItems[index])) continue;
        const sKPItemRecord& item = *mItems[index];
        // The row's data is a hash of the file name; the way back to the item is the index in the
        // name cell.
        const auto rowData = int32_t(KRHashString24(item.fileName.c_str(), false));
        // The row starts with an empty cell in column 0, so the four cells added below land in
        // columns 1 to 4. A refused row is skipped before any cell could go to its predecessor.
        if (!list->AddRow("", mListFont, 0, rowData)) continue;
        const int32_t row = list->GetRowCount() - 1;
        list->AddCellWithColours(row, item.kindLabel.c_str(), mTextColours, nullptr, 0);
        // The index ties the row to its item, since filtering and sorting separate row numbers
        // from item positions: if items 0 and 1 are hidden, item 2 stands in row 0 with cell data
        // 2. Removing items from mItems makes these indexes stale, so the list must then be filled
        // again.
        list->AddCellWithColours(row, NameCellText(item).c_str(), mTextColours, nullptr, int32_t(index));
        list->AddCellWithColours(row, item.webStatus.c_str(), mTextColours, nullptr, 0);
        list->AddCellWithColours(row, item.enabledStatus.c_str(), mTextColours, nullptr, 0);
        // Follows the cells because they were added with the normal colours. Items that cannot be
        // checked keep those.
        if (item.webCheckable && !item.listedOnWeb) list->SetRowTextColours(row, red);
    }
    list->EndFill();
    return true;
}

// --- sorting ------------------------------------------------------------------------------

const std::string& cKPUIMainMenu::NameCellText(const sKPItemRecord& item) const {
    // Filling and both rewrites take the name from here, so the column never mixes display names
    // with file names.
    return mDisplayNames ? item.displayName : item.fileName;
}

void cKPUIMainMenu::RewriteNameColumn(bool displayNames) {
    // Set before the loop because NameCellText reads it. The cells' index data is left alone, and
    // the caller has already made sure that there is a list.
    mDisplayNames = displayNames;
    cIKPWinListBox* list = mListBox.Get();
    for (int32_t row = 0; row < list->GetRowCount(); ++row) {
        int32_t index = -1;
        const sKPItemRecord* item = list->GetCellData(row, kNameColumn, &index) ? Item(index) : nullptr;
        if (item) list->SetCellText(row, kNameColumn, NameCellText(*item).c_str());
    }
}

void cKPUIMainMenu::RewriteRow(int32_t row, const sKPItemRecord& item) {
    cIKPWinListBox* list = mListBox.Get();
    if (!list) return;
    // The row number must still be the one the item was selected in, which is why
    // DoChangeArchiveStatus clears the sort keys before rows are rewritten.
    list->SetCellText(row, kNameColumn, NameCellText(item).c_str());
    list->SetCellText(row, kStatusColumn, item.enabledStatus.c_str());
}

bool cKPUIMainMenu::DoCommandSort(uint32_t command) {
    Log(5, "DoCommandSort()\n");
    cIKPWinListBox* list = mListBox.Get();
    if (!list) return false;
    // Leaves one key for the sort and keeps the old key from acting while the name cells are
    // rewritten. An unknown command also ends with the keys cleared.
    list->ClearSortKeys();
    int32_t column = 0;
    switch (command) {
        case kButtonSortKind: column = 1; break;
        case kButtonSortWebStatus: column = 3; break;
        case kButtonSortEnabled: column = 4; break;
        case kButtonSortDisplayName:
            // Both names share column 2, so the wanted one must be in the cells before Sort runs.
            if (!mDisplayNames) RewriteNameColumn(true);
            column = 2;
            break;
        case kButtonSortFileName:
            if (mDisplayNames) RewriteNameColumn(false);
            column = 2;
            break;
        default: return false;
    }
    const bool accepted = list->AddSortKey(column, mAscending, nullptr);
    if (accepted) {
        list->Sort();
        // One direction serves all columns and flips after each accepted sort: after an ascending
        // sort by kind, a sort by file name runs descending. A refused key leaves it unchanged.
        mAscending = !mAscending;
    }
    return accepted;
}
