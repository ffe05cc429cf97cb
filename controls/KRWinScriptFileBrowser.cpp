// Layout-script property application and writer of the file browser.
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinFileBrowser.h"
#include "controls/KRWinScriptControls.h"
#include "framework/text/KRString.h"
#include "windows/layout/KRWinKeywords.h"
#include "windows/layout/KRWinScriptResources.h"
#include "windows/layout/KRWinScriptValues.h"
#include "windows/layout/KRWinScriptWriter.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

using namespace krscript;

namespace {

// Several runs of these numbers must stay consecutive, because the code reaches them by adding an
// index: the three columns from kColumn1Data (0x1319 to 0x131b), the sort words, the selection
// words and the eight numbers of each text style. A number put inside a run would shift what the
// index hits.
enum : uint32_t {
    kWordLeft = 0xf006, kWordRight = 0xf007, kWordCenter = 0xf008, kOutline = 0xf019,
    kDefaultPath = 0x1301, kWordBackDir = 0x1302, kWordDir = 0x1303, kWordFile = 0x1304,
    kDefaultSelectionType = 0x1305, kDefaultSelectionName = 0x1306, kDefaultSelectionExtension = 0x1307,
    kWordByNameAscending = 0x1308, kFileSortPrimary = 0x130c, kFileSortSecondary = 0x130d,
    kWordTopAscending = 0x130e, kDirectorySort = 0x1312, kWordIcon = 0x1313, kWordName = 0x1314,
    kWordExtension = 0x1315, kWordEmpty = 0x1316, kWordUnused = 0x1317, kWordDefault = 0x1318,
    kColumn1Data = 0x1319, kFileNameFont = 0x131c, kFileExtensionFont = 0x1324, kDriveNameFont = 0x132c,
    kIconColumnWidth = 0x1334, kExtensionColumnWidth = 0x1335, kRowHeight = 0x1336, kLineGridEnabled = 0x1337,
    kLineGridColor = 0x1338, kColumnGridEnabled = 0x1339, kColumnGridColor = 0x133a,
    kHighlightForeground = 0x133b, kHighlightBackground = 0x133c, kBackDirText = 0x133d, kDriveListSize = 0x133e,
    kBackgroundColor = 0x133f, kBackgroundImage = 0x1340, kBackgroundTransparent = 0x1341, kFilter = 0x1342,
};

// Properties under which keys are recorded on the window. The applier stores under these numbers
// and the writer looks up under the same ones, so both sides have to change together.
constexpr uint32_t kBackgroundImageKey = 0xec64c1b3, kFilterKeys = 0x2c64e5c4;
// AddFilter adds to this group and WriteFileBrowser lists only this group; a filter added to
// another one would not be written.
constexpr int32_t kFilterGroup = 0;
constexpr uint32_t kColorsPerStyle = 6;

// This table and the next two are indexed by the numbers that ApplyFileBrowser gets as the
// distance from the first keyword of a run. Their order must therefore follow the keywords: 0x1303
// is one past kWordBackDir, so it is index 1, "dir".
constexpr const char* kSelectionWords[] = {"backdir", "dir", "file"};
constexpr const char* kFileSortWords[] = {"bynameascending", "bynamedescending", "byextensionascending",
                                          "byextensiondescending"};
constexpr const char* kDirectorySortWords[] = {"topascending", "topdescending", "bottomascending", "bottomdescending"};
// Indexed by the results of AlignmentCode. Center is 3 here and right is 4, although their
// keywords 0xf008 and 0xf007 come the other way round.
constexpr const char* kAlignmentWords[] = {"unused", "default", "left", "center", "right"};

// One of the three text styles: its keywords (font first, the six colours after it, then
// the alignment) and its operations.
struct sTextStyle {
    // The first of eight consecutive keywords. For the file name it is 0x131c, the colours are
    // 0x131d to 0x1322, the alignment is 0x1323, and the next style starts at 0x1324.
    uint32_t fontKeyword;
    // Joined with "font", "alignment" or a colour suffix to make the key that is written, for
    // example "filenamebackgroundcolor".
    const char* prefix;
    // Pointers to members let one routine serve all three styles. The call needs brackets, as in
    // (browser->*style.setFontId)(id), since a plain call binds more tightly than ->*.
    bool (cIKRWinFileBrowser::*setFontId)(uint32_t);
    bool (cIKRWinFileBrowser::*setColor)(uint32_t, uint32_t);
    uint32_t (cIKRWinFileBrowser::*getColor)(uint32_t);
    bool (cIKRWinFileBrowser::*setAlignment)(int32_t);
    int32_t (cIKRWinFileBrowser::*getAlignment)();
};
// The position of a row is also the number under which its font is recorded: 0 for file names, 1
// for extensions and 2 for drive names. Applier and writer both take it from their loop over this
// table.
const sTextStyle kTextStyles[] = {
    {kFileNameFont, "filename", &cIKRWinFileBrowser::SetFileNameFontId, &cIKRWinFileBrowser::SetFileNameColor,
     &cIKRWinFileBrowser::GetFileNameColor, &cIKRWinFileBrowser::SetFileNameAlignment,
     &cIKRWinFileBrowser::GetFileNameAlignment},
    {kFileExtensionFont, "fileextension", &cIKRWinFileBrowser::SetExtensionFontId,
     &cIKRWinFileBrowser::SetExtensionColor, &cIKRWinFileBrowser::GetExtensionColor,
     &cIKRWinFileBrowser::SetExtensionAlignment, &cIKRWinFileBrowser::GetExtensionAlignment},
    {kDriveNameFont, "drivename", &cIKRWinFileBrowser::SetDriveNameFontId, &cIKRWinFileBrowser::SetDriveNameColor,
     &cIKRWinFileBrowser::GetDriveNameColor, &cIKRWinFileBrowser::SetDriveNameAlignment,
     &cIKRWinFileBrowser::GetDriveNameAlignment},
};
// The index is both the colour number handed to setColor and getColor and the offset from the
// style's first colour keyword. "foregroundcolordisabled" at index 2 thus belongs to 0x131f for
// file names.
constexpr const char* kColorSuffixes[kColorsPerStyle] = {
    "foregroundcolor",         "backgroundcolor",         "foregroundcolordisabled",
    "backgroundcolordisabled", "foregroundcolorhilited", "backgroundcolorhilited"};

// A word among consecutive keyword numbers, as its index; -1 for another value.
int32_t WordIndex(const tKRMarkupAttributeList& attributes, uint32_t keyword, uint32_t first, uint32_t count) {
    uint32_t value = 0;
    // The lower bound is tested before the subtraction, because an unsigned difference would wrap.
    // With first 0x1308 and count 4, the value 0x130a gives 2 and 0x130c gives -1.
    if (!KRWinScriptReadNumber(attributes, keyword, value) || value < first || value - first >= count) return -1;
    return int32_t(value - first);
}

int32_t ColumnKind(uint32_t word, int32_t current) {
    switch (word) {
        case kWordIcon: return cIKRWinFileBrowser::kColumnIcon;
        case kWordName: return cIKRWinFileBrowser::kColumnName;
        case kWordExtension: return cIKRWinFileBrowser::kColumnExtension;
        case kWordEmpty: return cIKRWinFileBrowser::kColumnEmpty;
        // An unknown word keeps the column as it was, as the caller passes the browser's present
        // kind in current.
        default: return current;
    }
}

// The keywords for left, right and center do not lie in the order of the alignment codes and are
// far from the other two, so WordIndex cannot be used here. The answer -1 makes ApplyTextStyle
// leave the alignment alone.
int32_t AlignmentCode(uint32_t word) {
    switch (word) {
        case kWordUnused: return 0;
        case kWordDefault: return 1;
        case kWordLeft: return 2;
        case kWordCenter: return 3;
        case kWordRight: return 4;
        default: return -1;
    }
}

void ApplyTextStyle(cIKRWin* window, cIKRWinFileBrowser* browser, const tKRMarkupAttributeList& attributes,
                    const sTextStyle& style, uint32_t n) {
    uint32_t fontId = 0;
    // Only a font given by id reaches the browser here. For a name, the record made by ReadFont is
    // the only effect.
    if (ReadFont(window, attributes, style.fontKeyword, n, fontId) == eFontGiven::kId) (browser->*style.setFontId)(fontId);
    uint32_t device = 0;
    // Each colour stands alone: one that is not given is skipped, and the browser is not called
    // for it.
    for (uint32_t index = 0; index < kColorsPerStyle; ++index)
        if (ReadDeviceColor(window, attributes, style.fontKeyword + 1 + index, device))
            (browser->*style.setColor)(index, device);
    uint32_t word = 0;
    if (KRWinScriptReadNumber(attributes, style.fontKeyword + 1 + kColorsPerStyle, word) && AlignmentCode(word) >= 0)
        (browser->*style.setAlignment)(AlignmentCode(word));
}

// "name:number:{group,instance}"; the filter's key is recorded at its place in the list
// (zeros when it does not read), so the writer finds it again by the filter's index.
void AddFilter(cIKRWin* window, cIKRWinFileBrowser* browser, const cKRString& entry, uint32_t index) {
    const std::string_view text(entry.Data(), entry.Length());
    // The entry is split at its first two colons. "*.txt:3:{1a,2b}" gives the name "*.txt", the
    // number "3" and the rest "{1a,2b}". Without a colon the whole entry is the name, while number
    // and rest stay empty and scan to 0.
    const size_t first = text.find(':');
    const std::string name(text.substr(0, first));
    std::string number, rest;
    if (first != std::string_view::npos) {
        const size_t second = text.find(':', first + 1);
        number = std::string(text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                      : second - first - 1));
        if (second != std::string_view::npos) rest = std::string(text.substr(second + 1));
    }
    // key needs no start value, because ScanString clears it before it scans. That matters below,
    // where the key is recorded even when hasKey is false.
    int32_t value = 0, key[2];
    ScanString(cKRString(number.c_str()), "%d", &value, 1);
    const bool hasKey = ScanString(cKRString(rest.c_str()), "{%x,%x}", key, 2) == 2;
    cKRAutoRef<cITovBuffer> image;
    if (hasKey) image.Adopt(KRWinScriptGetUIImage(uint32_t(key[0]), uint32_t(key[1])));
    browser->AddFilterItem(name.c_str(), image.Get(), value, kFilterGroup);
    const cKRResKey resource(kKRWinScriptImageType, uint32_t(key[0]), uint32_t(key[1]));
    // Image key 0 is the background image's, recorded by ReadImage with n 0, so the filters count
    // from 1.
    KRWinScriptRecordImageKey(window, resource.mGroup, resource.mInstance, index + 1);
    // This runs for an entry without a usable image too. Leaving one out would give the filters
    // after it the wrong keys.
    KRWinScriptInsertKey(window, kFilterKeys, index, resource);
}

bool ApplyFileBrowser(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto browser = Query<cIKRWinFileBrowser>(window);
    // All properties are applied in pass 1. In another pass, or on a window without the browser
    // interface, nothing is touched and the answer is still true.
    if (!browser || pass != 1) return true;
    cKRString text, name, extension;
    if (KRWinScriptReadText(attributes, kDefaultPath, text)) browser->SetDefaultPath(text.CStr());
    const int32_t selection = WordIndex(attributes, kDefaultSelectionType, kWordBackDir, 3);
    // Name and extension count only beside a valid type, since one call sets all three. Where
    // either is missing, its string is still empty.
    if (selection >= 0) {
        KRWinScriptReadText(attributes, kDefaultSelectionName, name);
        KRWinScriptReadText(attributes, kDefaultSelectionExtension, extension);
        browser->SetDefaultSelection(selection, name.CStr(), extension.CStr());
    }
    int32_t primary = 0, secondary = 0;
    // Where one setter takes several values, the present ones are fetched first and the script's
    // values laid over them. A script that gives only the secondary order thus keeps the primary
    // one. Columns, grids and highlight colours follow the same pattern.
    browser->GetFileSort(&primary, &secondary);
    if (int32_t sort = WordIndex(attributes, kFileSortPrimary, kWordByNameAscending, 4); sort >= 0) primary = sort;
    if (int32_t sort = WordIndex(attributes, kFileSortSecondary, kWordByNameAscending, 4); sort >= 0) secondary = sort;
    browser->SetFileSort(primary, secondary);
    if (int32_t order = WordIndex(attributes, kDirectorySort, kWordTopAscending, 4); order >= 0)
        browser->SetDirectorySort(order);
    int32_t columns[3] = {};
    browser->GetColumns3(&columns[0], &columns[1], &columns[2]);
    // The keyword is kColumn1Data plus i, so 0x131a sets the second column.
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t word = 0;
        if (KRWinScriptReadNumber(attributes, kColumn1Data + i, word)) columns[i] = ColumnKind(word, columns[i]);
    }
    browser->SetColumns3(columns[0], columns[1], columns[2]);
    for (uint32_t n = 0; n < std::size(kTextStyles); ++n) ApplyTextStyle(window, browser.Get(), attributes, kTextStyles[n], n);
    uint32_t number = 0;
    if (KRWinScriptReadNumber(attributes, kIconColumnWidth, number)) browser->SetIconColumnWidth(int32_t(number));
    if (KRWinScriptReadNumber(attributes, kExtensionColumnWidth, number))
        browser->SetExtensionColumnWidth(int32_t(number));
    if (KRWinScriptReadNumber(attributes, kRowHeight, number)) browser->SetRowHeight(int32_t(number));
    bool enabled = false, on = false;
    uint32_t device = 0, background = 0;
    // enabled and device are shared by the groups below. Each group has to fetch its own present
    // values first, or the line grid's colour would carry over into the column grid.
    browser->GetLineGrid(&enabled, &device);
    if (ReadFlag(attributes, kLineGridEnabled, on)) enabled = on;
    // The result can be ignored: when no colour is read, device still holds the value from
    // GetLineGrid, which then goes back unchanged.
    ReadDeviceColor(window, attributes, kLineGridColor, device);
    browser->SetLineGrid(enabled, device);
    browser->GetColumnGrid(&enabled, &device);
    if (ReadFlag(attributes, kColumnGridEnabled, on)) enabled = on;
    ReadDeviceColor(window, attributes, kColumnGridColor, device);
    browser->SetColumnGrid(enabled, device);
    browser->GetHighlightColors(&device, &background);
    ReadDeviceColor(window, attributes, kHighlightForeground, device);
    ReadDeviceColor(window, attributes, kHighlightBackground, background);
    browser->SetHighlightColors(device, background);
    if (KRWinScriptReadText(attributes, kBackDirText, text)) browser->SetBackDirText(text.CStr());
    if (KRWinScriptReadNumber(attributes, kDriveListSize, number)) browser->SetDriveListSize(int32_t(number));
    if (ReadDeviceColor(window, attributes, kBackgroundColor, device)) browser->SetBackgroundColor(device);
    if (ReadFlag(attributes, kBackgroundTransparent, on)) browser->SetBackgroundTransparent(on);
    if (ReadFlag(attributes, kOutline, on)) browser->SetOutline(on);
    // Both numbers of the key are required here, so an incomplete key is neither recorded nor
    // applied.
    if (auto image = ReadImage(window, attributes, kBackgroundImage, kBackgroundImageKey, 0, false))
        browser->SetBackgroundImage(image.Get());
    // Filters are read whether or not a background image is given.
    uint32_t index = 0;
    // The order of the attributes decides the index, and through it the place of the recorded key.
    for (const cKRString& entry : ReadAllTexts(attributes, kFilter)) AddFilter(window, browser.Get(), entry, index++);
    return true;
}

void WriteWord(cKRWinScriptLine& line, const char* key, int32_t index, const char* const* words, size_t count) {
    // The sign is tested before the cast, because a negative index would become a huge size_t. A
    // number without a word writes nothing.
    if (index >= 0 && size_t(index) < count) line.Word(key, words[index]);
}

const char* ColumnWord(int32_t kind) {
    switch (kind) {
        case cIKRWinFileBrowser::kColumnIcon: return "icon";
        case cIKRWinFileBrowser::kColumnName: return "name";
        case cIKRWinFileBrowser::kColumnExtension: return "extension";
        case cIKRWinFileBrowser::kColumnEmpty: return "empty";
        // Null makes the writer leave that column's key out.
        default: return nullptr;
    }
}

// Writes the browser's present state, apart from what only the records hold: the fonts, the key of
// the background image and the keys of the filters. Those come from what the applier stored on the
// window.
void WriteFileBrowser(cKRWinScriptLine& line) {
    auto browser = Query<cIKRWinFileBrowser>(line.Window());
    if (!browser) return;
    cKRString text, name;
    browser->GetDefaultPath(&text);
    line.Text("defaultpath", std::string_view(text.Data(), text.Length()));
    int32_t type = 0;
    browser->GetDefaultSelection(&type, &name, nullptr);
    WriteWord(line, "defaultselectiontype", type, kSelectionWords, std::size(kSelectionWords));
    line.Text("defaultselectionname", std::string_view(name.Data(), name.Length()));
    line.Text("defaultselectionextension", "");
    int32_t primary = 0, secondary = 0, order = 0;
    browser->GetFileSort(&primary, &secondary);
    WriteWord(line, "filesortprimary", primary, kFileSortWords, std::size(kFileSortWords));
    WriteWord(line, "filesortsecondary", secondary, kFileSortWords, std::size(kFileSortWords));
    browser->GetDirectorySort(&order);
    WriteWord(line, "directorysort", order, kDirectorySortWords, std::size(kDirectorySortWords));
    int32_t columns[3] = {};
    browser->GetColumns3(&columns[0], &columns[1], &columns[2]);
    constexpr const char* kColumnKeys[] = {"column1data", "column2data", "column3data"};
    for (uint32_t i = 0; i < 3; ++i)
        if (const char* word = ColumnWord(columns[i])) line.Word(kColumnKeys[i], word);
    for (uint32_t n = 0; n < std::size(kTextStyles); ++n) {
        const sTextStyle& style = kTextStyles[n];
        // A std::string, so that the keys can be joined with +. Each joined key is a temporary
        // that lives until its call has ended.
        const std::string prefix = style.prefix;
        line.RecordedFont((prefix + "font").c_str(), n);
        for (uint32_t index = 0; index < kColorsPerStyle; ++index)
            line.DeviceColor((prefix + kColorSuffixes[index]).c_str(), (browser.Get()->*style.getColor)(index));
        WriteWord(line, (prefix + "alignment").c_str(), (browser.Get()->*style.getAlignment)(), kAlignmentWords,
                  std::size(kAlignmentWords));
    }
    line.Dec("iconcolumnwidth", browser->GetIconColumnWidth());
    line.Dec("extensioncolumnwidth", browser->GetExtensionColumnWidth());
    line.Dec("rowheight", browser->GetRowHeight());
    bool enabled = false;
    uint32_t device = 0, background = 0;
    browser->GetLineGrid(&enabled, &device);
    line.YesNo("linegridenabled", enabled);
    line.DeviceColor("linegridcolor", device);
    browser->GetColumnGrid(&enabled, &device);
    line.YesNo("columngridenabled", enabled);
    line.DeviceColor("columngridcolor", device);
    browser->GetHighlightColors(&device, &background);
    line.DeviceColor("highlightcolorforeground", device);
    line.DeviceColor("highlightcolorbackground", background);
    browser->GetBackDirText(&text);
    line.Text("backdirtext", std::string_view(text.Data(), text.Length()));
    line.Dec("drivelistsize", browser->GetDriveListSize());
    line.DeviceColor("backgroundcolor", browser->GetBackgroundColor());
    line.YesNo("backgroundtransparent", browser->IsBackgroundTransparent());
    line.YesNo("outline", browser->GetOutline());
    line.RecordedKey("backgroundimage", kBackgroundImageKey);
    // The same i addresses the browser's filter and the recorded key, which works because
    // AddFilter stores a key for each entry. A filter that cannot be read is skipped, but i still
    // moves on, so later pairs stay matched.
    for (int32_t i = 0; i < browser->GetFilterItemCount(kFilterGroup); ++i) {
        cKRString pattern;
        int32_t value = 0;
        if (!browser->GetFilterItem(i, &pattern, nullptr, &value, kFilterGroup)) continue;
        cKRResKey key;
        KRWinScriptGetRecordedKeyAt(line.Window(), kFilterKeys, uint32_t(i), key);
        char numbers[48];
        // The longest result has 32 characters, with an eleven-character number, and so fits with
        // its end mark. Value 3 with the key numbers 0x1a and 0x2b gives ":3:{0000001a,0000002b}",
        // the form that AddFilter splits again.
        std::snprintf(numbers, sizeof(numbers), ":%d:{%08x,%08x}", value, key.mGroup, key.mInstance);
        line.Text("filter", std::string(pattern.CStr()) + numbers);
    }
}

}  // namespace

// Both are stored under the interface id that the two functions query for.
void KRWinScriptInstallFileBrowser() {
    KRWinScriptSetApplier(cIKRWinFileBrowser::kIID, &ApplyFileBrowser);
    KRWinScriptSetClassWriter(cIKRWinFileBrowser::kIID, &WriteFileBrowser);
}
