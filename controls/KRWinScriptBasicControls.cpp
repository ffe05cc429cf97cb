// Layout-script property applications and writers of the flat rectangle, the text window,
// the text edit, the list box, the combo box and the outline.
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinCombo.h"
#include "controls/IKRWinFlatRect.h"
#include "controls/IKRWinListBox.h"
#include "controls/IKRWinOutline.h"
#include "controls/IKRWinTextEdit.h"
#include "controls/KRWinScriptControls.h"
#include "framework/text/KRString.h"
#include "windows/IKRWinText.h"
#include "windows/layout/KRWinKeywords.h"
#include "windows/layout/KRWinScriptResources.h"
#include "windows/layout/KRWinScriptValues.h"
#include "windows/layout/KRWinScriptWriter.h"

#include <algorithm>
#include <iterator>

using namespace krscript;

namespace {

// Keyword numbers these classes read.
enum : uint32_t {
    // The numbers are shared between classes. The gutters keyword, for one, is read by the text
    // window, the text edit, the list box and the combo box, so changing its value changes what
    // all four match. The kWord entries are compared with the values of style and align attributes
    // rather than with attribute numbers. kWordSunken serves both ways: as a style word for the
    // flat rectangle and the outline, and as a yes/no keyword of its own for the list box.
    kFont = 0xf000, kBkgColor = 0xf001, kForeColor = 0xf002, kNotify = 0xf003, kGutters = 0xf004,
    kStyle = 0xf005, kWordLeft = 0xf006, kWordRight = 0xf007, kWordCenter = 0xf008, kWordFlat = 0xf009,
    kWordSunken = 0xf00b, kWordRaised = 0xf00c, kWordFill = 0xf00d, kWordNoFill = 0xf00e,
    kColorFontNormal = 0xf00f, kColorFontDisabled = 0xf010, kColorFontHilited = 0xf011,
    kColorFontNormalBkg = 0xf012, kColorFontDisabledBkg = 0xf013, kColorFontHilitedBkg = 0xf014,
    kAlign = 0xf015, kImageRect = 0xf018, kOutline = 0xf019,
    kColorLeft = 0x200, kColorTop = 0x201, kColorRight = 0x202, kColorBottom = 0x203, kWordTop = 0x204,
    kWordBottom = 0x205, kWordAll = 0x206, kWordLRB = 0x207, kWordTRB = 0x208,
    kWrapped = 0x300, kOpaque = 0x301, kAutoFit = 0x304, kTextOffsets = 0x305,
    kEditable = 0x400, kHScrollBar = 0x401, kVScrollBar = 0x402, kCaretVisible = 0x403, kAllowInsert = 0x404,
    kAllowUndo = 0x405, kSingleLine = 0x406, kCaretColor = 0x407, kHighlightColor = 0x408, kMaxText = 0x409,
    kMaxGlyphs = 0x40a, kInitValue = 0x40b, kOutlineColor = 0x40c, kOverwrite = 0x40d, kInsertIndex = 0x40e,
    kInsertPos = 0x40f, kCaretPeriod = 0x410, kMaxUndo = 0x411, kVScrollImage = 0x412, kVScrollImageRect = 0x413,
    kHScrollImage = 0x414, kHScrollImageRect = 0x415, kNotifyOnReturn = 0x416, kNotifyOnChange = 0x417,
    kNotifyOnLostFocus = 0x418, kEnableClipboard = 0x419, kPasswordMode = 0x41a,
    kScrollbarGutters = 0x500, kInitSelection = 0x501, kListElement = 0x502, kSort = 0x503, kDrop = 0x504,
    kSetLineVisible = 0x505, kSetLineOnTop = 0x506,
    kComboArrowImage = 0x800, kComboArrowRect = 0x801, kComboArrowColor = 0x802, kButtonGutter = 0x803,
    kColorDark = 0x1100, kColorLight = 0x1101, kNode = 0x1102,
};

// Recorded keys of the text edit's scroll-bar images.
constexpr uint32_t kHScrollImageKey = 0x8b4bfefc, kVScrollImageKey = 0x8b4bfefd;
// The control manager's default font is not written back.
constexpr uint32_t kDefaultFontId = 0x68963c4c;
// ApplyOutline stops collecting nodes once it holds this many, so the 33rd and later node entries
// of a script are dropped. WriteOutline has a separate, wider limit.
constexpr uint32_t kMaxOutlineNodes = 32;

// Goes by whether the keyword is there, not by reading its value as a flag. The result is recorded
// on the window in both cases, so an earlier true is replaced by false, and it is handed back so
// that the caller can fit the control at the right point of its own order of steps.
void RecordAutoFit(cIKRWin* window, const tKRMarkupAttributeList& attributes, bool& present) {
    present = KRWinScriptHas(attributes, kAutoFit);
    KRWinScriptRecordBool(window, kKRWinScriptPropAutoFit, present);
}

// A font given by id, as the writer writes it: its registered name, else the id in
// hexadecimal; the default font (or id 0, the default by another name) not at all.
void WriteFontId(cKRWinScriptLine& line, bool set, uint32_t id) {
    if (!set || id == 0 || id == kDefaultFontId) return;
    cKRString name;
    if (KRWinScriptGetFontName(id, name))
        line.FontName("font", std::string_view(name.Data(), name.Length()));
    else
        line.Hex("font", id);
}

// --- flat rectangle ---------------------------------------------------------------------

constexpr struct {
    // Style words and the bits they add. The four low bits are the sides: left 1, top 2, right 4,
    // bottom 8. The compound words are sums of these, so "all" is 0xf, kWordLRB is 1 + 4 + 8 = 0xd
    // and kWordTRB is 2 + 4 + 8 = 0xe.
    uint32_t word;
    uint8_t bits;
} kFlatRectStyles[] = {
    {kWordLeft, 0x1},   {kWordTop, 0x2},     {kWordRight, 0x4},   {kWordBottom, 0x8},  {kWordAll, 0xf},
    {kWordLRB, 0xd},    {kWordTRB, 0xe},     {kWordRaised, 0x10}, {kWordSunken, 0x20}, {kWordNoFill, 0x40},
};

// Does its work in pass 1 and returns true without effect in any other pass, or when the window
// does not offer the flat rectangle interface. The style is gathered from the whole attribute list
// first and set in one call.
bool ApplyFlatRect(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto rect = Query<cIKRWinFlatRect>(window);
    if (!rect || pass != 1) return true;
    uint8_t style = 0;
    for (const sKRMarkupAttribute& attribute : attributes) {
        // A script may give several style attributes, and their bits are combined: "left" together
        // with "raised" gives 0x1 | 0x10 = 0x11. The type is checked before GetUint32 so that a
        // value of another type is passed over instead of being read as a number.
        if (attribute.number != kStyle || !attribute.value || attribute.value->GetType() != kKRVariantUint32) continue;
        for (const auto& entry : kFlatRectStyles)
            if (entry.word == attribute.value->GetUint32()) style |= entry.bits;
    }
    // Set even when no style word matched, so a script without a style clears the style to 0.
    // ApplyOutline differs here: it leaves the style alone in that case.
    rect->SetStyle(style);
    // The position in this array is the side index given to SetSideColor: left 0, top 1, right 2,
    // bottom 3. WriteFlatRect has its key names in the same order, and the two must stay in step
    // or the colours change sides on the way through a script. A side whose colour is not given
    // keeps the one it has.
    constexpr uint32_t kSides[] = {kColorLeft, kColorTop, kColorRight, kColorBottom};
    for (uint32_t side = 0; side < std::size(kSides); ++side) {
        sKRWinScriptColor color;
        if (KRWinScriptReadColor(attributes, kSides[side], color))
            rect->SetSideColor(side, color.red, color.green, color.blue);
    }
    return true;
}

// Writes the four side colours without a condition and then one style line for each bit that is
// set, so a rectangle with several bits gives several style lines. ApplyFlatRect combines them
// again.
void WriteFlatRect(cKRWinScriptLine& line) {
    auto rect = Query<cIKRWinFlatRect>(line.Window());
    if (!rect) return;
    constexpr const char* kSideKeys[] = {"colorleft", "colortop", "colorright", "colorbottom"};
    for (uint32_t side = 0; side < std::size(kSideKeys); ++side) {
        uint8_t red = 0, green = 0, blue = 0;
        rect->GetSideColor(side, &red, &green, &blue);
        // Packs the three bytes as 0xRRGGBB: red 0x12, green 0x34 and blue 0x56 become 0x123456.
        line.Color(kSideKeys[side], uint32_t(red) << 16 | uint32_t(green) << 8 | blue);
    }
    // Lists single bits, without the compound words of kFlatRectStyles. A style read from "all" is
    // 0xf and is written as left, top, right and bottom, which add up to 0xf again when read.
    constexpr struct {
        uint8_t bit;
        const char* word;
    } kStyleWords[] = {{0x1, "left"},    {0x2, "top"},     {0x4, "right"}, {0x8, "bottom"},
                       {0x10, "raised"}, {0x20, "sunken"}, {0x40, "nofill"}};
    const uint8_t style = rect->GetStyle();
    for (const auto& entry : kStyleWords)
        if (style & entry.bit) line.Word("style", entry.word);
}

// --- text window ------------------------------------------------------------------------

bool ApplyText(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    // Pass 1 sets flags, font, colours, gutters and offsets, while the other pass sets the
    // alignment. The automatic fit is recorded and carried out in both, after that pass has set
    // its properties, so the fit sees the values just given.
    auto text = Query<cIKRWinText>(window);
    if (!text) return true;
    bool autoFit = false;
    RecordAutoFit(window, attributes, autoFit);
    if (pass == 1) {
        bool on = false;
        if (ReadFlag(attributes, kNotify, on)) text->SetFlag(kKRWinTextNotify, on);
        if (ReadFlag(attributes, kWrapped, on)) text->SetFlag(kKRWinTextWrapped, on);
        if (ReadFlag(attributes, kOpaque, on)) {
            // Turning opaque off also marks the window as transparent for its buffer. The reverse
            // is not done here: opaque turned on leaves that window flag as it was.
            text->SetFlag(kKRWinTextOpaque, on);
            if (!on) window->SetFlag(kKRWinFlagBufferTransparent, true);
        }
        uint32_t fontId = 0;
        // Acts when ReadFont reports a font given by id. With any other result the window's font
        // is left as it is.
        if (ReadFont(window, attributes, kFont, 0, fontId) == eFontGiven::kId) text->SetFontId(fontId);
        uint32_t device = 0;
        if (ReadDeviceColor(window, attributes, kForeColor, device)) text->SetDeviceColor(0, device);
        if (ReadDeviceColor(window, attributes, kBkgColor, device)) text->SetDeviceColor(1, device);
        int32_t x = 0, y = 0;
        // SetGutters is called whatever the read returns, with x and y starting at 0, so a script
        // without gutters sets both to 0. The text offsets below are set when the keyword is
        // present. Both pairs are narrowed to signed bytes, so values belong between -128 and 127;
        // 200 would turn into -56.
        KRWinScriptReadPair(attributes, kGutters, x, y);
        text->SetGutters(int8_t(x), int8_t(y));
        if (KRWinScriptReadPair(attributes, kTextOffsets, x, y)) text->SetTextOffsets(int8_t(x), int8_t(y));
    } else {
        uint32_t align = 0;
        // The word "center" arrives as its keyword number, 0xf008, which is not an alignment
        // value, so it is translated to kKRWinTextCenter. Other numbers are passed on as alignment
        // values unchanged.
        if (KRWinScriptReadNumber(attributes, kAlign, align))
            text->SetAlign(align == kWordCenter ? uint32_t(kKRWinTextCenter) : align);
    }
    if (autoFit) text->AutoFit(false, false);
    return true;
}

// Indexed by the alignment value, which runs through top, center and bottom within left, center
// and right: 0 is "lefttop", 4 is "center" and 8 is "rightbottom". WriteText writes a value past
// the end of the table in hexadecimal, so the order of the words must not change.
constexpr const char* kTextAlignWords[] = {"lefttop",      "leftcenter", "leftbottom",  "centertop",  "center",
                                           "centerbottom", "righttop",   "rightcenter", "rightbottom"};

void WriteText(cKRWinScriptLine& line) {
    auto text = Query<cIKRWinText>(line.Window());
    if (!text) return;
    uint32_t fontId = 0;
    WriteFontId(line, text->GetFontId(&fontId), fontId);
    uint32_t align = 0;
    if (text->GetAlign(&align)) {
        if (align < std::size(kTextAlignWords))
            line.Word("align", kTextAlignWords[align]);
        else
            line.Hex("align", align);
    }
    // The three flags are written whether on or off. The colours, gutters and offsets after them
    // are written when their getter returns true, so a property the window does not report leaves
    // no line.
    line.YesNo("notify", text->TestFlag(kKRWinTextNotify));
    line.YesNo("wrapped", text->TestFlag(kKRWinTextWrapped));
    line.YesNo("opaque", text->TestFlag(kKRWinTextOpaque));
    uint32_t device = 0;
    if (text->GetDeviceColor(0, &device)) line.DeviceColor("forecolor", device);
    if (text->GetDeviceColor(1, &device)) line.DeviceColor("bkgcolor", device);
    int8_t x = 0, y = 0;
    if (text->GetGutters(&x, &y)) line.Pair("gutters", x, y);
    if (text->GetTextOffsets(&x, &y)) line.Pair("textoffsets", x, y);
    line.AutoFit();
}

// --- text edit --------------------------------------------------------------------------

constexpr sKRWinScriptFlagBit kEditFlags[] = {
    {kEditable, kKRTextEditEditable},           {kWrapped, kKRTextEditWrapped},
    {kHScrollBar, kKRTextEditHScrollBar},       {kVScrollBar, kKRTextEditVScrollBar},
    {kOutline, kKRTextEditOutline},             {kOpaque, kKRTextEditOpaque},
    {kCaretVisible, kKRTextEditCaretVisible},   {kAllowInsert, kKRTextEditAllowInsert},
    {kAllowUndo, kKRTextEditAllowUndo},         {kSingleLine, kKRTextEditSingleLine},
    {kNotifyOnReturn, kKRTextEditNotifyOnReturn}, {kNotifyOnChange, kKRTextEditNotifyOnChange},
    {kNotifyOnLostFocus, kKRTextEditNotifyOnLostFocus}, {kEnableClipboard, kKRTextEditEnableClipboard},
    {kPasswordMode, kKRTextEditPasswordMode},
};

// Colour keywords of the text edit and the colour index each sets.
constexpr struct {
    // The indexes come in pairs, text colour first and background second: normal 0 and 1, disabled
    // 2 and 3, highlighted 4 and 5. ApplyTextEdit and WriteTextEdit both go through this table, so
    // an entry added here is read and written alike.
    uint32_t keyword;
    const char* key;
    uint32_t index;
} kEditColors[] = {
    {kColorFontNormal, "colorfontnormal", 0},       {kColorFontDisabled, "colorfontdisabled", 2},
    {kColorFontHilited, "colorfonthilited", 4},     {kColorFontNormalBkg, "colorfontnormalbkg", 1},
    {kColorFontDisabledBkg, "colorfontdisabledbkg", 3}, {kColorFontHilitedBkg, "colorfonthilitedbkg", 5},
};

// Serves both scroll bars; horizontal selects the image keyword, the rectangle keyword, the record
// key, the image slot (0 or 1) and the setter together. The record keys are the same two that
// WriteTextEdit hands to RecordedKey, so they must match there. Without an image the rectangle is
// not looked at, and an image without a rectangle is set with one of all zeros.
void ApplyEditScrollImage(cIKRWin* window, cIKRWinTextEdit* edit, const tKRMarkupAttributeList& attributes,
                          bool horizontal) {
    const uint32_t keyword = horizontal ? kHScrollImage : kVScrollImage;
    const uint32_t rectKeyword = horizontal ? kHScrollImageRect : kVScrollImageRect;
    auto image = ReadImage(window, attributes, keyword, horizontal ? kHScrollImageKey : kVScrollImageKey,
                           horizontal ? 0 : 1, false);
    if (!image) return;
    cKRRect rect{0, 0, 0, 0};
    KRWinScriptReadRect(attributes, rectKeyword, rect);
    if (horizontal)
        edit->SetHScrollImage(image.Get(), &rect);
    else
        edit->SetVScrollImage(image.Get(), &rect);
}

bool ApplyTextEdit(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    // Pass 0 does nothing but the automatic fit, and any other pass sets the properties. The fit
    // is therefore never done in the same call that changes the font, the flags or the gutters.
    auto edit = Query<cIKRWinTextEdit>(window);
    if (!edit) return true;
    if (pass == 0) {
        bool autoFit = false;
        RecordAutoFit(window, attributes, autoFit);
        if (autoFit) edit->AutoFit();
        return true;
    }
    // The current flags go in as the starting value, and the table turns keywords into changes to
    // them, so the control is given one complete flag word instead of a call for each flag.
    edit->SetFlags(KRWinScriptApplyFlagTable(attributes, kEditFlags, uint32_t(std::size(kEditFlags)),
                                             edit->GetFlags()));
    uint32_t fontId = 0;
    if (ReadFont(window, attributes, kFont, 0, fontId) == eFontGiven::kId) edit->SetFontId(fontId);
    uint32_t device = 0;
    for (const auto& entry : kEditColors)
        if (ReadDeviceColor(window, attributes, entry.keyword, device)) edit->SetDeviceColor(entry.index, device);
    if (ReadDeviceColor(window, attributes, kCaretColor, device)) edit->SetCaretDeviceColor(device);
    if (ReadDeviceColor(window, attributes, kHighlightColor, device)) edit->SetHighlightDeviceColor(device);
    // SetOutline takes the state and the colour together, so the outline keyword is read again
    // here to go with the colour. When only the colour is given, the state passed is false.
    if (ReadDeviceColor(window, attributes, kOutlineColor, device)) {
        bool outline = false;
        ReadFlag(attributes, kOutline, outline);
        edit->SetOutline(outline, device);
    }
    uint32_t number = 0;
    if (KRWinScriptReadNumber(attributes, kMaxText, number)) edit->SetMaxText(number);
    if (KRWinScriptReadNumber(attributes, kMaxGlyphs, number)) edit->SetMaxGlyphs(number);
    int32_t x = 0, y = 0;
    if (KRWinScriptReadPair(attributes, kGutters, x, y)) {
        edit->SetGutterX(x);
        edit->SetGutterY(y);
    }
    bool overwrite = false;
    // The script speaks of overwriting and the control of inserting, so the value is negated:
    // overwrite on means SetInsertMode(false). WriteTextEdit negates it back.
    if (ReadFlag(attributes, kOverwrite, overwrite)) edit->SetInsertMode(!overwrite);
    // Both keywords move the caret, one by offset and one by line and column. When a script gives
    // both, the line and column are applied last.
    if (KRWinScriptReadNumber(attributes, kInsertIndex, number)) edit->SetCaretOffset(number);
    if (KRWinScriptReadPair(attributes, kInsertPos, x, y)) edit->SetCaretLineCol(uint32_t(x), uint32_t(y));
    if (KRWinScriptReadNumber(attributes, kCaretPeriod, number)) edit->SetCaretPeriod(number);
    if (KRWinScriptReadNumber(attributes, kMaxUndo, number)) edit->SetMaxUndo(number);
    ApplyEditScrollImage(window, edit.Get(), attributes, true);
    ApplyEditScrollImage(window, edit.Get(), attributes, false);
    return true;
}

// The flag word that WriteTextEdit compares against. It has the bits 0x1 to 0x100 and 0x1000 set,
// so of the flags written when changed, the clipboard bit is the one counted as on by default.
constexpr uint32_t kEditDefaultFlags = 0x11ff;

void WriteTextEdit(cKRWinScriptLine& line) {
    // Flags come in two groups: those in kAlways are written whatever their state, those in
    // kWhenChanged when they differ from kEditDefaultFlags. The bits stand here as plain numbers,
    // while ApplyTextEdit uses the named constants of kEditFlags, so a change to one of these
    // flags has to be made in both places.
    auto edit = Query<cIKRWinTextEdit>(line.Window());
    if (!edit) return;
    const uint32_t flags = edit->GetFlags();
    constexpr struct {
        const char* key;
        uint32_t bit;
    } kAlways[] = {{"editable", 0x1},     {"wrapped", 0x2},       {"hscrollbar", 0x4},    {"vscrollbar", 0x8},
                   {"outline", 0x10},     {"opaque", 0x20},       {"caretvisible", 0x40}, {"allowinsert", 0x80},
                   {"allowundo", 0x100},  {"singleline", 0x200}},
      kWhenChanged[] = {{"notifyonreturn", 0x400},    {"notifyonchange", 0x800}, {"notifyonlostfocus", 0x8000},
                        {"enableclipboard", 0x1000}, {"passwordmode", 0x2000}};
    for (const auto& flag : kAlways) line.YesNo(flag.key, flags & flag.bit);
    // The exclusive-or leaves the bits that differ from the default. Flags of 0x19ff give 0x800,
    // which writes notifyonchange as yes; flags of 0x01ff give 0x1000, which writes
    // enableclipboard as no.
    for (const auto& flag : kWhenChanged)
        if ((flags ^ kEditDefaultFlags) & flag.bit) line.YesNo(flag.key, flags & flag.bit);
    uint32_t fontId = 0;
    WriteFontId(line, edit->GetFontId(&fontId), fontId);
    line.Text("initvalue", std::string_view(edit->GetTextData() ? edit->GetTextData() : "", edit->GetTextLength()));
    uint32_t device = 0;
    for (const auto& entry : kEditColors)
        if (edit->GetDeviceColor(entry.index, &device)) line.DeviceColor(entry.key, device);
    if (edit->GetCaretDeviceColor(&device)) line.DeviceColor("caretcolor", device);
    edit->GetHighlightDeviceColor(&device);
    line.DeviceColor("highlightcolor", device);
    bool outline = false;
    if (edit->GetOutline(&outline, &device) && outline) line.DeviceColor("outlinecolor", device);
    line.Unsigned("maxtext", edit->GetMaxText());
    line.Unsigned("maxglyphs", edit->GetMaxGlyphs());
    line.Pair("gutters", edit->GetGutterX(), edit->GetGutterY());
    line.YesNo("overwrite", !edit->IsInsertMode());
    uint32_t a = 0, b = 0;
    if (edit->GetCaretOffset(&a)) line.Unsigned("insertindex", a);
    if (edit->GetCaretLineCol(&a, &b)) line.Pair("insertpos", int32_t(a), int32_t(b));
    if (edit->GetCaretPeriod(&a)) line.Unsigned("caretperiod", a);
    line.Unsigned("maxundo", edit->GetMaxUndo());
    line.RecordedKey("hscrollimage", kHScrollImageKey);
    line.RecordedKey("vscrollimage", kVScrollImageKey);
    cITovBuffer* image = nullptr;
    cKRRect rect;
    if (edit->GetHScrollImage(&image, &rect) && image) line.Rect("hscrollimageRect", rect);
    // Cleared before the second getter so that the pointer from the horizontal image cannot cause
    // a rectangle to be written for the vertical one.
    image = nullptr;
    if (edit->GetVScrollImage(&image, &rect) && image) line.Rect("vscrollimageRect", rect);
    line.AutoFit();
}

// --- list box ---------------------------------------------------------------------------

constexpr struct {
    // The position in this table is the colour index: normal 0, disabled 1, highlighted 2. The
    // list box and the combo box both use it for reading and writing. The text edit numbers its
    // colours differently, in kEditColors.
    uint32_t keyword;
    const char* key;
} kListColors[] = {{kColorFontNormal, "colorfontnormal"},
                   {kColorFontDisabled, "colorfontdisabled"},
                   {kColorFontHilited, "colorfonthilited"}};

bool ApplyListBox(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    // Pass 1 sets the look, and the other pass adds the items and whatever depends on them:
    // sorting, selection, scrolling and the automatic fit.
    auto list = Query<cIKRWinListBox>(window);
    if (!list) return true;
    bool on = false;
    if (pass == 1) {
        // The scroll bars are set even if the script names neither; the starting values then give
        // a vertical bar and no horizontal one.
        bool vertical = true, horizontal = false;
        ReadOnlyOne(attributes, kVScrollBar, vertical);
        ReadOnlyOne(attributes, kHScrollBar, horizontal);
        list->SetScrollbars(vertical, horizontal);
        uint32_t fontId = 0;
        if (ReadFont(window, attributes, kFont, 0, fontId) == eFontGiven::kId) list->SetFontId(fontId);
        uint32_t device = 0;
        for (uint32_t i = 0; i < std::size(kListColors); ++i)
            if (ReadDeviceColor(window, attributes, kListColors[i].keyword, device)) list->SetDeviceColor(i, device);
        if (ReadDeviceColor(window, attributes, kHighlightColor, device)) list->SetHighlightColor(device);
        if (ReadOnlyOne(attributes, kOutline, on) && on) list->SetOutline(true);
        // The keyword takes two colours in one text, for example (0,0,0)(255,255,255). Unless all
        // six numbers are read, the frame colours stay as they are, which also keeps unread
        // entries of the array from being used.
        int32_t colors[6];
        if (ScanText(attributes, kOutlineColor, "(%d,%d,%d)(%d,%d,%d)", colors, 6) == 6)
            list->SetFrameColors(window->MakeDeviceColor(colors[0], colors[1], colors[2]),
                                 window->MakeDeviceColor(colors[3], colors[4], colors[5]));
        if (ReadOnlyOne(attributes, kWordSunken, on) && on) list->SetSunken(true);
        int32_t x = 0, y = 0;
        if (KRWinScriptReadPair(attributes, kScrollbarGutters, x, y)) list->SetScrollbarGutters(int8_t(x), int8_t(y));
        if (KRWinScriptReadPair(attributes, kGutters, x, y)) list->SetGutters(int8_t(x), int8_t(y));
        if (ReadOnlyOne(attributes, kDrop, on) && on) list->SetDropMode(true);
        return true;
    }
    // Items go in first, in script order, and are sorted before any index is used. The selection
    // and the two scrolling keywords therefore count rows in the sorted list, not in the order of
    // the script.
    for (const cKRString& item : ReadAllTexts(attributes, kListElement))
        list->InsertItem(item.CStr(), cIKRWinListBox::kAtEnd, 0);
    if (ReadOnlyOne(attributes, kSort, on) && on) {
        list->SetSorted();
        list->Sort();
    }
    uint32_t number = 0;
    if (KRWinScriptReadNumber(attributes, kInitSelection, number)) list->SetSelection(int32_t(number), true);
    if (KRWinScriptReadNumber(attributes, kSetLineVisible, number)) list->EnsureVisible(int32_t(number));
    if (KRWinScriptReadNumber(attributes, kSetLineOnTop, number)) list->SetTopIndex(int32_t(number));
    bool autoFit = false;
    RecordAutoFit(window, attributes, autoFit);
    // Done last so that the rows and items being measured already exist. The height is fitted
    // twice, first to rows and then to items, before the width.
    if (autoFit) {
        list->FitHeightToRows();
        list->FitHeightToItems();
        list->FitWidthToItems();
    }
    return true;
}

void WriteListBox(cKRWinScriptLine& line) {
    auto list = Query<cIKRWinListBox>(line.Window());
    if (!list) return;
    bool vertical = false, horizontal = false;
    if (list->GetScrollbars(&vertical, &horizontal)) {
        line.YesNo("vscrollbar", vertical);
        line.YesNo("hscrollbar", horizontal);
    }
    uint32_t fontId = 0;
    WriteFontId(line, list->GetFontId(&fontId), fontId);
    uint32_t device = 0, dark = 0;
    for (uint32_t i = 0; i < std::size(kListColors); ++i)
        if (list->GetDeviceColor(i, &device)) line.DeviceColor(kListColors[i].key, device);
    if (list->GetHighlightColor(&device)) line.DeviceColor("highlightcolor", device);
    // The getter fills two colours, which go out under a single key in the order in which
    // ApplyListBox reads its two triples.
    if (list->GetFrameColors(&device, &dark)) {
        const uint32_t frame[2] = {device, dark};
        line.DeviceColors("outlinecolor", frame, 2);
    }
    line.YesNo("sunken", list->GetSunken());
    line.YesNo("outline", list->GetOutline());
    int8_t x = 0, y = 0;
    if (list->GetScrollbarGutters(&x, &y)) line.Pair("scrollbargutters", x, y);
    if (list->GetGutters(&x, &y)) line.Pair("gutters", x, y);
    line.YesNo("sort", list->IsSorted());
    line.YesNo("drop", list->GetDropMode());
    line.Dec("initselection", list->GetSelection());
    // Items are written in the list's present order, so the selection index written just above
    // refers to the lines that follow it.
    for (int32_t i = 0; i < list->GetItemCount(); ++i) {
        cKRString text;
        if (list->GetItem(i, &text, nullptr)) line.Text("listelement", std::string_view(text.Data(), text.Length()));
    }
    line.AutoFit();
}

// --- combo box --------------------------------------------------------------------------

bool ApplyCombo(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    // Pass 1 sets the font, the arrow image and the spacing. The other pass sets the colours,
    // makes the box editable and adds the items; note that the list box has its colours in pass 1
    // instead.
    auto combo = Query<cIKRWinCombo>(window);
    if (!combo) return true;
    if (pass == 1) {
        uint32_t fontId = 0;
        if (ReadFont(window, attributes, kFont, 0, fontId) == eFontGiven::kId) combo->SetFontId(fontId);
        if (auto image = ReadImage(window, attributes, kComboArrowImage, 0, 0, false)) {
            cKRRect rect;
            // A missing rectangle is passed as a null pointer, not as a zero rectangle as for the
            // scroll images of the text edit.
            const bool hasRect = KRWinScriptReadRect(attributes, kComboArrowRect, rect);
            combo->SetDropArrowImage(image.Get(), hasRect ? &rect : nullptr);
        }
        uint32_t number = 0;
        if (KRWinScriptReadNumber(attributes, kButtonGutter, number)) combo->SetButtonGutter(int8_t(number));
        int32_t x = 0, y = 0;
        if (KRWinScriptReadPair(attributes, kGutters, x, y)) combo->SetGutters(int8_t(x), int8_t(y));
        return true;
    }
    uint32_t device = 0;
    for (uint32_t i = 0; i < std::size(kListColors); ++i)
        if (ReadDeviceColor(window, attributes, kListColors[i].keyword, device)) combo->SetDeviceColor(i, device);
    if (ReadDeviceColor(window, attributes, kHighlightColor, device)) combo->SetHighlightColor(device);
    if (ReadDeviceColor(window, attributes, kOutlineColor, device)) combo->SetOutlineColor(device);
    if (ReadDeviceColor(window, attributes, kComboArrowColor, device)) combo->SetDropColor(device);
    bool on = false;
    if (ReadOnlyOne(attributes, kEditable, on) && on) combo->SetEditable(true);
    for (const cKRString& item : ReadAllTexts(attributes, kListElement))
        combo->InsertItem(item.CStr(), cIKRWinCombo::kAtEnd, 0);
    uint32_t number = 0;
    // Must follow the insertion of the items, since the number is an index into them.
    if (KRWinScriptReadNumber(attributes, kInitSelection, number)) combo->SetSelection(int32_t(number), true);
    return true;
}

void WriteCombo(cKRWinScriptLine& line) {
    auto combo = Query<cIKRWinCombo>(line.Window());
    if (!combo) return;
    uint32_t fontId = 0;
    WriteFontId(line, combo->GetFontId(&fontId), fontId);
    uint32_t device = 0;
    for (uint32_t i = 0; i < std::size(kListColors); ++i)
        if (combo->GetDeviceColor(i, &device)) line.DeviceColor(kListColors[i].key, device);
    if (combo->GetHighlightColor(&device)) line.DeviceColor("highlightcolor", device);
    line.YesNo("editable", combo->IsEditable());
    if (combo->GetOutlineColor(&device)) line.DeviceColor("outlinecolor", device);
    line.Dec("initselection", combo->GetSelectionIndex());
    line.RecordedImageKey("combodownarrowimage", 0);
    cITovBuffer* image = nullptr;
    cKRRect rect;
    if (combo->GetDropArrowImage(&image, &rect)) {
        // Only the rectangle is wanted here, so the image reference received with it is given back
        // at once.
        if (image) image->Release();
        line.Rect("combodownarrowrect", rect);
    }
    if (combo->GetDropColor(&device)) line.DeviceColor("combodowncolor", device);
    int8_t gutter = 0, x = 0, y = 0;
    if (combo->GetButtonGutter(&gutter)) line.Dec("buttongutter", gutter);
    if (combo->GetGutters(&x, &y)) line.Pair("gutters", x, y);
    // Starts at 0 so that no items are written if the count is not filled in.
    int32_t count = 0;
    combo->GetItemCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        cKRString text;
        if (combo->GetItemText(i, &text)) line.Text("listelement", std::string_view(text.Data(), text.Length()));
    }
}

// --- outline ----------------------------------------------------------------------------

bool ApplyOutline(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    // Works in pass 1 only. Style words are combined as for the flat rectangle, and node texts are
    // collected into one polygon that is set in a single call.
    auto outline = Query<cIKRWinOutline>(window);
    if (!outline || pass != 1) return true;
    constexpr struct {
        uint32_t word;
        uint32_t bit;
    } kStyles[] = {{kWordFlat, kKROutlineFlat}, {kWordSunken, kKROutlineSunken}, {kWordRaised, kKROutlineRaised},
                   {kWordFill, kKROutlineFill}};
    uint32_t style = 0;
    for (const sKRMarkupAttribute& attribute : attributes) {
        if (attribute.number != kStyle || !attribute.value || attribute.value->GetType() != kKRVariantUint32) continue;
        for (const auto& entry : kStyles)
            if (entry.word == attribute.value->GetUint32()) style |= entry.bit;
    }
    // With no matching style word the present style stays.
    if (style) outline->SetStyle(style);
    sKRWinScriptColor color;
    if (KRWinScriptReadColor(attributes, kColorDark, color))
        outline->SetColorRGB(kKROutlineDarkColor, color.red, color.green, color.blue);
    if (KRWinScriptReadColor(attributes, kColorLight, color))
        outline->SetColorRGB(kKROutlineLightColor, color.red, color.green, color.blue);
    std::vector<cKROutlinePoint> points;
    for (const cKRString& text : ReadAllTexts(attributes, kNode)) {
        if (points.size() == kMaxOutlineNodes) break;
        int32_t xy[2];
        ScanString(text, "(%d,%d)", xy, 2);
        points.push_back({xy[0], xy[1]});
    }
    // A script without nodes leaves the polygon as it is.
    if (!points.empty()) outline->SetPolygon(int32_t(points.size()), points.data(), true, true);
    return true;
}

void WriteOutline(cKRWinScriptLine& line) {
    auto outline = Query<cIKRWinOutline>(line.Window());
    if (!outline) return;
    uint8_t red = 0, green = 0, blue = 0;
    outline->GetColorRGB(kKROutlineDarkColor, &red, &green, &blue);
    line.Color("colordark", uint32_t(red) << 16 | uint32_t(green) << 8 | blue);
    outline->GetColorRGB(kKROutlineLightColor, &red, &green, &blue);
    line.Color("colorlight", uint32_t(red) << 16 | uint32_t(green) << 8 | blue);
    constexpr struct {
        uint32_t bit;
        const char* word;
    } kStyleWords[] = {{kKROutlineFlat, "flat"}, {kKROutlineSunken, "sunken"}, {kKROutlineRaised, "raised"},
                       {kKROutlineFill, "fill"}};
    const uint32_t style = outline->GetStyle();
    for (const auto& entry : kStyleWords)
        if (style & entry.bit) line.Word("style", entry.word);
    const int32_t count = outline->GetPointCount();
    // Checked before the count becomes a vector size: a negative number converted to size_t would
    // ask for an enormous allocation. The colours and style words are already out at this point,
    // so returning here leaves out just the nodes.
    if (count <= 0 || count > 4096) return;
    std::vector<cKROutlinePoint> points(static_cast<size_t>(count));
    if (!outline->GetPoints(points.data(), count)) return;
    for (const cKROutlinePoint& point : points) line.Pair("node", point.x, point.y);
}

}  // namespace

// Registers an applier and a writer under the interface id of each class. An applier is given the
// window, its attributes and a pass number; it queries the window for its own interface and
// returns true even when there is nothing for it to do. The writer goes the other way, from the
// live control to script lines. The two have to agree on keywords, index orders and record keys,
// or a written script will not read back to the same control.
void KRWinScriptInstallBasicControls() {
    constexpr struct {
        uint32_t iid;
        tKRWinScriptApplier applier;
        tKRWinScriptClassWriter writer;
    } kClasses[] = {
        {cIKRWinFlatRect::kIID, &ApplyFlatRect, &WriteFlatRect}, {cIKRWinText::kIID, &ApplyText, &WriteText},
        {cIKRWinTextEdit::kIID, &ApplyTextEdit, &WriteTextEdit}, {cIKRWinListBox::kIID, &ApplyListBox, &WriteListBox},
        {cIKRWinCombo::kIID, &ApplyCombo, &WriteCombo},          {cIKRWinOutline::kIID, &ApplyOutline, &WriteOutline},
    };
    for (const auto& entry : kClasses) {
        KRWinScriptSetApplier(entry.iid, entry.applier);
        KRWinScriptSetClassWriter(entry.iid, entry.writer);
    }
}
