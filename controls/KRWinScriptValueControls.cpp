// Layout-script property applications and writers of the button, the image window, the
// slider, both scroll bars, the line input, the spinner, the text ticker and the folders.
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinBMP.h"
#include "controls/IKRWinFolders.h"
#include "controls/IKRWinLineInput.h"
#include "controls/IKRWinScrollbar2.h"
#include "controls/IKRWinSlider.h"
#include "controls/IKRWinSpinner.h"
#include "controls/IKRWinTextTicker.h"
#include "controls/KRWinScriptControls.h"
#include "fonts/IKRFont.h"
#include "framework/text/KRString.h"
#include "windows/IKRWinBtn.h"
#include "windows/layout/KRWinKeywords.h"
#include "windows/layout/KRWinScriptResources.h"
#include "windows/layout/KRWinScriptValues.h"
#include "windows/layout/KRWinScriptWriter.h"

#include <algorithm>
#include <iterator>

using namespace krscript;

namespace {

// Some of these numbers name a property and others are words that appear as a property's value.
// kToggle is both: a flag of its own in kButtonFlags and a style word in ButtonStyle. The three
// numbers after kColorOutlineL are in use as well, because ApplySpinner adds the side to it and so
// reads 0x1007 to 0x100a.
enum : uint32_t {
    kFont = 0xf000, kBkgColor = 0xf001, kForeColor = 0xf002, kNotify = 0xf003, kGutters = 0xf004,
    kStyle = 0xf005, kWordLeft = 0xf006, kWordRight = 0xf007, kWordCenter = 0xf008, kWordNormal = 0xf00a,
    kFill = 0xf00d, kColorFontNormal = 0xf00f, kColorFontDisabled = 0xf010, kColorFontHilited = 0xf011,
    kColorFontNormalBkg = 0xf012, kColorFontDisabledBkg = 0xf013, kColorFontHilitedBkg = 0xf014,
    kAlign = 0xf015, kImage = 0xf016, kImageRect = 0xf018, kOutline = 0xf019,
    kEditable = 0x400, kInitValue = 0x40b, kListElement = 0x502,
    kToggle = 0xa00, kTriggerOnDown = 0xa01, kShowCaption = 0xa02, kAutoSize = 0xa03, kWrapCaption = 0xa04,
    kShiftCaption = 0xa05, kTips = 0xa06, kTipsDelay = 0xa07, kTipsTimeout = 0xa08, kWordLabel = 0xa09,
    kWordStandard = 0xa0a, kWordStandardFixed = 0xa0b, kWordToggleBtn = 0xa0c, kWordToggleBtnFixed = 0xa0d,
    kWordCheckBox = 0xa0e, kWordRadioBtn = 0xa0f, kTipText = 0xa10, kTipOffsets = 0xa11, kTipRes = 0xa12,
    kTipFlag = 0xa18, kClickSound = 0xa19, kUpSound = 0xa1a, kWordRadioCheck = 0xa1b,
    kAlpha = 0xb00, kTransparentBkg = 0xb01, kEdgeImage = 0xb02,
    kMinMaxValue = 0xc00, kDirection = 0xc01, kWordVertical = 0xc03,
    kPageSize = 0xd00, kLineSize = 0xd01, kLinePageCount = 0xd02,
    kFilled = 0xe00, kWordOutline3D = 0xe01, kWordOutline3DEx = 0xe02, kColorLT = 0xe03, kColorRB = 0xe04,
    kColorLTInside = 0xe05, kColorRBInside = 0xe06, kFillColorHilite = 0xe07, kFillAlphaHilite = 0xe08,
    kCaretPos = 0xe09, kCharLimit = 0xe0a, kSelection = 0xe0b,
    kDigits = 0x1000, kAutoNumber = 0x1001, kAutoNumberComma = 0x1002, kAutoNumberCurrency = 0x1003,
    kMinMax = 0x1004, kStepSize = 0x1005, kColorOutline = 0x1006, kColorOutlineL = 0x1007,
    kSpeed = 0x1200, kFrequency = 0x1201, kMessage = 0x1202,
    kOrientation = 0x1700, kValue = 0x1701, kMinValue = 0x1702, kMaxValue = 0x1703, kVisibleRange = 0x1704,
    kPageOverlap = 0x1705, kIncrement = 0x1706, kArrowsImage = 0x1707, kContainerImage = 0x1708,
    kThumbImage = 0x1709,
};

// Recorded keys.
constexpr uint32_t kButtonImageKey = 0x2b343bec, kButtonTipKey = 0x2b340ffe, kClickSoundKey = 0x0a5be39d,
                   kUpSoundKey = 0x4a5be2f8, kBMPImageKey = 0xab428c5d, kSliderImageKey = 0x6b4bcbd4,
                   kArrowsImageKey = 0x0bfa11d7, kContainerImageKey = 0x6bfa11e1, kThumbImageKey = 0x0bfa11e2,
                   kSpinnerImageKey = 0x8bd1333a, kFoldersImageKey = 0x2b4e9920;
// Scripts give alpha as a whole number up to 255, the controls take a fraction. This is the factor
// between them, so 255 stands for 1.0.
constexpr uint32_t kMaxAlpha = 255;
// The tip flags a button gets when the script does not give a number for them.
constexpr uint32_t kNoTipFlag = 0x1000000;
// The colours of ticker messages that come before the first colour attribute.
constexpr uint32_t kTickerStartTextColor = 0xffffffff, kTickerStartBackColor = 0;

// The image must not be null; both callers have tested it. Right and bottom are the width and
// height themselves, so an image of 64 by 16 gives {0, 0, 64, 16}.
cKRRect WholeImage(cITovBuffer* image) { return {0, 0, image->GetWidth(), image->GetHeight()}; }

// The font of a font rule for the controls that take a font object: an id gives the
// control manager's font, a name the font registered under it (only where named), neither
// the font named "main9".
cIKRFont* FontOf(eFontGiven given, uint32_t id, cIKRWin* window, bool byName) {
    // The name is looked up in record 0 only, so the caller must have called ReadFont with n 0 on
    // the same window first; that call stores the name found here. All callers in these controls
    // do so.
    switch (given) {
        case eFontGiven::kId: return KRWinScriptSharedFont(id);
        case eFontGiven::kName: {
            // Callers that pass false take no fonts by name and do not call this for kName, so
            // this line only guards that rule.
            if (!byName) return nullptr;
            cKRString name;
            return KRWinScriptGetRecordedFont(window, name, 0) ? KRWinScriptSharedFont(KRWinScriptFindFontNameId(name.CStr()))
                                                               : nullptr;
        }
        case eFontGiven::kNone: break;
    }
    return DefaultMain9Font();
}

// "gutters" as a text: one comma a pair, three commas a rectangle, anything else nothing.
int32_t ReadGutters(const tKRMarkupAttributeList& attributes, int32_t* values) {
    cKRString text;
    if (!KRWinScriptReadText(attributes, kGutters, text)) return 0;
    // The number of commas picks the format before anything is scanned: "(4,2)" has one and
    // answers 2, "(4,2,4,2)" has three and answers 4. values must have room for four numbers, and
    // its content counts only when the answer is not 0.
    const int32_t commas = int32_t(std::count(text.CStr(), text.CStr() + text.Length(), ','));
    // A scan that finds fewer numbers than the commas promise answers 0, so half-read gutters are
    // not applied.
    if (commas == 1) return ScanString(text, "(%d,%d)", values, 2) == 2 ? 2 : 0;
    if (commas == 3) return ScanString(text, "(%d,%d,%d,%d)", values, 4) == 4 ? 4 : 0;
    return 0;
}

// Alpha numbers above 255 count as 255.
float ReadAlpha(uint32_t value) { return float(std::min(value, kMaxAlpha)) / float(kMaxAlpha); }
// The way back from ReadAlpha. The fraction is cut off, not rounded: 0.5 times 255 is 127.5 and
// gives 127. The mask keeps the result within one byte.
int32_t AlphaByte(float alpha) { return int32_t(uint32_t(alpha * float(kMaxAlpha)) & 0xff); }

// --- button -----------------------------------------------------------------------------

constexpr struct {
    uint32_t keyword;
    uint32_t bit;
    bool inverted;  // these bits switch something off
} kButtonFlags[] = {
    {kToggle, kKRBtnFlagToggled, false},         {kTriggerOnDown, kKRBtnFlagTriggerOnDown, false},
    {kShowCaption, kKRBtnFlagShowCaption, false}, {kAutoSize, kKRBtnFlagAutoSize, false},
    {kWrapCaption, kKRBtnFlagWrapCaption, false}, {kShiftCaption, kKRBtnFlagShiftCaption, false},
    {kTips, kKRBtnFlagTips, false},              {kFill, kKRBtnFlagNoFill, true},
    {kTipsDelay, kKRBtnFlagTipDelayOff, true},   {kTipsTimeout, kKRBtnFlagTipTimeoutOff, true},
};

// Several words end in one style: the fixed forms count like the plain ones, and check box, radio
// button and radio check share a style. The writer has one word for each style, so the exact word
// of the script does not survive. A missing keyword and an unknown word both give kKRBtnStyleNone.
int32_t ButtonStyle(const tKRMarkupAttributeList& attributes) {
    uint32_t word = 0;
    if (!KRWinScriptReadNumber(attributes, kStyle, word)) return kKRBtnStyleNone;
    switch (word) {
        case kToggle:
        case kWordToggleBtn:
        case kWordToggleBtnFixed: return kKRBtnStyleToggle;
        case kWordLabel: return kKRBtnStyleLabel;
        case kWordStandard:
        case kWordStandardFixed: return kKRBtnStyleStandard;
        case kWordCheckBox:
        case kWordRadioBtn:
        case kWordRadioCheck: return kKRBtnStyleCheckBox;
        default: return kKRBtnStyleNone;
    }
}

constexpr struct {
    uint32_t keyword;
    const char* key;
    // The button's own colour number. A background follows directly on its text colour: 0 and 1
    // for normal, 2 and 3 for hilited, 4 and 5 for disabled. The rows are in another order, so the
    // position in the table must not be used as the number.
    int32_t index;
} kButtonColors[] = {
    {kColorFontNormal, "colorfontnormal", 0},       {kColorFontDisabled, "colorfontdisabled", 4},
    {kColorFontHilited, "colorfonthilited", 2},     {kColorFontNormalBkg, "colorfontnormalbkg", 1},
    {kColorFontDisabledBkg, "colorfontdisabledbkg", 5}, {kColorFontHilitedBkg, "colorfonthilitedbkg", 3},
};

void ApplyButtonSound(cIKRWin* window, cIKRWinBtn* button, const tKRMarkupAttributeList& attributes,
                      uint32_t keyword, uint32_t property, int32_t slot) {
    int32_t parts[2];
    // A missing sound is not simply passed over: the slot is set to 0. Only a missing text counts
    // as missing; an incomplete key goes on with 0 for the numbers that were not read.
    if (ScanText(attributes, keyword, "{%x,%x}", parts, 2) < 0) {
        button->SetSound(slot, 0);
        return;
    }
    // Both numbers are recorded, while the button itself takes only the second one.
    KRWinScriptRecordPair(window, property, uint32_t(parts[0]), uint32_t(parts[1]));
    button->SetSound(slot, uint32_t(parts[1]));
}

bool ApplyButton(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto button = Query<cIKRWinBtn>(window);
    if (!button) return true;
    bool on = false;
    // Pass 0 settles only the caption flag. Any other pass goes through all properties and sets
    // this flag again from the table.
    if (pass == 0) {
        if (ReadFlag(attributes, kShowCaption, on)) button->SetButtonFlag(kKRBtnFlagShowCaption, on);
        return true;
    }
    // For an inverted entry the bit is the opposite of the script's word. "fill" switched on gives
    // on != inverted as true != true, so kKRBtnFlagNoFill is cleared; switched off, it is set.
    for (const auto& flag : kButtonFlags)
        if (ReadFlag(attributes, flag.keyword, on)) button->SetButtonFlag(flag.bit, on != flag.inverted);
    // The style has no setter of its own here. It reaches the button as the first argument of
    // SetImage further down, whether or not there is an image.
    const int32_t style = ButtonStyle(attributes);
    uint32_t fontId = 0;
    const eFontGiven given = ReadFont(window, attributes, kFont, 0, fontId);
    // An id is handed over as a number. A name, or no font at all, has to be turned into a font
    // object first, and no font means the one named "main9".
    if (given == eFontGiven::kId)
        button->SetFontId(fontId);
    else
        button->SetFont(FontOf(given, fontId, window, true));
    uint32_t device = 0;
    for (const auto& entry : kButtonColors)
        if (ReadDeviceColor(window, attributes, entry.keyword, device)) button->SetDeviceColor(entry.index, device);
    int32_t gutters[4];
    const int32_t gutterCount = ReadGutters(attributes, gutters);
    if (gutterCount == 2) button->SetGutters2(gutters[0], gutters[1]);
    if (gutterCount == 4) button->SetGutters(gutters[0], gutters[1], gutters[2], gutters[3]);
    // A key with only one number is accepted, with 0 for the other. When no image comes back,
    // SetImage is still called with null, since otherwise the style would be lost.
    if (auto image = ReadImage(window, attributes, kImage, kButtonImageKey, 0, true)) {
        const cKRRect whole = WholeImage(image.Get());
        button->SetImage(style, image.Get(), &whole);
    } else {
        button->SetImage(style, nullptr, nullptr);
    }
    uint32_t word = 0;
    // The button counts center 0, left 1 and right 2, and kAlignWords in WriteButton follows that
    // order. The spinner uses other numbers for the same words, so the two must not be mixed.
    if (KRWinScriptReadNumber(attributes, kAlign, word)) {
        if (word == kWordLeft) button->SetAlign(1);
        if (word == kWordRight) button->SetAlign(2);
        if (word == kWordCenter) button->SetAlign(0);
    }
    cKRString text;
    if (KRWinScriptReadText(attributes, kTipText, text)) button->SetTipText(text.CStr());
    cKRResKey key;
    // This comes after the plain tip text, so a resource string that is found replaces it. The key
    // is recorded even when no string is found, which lets the writer still name it.
    if (KRWinScriptReadStringKey(attributes, kTipRes, key)) {
        if (KRWinScriptGetString(key.mGroup, key.mInstance, text)) button->SetTipText(text.CStr());
        KRWinScriptRecordKey(window, kButtonTipKey, key);
    }
    int32_t x = 0, y = 0;
    if (KRWinScriptReadPair(attributes, kTipOffsets, x, y)) button->SetTipOffsets(x, y);
    // Set on each run of this pass: a script without tip flags puts the start value back and does
    // not keep earlier flags.
    uint32_t tipFlags = kNoTipFlag;
    KRWinScriptReadNumber(attributes, kTipFlag, tipFlags);
    button->SetTipFlags(tipFlags);
    // Slot 0 is the click sound and slot 1 the up sound; WriteButton reads them back by the same
    // numbers.
    ApplyButtonSound(window, button.Get(), attributes, kClickSound, kClickSoundKey, 0);
    ApplyButtonSound(window, button.Get(), attributes, kUpSound, kUpSoundKey, 1);
    return true;
}

void WriteButton(cKRWinScriptLine& line) {
    auto button = Query<cIKRWinBtn>(line.Window());
    if (!button) return;
    line.RecordedKey("image", kButtonImageKey);
    cKRString recorded;
    uint32_t fontId = 0;
    // A recorded font goes first. Only when nothing is recorded does the writer ask the button for
    // its id, and it leaves the key out when the button has none to give.
    if (KRWinScriptGetRecordedFont(line.Window(), recorded, 0))
        line.RecordedFont("font", 0);
    else if (button->GetFontId(&fontId))
        line.Hex("font", fontId);
    uint32_t device = 0;
    for (const auto& entry : kButtonColors)
        if (button->GetDeviceColor(entry.index, &device)) line.DeviceColor(entry.key, device);
    line.OnOff("toggle", button->IsFlag(kKRBtnFlagToggled));
    line.OnOff("triggerondown", button->IsFlag(kKRBtnFlagTriggerOnDown));
    line.YesNo("showcaption", button->IsFlag(kKRBtnFlagShowCaption));
    // The bits that switch something off are turned round again here, as they were on applying: a
    // clear kKRBtnFlagNoFill writes "fill" as yes. The two tip timing keys below work alike.
    line.YesNo("fill", !button->IsFlag(kKRBtnFlagNoFill));
    line.YesNo("autosize", button->IsFlag(kKRBtnFlagAutoSize));
    line.YesNo("wrapcaption", button->IsFlag(kKRBtnFlagWrapCaption));
    line.YesNo("shiftcaption", button->IsFlag(kKRBtnFlagShiftCaption));
    line.YesNo("tips", button->IsFlag(kKRBtnFlagTips));
    line.YesNo("tipsdelay", !button->IsFlag(kKRBtnFlagTipDelayOff));
    line.YesNo("tipstimeout", !button->IsFlag(kKRBtnFlagTipTimeoutOff));
    // The index is the button's style number. Entry 0 has no word, and the test for style > 0
    // keeps that null pointer from reaching Word.
    constexpr const char* kStyleWords[] = {nullptr, "label", "standard", "toggle", "radiocheck"};
    const int32_t style = button->GetStyle();
    if (style > 0 && style < int32_t(std::size(kStyleWords))) line.Word("style", kStyleWords[style]);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    button->GetGutters(&left, &top, &right, &bottom);
    // Written as a rectangle even when the script gave only a pair; ReadGutters takes both forms.
    line.Rect("gutters", left, top, right, bottom);
    cKRString tip;
    if (button->GetTipText(&tip) && tip.Length() > 0) line.Text("tiptext", std::string_view(tip.Data(), tip.Length()));
    cKRResKey key;
    // A recorded key of two zeros is treated like no key and is not written.
    if (KRWinScriptGetRecordedKey(line.Window(), kButtonTipKey, key) && (key.mGroup || key.mInstance))
        line.Key("tipres", key.mGroup, key.mInstance);
    int32_t x = 0, y = 0;
    button->GetTipOffsets(&x, &y);
    // Offsets of 0 and 0 are left out. If just one of them is 0, both are written.
    if (x || y) line.Pair("tipoffsets", x, y);
    uint32_t tipFlags = 0;
    button->GetTipFlags(&tipFlags);
    line.Hex("tipflag", tipFlags);
    constexpr const char* kAlignWords[] = {"center", "left", "right"};
    int32_t align = 0;
    if (button->GetAlign(&align) && align >= 0 && align < int32_t(std::size(kAlignWords)))
        line.Word("align", kAlignWords[align]);
    // A slot without a sound writes nothing, which matches ApplyButtonSound: on reading, the
    // missing keyword sets the slot to 0 again.
    if (uint32_t sound = button->GetSound(0)) line.Key("btnclicksnd", 0, sound);
    if (uint32_t sound = button->GetSound(1)) line.Key("btnupsnd", 0, sound);
}

// --- image window -----------------------------------------------------------------------

bool ApplyBMP(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto bmp = Query<cIKRWinBMP>(window);
    if (!bmp) return true;
    // The image rectangle belongs to pass 0, before the image itself. Its style bit follows
    // whether a rectangle was read, so a script without one clears the bit and does not leave an
    // old rectangle in force.
    if (pass == 0) {
        cKRRect rect;
        const bool hasRect = KRWinScriptReadRect(attributes, kImageRect, rect);
        if (hasRect) bmp->SetImageRect(&rect);
        bmp->SetStyleBits(kKRWinBMPImageRect, hasRect);
        return true;
    }
    uint32_t number = 0;
    // The first argument marks the alpha as given. WriteBMP gets the mark back from GetAlpha and
    // writes the number only when it is set. A script value of 128 becomes about 0.502, and 300
    // counts as 255 and becomes 1.0.
    if (KRWinScriptReadNumber(attributes, kAlpha, number)) bmp->SetAlpha(true, ReadAlpha(number));
    bool on = false;
    if (ReadFlag(attributes, kNotify, on)) bmp->SetStyleBits(kKRWinBMPNotify, on);
    if (ReadFlag(attributes, kTransparentBkg, on)) bmp->SetStyleBits(kKRWinBMPTransparentBkg, on);
    if (ReadFlag(attributes, kEdgeImage, on)) bmp->SetStyleBits(kKRWinBMPEdgeImage, on);
    if (auto image = ReadImage(window, attributes, kImage, kBMPImageKey, 0, true)) {
        bmp->SetImage(image.Get());
        // The window takes the size of its image, which replaces any size set earlier. Without an
        // image the size is left alone.
        window->SetSize(image->GetWidth(), image->GetHeight());
    }
    return true;
}

void WriteBMP(cKRWinScriptLine& line) {
    auto bmp = Query<cIKRWinBMP>(line.Window());
    if (!bmp) return;
    line.RecordedKey("image", kBMPImageKey);
    // The bit, not the rectangle's content, decides whether the key is written, just as ApplyBMP
    // sets it.
    if (bmp->HasStyle(kKRWinBMPImageRect)) {
        cKRRect rect;
        bmp->GetImageRect(&rect);
        line.Rect("imagerect", rect);
    }
    line.YesNo("notify", bmp->HasStyle(kKRWinBMPNotify));
    line.YesNo("transparentbkg", bmp->HasStyle(kKRWinBMPTransparentBkg));
    line.YesNo("edgeimage", bmp->HasStyle(kKRWinBMPEdgeImage));
    bool given = false;
    float alpha = 0;
    bmp->GetAlpha(&given, &alpha);
    if (given) line.Dec("alpha", AlphaByte(alpha));
}

// --- slider and scroll bar --------------------------------------------------------------

// "minmaxvalue" with the numbers put in order.
bool ReadRange(const tKRMarkupAttributeList& attributes, int32_t& minimum, int32_t& maximum) {
    if (!KRWinScriptReadPair(attributes, kMinMaxValue, minimum, maximum)) return false;
    // A script that gives 100 and 0 yields the minimum 0 and the maximum 100. The spinner reads
    // its own property without this step, so its numbers stay in the order given.
    if (maximum < minimum) std::swap(minimum, maximum);
    return true;
}

bool ReadDirection(const tKRMarkupAttributeList& attributes, int32_t& direction) {
    uint32_t word = 0;
    if (!KRWinScriptReadNumber(attributes, kDirection, word)) return false;
    // Any word other than vertical counts as horizontal. The slider's constants also serve the
    // plain scroll bar, which uses this function too; the scroll bar with images has its own
    // constants.
    direction = word == kWordVertical ? cIKRWinSlider::kVertical : cIKRWinSlider::kHorizontal;
    return true;
}

// A direction that is neither of the two writes no key.
void WriteDirection(cKRWinScriptLine& line, int32_t direction) {
    if (direction == cIKRWinSlider::kVertical) line.Word("direction", "vertical");
    if (direction == cIKRWinSlider::kHorizontal) line.Word("direction", "horizontal");
}

bool ApplySlider(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto slider = Query<cIKRWinSlider>(window);
    if (!slider) return true;
    uint32_t number = 0;
    if (pass == 0) {
        if (KRWinScriptReadNumber(attributes, kInitValue, number)) slider->SetValue(int32_t(number));
        return true;
    }
    int32_t minimum = 0, maximum = 0, direction = 0;
    if (ReadRange(attributes, minimum, maximum)) {
        slider->SetMax(maximum);
        slider->SetMin(minimum);
    }
    if (ReadDirection(attributes, direction)) slider->SetDirection(direction);
    // A key needs both numbers here. It is recorded under kSliderImageKey, the property that the
    // plain scroll bar uses for its image as well.
    if (auto image = ReadImage(window, attributes, kImage, kSliderImageKey, 0, false)) {
        cKRRect rect;
        const bool hasRect = KRWinScriptReadRect(attributes, kImageRect, rect);
        // Without a rectangle the slider is given null. ApplyScrollbar differs here and hands over
        // the whole image's rectangle.
        slider->SetImage(image.Get(), hasRect ? &rect : nullptr);
    }
    return true;
}

void WriteSlider(cKRWinScriptLine& line) {
    auto slider = Query<cIKRWinSlider>(line.Window());
    if (!slider) return;
    line.Pair("minmaxvalue", slider->GetMin(), slider->GetMax());
    int32_t direction = 0;
    if (slider->GetDirection(&direction)) WriteDirection(line, direction);
    line.RecordedKey("image", kSliderImageKey);
    line.Dec("initvalue", slider->GetValue());
}

bool ApplyScrollbar(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto bar = Query<cIKRWinScrollbar>(window);
    if (!bar) return true;
    uint32_t number = 0;
    if (pass == 0) {
        if (KRWinScriptReadNumber(attributes, kInitValue, number)) bar->SetValue(int32_t(number));
        return true;
    }
    int32_t minimum = 0, maximum = 0, direction = 0;
    if (ReadRange(attributes, minimum, maximum)) bar->SetMinMax(minimum, maximum);
    if (ReadDirection(attributes, direction)) bar->SetDirection(direction);
    if (KRWinScriptReadNumber(attributes, kPageSize, number)) bar->SetPageSize(int32_t(number));
    if (KRWinScriptReadNumber(attributes, kLineSize, number)) bar->SetLineSize(int32_t(number));
    int32_t lines = 0, pages = 0;
    // The pair holds the lines first and the pages second. WriteScrollbar keeps the same order.
    if (KRWinScriptReadPair(attributes, kLinePageCount, lines, pages)) bar->SetLinePageCount(uint32_t(lines), pages);
    if (auto image = ReadImage(window, attributes, kImage, kSliderImageKey, 0, false)) {
        // The rectangle starts as the whole image, and the result of the read below is not looked
        // at. A script without a rectangle can therefore still give SetImage a complete one.
        cKRRect rect = WholeImage(image.Get());
        KRWinScriptReadRect(attributes, kImageRect, rect);
        bar->SetImage(&rect, image.Get(), 0);
    }
    return true;
}

void WriteScrollbar(cKRWinScriptLine& line) {
    auto bar = Query<cIKRWinScrollbar>(line.Window());
    if (!bar) return;
    int32_t minimum = 0, maximum = 0;
    if (bar->GetMinMax(&minimum, &maximum)) line.Pair("minmaxvalue", minimum, maximum);
    WriteDirection(line, bar->GetDirection());
    line.Dec("pagesize", bar->GetPageSize());
    line.Dec("linesize", bar->GetLineSize());
    uint32_t lines = 0;
    int32_t pages = 0;
    bar->GetLinePageCount(&lines, &pages);
    line.Pair("linepagecount", int32_t(lines), pages);
    line.RecordedKey("image", kSliderImageKey);
    line.Dec("initvalue", bar->GetValue());
}

// --- scroll bar with images -------------------------------------------------------------

using tScrollbar2ImageSetter = bool (cIKRWinScrollbar2::*)(cITovBuffer*);
using tScrollbar2ImageGetter = cITovBuffer* (cIKRWinScrollbar2::*)();
// Applier and writer loop over the same rows, so a further image needs only one more row with its
// keyword, key text, record property, setter and getter.
constexpr struct {
    uint32_t keyword;
    const char* key;
    uint32_t property;
    tScrollbar2ImageSetter set;
    // Used only to see whether an image is set, before a missing keyword clears it.
    tScrollbar2ImageGetter get;
} kScrollbar2Images[] = {
    {kArrowsImage, "arrowsimage", kArrowsImageKey, &cIKRWinScrollbar2::SetArrowsImage,
     &cIKRWinScrollbar2::GetArrowsImage},
    {kContainerImage, "containerimage", kContainerImageKey, &cIKRWinScrollbar2::SetContainerImage,
     &cIKRWinScrollbar2::GetContainerImage},
    {kThumbImage, "thumbimage", kThumbImageKey, &cIKRWinScrollbar2::SetThumbImage, &cIKRWinScrollbar2::GetThumbImage},
};

bool ApplyScrollbar2(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto bar = Query<cIKRWinScrollbar2>(window);
    // This bar has no work in pass 0: range, value and images all wait for pass 1.
    if (!bar || pass != 1) return true;
    uint32_t number = 0;
    if (KRWinScriptReadNumber(attributes, kOrientation, number))
        bar->SetOrientation(number == kWordVertical ? cIKRWinScrollbar2::kVertical : cIKRWinScrollbar2::kHorizontal);
    if (KRWinScriptReadNumber(attributes, kMinValue, number)) bar->SetMin(int32_t(number), true);
    if (KRWinScriptReadNumber(attributes, kMaxValue, number)) bar->SetMax(int32_t(number), true);
    if (KRWinScriptReadNumber(attributes, kVisibleRange, number)) bar->SetVisibleRange(int32_t(number), true);
    if (KRWinScriptReadNumber(attributes, kPageOverlap, number)) bar->SetPageOverlap(int32_t(number));
    if (KRWinScriptReadNumber(attributes, kIncrement, number)) bar->SetIncrement(int32_t(number));
    // The value last: set before its range it would be clamped to the default range.
    if (KRWinScriptReadNumber(attributes, kValue, number)) bar->SetValue(int32_t(number), false);
    for (const auto& entry : kScrollbar2Images) {
        if (!KRWinScriptHas(attributes, entry.keyword)) {
            // Without the keyword the bar has no such image; one it has none of stays untouched.
            if ((bar.Get()->*entry.get)()) (bar.Get()->*entry.set)(nullptr);
            continue;
        }
        cKRResKey key;
        // A keyword that is present but does not give a full key leaves the bar's image as it is.
        // That differs from a missing keyword, which takes the image away.
        if (!KRWinScriptReadFullImageKey(attributes, entry.keyword, key)) continue;
        // Recorded before the image is looked up. If the lookup finds nothing, the bar keeps what
        // it had, but the writer can still give the script's key back.
        KRWinScriptRecordKey(window, entry.property, key);
        cKRAutoRef<cITovBuffer> image;
        image.Adopt(KRWinScriptGetImage(key.mType, key.mGroup, key.mInstance));
        if (image) (bar.Get()->*entry.set)(image.Get());
    }
    return true;
}

void WriteScrollbar2(cKRWinScriptLine& line) {
    auto bar = Query<cIKRWinScrollbar2>(line.Window());
    if (!bar) return;
    uint8_t orientation = 0;
    bar->GetOrientation(&orientation);
    // Any orientation other than 0 is written as vertical.
    line.Word("orientation", orientation != 0 ? "vertical" : "horizontal");
    using tGetter = bool (cIKRWinScrollbar2::*)(int32_t*);
    // The getters share one signature, so a table can pair each with its key. One that answers
    // false leaves its key out. The value stands last, in line with the order in which
    // ApplyScrollbar2 sets things.
    constexpr struct {
        const char* key;
        tGetter get;
    } kValues[] = {{"minvalue", &cIKRWinScrollbar2::GetMin},           {"maxvalue", &cIKRWinScrollbar2::GetMax},
                   {"visiblerange", &cIKRWinScrollbar2::GetVisibleRange}, {"pageoverlap", &cIKRWinScrollbar2::GetPageOverlap},
                   {"increment", &cIKRWinScrollbar2::GetIncrement},    {"value", &cIKRWinScrollbar2::GetValue}};
    for (const auto& entry : kValues) {
        int32_t value = 0;
        if ((bar.Get()->*entry.get)(&value)) line.Dec(entry.key, value);
    }
    for (const auto& entry : kScrollbar2Images) {
        cKRResKey key;
        // The key comes from the record, not from the bar, because the bar gives back only the
        // image and not the key it was found by. The type is written along with the two numbers.
        if (KRWinScriptGetRecordedKey(line.Window(), entry.property, key))
            line.FullKey(entry.key, key.mType, key.mGroup, key.mInstance);
    }
}

// --- line input -------------------------------------------------------------------------

constexpr struct {
    // In both tables below, the position of a row is the colour number handed to the input:
    // kLineTextColors for SetColor and kLineFrameColors for SetOutlineColor. Moving a row would
    // change which colour a keyword sets.
    uint32_t keyword;
    const char* key;
} kLineTextColors[] = {{kColorFontNormal, "colorfontnormal"},
                       {kColorFontDisabled, "colorfontdisabled"},
                       {kColorFontHilited, "colorfonthilited"}},
  kLineFrameColors[] = {{kColorLT, "colorLT"}, {kColorRB, "colorRB"}, {kColorLTInside, "colorLTinside"},
                        {kColorRBInside, "colorRBinside"}};

bool ApplyLineInput(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto input = Query<cIKRWinLineInput>(window);
    if (!input) return true;
    uint32_t number = 0;
    bool on = false;
    // Pass 0 sets the editing state, meaning caret, editable flag, character limit and selection.
    // The look follows in the other pass.
    if (pass == 0) {
        if (KRWinScriptReadNumber(attributes, kCaretPos, number)) input->SetCaret(int32_t(number));
        if (ReadFlag(attributes, kEditable, on)) input->SetEditable(on);
        if (KRWinScriptReadNumber(attributes, kCharLimit, number)) input->SetCharLimit(int32_t(number));
        int32_t a = 0, b = 0;
        // The script gives a start and an end, while the input takes a start and a length. A pair
        // of 3 and 8 becomes SetSelection(3, 5).
        if (KRWinScriptReadPair(attributes, kSelection, a, b)) input->SetSelection(a, b - a);
        return true;
    }
    uint32_t fontId = 0;
    const eFontGiven given = ReadFont(window, attributes, kFont, 0, fontId);
    // Called for each outcome of ReadFont: an id, a name, or no font, which stands for "main9". A
    // script without a font thus replaces one set earlier.
    input->SetFont(FontOf(given, fontId, window, true));
    uint32_t device = 0;
    for (uint32_t i = 0; i < std::size(kLineTextColors); ++i)
        if (ReadDeviceColor(window, attributes, kLineTextColors[i].keyword, device)) input->SetColor(i, device);
    for (uint32_t i = 0; i < std::size(kLineFrameColors); ++i)
        if (ReadDeviceColor(window, attributes, kLineFrameColors[i].keyword, device)) input->SetOutlineColor(i, device);
    if (ReadDeviceColor(window, attributes, kFillColorHilite, device)) input->SetHiliteColor(device);
    if (KRWinScriptReadNumber(attributes, kFillAlphaHilite, number)) input->SetHiliteAlpha(ReadAlpha(number));
    if (ReadFlag(attributes, kFilled, on)) input->SetFilled(on);
    // The three words set one mode each. With another word the outline mode stays as it is.
    if (KRWinScriptReadNumber(attributes, kStyle, number)) {
        if (number == kWordOutline3D) input->SetOutlineMode(kKRLineInputOutline3D);
        if (number == kWordOutline3DEx) input->SetOutlineMode(kKRLineInputOutline3DEx);
        if (number == kWordNormal) input->SetOutlineMode(kKRLineInputOutlineFlat);
    }
    int32_t gutters[4];
    const int32_t gutterCount = ReadGutters(attributes, gutters);
    // A pair is used for both sides: "(4,2)" becomes 4, 2, 4, 2 for left, top, right and bottom.
    // The input keeps one byte for each, so only numbers from 0 to 255 arrive unchanged.
    if (gutterCount == 2)
        input->SetGutters(uint8_t(gutters[0]), uint8_t(gutters[1]), uint8_t(gutters[0]), uint8_t(gutters[1]));
    if (gutterCount == 4)
        input->SetGutters(uint8_t(gutters[0]), uint8_t(gutters[1]), uint8_t(gutters[2]), uint8_t(gutters[3]));
    return true;
}

void WriteLineInput(cKRWinScriptLine& line) {
    auto input = Query<cIKRWinLineInput>(line.Window());
    if (!input) return;
    // The font is written from the record that ReadFont made under number 0. The input is not
    // asked for it.
    line.RecordedFont("font", 0);
    uint32_t device = 0;
    for (uint32_t i = 0; i < std::size(kLineTextColors); ++i)
        if (input->GetColor(i, &device)) line.DeviceColor(kLineTextColors[i].key, device);
    for (uint32_t i = 0; i < std::size(kLineFrameColors); ++i)
        if (input->GetOutlineColor(i, &device)) line.DeviceColor(kLineFrameColors[i].key, device);
    if (input->GetHiliteColor(&device)) line.DeviceColor("fillcolorhilite", device);
    uint8_t left = 0, top = 0, right = 0, bottom = 0;
    input->GetGutters(&left, &top, &right, &bottom);
    line.Rect("gutters", left, top, right, bottom);
    line.YesNo("filled", input->IsFilled());
    line.YesNo("editable", input->IsEditable());
    // The index is the outline mode. Mode 0 has no word, so the test for mode > 0 keeps the null
    // entry out of Word.
    constexpr const char* kStyleWords[] = {nullptr, "normal", "outline3d", "outline3dEx"};
    int32_t mode = 0;
    if (input->GetOutlineMode(&mode) && mode > 0 && mode < int32_t(std::size(kStyleWords)))
        line.Word("style", kStyleWords[mode]);
    float alpha = 0;
    input->GetHiliteAlpha(&alpha);
    // Turned back from a fraction to the script's scale by multiplying with 255 and cutting off
    // the rest.
    line.Dec("fillalphahilite", int32_t(alpha * float(kMaxAlpha)));
    int32_t value = 0, count = 0;
    if (input->GetCaret(&value)) line.Dec("caretpos", value);
    if (input->GetCharLimit(&value)) line.Dec("charlimit", value);
    // Start and length become start and end again, so the stored 3 and 5 are written as 3 and 8.
    if (input->GetSelection(&value, &count)) line.Pair("selection", value, value + count);
}

// --- spinner ----------------------------------------------------------------------------

constexpr struct {
    // Applier and writer both run over these rows. None of the bits is inverted, unlike those of
    // the button, so the word and the bit have the same sense.
    uint32_t keyword;
    const char* key;
    uint32_t bit;
} kSpinnerFlags[] = {
    {kOutline, "outline", kKRSpinnerOutline},          {kFill, "fill", kKRSpinnerFill},
    {kAutoNumber, "autonumber", kKRSpinnerAutoNumber}, {kAutoNumberComma, "autonumbercomma", kKRSpinnerComma},
    {kAutoNumberCurrency, "autonumbercurrency", kKRSpinnerCurrency},
};

constexpr struct {
    uint32_t keyword;
    const char* key;
    // The spinner's own constant for the colour. The order of the rows is free here, in contrast
    // to the line input, where the position is the number.
    int32_t index;
} kSpinnerColors[] = {{kColorFontNormal, "colorfontnormal", cIKRWinSpinner::kColorNormal},
                      {kColorFontDisabled, "colorfontdisabled", cIKRWinSpinner::kColorDisabled},
                      {kColorFontHilited, "colorfonthilited", cIKRWinSpinner::kColorHighlighted}};

// The order must match the keywords counted up from kColorOutlineL and the four arguments of
// SetOutlineColors and GetOutlineColors, since one side index is used for all of them.
constexpr const char* kOutlineColorKeys[] = {"coloroutlinel", "coloroutlinet", "coloroutliner", "coloroutlineb"};

bool ApplySpinner(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto spinner = Query<cIKRWinSpinner>(window);
    if (!spinner) return true;
    uint32_t number = 0;
    // The range is set first, then the step, then the value, all in the same pass. The value
    // therefore meets the range given by the script and not an earlier one.
    if (pass == 0) {
        int32_t minimum = 0, maximum = 0;
        if (KRWinScriptReadPair(attributes, kMinMax, minimum, maximum)) spinner->SetMinMax(minimum, maximum);
        if (KRWinScriptReadNumber(attributes, kStepSize, number)) spinner->SetStepSize(int32_t(number));
        if (KRWinScriptReadNumber(attributes, kInitValue, number)) spinner->SetValue(int32_t(number));
        return true;
    }
    // 1 is left, 2 is right, and any other word gives 0. These numbers index kDigitWords in
    // WriteSpinner, where 0 is "no".
    if (KRWinScriptReadNumber(attributes, kDigits, number))
        spinner->SetDigitsPlacement(number == kWordLeft ? 1 : number == kWordRight ? 2 : 0);
    bool on = false;
    for (const auto& flag : kSpinnerFlags)
        if (ReadFlag(attributes, flag.keyword, on)) spinner->SetStyleBits(flag.bit, on);
    uint32_t fontId = 0;
    const eFontGiven given = ReadFont(window, attributes, kFont, 0, fontId);
    // A font given by name is recorded but not applied, so the spinner's font stays as it is. With
    // no font in the script, FontOf supplies the one named "main9".
    if (given != eFontGiven::kName) spinner->SetFont(FontOf(given, fontId, window, false));
    uint32_t device = 0;
    for (const auto& entry : kSpinnerColors)
        if (ReadDeviceColor(window, attributes, entry.keyword, device)) spinner->SetColor(entry.index, device);
    if (auto image = ReadImage(window, attributes, kImage, kSpinnerImageKey, 0, true))
        spinner->SetArrowImage(image.Get(), nullptr);
    // The spinner counts left 0, center 1 and right 2, while the button has center at 0.
    // kAlignWords in WriteSpinner follows the spinner's numbers.
    if (KRWinScriptReadNumber(attributes, kAlign, number)) {
        if (number == kWordLeft) spinner->SetAlignment(0);
        if (number == kWordRight) spinner->SetAlignment(2);
        if (number == kWordCenter) spinner->SetAlignment(1);
    }
    int32_t x = 0, y = 0;
    // The spinner takes a horizontal and a vertical gutter, so the property is read as a pair and
    // not through ReadGutters, which would also accept four numbers.
    if (KRWinScriptReadPair(attributes, kGutters, x, y)) spinner->SetGutters(x, y);
    // Outline colours not given become 0 once any is given.
    uint32_t outline[4] = {};
    bool anyOutline = false;
    // The common colour fills all four sides first and the single sides then replace it, so this
    // order matters. With common colour A and colour B for side 1 alone, the result is A, B, A, A.
    // With only B given it is 0, B, 0, 0.
    if (ReadDeviceColor(window, attributes, kColorOutline, device)) {
        std::fill(std::begin(outline), std::end(outline), device);
        anyOutline = true;
    }
    for (uint32_t side = 0; side < 4; ++side) {
        if (!ReadDeviceColor(window, attributes, kColorOutlineL + side, device)) continue;
        outline[side] = device;
        anyOutline = true;
    }
    // When the script gives no outline colour at all, the call is left out and the spinner's own
    // four colours stay.
    if (anyOutline) spinner->SetOutlineColors(outline[0], outline[1], outline[2], outline[3]);
    return true;
}

void WriteSpinner(cKRWinScriptLine& line) {
    auto spinner = Query<cIKRWinSpinner>(line.Window());
    if (!spinner) return;
    line.RecordedKey("image", kSpinnerImageKey);
    line.RecordedFont("font", 0);
    for (const auto& flag : kSpinnerFlags) line.YesNo(flag.key, spinner->HasStyle(flag.bit));
    line.Dec("initvalue", spinner->GetValue());
    int32_t minimum = 0, maximum = 0;
    spinner->GetMinMax(&minimum, &maximum);
    line.Pair("minmax", minimum, maximum);
    line.Dec("stepsize", spinner->GetStepSize());
    uint32_t outline[4] = {};
    spinner->GetOutlineColors(&outline[0], &outline[1], &outline[2], &outline[3]);
    for (uint32_t side = 0; side < 4; ++side) line.DeviceColor(kOutlineColorKeys[side], outline[side]);
    constexpr const char* kDigitWords[] = {"no", "left", "right"};
    int32_t value = 0;
    // value is used for digits and alignment in turn. Each word is written only when its getter
    // succeeds and the number lies within the table of three.
    if (spinner->GetDigitsPlacement(&value) && value >= 0 && value < 3) line.Word("digits", kDigitWords[value]);
    constexpr const char* kAlignWords[] = {"left", "center", "right"};
    if (spinner->GetAlignment(&value) && value >= 0 && value < 3) line.Word("align", kAlignWords[value]);
    uint32_t device = 0;
    for (const auto& entry : kSpinnerColors)
        if (spinner->GetColor(entry.index, &device)) line.DeviceColor(entry.key, device);
    int32_t x = 0, y = 0;
    spinner->GetGutters(&x, &y);
    line.Pair("gutters", x, y);
}

// --- text ticker ------------------------------------------------------------------------

bool ApplyTicker(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto ticker = Query<cIKRWinTextTicker>(window);
    // Limited to pass 1 because each run adds the messages: doing the work in pass 0 as well would
    // put every message in twice.
    if (!ticker || pass != 1) return true;
    uint32_t number = 0;
    if (KRWinScriptReadNumber(attributes, kSpeed, number)) ticker->SetSpeed(int32_t(number));
    if (KRWinScriptReadNumber(attributes, kFrequency, number)) ticker->SetFrequency(int32_t(number));
    uint32_t fontId = 0;
    const eFontGiven given = ReadFont(window, attributes, kFont, 0, fontId);
    // As with the spinner, a font name is only recorded, and a script without a font gets "main9".
    if (given != eFontGiven::kName) ticker->SetTickerFont(FontOf(given, fontId, window, false));
    // A colour applies to the messages that follow it.
    uint32_t textColor = kTickerStartTextColor, backColor = kTickerStartBackColor;
    // The attributes are walked by hand because their order carries meaning, which a lookup by
    // number would lose. With a message, then the colour "(255,0,0)", then a second message, the
    // first keeps the start colour and only the second is red.
    for (const sKRMarkupAttribute& attribute : attributes) {
        cKRString text;
        if (!KRWinScriptVariantText(attribute.value.Get(), text)) continue;
        int32_t rgb[3];
        // All three numbers are required. A colour that does not scan completely leaves the last
        // good one in force for the messages after it.
        if (attribute.number == kForeColor && ScanString(text, "(%d,%d,%d)", rgb, 3) == 3)
            textColor = window->MakeDeviceColor(uint32_t(rgb[0]), uint32_t(rgb[1]), uint32_t(rgb[2]));
        else if (attribute.number == kBkgColor && ScanString(text, "(%d,%d,%d)", rgb, 3) == 3)
            backColor = window->MakeDeviceColor(uint32_t(rgb[0]), uint32_t(rgb[1]), uint32_t(rgb[2]));
        else if (attribute.number == kMessage)
            ticker->AddMessage(text.CStr(), textColor, backColor, 0, nullptr);
    }
    return true;
}

void WriteTicker(cKRWinScriptLine& line) {
    auto ticker = Query<cIKRWinTextTicker>(line.Window());
    if (!ticker) return;
    line.RecordedFont("font", 0);
    line.Dec("speed", ticker->GetSpeed());
    line.Dec("frequency", ticker->GetFrequency());
}

// --- folders ----------------------------------------------------------------------------

bool ApplyFolders(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    auto folders = Query<cIKRWinFolders>(window);
    if (!folders) return true;
    if (pass == 0) {
        // Emptied first, so that applying a script again replaces the folders and does not add the
        // same names once more. A script without list elements leaves the control with no folders.
        folders->RemoveAllFolders();
        for (const cKRString& name : ReadAllTexts(attributes, kListElement)) folders->AddFolder(name.CStr(), 0);
        return true;
    }
    uint32_t fontId = 0;
    // Only an id is applied. A name is just recorded, and without a font nothing is set; the
    // "main9" fallback of the other controls is not used here.
    if (ReadFont(window, attributes, kFont, 0, fontId) == eFontGiven::kId) folders->SetFontId(fontId);
    if (auto image = ReadImage(window, attributes, kImage, kFoldersImageKey, 0, true))
        folders->SetTabImage(image.Get());
    return true;
}

void WriteFolders(cKRWinScriptLine& line) {
    auto folders = Query<cIKRWinFolders>(line.Window());
    if (!folders) return;
    uint32_t fontId = 0;
    // The font is asked from the control and not taken from the record. Its registered name is
    // preferred, and the bare number is written only when the id has no name.
    if (folders->GetFontId(&fontId)) {
        cKRString name;
        if (KRWinScriptGetFontName(fontId, name))
            line.FontName("font", std::string_view(name.Data(), name.Length()));
        else
            line.Hex("font", fontId);
    }
    line.RecordedKey("image", kFoldersImageKey);
    int32_t count = 0;
    folders->GetFolderCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        cKRString name;
        // Written in index order, one key for each folder. ApplyFolders adds them in attribute
        // order, so the sequence of folders is kept.
        if (folders->GetFolderName(i, &name)) line.Text("listelement", std::string_view(name.Data(), name.Length()));
    }
}

}  // namespace

void KRWinScriptInstallValueControls() {
    // The id in a row must be the interface that its two functions query for. With a wrong id they
    // would be called for windows that do not answer the query, and would return without doing
    // anything.
    constexpr struct {
        uint32_t iid;
        tKRWinScriptApplier applier;
        tKRWinScriptClassWriter writer;
    } kClasses[] = {
        {cIKRWinBtn::kIID, &ApplyButton, &WriteButton},
        {cIKRWinBMP::kIID, &ApplyBMP, &WriteBMP},
        {cIKRWinSlider::kIID, &ApplySlider, &WriteSlider},
        {cIKRWinScrollbar::kIID, &ApplyScrollbar, &WriteScrollbar},
        {cIKRWinScrollbar2::kIID, &ApplyScrollbar2, &WriteScrollbar2},
        {cIKRWinLineInput::kIID, &ApplyLineInput, &WriteLineInput},
        {cIKRWinSpinner::kIID, &ApplySpinner, &WriteSpinner},
        {cIKRWinTextTicker::kIID, &ApplyTicker, &WriteTicker},
        {cIKRWinFolders::kIID, &ApplyFolders, &WriteFolders},
    };
    // One loop fills both registries, so a class listed above cannot get an applier without its
    // writer.
    for (const auto& entry : kClasses) {
        KRWinScriptSetApplier(entry.iid, entry.applier);
        KRWinScriptSetClassWriter(entry.iid, entry.writer);
    }
}
