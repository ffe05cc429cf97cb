// Layout-script property applications and writers of the framed window, the option group,
// the tree view and the grid: controls whose scripts name parts (bars, options, images,
// nodes, cells) that are built after the control and recorded for the writer.
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinGrid.h"
#include "controls/IKRWinOptGrp.h"
#include "controls/IKRWinTreeView.h"
#include "controls/KRWinScriptControls.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMessageHandler.h"
#include "windows/layout/KRWinKeywords.h"
#include "windows/layout/KRWinScriptResources.h"
#include "windows/layout/KRWinScriptValues.h"
#include "windows/layout/KRWinScriptWriter.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using namespace krscript;

namespace {

// Some of these are the first of a run of consecutive numbers, and the code adds an index to reach
// the others. kLabelColorNormal covers 0xf05 to 0xf09 for the five option colours, kRootIcon
// 0x1408 to 0x140b for the four icons, and kRootColorForeground 0x140c to 0x140f for the four
// colours. New numbers must stay out of these gaps.
enum : uint32_t {
    kFont = 0xf000, kGutters = 0xf004, kWordLeft = 0xf006, kWordRight = 0xf007, kWordCenter = 0xf008,
    kFill = 0xf00d, kImage = 0xf016, kOutline = 0xf019,
    kHighlightColor = 0x408, kOutlineColor = 0x40c, kInitSelection = 0x501, kNode = 0x1102,
    kMainCaption = 0xf00, kItemCaption = 0xf01, kDrawFill = 0xf02, kLabelFont = 0xf03, kButtonFont = 0xf04,
    kLabelColorNormal = 0xf05, kCaptionTextResId = 0xf0a, kBackImage = 0xf0b, kAutoFillType = 0xf0c,
    kOption = 0xf0d, kWordAutomatic = 0xf0e, kAutoFillSize = 0xf10, kOptionMoveTo = 0xf11, kOptionSetSize = 0xf12,
    kRowHeight = 0x1336, kBackgroundColor = 0x133f,
    kDisplayRoot = 0x1401, kDisplayNodeIcons = 0x1402, kDisplayTreeLines = 0x1403, kMultiSelect = 0x1404,
    kIconGutter = 0x1405, kMinMaxBoxSize = 0x1406, kRootText = 0x1407, kRootIcon = 0x1408,
    kRootColorForeground = 0x140c, kRootFont = 0x1410, kRootExpanded = 0x1411, kRootSelected = 0x1412,
    kGridFontColor = 0x1601, kTextAlign = 0x1602, kTextWrapping = 0x1603, kOLineColor = 0x1604,
    kSelRule = 0x1605, kMaxSelCount = 0x1606, kDColWidth = 0x1607, kDRowHeight = 0x1608, kEnableHdr = 0x1609,
    kColHdrSz = 0x160a, kRowHdrSz = 0x160b, kColGridClr = 0x1623, kRowGridClr = 0x1624, kWinGridCell = 0x1625,
    kWinGridCol = 0x1626, kWinGridRow = 0x1627,
    kUserData = 0x10000, kBltType = 0x10001, kDivider = 0x10002, kBlueBar = 0x10003, kTitleBar = 0x1000d,
    kPaint = 0x1000e, kSideBar = 0x1000f,
};

// Recorded properties of these classes.
constexpr uint32_t kFramedImageKey = 0xab428c5d, kOptionBackImageKey = 0x2b343bec, kOptionCaptionKey = 0x4a4af4ac,
                   kOptionImageFlag = 0xdab5167e, kOptionImageRect = 0xdab5167f, kTreeImages = 0x46c207a5, kTreeNodes = 0xe6c21d83,
                   kGridCells = 0x287a7136, kGridColumns = 0xc88ccb6d, kGridRows = 0xc88ccb6e;
// ApplyGrid falls back to this font, through GridFont, when the script gives none.
constexpr uint32_t kDefaultFontId = 0x68963c4c;
constexpr uint32_t kBlack = 0;

// What the reading side recorded for the writer: entries as the writer writes them, by a
// name, or by row and column. Lives on the window as a property.
class cKRWinScriptRecords final : public cKRUnknownOf<cIKRUnknown> {
public:
    // An id of its own lets RecordsOf tell such a record from any other object that might be
    // stored under the same window property.
    static constexpr uint32_t kIID = 0x7a4a48f3;

    // Answers to the base interface and to its own id. The reference is added before the pointer
    // is handed out, so the caller owns one and has to release it. For kIID the pointer must be
    // that of this very class, because RecordsOf receives it as an untyped pointer and uses it as
    // cKRWinScriptRecords.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != 1 && iid != kIID) return false;
        AddRef();
        *out = this;
        return true;
    }

    // A repeated name replaces the earlier entry, and going through the map gives the names in
    // sorted order, not in script order.
    std::map<std::string, std::string> named;
    std::map<int32_t, std::map<int32_t, std::string>> cells;  // row -> column -> entry
};

// Gives an empty reference when the property is missing or holds some other kind of object, so
// callers test the result before using it.
cKRAutoRef<cKRWinScriptRecords> RecordsOf(cIKRWin* window, uint32_t property) {
    cKRAutoRef<cKRWinScriptRecords> records;
    cKRAutoRef<cIKRUnknown> object;
    if (window->GetProperty(property, object.Receive())) object->QueryInterface(cKRWinScriptRecords::kIID, records.ReceiveVoid());
    return records;
}

// Puts a new, empty record under the property. A script applied again to the same window therefore
// starts afresh and does not add to the entries of the earlier run.
cKRAutoRef<cKRWinScriptRecords> NewRecords(cIKRWin* window, uint32_t property) {
    cKRAutoRef<cKRWinScriptRecords> records(new cKRWinScriptRecords);
    window->SetProperty(property, records.Get());
    return records;
}

// Declared separately to carry the attribute that makes the compiler check the arguments against
// the format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a buffer of 256 bytes, so a result is cut at 255 characters. The records of nodes
// and cells append their free text to the result with + instead of formatting it, which keeps that
// text out of the limit.
std::string Printf(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, not the length stored. For 300
    // characters the minimum gives 255, which keeps the string from being built past the end of
    // the buffer. A negative result, meaning an error, gives an empty string.
    return std::string(buffer, length < 0 ? 0 : std::min<size_t>(size_t(length), sizeof(buffer) - 1));
}

// The text split at a separator into at most count fields (the last holds the rest).
std::vector<std::string> Split(std::string_view text, char separator, size_t count) {
    // "a:b:c:d" with a count of 3 gives "a", "b" and "c:d". Empty fields are kept, so "a::b" has
    // three. There is at least one field even for an empty text, which is why callers may use
    // fields[0] without checking the size.
    std::vector<std::string> fields;
    while (fields.size() + 1 < count) {
        const size_t at = text.find(separator);
        if (at == std::string_view::npos) break;
        fields.emplace_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    fields.emplace_back(text);
    return fields;
}

int32_t Scan(const std::string& text, const char* format, int32_t* values, int32_t count) {
    return ScanString(cKRString(text.c_str()), format, values, count);
}

// The fallback is put in the result before reading, so it stands when the keyword gives no number.
uint32_t ReadNumberOr(const tKRMarkupAttributeList& attributes, uint32_t id, uint32_t fallback) {
    uint32_t value = fallback;
    KRWinScriptReadNumber(attributes, id, value);
    return value;
}

// The fallback colour is packed as 0xRRGGBB and split for MakeDeviceColor: 0x123456 gives 0x12,
// 0x34 and 0x56.
uint32_t DeviceColorOr(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t id, uint32_t rgb) {
    uint32_t device = 0;
    if (ReadDeviceColor(window, attributes, id, device)) return device;
    return window->MakeDeviceColor(rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff);
}

// --- framed window ----------------------------------------------------------------------

// The handler every framed window of a script starts with: it takes the frame's start and
// end notifications and leaves everything else to the window. Its references also count
// as references of the framework's root director, which keeps the library loaded.
class cKRWinScriptFrameHandler final : public cKRUnknownOf<cIKRWinMessageHandler> {
public:
    // Answers to the base interface alone. Every other id is refused, including the one of the
    // message handler interface, which the frame gets directly through SetHandler.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != 1) return false;
        AddRef();
        *out = static_cast<cIKRUnknown*>(this);
        return true;
    }
    uint32_t AddRef() override {
        KRGetCOMDirector()->AddRef();
        return cKRUnknownOf<cIKRWinMessageHandler>::AddRef();
    }
    // The director's reference goes before the handler's own, whose last one destroys it.
    uint32_t Release() override {
        KRGetCOMDirector()->Release();
        return cKRUnknownOf<cIKRWinMessageHandler>::Release();
    }
    // The answer depends on the kind of message and nothing else, and both entry points share
    // Handles so that they agree. A null message counts as not taken.
    bool DoMessage(cIKRWin*, cKRWinMessage* message) override { return message && Handles(message->type); }
    bool DoMessageParts(cIKRWin*, uint32_t kind, uintptr_t, uintptr_t, uintptr_t) override { return Handles(kind); }

private:
    static bool Handles(uint32_t kind) {
        return kind == cIKRWinGen::kMessageInit || kind == cIKRWinGen::kMessageShutdown;
    }
};

constexpr struct {
    // One row for each yes/no keyword of the frame, used by ApplyFramed for reading and by
    // WriteFramed for writing, so a new style needs a row here and no further code.
    uint32_t keyword;
    const char* key;
    uint32_t bit;
    bool inverted;  // the bit means "no ..."
} kFrameStyles[] = {
    {0x10004, "moveable", cIKRWinGen::kStyleMoveable, false},
    {0x10005, "sizeable", cIKRWinGen::kStyleSizeable, false},
    {0x10006, "defaultkeys", cIKRWinGen::kStyleDefaultKeys, false},
    {0x10007, "closevisible", cIKRWinGen::kStyleCloseVisible, false},
    {0x10008, "gobackvisible", cIKRWinGen::kStyleGoBackVisible, false},
    {0x10009, "minmaxvisible", cIKRWinGen::kStyleMinMaxVisible, false},
    {0x1000a, "closedisabled", cIKRWinGen::kStyleCloseDisabled, false},
    {0x1000b, "gobackdisabled", cIKRWinGen::kStyleGoBackDisabled, false},
    {0x1000c, "minmaxdisabled", cIKRWinGen::kStyleMinMaxDisabled, false},
    {kTitleBar, "titlebar", cIKRWinGen::kStyleNoTitleBar, true},
    {kFill, "fill", cIKRWinGen::kStyleNoFill, true},
    {kOutline, "outline", cIKRWinGen::kStyleNoOutline, true},
    {kPaint, "paint", cIKRWinGen::kStyleNoPaint, true},
    {kSideBar, "sidebar", cIKRWinGen::kStyleSideBar, false},
};

// "blttype": tiled and edge stay, anything else draws the image once.
int32_t BltType(uint32_t value) {
    return value == cIKRWinGen::kBltTiled || value == cIKRWinGen::kBltNinePart ? int32_t(value)
                                                                                : int32_t(cIKRWinGen::kBltCopied);
}

bool ApplyFramed(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    // Pass 0 adds the dividers and bars, the other pass sets styles, image, edges and handler.
    // Leaving pass 0 early keeps a divider or bar from being added a second time by the other
    // pass.
    auto framed = Query<cIKRWinGen>(window);
    if (!framed) return true;
    if (pass == 0) {
        // Goes through the whole list instead of looking up one keyword, because a script may have
        // several dividers and bars and each entry adds one.
        for (const sKRMarkupAttribute& attribute : attributes) {
            cKRString text;
            if (!KRWinScriptVariantText(attribute.value.Get(), text)) continue;
            int32_t v[5];
            // An entry counts only when all its numbers are read. "(5,120)" becomes AddDivider(5,
            // 120), and a bar text of "(3,0,0,200,24)" becomes bar 3 with the rectangle
            // 0,0,200,24. The array has room for the longer form and is filled anew for each
            // entry.
            if (attribute.number == kDivider && ScanString(text, "(%d,%d)", v, 2) == 2)
                framed->AddDivider(uint32_t(v[0]), v[1]);
            if (attribute.number == kBlueBar && ScanString(text, "(%d,%d,%d,%d,%d)", v, 5) == 5) {
                const cKRRect rect{v[1], v[2], v[3], v[4]};
                framed->AddBar(uint32_t(v[0]), 0, 0, &rect);
            }
        }
        return true;
    }
    bool on = false;
    // Comparing with inverted turns the script's yes into the bit's meaning. For titlebar the bit
    // means "no title bar": "no" gives false != true, so the bit is set, and "yes" gives true !=
    // true, so it is cleared. For a plain style the value passes through. WriteFramed applies the
    // same comparison to get back to yes or no.
    for (const auto& style : kFrameStyles)
        if (ReadFlag(attributes, style.keyword, on)) framed->SetStyle(style.bit, on != style.inverted);
    uint32_t number = 0;
    if (KRWinScriptReadNumber(attributes, kUserData, number)) framed->SetUserData(number);
    // The drawing type goes in together with the image, so blttype has no effect in a script that
    // gives no image.
    if (auto image = ReadImage(window, attributes, kImage, kFramedImageKey, 0, false))
        framed->SetImageBlt(BltType(ReadNumberOr(attributes, kBltType, 0)), image.Get());
    int32_t x = 0, y = 0;
    if (KRWinScriptReadPair(attributes, kGutters, x, y)) framed->SetEdges(x, y);
    // Set in this pass for all frames, whatever the script contains. The local reference ends with
    // the function, so the handler lives on through the references the frame takes.
    cKRAutoRef<cIKRWinMessageHandler> handler(new cKRWinScriptFrameHandler);
    framed->SetHandler(handler.Get());
    return true;
}

void WriteFramed(cKRWinScriptLine& line) {
    auto framed = Query<cIKRWinGen>(line.Window());
    if (!framed) return;
    line.RecordedKey("image", kFramedImageKey);
    // Indexed by the frame's drawing type: 0 is "tiled", 1 "normal" and 2 "edge". The range check
    // below leaves the line out for any other number instead of reading past the table.
    constexpr const char* kBltWords[] = {"tiled", "normal", "edge"};
    int32_t blt = 0;
    if (framed->GetBltType(&blt) && blt >= 0 && blt < int32_t(std::size(kBltWords))) line.Word("blttype", kBltWords[blt]);
    line.Unsigned("userdata", framed->GetUserData());
    for (const auto& style : kFrameStyles) line.YesNo(style.key, framed->IsStyle(style.bit) != style.inverted);
    int32_t x = 0, y = 0;
    framed->GetEdges(&x, &y);
    line.Pair("gutters", x, y);
}

// --- option group -----------------------------------------------------------------------

constexpr struct {
    uint32_t keyword;
    const char* key;
    uint32_t bit;
} kOptionStyles[] = {{kMainCaption, "maincaption", kKROptGrpCaption},
                     {kItemCaption, "itemcaption", kKROptGrpItemCaption},
                     {kDrawFill, "drawfill", kKROptGrpFill},
                     {kOutline, "outline", kKROptGrpOutline}};
// The position k serves three purposes: it is the offset from kLabelColorNormal when reading, the
// colour index of the group, and the choice of key when writing. Reordering the names would attach
// colours to the wrong keys.
constexpr const char* kOptionColorKeys[] = {"labelfontcolornormal", "labelfontcolordisabled", "buttonfontcolornormal",
                                            "buttonfontcolorhilited", "buttonfontcolordisabled"};

// Takes an entry of the form "id:caption:value:{group,instance}:(left,top,right,bottom)", for
// example "7:Yes:0:{1a,2b}:(0,0,64,16)". Fields after the id may be missing: the caption is then
// empty, the value 0, the image absent and the rectangle 0,0,1,1. The key is hexadecimal. A colon
// inside the caption would end it and shift the fields that follow.
void AddScriptOption(cIKRWinOptGrp* group, const cKRString& entry) {
    const auto fields = Split(std::string_view(entry.Data(), entry.Length()), ':', 5);
    int32_t id = 0, value = 0, key[2], rect[4];
    Scan(fields[0], "%d", &id, 1);
    if (fields.size() > 2) Scan(fields[2], "%d", &value, 1);
    const bool hasKey = fields.size() > 3 && Scan(fields[3], "{%x,%x}", key, 2) == 2;
    cKRRect area{0, 0, 1, 1};
    if (fields.size() > 4 && Scan(fields[4], "(%d,%d,%d,%d)", rect, 4) == 4) area = {rect[0], rect[1], rect[2], rect[3]};
    cKRAutoRef<cITovBuffer> image;
    if (hasKey) image.Adopt(KRWinScriptGetUIImage(uint32_t(key[0]), uint32_t(key[1])));
    group->AddOption(uint32_t(id), fields.size() > 1 ? fields[1].c_str() : "", value, image.Get(), &area);
    cKRAutoRef<cIKRWinBtn> button;
    // The option is fetched back by id because the records below belong on the window of its
    // button, where WriteOptionButton looks for them. Without a button or a window there is
    // nowhere to record, and the rest is skipped.
    if (!group->GetOption(uint32_t(id), button.Receive()) || !button->GetWindow()) return;
    if (hasKey) KRWinScriptRecordImageKey(button->GetWindow(), uint32_t(key[0]), uint32_t(key[1]), 0);
    // The strip's rectangle as given: the button keeps only the rectangle of one frame.
    KRWinScriptRecordRect(button->GetWindow(), kOptionImageRect, area);
    KRWinScriptRecordBool(button->GetWindow(), kOptionImageFlag, true);
}

// "id:(a,b)" entries.
void PlaceOptions(const tKRMarkupAttributeList& attributes, uint32_t keyword, cIKRWinOptGrp* group, bool move) {
    // The entry "7:(10,20)" moves option 7 to 10,20 or gives it the size 10 by 20, depending on
    // move.
    for (const cKRString& entry : ReadAllTexts(attributes, keyword)) {
        const auto fields = Split(std::string_view(entry.Data(), entry.Length()), ':', 2);
        int32_t id = 0, pair[2];
        // All three numbers have to be read, since the pair has no starting values and is used
        // right after.
        if (fields.size() < 2 || Scan(fields[0], "%d", &id, 1) != 1 || Scan(fields[1], "(%d,%d)", pair, 2) != 2)
            continue;
        if (move)
            group->MoveOption(uint32_t(id), pair[0], pair[1]);
        else
            group->SetOptionSize(uint32_t(id), pair[0], pair[1]);
    }
}

bool ApplyOptionGroup(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    // Pass 0 builds the options and places them; the other pass sets the styles, fonts, colours,
    // caption, images and filling of the group itself.
    auto group = Query<cIKRWinOptGrp>(window);
    if (!group) return true;
    uint32_t number = 0;
    if (pass == 0) {
        // The order matters: moving, sizing and selecting find an option by its id, so the options
        // have to be added first.
        for (const cKRString& entry : ReadAllTexts(attributes, kOption)) AddScriptOption(group.Get(), entry);
        PlaceOptions(attributes, kOptionMoveTo, group.Get(), true);
        PlaceOptions(attributes, kOptionSetSize, group.Get(), false);
        if (KRWinScriptReadNumber(attributes, kInitSelection, number)) group->SelectOption(number);
        return true;
    }
    bool on = false;
    for (const auto& style : kOptionStyles)
        if (ReadOnlyOne(attributes, style.keyword, on)) group->SetStyleBits(style.bit, on);
    int32_t x = 0, y = 0;
    if (KRWinScriptReadPair(attributes, kGutters, x, y)) group->SetGutters(x, y);
    uint32_t fontId = 0;
    // The label font uses record slot 0 and the button font slot 1. WriteOptionGroup asks for the
    // recorded fonts by the same slots.
    if (ReadFont(window, attributes, kLabelFont, 0, fontId) == eFontGiven::kId) group->SetLabelFontId(fontId);
    if (ReadFont(window, attributes, kButtonFont, 1, fontId) == eFontGiven::kId) group->SetButtonFontId(fontId);
    uint32_t device = 0;
    for (uint32_t k = 0; k < std::size(kOptionColorKeys); ++k)
        if (ReadDeviceColor(window, attributes, kLabelColorNormal + k, device)) group->SetDeviceColor(int32_t(k), device);
    // The caption is named by a string key. The key is recorded even when no string is found for
    // it, so the writer can still put it out, while the window's caption changes only if the
    // lookup succeeds.
    cKRResKey key;
    if (KRWinScriptReadStringKey(attributes, kCaptionTextResId, key)) {
        cKRString caption;
        if (KRWinScriptGetString(key.mGroup, key.mInstance, caption)) window->SetCaption(caption.CStr());
        KRWinScriptRecordPair(window, kOptionCaptionKey, key.mGroup, key.mInstance);
    }
    if (auto image = ReadImage(window, attributes, kBackImage, kOptionBackImageKey, 0, false))
        group->SetBackImage(image.Get());
    // Four colours in one text; unless all twelve numbers are read, the outline colours stay as
    // they are.
    int32_t c[12];
    if (ScanText(attributes, kOutlineColor, "(%d,%d,%d)(%d,%d,%d)(%d,%d,%d)(%d,%d,%d)", c, 12) == 12)
        group->SetOutlineColors(window->MakeDeviceColor(c[0], c[1], c[2]), window->MakeDeviceColor(c[3], c[4], c[5]),
                                window->MakeDeviceColor(c[6], c[7], c[8]), window->MakeDeviceColor(c[9], c[10], c[11]));
    // Any word other than automatic means manual filling, with size 0. Automatic filling needs
    // autofillsize as well: without it neither branch sets anything and the group keeps its
    // present filling.
    if (KRWinScriptReadNumber(attributes, kAutoFillType, number)) {
        uint32_t size = 0;
        if (number != kWordAutomatic)
            group->SetAutoFill(cIKRWinOptGrp::kFillManual, 0);
        else if (KRWinScriptReadNumber(attributes, kAutoFillSize, size))
            group->SetAutoFill(cIKRWinOptGrp::kFillAutomatic, int32_t(size));
    }
    return true;
}

void WriteOptionButton(cKRWinScriptLine& line, cIKRWinBtn* button) {
    // Writes three lines for a button: the option itself, its place and its size, in the forms
    // that AddScriptOption and PlaceOptions read.
    cIKRWin* window = button->GetWindow();
    const uint32_t id = window->GetId();
    const char* caption = button->GetCaption() ? button->GetCaption() : "";
    uint32_t group = 0, instance = 0;
    cKRRect frame;
    // The image part needs a key with both halves nonzero and the recorded rectangle. Otherwise
    // the last two fields are left empty but their colons stay, and AddScriptOption takes the
    // empty key field as no image.
    if (KRWinScriptGetRecordedImageKey(window, 0, group, instance) && group && instance &&
        KRWinScriptGetRecordedRect(window, kOptionImageRect, frame))
        line.Text("option", Printf("%u:%s:%u:{%08x,%08x}:(%d,%d,%d,%d)", id, caption, 0u, group, instance, frame.left,
                                   frame.top, frame.right, frame.bottom));
    else
        line.Text("option", Printf("%u:%s:%u::", id, caption, 0u));
    cKRRect area;
    window->GetArea(&area);
    // Place and size both come from the window's present area. An area from 10,20 to 74,36 gives
    // the place 10,20 and the size 64 by 16.
    line.Text("optionmoveto", Printf("%u:(%d,%d)", id, area.left, area.top));
    line.Text("optionsetsize", Printf("%u:(%d,%d)", id, area.right - area.left, area.bottom - area.top));
}

void WriteOptionGroup(cKRWinScriptLine& line) {
    auto group = Query<cIKRWinOptGrp>(line.Window());
    if (!group) return;
    for (const auto& style : kOptionStyles) line.YesNo(style.key, group->HasStyle(style.bit));
    int32_t x = 0, y = 0;
    group->GetGutters(&x, &y);
    line.Pair("gutters", x, y);
    line.RecordedFont("labelfont", 0);
    line.RecordedFont("buttonfont", 1);
    uint32_t captionGroup = 0, captionInstance = 0;
    // A recorded pair of two zeros counts as no caption key.
    if (KRWinScriptGetRecordedPair(line.Window(), kOptionCaptionKey, captionGroup, captionInstance) &&
        (captionGroup || captionInstance))
        line.Key("captiontextresid", captionGroup, captionInstance);
    line.RecordedKey("backimage", kOptionBackImageKey);
    uint32_t device = 0;
    for (uint32_t k = 0; k < std::size(kOptionColorKeys); ++k)
        if (group->GetDeviceColor(int32_t(k), &device)) line.DeviceColor(kOptionColorKeys[k], device);
    uint32_t outline[4];
    if (group->GetOutlineColors(&outline[0], &outline[1], &outline[2], &outline[3]))
        line.DeviceColors("outlinecolor", outline, 4);
    line.Unsigned("initselection", group->GetSelectedOption());
    int32_t type = 0, size = 0;
    // The size belongs to automatic filling, so it is left out for manual filling.
    if (group->GetAutoFill(&type, &size)) {
        if (type == cIKRWinOptGrp::kFillManual) {
            line.Word("autofilltype", "manual");
        } else {
            line.Word("autofilltype", "automatic");
            line.Dec("autofillsize", size);
        }
    }
    line.AutoFit();
    // The options by id: the group reorders its children as it lays them out, so their
    // order is not what the script gave.
    std::map<uint32_t, cKRAutoRef<cIKRWinBtn>> buttons;
    // The callback captures nothing and gets the map through the user pointer, so the type in its
    // cast must match the map declared above exactly. Each button is stored with a reference,
    // which keeps it alive until it has been written, and the map's order makes the lines come out
    // by rising id.
    line.Window()->EnumerateChildren(
        cIKRWinBtn::kIID,
        [](cIKRWin*, uint32_t id, cIKRUnknown* child, void* user) {
            cKRAutoRef<cIKRWinBtn> button;
            if (child && child->QueryInterface(cIKRWinBtn::kIID, button.ReceiveVoid()))
                (*static_cast<std::map<uint32_t, cKRAutoRef<cIKRWinBtn>>*>(user))[id] = button;
            return true;
        },
        &buttons);
    for (const auto& [id, button] : buttons) WriteOptionButton(line, button.Get());
}

// --- tree view --------------------------------------------------------------------------

constexpr struct {
    uint32_t keyword;
    const char* key;
    uint32_t bit;
} kTreeStyles[] = {{kDisplayRoot, "displayroot", kKRTreeDisplayRoot},
                   {kDisplayNodeIcons, "displaynodeicons", kKRTreeNodeIcons},
                   {kDisplayTreeLines, "displaytreelines", kKRTreeLines},
                   {kMultiSelect, "multiselect", kKRTreeMultiSelect}};
// Both tables of root keys are indexed by "which", from 0 to 3. The same number is the offset from
// kRootIcon or kRootColorForeground in ApplyRoot and the icon or colour index of the node.
constexpr const char* kRootIconKeys[] = {"rooticon", "rooticonselected", "rooticonexpanded", "rooticonexpandedselected"};
constexpr const char* kRootColorKeys[] = {"rootcolorforeground", "rootcolorbackground", "rootcolorforegroundhilited",
                                          "rootcolorbackgroundhilited"};
// The fields of a node entry: name 0, text 1, parent 2, position 3, icons 4 to 7, colours 8 to 11,
// font 12, expanded 13, selected 14. ParseNode and WriteTreeView both depend on this order.
constexpr uint32_t kNodeFieldCount = 15;

// A named image: its icon index and its key, recorded as "index group instance".
struct sTreeImage {
    int32_t index = 0;
    uint32_t group = 0, instance = 0;
};

// Rebuilds the table from the recorded texts, for the applier and the writer alike. "5 0000001a
// 0000002b" gives index 5, group 0x1a and instance 0x2b; an entry without three numbers is left
// out. Without a record the table is empty, and names then fall back to the standard icons.
std::map<std::string, sTreeImage> TreeImages(cIKRWin* window) {
    std::map<std::string, sTreeImage> images;
    if (auto records = RecordsOf(window, kTreeImages)) {
        for (const auto& [name, entry] : records->named) {
            sTreeImage image;
            unsigned group = 0, instance = 0;
            if (std::sscanf(entry.c_str(), "%d %x %x", &image.index, &group, &instance) != 3) continue;
            image.group = group, image.instance = instance;
            images[name] = image;
        }
    }
    return images;
}

// The icon index of an image name: the named image's, else the standard icon.
int32_t IconOf(const std::map<std::string, sTreeImage>& images, const std::string& name, int32_t standard) {
    // WriteTreeView writes "Default" for an icon that has no name. Unless an image was given that
    // very name, it is not found here and reads back as the standard icon.
    auto found = images.find(name);
    return found == images.end() ? standard : found->second.index;
}

void AddNamedImages(cIKRWin* window, cIKRWinTreeView* tree, const tKRMarkupAttributeList& attributes) {
    // Entries have the form "name:{group,instance}:(left,top,right,bottom)", with the key in
    // hexadecimal and the rectangle optional. An image is recorded once the tree has returned an
    // index for it, so entries that cannot be parsed, loaded or added leave no name behind.
    auto records = NewRecords(window, kTreeImages);
    for (const cKRString& entry : ReadAllTexts(attributes, kImage)) {
        const auto fields = Split(std::string_view(entry.Data(), entry.Length()), ':', 3);
        int32_t key[2], rect[4];
        if (fields.size() < 2 || Scan(fields[1], "{%x,%x}", key, 2) != 2) continue;
        cKRAutoRef<cITovBuffer> image;
        image.Adopt(KRWinScriptGetUIImage(uint32_t(key[0]), uint32_t(key[1])));
        if (!image) continue;
        // The whole image is the starting area. A rectangle of four zeros is treated like a
        // missing one and also means the whole image.
        cKRRect area{0, 0, image->GetWidth(), image->GetHeight()};
        if (fields.size() > 2 && Scan(fields[2], "(%d,%d,%d,%d)", rect, 4) == 4 &&
            (rect[0] || rect[1] || rect[2] || rect[3]))
            area = {rect[0], rect[1], rect[2], rect[3]};
        const int32_t index = tree->AddIcon(image.Get(), &area);
        if (index < 0) continue;
        records->named[fields[0]] = Printf("%d %08x %08x", index, uint32_t(key[0]), uint32_t(key[1]));
    }
}

void ApplyRoot(cIKRWin* window, cIKRWinTreeView* tree, const tKRMarkupAttributeList& attributes,
               const std::map<std::string, sTreeImage>& images) {
    // The root is node 0 and is set up through the same calls as other nodes. An icon name that is
    // not known selects the standard icon of the same number. The two flags act only when on: a
    // script cannot collapse or deselect the root here.
    cKRString text;
    if (KRWinScriptReadText(attributes, kRootText, text)) tree->SetNodeText(0, text.CStr());
    for (uint32_t which = 0; which < 4; ++which)
        if (KRWinScriptReadText(attributes, kRootIcon + which, text))
            tree->SetNodeIcon(0, which, IconOf(images, text.CStr(), int32_t(which)));
    uint32_t device = 0;
    for (uint32_t which = 0; which < 4; ++which)
        if (ReadDeviceColor(window, attributes, kRootColorForeground + which, device))
            tree->SetNodeColor(0, which, device);
    uint32_t fontId = 0;
    if (ReadFont(window, attributes, kRootFont, 0, fontId) == eFontGiven::kId)
        tree->SetNodeFont(0, KRWinScriptSharedFont(fontId));
    bool on = false;
    if (ReadOnlyOne(attributes, kRootExpanded, on) && on) tree->SetExpanded(0, true);
    if (ReadOnlyOne(attributes, kRootSelected, on) && on) tree->Select(0, true);
    tree->SetTreeLineStyle(window->MakeDeviceColor(0, 0, 0), 1);
}

// One "node" entry, parsed.
struct sTreeNode {
    // The starting values stand for fields a short entry leaves out: last position, the standard
    // icons 0 to 3, no font name, collapsed and not selected.
    std::string name, text, parent;
    int32_t position = kKRTreeLast;
    int32_t icons[4] = {0, 1, 2, 3};
    uint32_t colors[4] = {};
    std::string font;
    bool expanded = false, selected = false;
};

int32_t PositionOf(const std::string& word) {
    if (word == "first") return kKRTreeFirst;
    if (word == "sorted") return kKRTreeSorted;
    return kKRTreeLast;  // "last", and any other word
}

bool ParseNode(cIKRWin* window, const cKRString& entry, const std::map<std::string, sTreeImage>& images,
               sTreeNode& node) {
    // Name, text and parent are required; an entry with fewer than three fields is refused.
    // "Leaf:Some text:Root:first" has four fields, so it takes the position from the script and
    // keeps the standard icons. The loops check the field count at each step because an entry may
    // end at any point.
    const auto fields = Split(std::string_view(entry.Data(), entry.Length()), ':', kNodeFieldCount);
    if (fields.size() < 3) return false;
    node.name = fields[0];
    node.text = fields[1];
    node.parent = fields[2];
    if (fields.size() > 3) node.position = PositionOf(fields[3]);
    for (uint32_t i = 0; i < 4 && 4 + i < fields.size(); ++i) node.icons[i] = IconOf(images, fields[4 + i], int32_t(i));
    for (uint32_t i = 0; i < 4 && 8 + i < fields.size(); ++i) {
        int32_t rgb[3];
        Scan(fields[8 + i], "(%d,%d,%d)", rgb, 3);
        node.colors[i] = window->MakeDeviceColor(uint32_t(rgb[0]), uint32_t(rgb[1]), uint32_t(rgb[2]));
    }
    if (fields.size() > 12) node.font = fields[12];
    // Only the exact word "yes" turns a flag on; any other text leaves it off.
    node.expanded = fields.size() > 13 && fields[13] == "yes";
    node.selected = fields.size() > 14 && fields[14] == "yes";
    return true;
}

// Inserts the pending nodes depth first from the root: each step either inserts the first
// pending child of the name on top of the stack or pops that name, so the walk ends after
// at most twice as many steps as there are nodes. Nodes whose parent never appears, or that
// name themselves as parent, stay out.
void InsertNodes(cIKRWinTreeView* tree, std::vector<sTreeNode>& pending, std::map<std::string, int32_t>& ids) {
    // With A under Root, B under A and C under Root, the walk inserts A, then B, finds nothing
    // below B or A and pops both, then inserts C. Siblings are taken in script order, and a child
    // may stand before its parent in the script.
    std::vector<bool> used(pending.size(), false);
    // The walk starts from the name "Root" with id 0, so that is the word a top-level entry has to
    // give as its parent.
    std::vector<std::pair<std::string, int32_t>> stack{{"Root", 0}};
    while (!stack.empty()) {
        const auto [parentName, parentId] = stack.back();
        size_t next = pending.size();
        for (size_t i = 0; i < pending.size(); ++i) {
            // Parents are matched by name. If two nodes share a name, the first one inserted
            // receives all the children of that name, and none are left for the second.
            if (used[i] || pending[i].parent != parentName || pending[i].name == pending[i].parent) continue;
            next = i;
            break;
        }
        if (next == pending.size()) {
            stack.pop_back();
            continue;
        }
        // Marked before the insertion is tried. If AddNode fails, the loop goes on with the same
        // stack, and an unmarked node would be found again without end.
        used[next] = true;
        const sTreeNode& node = pending[next];
        const int32_t id = tree->AddNode(uint32_t(parentId), node.position, node.text.c_str(), node.icons[0],
                                         node.icons[1], node.icons[2], node.icons[3]);
        // A node that could not be added is not pushed, so its name does not open a branch for its
        // children.
        if (id < 0) continue;
        // A font name that leads to no shared font leaves the node with the font it already has.
        if (!node.font.empty())
            if (cIKRFont* font = KRWinScriptSharedFont(KRWinScriptFindFontNameId(node.font.c_str())))
                tree->SetNodeFont(uint32_t(id), font);
        for (uint32_t which = 0; which < 4; ++which) tree->SetNodeColor(uint32_t(id), which, node.colors[which]);
        if (node.expanded) tree->SetExpanded(uint32_t(id), true);
        if (node.selected) tree->Select(uint32_t(id), false);
        ids[node.name] = id;
        stack.push_back({node.name, id});
    }
}

bool ApplyTreeView(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    // Pass 1 sets styles, measures and the two general colours; the other pass adds the images,
    // sets up the root and inserts the nodes.
    auto tree = Query<cIKRWinTreeView>(window);
    if (!tree) return true;
    if (pass == 1) {
        bool on = false;
        for (const auto& style : kTreeStyles)
            if (ReadFlag(attributes, style.keyword, on)) tree->SetStyle(style.bit, on);
        uint32_t number = 0;
        if (KRWinScriptReadNumber(attributes, kIconGutter, number)) tree->SetIconGutter(number);
        if (KRWinScriptReadNumber(attributes, kRowHeight, number)) tree->SetRowHeight(number);
        if (KRWinScriptReadNumber(attributes, kMinMaxBoxSize, number)) tree->SetBoxSize(number);
        uint32_t device = 0;
        if (ReadDeviceColor(window, attributes, kBackgroundColor, device)) tree->SetBackgroundColor(device);
        if (ReadDeviceColor(window, attributes, kHighlightColor, device)) tree->SetHighlightColor(device);
        return true;
    }
    // Images come first because the root and the nodes name their icons, and those names are
    // resolved through the table read back from the record made here.
    AddNamedImages(window, tree.Get(), attributes);
    const auto images = TreeImages(window);
    ApplyRoot(window, tree.Get(), attributes, images);
    // All entries are parsed before any is inserted, because InsertNodes searches the whole list
    // for the children of each node.
    std::vector<sTreeNode> pending;
    for (const cKRString& entry : ReadAllTexts(attributes, kNode)) {
        sTreeNode node;
        if (ParseNode(window, entry, images, node)) pending.push_back(std::move(node));
    }
    std::map<std::string, int32_t> ids;
    InsertNodes(tree.Get(), pending, ids);
    // The writer finds each inserted node by name: "id position parent-name".
    auto records = NewRecords(window, kTreeNodes);
    // Nodes that were not inserted have no id and get no record, so they are not written. The
    // parent name is appended after formatting, so its length does not matter to the buffer of
    // Printf.
    for (const sTreeNode& node : pending) {
        auto found = ids.find(node.name);
        if (found != ids.end()) records->named[node.name] = Printf("%d %d ", found->second, node.position) + node.parent;
    }
    return true;
}

std::string ImageNameOf(const std::map<std::string, sTreeImage>& images, int32_t index, const char* fallback) {
    // When several names share an index, the first in sorted order is returned.
    for (const auto& [name, image] : images)
        if (image.index == index) return name;
    return fallback;
}

// Unpacks 0xRRGGBB into decimal numbers, the form ParseNode reads: 0x123456 becomes "(18,52,86)".
std::string RgbText(cIKRWin* window, uint32_t device) {
    const uint32_t rgb = window->DeviceColorToRGB(device);
    return Printf("(%u,%u,%u)", rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff);
}

void WriteTreeView(cKRWinScriptLine& line) {
    // The records say which images and nodes to write and under what names. Texts, icons, colours
    // and the expanded and selected states are taken from the live tree, so changes made since the
    // script was applied are written too.
    auto tree = Query<cIKRWinTreeView>(line.Window());
    if (!tree) return;
    cIKRWin* window = line.Window();
    for (const auto& style : kTreeStyles) line.YesNo(style.key, tree->TestStyle(style.bit));
    line.Unsigned("icongutter", tree->GetIconGutter());
    line.Unsigned("rowheight", tree->GetRowHeight());
    line.Unsigned("minmaxboxsize", tree->GetBoxSize());
    line.DeviceColor("backgroundcolor", tree->GetBackgroundColor());
    line.DeviceColor("highlightcolor", tree->GetHighlightColor());
    const auto images = TreeImages(window);
    for (const auto& [name, image] : images) {
        cITovBuffer* buffer = nullptr;
        cKRRect rect;
        tree->GetIcon(uint32_t(image.index), &buffer, &rect);
        line.Text("image", Printf("%s:{%08x,%08x}:(%d,%d,%d,%d)", name.c_str(), image.group, image.instance, rect.left,
                                  rect.top, rect.right, rect.bottom));
    }
    const cIKRString& rootText = tree->GetNodeText(0);
    line.Text("roottext", std::string_view(rootText.Data(), rootText.Length()));
    for (uint32_t which = 0; which < 4; ++which) {
        // A root icon that matches no named image gives an empty name and no line, so the reader
        // leaves that icon alone.
        const std::string name = ImageNameOf(images, tree->GetNodeIcon(0, which), "");
        if (!name.empty()) line.Text(kRootIconKeys[which], name);
    }
    for (uint32_t which = 0; which < 4; ++which) line.DeviceColor(kRootColorKeys[which], tree->GetNodeColor(0, which));
    line.RecordedFont("rootfont", 0);
    line.YesNo("rootexpanded", tree->IsExpanded(0));
    line.YesNo("rootselected", tree->IsSelected(0));
    auto nodes = RecordsOf(window, kTreeNodes);
    if (!nodes) return;
    // Node names by id, for the parents.
    std::map<int32_t, std::string> names;
    // atoi stops at the first space, so it yields the id at the head of "id position parent". This
    // table has to be complete before the next loop, since a parent may come after its child in
    // name order.
    for (const auto& [name, entry] : nodes->named) names[std::atoi(entry.c_str())] = name;
    for (const auto& [name, entry] : nodes->named) {
        int32_t id = 0, position = 0;
        if (std::sscanf(entry.c_str(), "%d %d", &id, &position) != 2) continue;
        // The parent is asked of the tree, not taken from the record. An id without a recorded
        // name, such as 0 for the root itself, is written as "Root".
        const int32_t parentId = tree->GetParentId(uint32_t(id));
        auto parent = names.find(parentId);
        const char* positionWord = position == kKRTreeFirst ? "first" : position == kKRTreeLast ? "last"
                                   : position == kKRTreeSorted ? "sorted" : "Last";
        // The fields are joined in the order that ParseNode splits them, beginning with name,
        // text, parent and position.
        std::string text = name + ":" + tree->GetNodeText(uint32_t(id)).CStr() + ":" +
                           (parent == names.end() ? std::string("Root") : parent->second) + ":" + positionWord;
        for (uint32_t which = 0; which < 4; ++which)
            text += ":" + ImageNameOf(images, tree->GetNodeIcon(uint32_t(id), which), "Default");
        for (uint32_t which = 0; which < 4; ++which) text += ":" + RgbText(window, tree->GetNodeColor(uint32_t(id), which));
        text += ":main9";
        text += std::string(":") + (tree->IsExpanded(uint32_t(id)) ? "yes" : "no");
        text += std::string(":") + (tree->IsSelected(uint32_t(id)) ? "yes" : "no");
        line.Text("node", text);
    }
}

// --- grid -------------------------------------------------------------------------------

constexpr struct {
    // The position in this table fixes the keyword, kFirstGridFlag plus the index: "fdoutline" is
    // entry 10, so 0x160c + 10 = 0x1616, the value of kGridFlagOutline. A row put in the middle
    // would shift all keywords after it. "fdefault" combines the bits from 0x1 to 0x10000 except
    // 0x400, 0x2000 and 0x4000.
    const char* key;
    uint32_t mask;
} kGridFlags[] = {
    {"fnone", 0},           {"fedit", 0x1},          {"fhscroll", 0x2},         {"fvscroll", 0x4},
    {"fcolheading", 0x8},   {"frowheading", 0x10},   {"fcolgrid", 0x20},        {"frowgrid", 0x40},
    {"finsmode", 0x80},     {"fopqbkgnd", 0x100},    {"fdoutline", 0x200},      {"fdgridoutline", 0x400},
    {"fcellwrap", 0x800},   {"fallownosel", 0x1000}, {"ffixcolcnt", 0x2000},    {"ffixrowcnt", 0x4000},
    {"fdpastlastcol", 0x8000}, {"fdpastlastrow", 0x10000}, {"fcelloverlap", 0x20000}, {"fdrpdnmenu", 0x40000},
    {"fhlcelldata", 0x80000}, {"fdefault", 0x19bff}, {"fall", 0xffffffff},
};
constexpr uint32_t kFirstGridFlag = 0x160c;
constexpr uint32_t kGridDefaultColumnWidth = 100, kGridDefaultRowHeight = 20, kGridDefaultSelRule = 2,
                   kGridDefaultMaxSel = 1;
constexpr uint32_t kGridFlagOutline = 0x1616;  // the "fdoutline" keyword
// Cell flags of "wingridcell".
constexpr uint32_t kCellStyled = 0x1000, kCellImage = 0x2000, kCellString = 0x10000, kCellText = 0x40000,
                   kCellEditable = 0x80000, kCellStyleFlag = 0x100000;
// The longest entry has column, row, flags, the two halves of a key and six style fields, which
// makes 11. The shortest useful one has column, row, flags and a text, which makes 4.
constexpr size_t kCellFieldCount = 11, kCellMinFields = 4;

// A font given by id is used directly. One given by name is looked up through the name recorded in
// slot 0, the slot ApplyGrid passes to ReadFont, and gives null if nothing is recorded there. Any
// other result selects the default font.
cIKRFont* GridFont(eFontGiven given, uint32_t id, cIKRWin* window) {
    if (given == eFontGiven::kId) return KRWinScriptSharedFont(id);
    if (given == eFontGiven::kName) {
        cKRString name;
        return KRWinScriptGetRecordedFont(window, name, 0) ? KRWinScriptSharedFont(KRWinScriptFindFontNameId(name.CStr()))
                                                           : nullptr;
    }
    return KRWinScriptSharedFont(kDefaultFontId);
}

void ApplyCell(cIKRWinGrid* grid, cKRWinScriptRecords& records, const cKRString& entry) {
    // Column, row and hexadecimal flags come first, and the flags decide how the rest is read.
    // "2,5,40000,Hello" puts the text Hello in column 2 of row 5; "0,1,2000,1a,2b" puts the image
    // with key 1a,2b in column 0 of row 1. A comma ends a field, so cell text given this way
    // cannot contain one.
    const auto fields = Split(std::string_view(entry.Data(), entry.Length()), ',', kCellFieldCount);
    if (fields.size() < kCellMinFields) return;
    int32_t column = 0, row = 0, flagsValue = 0;
    if (Scan(fields[0], "%d", &column, 1) != 1 || Scan(fields[1], "%d", &row, 1) != 1 ||
        Scan(fields[2], "%x", &flagsValue, 1) != 1)
        return;
    const uint32_t flags = uint32_t(flagsValue);
    std::string content;
    // Keeps the index of the first style field, which is 4 after a text and 5 after a key.
    size_t next = 3;
    if (flags & kCellText) {
        content = fields[next++];
        grid->SetCellText(column, row, content.c_str(), -1, 1, (flags & kCellEditable) != 0);
    } else {
        if (fields.size() < 5) return;
        int32_t group = 0, instance = 0;
        Scan(fields[3], "%x", &group, 1);
        Scan(fields[4], "%x", &instance, 1);
        next = 5;
        content = Printf("%08x,%08x", uint32_t(group), uint32_t(instance));
        // The image bit is tested first, so it wins if both bits are set. An image or string that
        // is not found leaves the cell unset, but the entry is still recorded below and so is
        // written back.
        if (flags & kCellImage) {
            cKRAutoRef<cITovBuffer> image;
            image.Adopt(KRWinScriptGetUIImage(uint32_t(group), uint32_t(instance)));
            if (image) grid->SetCellImage(column, row, image.Get(), 1);
        } else if (flags & kCellString) {
            cKRString text;
            if (KRWinScriptGetString(uint32_t(group), uint32_t(instance), text))
                grid->SetCellText(column, row, text.CStr(), -1, 1, (flags & kCellEditable) != 0);
        }
    }
    std::string record = Printf("%d,%d,%08x,", column, row, flags) + content;
    // A style takes six more fields: a font name and five hexadecimal numbers. With fewer, the
    // cell gets no style and the record ends after the content.
    if ((flags & kCellStyled) && fields.size() >= next + 6) {
        int32_t words[5];
        for (int i = 0; i < 5; ++i) Scan(fields[next + 1 + size_t(i)], "%x", &words[i], 1);
        cKRWinGridStyle style;
        style.font = KRWinScriptSharedFont(KRWinScriptFindFontNameId(fields[next].c_str()));
        style.colors[0] = uint32_t(words[0]);
        style.flags = (flags & kCellStyleFlag) ? 1 : cKRWinGridStyle::kUnsetFlags;
        style.horizontalAlign = uint8_t(words[1]);
        style.verticalAlign = uint8_t(words[2]);
        style.extra = uint8_t(words[3]);
        style.extraColor = uint32_t(words[4]);
        grid->SetCellStyle(column, row, &style);
        record += "," + fields[next];
        for (int32_t word : words) record += Printf(",%08x", uint32_t(word));
    }
    // Filed by row and then column, although the entry names the column first. A later entry for
    // the same cell replaces the earlier one.
    records.cells[row][column] = record;
}

bool ApplyGrid(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    // Pass 0 sets the grid line colours, black where none is given, and the other pass sets the
    // rest. Many settings there are made with a fallback, so a keyword that is missing resets its
    // setting to the default instead of leaving it alone.
    auto grid = Query<cIKRWinGrid>(window);
    if (!grid) return true;
    if (pass == 0) {
        grid->SetGridLineColors(DeviceColorOr(window, attributes, kColGridClr, kBlack),
                                DeviceColorOr(window, attributes, kRowGridClr, kBlack));
        return true;
    }
    uint32_t device = 0;
    if (ReadDeviceColor(window, attributes, kGridFontColor, device)) grid->SetDeviceColor(device, 0);
    uint32_t fontId = 0;
    const eFontGiven given = ReadFont(window, attributes, kFont, 0, fontId);
    grid->SetFont(GridFont(given, fontId, window));
    uint32_t number = 0;
    if (KRWinScriptReadNumber(attributes, kTextAlign, number)) grid->SetTextAlign(int32_t(number));
    // On only when the keyword is present and its number is not 0; a script without it turns
    // wrapping off.
    grid->SetTextWrapping(KRWinScriptReadNumber(attributes, kTextWrapping, number) && number != 0);
    cKRRect gutters{0, 0, 0, 0};
    KRWinScriptReadRect(attributes, kGutters, gutters);
    grid->SetGutters(gutters.left, gutters.top, gutters.right, gutters.bottom);
    grid->SetSelectionRule(int32_t(ReadNumberOr(attributes, kSelRule, kGridDefaultSelRule)),
                           int32_t(ReadNumberOr(attributes, kMaxSelCount, kGridDefaultMaxSel)));
    grid->SetOutline(ReadNumberOr(attributes, kGridFlagOutline, 0) == 1,
                     DeviceColorOr(window, attributes, kOLineColor, kBlack));
    grid->SetDefaultColumnWidth(int32_t(ReadNumberOr(attributes, kDColWidth, kGridDefaultColumnWidth)));
    grid->SetDefaultRowHeight(int32_t(ReadNumberOr(attributes, kDRowHeight, kGridDefaultRowHeight)));
    // A value of 0, or no value, turns on both headings; 1 turns on the first alone, 2 the second
    // alone, and any other number neither.
    const uint32_t headings = ReadNumberOr(attributes, kEnableHdr, 0);
    grid->SetHeadings(headings == 0 || headings == 1, headings == 0 || headings == 2);
    grid->SetHeadingSizes(int32_t(ReadNumberOr(attributes, kColHdrSz, 0)), int32_t(ReadNumberOr(attributes, kRowHdrSz, 0)));
    // Goes in table order, so the combined entries at the end act after the single ones. With
    // "fedit" at 0 and "fdefault" at 1, bit 0x1 is removed and then added again, as 0x19bff
    // contains it.
    for (uint32_t i = 0; i < std::size(kGridFlags); ++i) {
        if (!KRWinScriptReadNumber(attributes, kFirstGridFlag + i, number)) continue;
        if (number != 0)
            grid->AddStyle(kGridFlags[i].mask);
        else
            grid->RemoveStyle(kGridFlags[i].mask);
    }
    auto cells = NewRecords(window, kGridCells);
    for (const cKRString& entry : ReadAllTexts(attributes, kWinGridCell)) ApplyCell(grid.Get(), *cells, entry);
    auto columns = NewRecords(window, kGridColumns);
    for (const cKRString& entry : ReadAllTexts(attributes, kWinGridCol)) {
        int32_t v[3];
        if (ScanString(entry, "%d,%d,%d", v, 3) != 3) continue;
        grid->SetColumnWidth(v[0], 1, v[2]);  // the second number is kept for the writer only
        // Column records all sit under row 0 and are keyed by column, so they are written in
        // column order and a repeated column replaces the earlier one.
        columns->cells[0][v[0]] = Printf("%d,%d,%d ", v[0], v[1], v[2]);
    }
    auto rows = NewRecords(window, kGridRows);
    for (const cKRString& entry : ReadAllTexts(attributes, kWinGridRow)) {
        int32_t v[3];
        // A last row before the first would give a negative count.
        if (ScanString(entry, "%d,%d,%d", v, 3) != 3 || v[1] < v[0]) continue;
        // Both ends count, so rows 3 to 5 are three rows. The sum is done in 64 bits because 0 to
        // 2147483647 makes 2147483648 rows, one more than an int32_t holds; the count is then
        // capped.
        const int64_t count = int64_t(v[1]) - int64_t(v[0]) + 1;
        grid->SetRowHeight(v[0], int32_t(std::min<int64_t>(count, INT32_MAX)), v[2]);
        rows->cells[0][v[0]] = Printf("%d,%d,%d ", v[0], v[1], v[2]);
    }
    return true;
}

void WriteRecordedTable(cKRWinScriptLine& line, const char* key, uint32_t property) {
    // Writes the recorded texts as they are, by rising row and then column. The column and row
    // tables have the single outer key 0, so they come out by first column or first row.
    auto records = RecordsOf(line.Window(), property);
    if (!records) return;
    for (const auto& [row, columns] : records->cells)
        for (const auto& [column, entry] : columns) line.Text(key, entry);
}

void WriteGrid(cKRWinScriptLine& line) {
    // The general settings are read from the live grid, while cells, columns and rows come from
    // what ApplyGrid recorded. A cell changed after the script was applied is therefore written as
    // the script gave it.
    auto grid = Query<cIKRWinGrid>(line.Window());
    if (!grid) return;
    line.RecordedFont("font", 0);
    uint32_t device = 0;
    if (grid->GetDeviceColor(&device, 0)) line.DeviceColor("fontcolor", device);
    line.Dec("textalign", grid->GetTextAlign());
    line.Dec("textwrapping", grid->GetTextWrapping() ? 1 : 0);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    grid->GetGutters(&left, &top, &right, &bottom);
    line.Rect("gutters", left, top, right, bottom);
    int32_t rule = 0, maximum = 0;
    grid->GetSelectionRule(&rule, &maximum);
    line.Dec("selrule", rule);
    line.Dec("maxselcount", maximum);
    line.DeviceColor("olinecolor", grid->GetOutlineColor());
    line.Dec("dcolwidth", grid->GetDefaultColumnWidth());
    line.Dec("drowheight", grid->GetDefaultRowHeight());
    int32_t columnHeading = 0, rowHeading = 0;
    grid->GetHeadingSizes(&columnHeading, &rowHeading);
    line.Dec("colhdrsz", columnHeading);
    line.Dec("rowhdrsz", rowHeading);
    for (const auto& flag : kGridFlags) line.YesNo(flag.key, grid->HasStyle(flag.mask));
    uint32_t columnColor = 0, rowColor = 0;
    grid->GetGridLineColors(&columnColor, &rowColor);
    line.DeviceColor("colgridclr", columnColor);
    line.DeviceColor("rowgridclr", rowColor);
    WriteRecordedTable(line, "wingridcell", kGridCells);
    WriteRecordedTable(line, "wingridcol", kGridColumns);
    WriteRecordedTable(line, "wingridrow", kGridRows);
}

}  // namespace

// Registers the applier and writer of each class by interface id. Here the two also communicate
// through the window: the applier records keys, names and entries that the control cannot give
// back, and the writer looks them up under the same property numbers. A record's format is thus
// shared by two functions, and changing it in one means changing it in the other.
void KRWinScriptInstallCompositeControls() {
    constexpr struct {
        uint32_t iid;
        tKRWinScriptApplier applier;
        tKRWinScriptClassWriter writer;
    } kClasses[] = {
        {cIKRWinGen::kIID, &ApplyFramed, &WriteFramed},
        {cIKRWinOptGrp::kIID, &ApplyOptionGroup, &WriteOptionGroup},
        {cIKRWinTreeView::kIID, &ApplyTreeView, &WriteTreeView},
        {cIKRWinGrid::kIID, &ApplyGrid, &WriteGrid},
    };
    for (const auto& entry : kClasses) {
        KRWinScriptSetApplier(entry.iid, entry.applier);
        KRWinScriptSetClassWriter(entry.iid, entry.writer);
    }
}
