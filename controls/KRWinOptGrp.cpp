/*
 * Manages a group of buttons with one selection and an optional caption, fill and outline. The
 * options are child windows found by id, and mOptionOrder keeps their ids in the order of adding,
 * which the layout, font and colour passes follow. A click enters through OnCommand, goes to
 * SelectOption and leaves as a message posted to the notify target. Font and colour setters store
 * the value, refresh the difference bits in mStyle and then pass colours to the children. In
 * automatic fill the options stand in columns limited by the group's height, so measuring and
 * LayoutOptions must agree on gutters and limit.
 */
#include "controls/KRWinOptGrp.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRCanvasDraw.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"
#include "windows/IKRWinText.h"

#include <algorithm>
#include <utility>

namespace {

// Fonts the group falls back to: the house's image-button font, then its default font.
constexpr uint32_t kOptionFontID = 0xc8963c5c;
constexpr uint32_t kDefaultFontID = cIKRWinCtrlMgr::kDefaultFontID;
// Standard controls of the control manager the group is made of.
constexpr uint32_t kStandardTextID = 0x48963e33;
constexpr uint32_t kStandardOptionID = 0xa8963e4b;

// Style bits the group keeps: which colour entries differ from their font's colour.
constexpr uint32_t kLabelNormalDiffers = 0x100000;
constexpr uint32_t kLabelDisabledDiffers = 0x400000;
constexpr uint32_t kButtonNormalDiffers = 0x1000000;
constexpr uint32_t kButtonHilitedDiffers = 0x2000000;
constexpr uint32_t kButtonDisabledDiffers = 0x4000000;

// Label and button entries must stay next to each other in the colour table, from normal label to
// disabled button, because this test and SetColorValue go by range.
bool IsTextEntry(int32_t index) { return index >= kKROptGrpLabelNormal && index <= kKROptGrpButtonDisabled; }
bool IsEntry(int32_t index) { return index >= 0 && index < kKROptGrpColorCount; }

}  // namespace

cKRWinOptGrp::~cKRWinOptGrp() {
    Hold(reinterpret_cast<cIKRUnknown**>(&mBackImage), nullptr);
    Hold(reinterpret_cast<cIKRUnknown**>(&mLabelFont), nullptr);
    Hold(reinterpret_cast<cIKRUnknown**>(&mButtonFont), nullptr);
}

cIKRUnknown* cKRWinOptGrp::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWinOptGrp*>(new cKRWinOptGrp);
}

bool cKRWinOptGrp::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinOptGrp::kIID) return KRAnswerInterface<cIKRWinOptGrp>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// Referencing the new object before releasing the old one makes it harmless to store the same
// object twice. Callers cast the address of a typed pointer, which works only while cIKRUnknown is
// at the start of that interface.
void cKRWinOptGrp::Hold(cIKRUnknown** slot, cIKRUnknown* object) {
    if (object) object->AddRef();
    if (cIKRUnknown* old = std::exchange(*slot, object)) old->Release();
}

// --- options --------------------------------------------------------------------------------

cKRAutoRef<cIKRWinBtn> cKRWinOptGrp::Option(uint32_t id) {
    // Empty for id 0, for an unknown id and for a child that is not a button. Id 0 can therefore
    // stand for no selection in mSelected.
    cKRAutoRef<cIKRWinBtn> button;
    if (id != 0) FindChildAs(id, cIKRWinBtn::kIID, button.ReceiveVoid());
    return button;
}

// The pointers are borrowed from the child list and go stale when a child is deleted. The caption
// is left out, since only ids added by AddOption are visited.
std::vector<cIKRWin*> cKRWinOptGrp::OptionWindows() {
    std::vector<cIKRWin*> windows;
    for (uint32_t id : mOptionOrder)
        if (Option(id)) windows.push_back(FindChild(id));
    return windows;
}

bool cKRWinOptGrp::AddOption(uint32_t id, const char* caption, int32_t, cITovBuffer* image, const cKRRect* imageRect) {
    if (id == 0 || FindChild(id) || !EnsureButtonFont()) return false;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cKRAutoRef<cIKRWinBtn> button;
    if (!controls || !controls->CreateStandardControl(kStandardOptionID, cIKRWinBtn::kIID, button.ReceiveVoid()) ||
        !button)
        return false;
    if (image) button->SetImage(kKRBtnStyleCheckBox, image, imageRect);
    button->SetId(id);
    button->SetCaption(caption ? caption : "");
    button->SetFont(mButtonFont);
    // SetStyleBits does not pass a later change of this bit on to options that already exist.
    button->SetButtonFlag(kKRBtnFlagShowCaption, (mStyle & kKROptGrpItemCaption) != 0);
    if (!AddChild(button->GetWindow())) return false;
    // The id goes in only after AddChild has succeeded, and before LayoutOptions, which visits the
    // options through this list.
    mOptionOrder.push_back(id);
    ApplyButtonColors(button);
    LayoutOptions(GetWidth(), GetHeight());
    Invalidate();
    return true;
}

bool cKRWinOptGrp::RemoveOption(uint32_t id) {
    cIKRWin* child = id != 0 ? FindChild(id) : nullptr;
    if (!child) return false;
    DeleteChild(child);
    std::erase(mOptionOrder, id);
    // The remaining options keep their places until the next layout, and losing the selected
    // option posts no message.
    if (mSelected == id) mSelected = 0;
    Invalidate();
    return true;
}

bool cKRWinOptGrp::MoveOption(uint32_t id, int32_t x, int32_t y) {
    cIKRWin* child = id != 0 ? FindChild(id) : nullptr;
    return child && child->MoveTo(x, y);
}

bool cKRWinOptGrp::SetOptionSize(uint32_t id, int32_t width, int32_t height) {
    cIKRWin* child = id != 0 ? FindChild(id) : nullptr;
    return child && child->SetSize(width, height);
}

bool cKRWinOptGrp::GetOption(uint32_t id, cIKRWinBtn** out) {
    if (!out) return false;
    // Detach hands the reference to the caller, who must release it; on failure *out is null.
    cKRAutoRef<cIKRWinBtn> button = Option(id);
    *out = button.Detach();
    return *out != nullptr;
}

// The selection is posted so that the notify target sees it after the click is handled;
// choosing the selected option again posts again.
bool cKRWinOptGrp::SelectOption(uint32_t id) {
    // The old option is switched off first, so choosing the selected one again turns it off and
    // then on, and it ends up on.
    if (cKRAutoRef<cIKRWinBtn> previous = Option(mSelected)) previous->SetToggle(false);
    cKRAutoRef<cIKRWinBtn> button = Option(id);
    if (!button) return false;
    mSelected = id;
    button->SetToggle(true);
    PostMessage(GetNotifyTarget(), kKRWinCommand, kMessageSelectionChanged, GetId(), id);
    return true;
}

bool cKRWinOptGrp::OnCommand(uintptr_t command, uintptr_t argument) {
    if (command != cIKRWinBtn::kMessageActivated) return false;
    SelectOption(uint32_t(argument));
    return true;
}

// --- fonts and caption ----------------------------------------------------------------------------

cIKRFont* cKRWinOptGrp::HouseFont() {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!controls) return nullptr;
    cIKRFont* font = controls->GetFont(kOptionFontID);
    return font ? font : controls->GetFont(kDefaultFontID);
}

bool cKRWinOptGrp::EnsureButtonFont() {
    if (mButtonFont) return true;
    if (cIKRFont* font = HouseFont()) {
        // Only entries that are not set take the font's colour, and they must do so before
        // SetButtonFont, which compares them with that font. An untouched entry then counts as
        // equal and the buttons keep the font's own colour.
        const uint32_t colour = DeviceColorToRGB(font->GetTextColor()) & 0xffffff;
        for (int32_t i : {kKROptGrpButtonNormal, kKROptGrpButtonHilited, kKROptGrpButtonDisabled})
            if (mColors[i] == kColorNotSet) mColors[i] = colour;
        SetButtonFont(font);
    }
    return mButtonFont != nullptr;
}

bool cKRWinOptGrp::EnsureLabelFont() {
    if (mLabelFont) return true;
    if (cIKRFont* font = HouseFont()) {
        const uint32_t colour = DeviceColorToRGB(font->GetTextColor()) & 0xffffff;
        for (int32_t i : {kKROptGrpLabelNormal, kKROptGrpLabelDisabled})
            if (mColors[i] == kColorNotSet) mColors[i] = colour;
        SetLabelFont(font);
    }
    return mLabelFont != nullptr;
}

bool cKRWinOptGrp::SetLabelFont(cIKRFont* font) {
    Hold(reinterpret_cast<cIKRUnknown**>(&mLabelFont), font);
    if (mStyle & kKROptGrpCaption) {
        cKRAutoRef<cIKRWinText> text;
        if (FindChildAs(kCaptionId, cIKRWinText::kIID, text.ReceiveVoid()) && text) {
            text->SetFont(mLabelFont);
            // A new font changes the size of the text, so the caption is fitted again; moving the
            // options below it is left to the next layout.
            text->AutoFit(false, false);
        }
    }
    UpdateLabelColorFlags();
    ApplyLabelColor();
    return true;
}

bool cKRWinOptGrp::SetButtonFont(cIKRFont* font) {
    Hold(reinterpret_cast<cIKRUnknown**>(&mButtonFont), font);
    for (cIKRWin* window : OptionWindows()) {
        cKRAutoRef<cIKRWinBtn> button;
        if (window->QueryInterface(cIKRWinBtn::kIID, button.ReceiveVoid())) button->SetFont(mButtonFont);
    }
    UpdateButtonColorFlags();
    ApplyButtonColors();
    return true;
}

bool cKRWinOptGrp::GetLabelFontId(uint32_t* out) {
    if (out) *out = mLabelFontId;
    return true;
}

bool cKRWinOptGrp::SetLabelFontId(uint32_t id) {
    mLabelFontId = id;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // Id 0 chooses the default font, while GetLabelFontId still gives 0.
    return SetLabelFont(controls ? controls->GetFont(id ? id : kDefaultFontID) : nullptr);
}

bool cKRWinOptGrp::GetButtonFontId(uint32_t* out) {
    if (out) *out = mButtonFontId;
    return true;
}

bool cKRWinOptGrp::SetButtonFontId(uint32_t id) {
    mButtonFontId = id;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    return SetButtonFont(controls ? controls->GetFont(id ? id : kDefaultFontID) : nullptr);
}

bool cKRWinOptGrp::CreateCaption() {
    // An existing caption counts as success. The label font has to be there before a new one is
    // made, which is why Init calls EnsureLabelFont first.
    if (CaptionWindow()) return true;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!mLabelFont || !controls) return false;
    cKRAutoRef<cIKRWinText> text;
    if (!controls->CreateStandardControl(kStandardTextID, cIKRWinText::kIID, text.ReceiveVoid()) || !text)
        return false;
    cIKRWin* window = text->GetWin();
    window->SetId(kCaptionId);
    text->SetText(GetCaption());
    text->SetFont(mLabelFont);
    text->SetFlag(kKRWinTextWrapped, false);
    text->AutoFit(false, false);
    if (!AddChild(window)) return false;
    UpdateLabelColorFlags();
    ApplyLabelColor();
    return true;
}

void cKRWinOptGrp::DestroyCaption() {
    if (cIKRWin* caption = CaptionWindow()) DeleteChild(caption);
}

// Fits the caption to its text and gives its borrowed window, or null when the style bit is off or
// no caption exists. LayoutOptions and MeasureAutomatic both go through here, so they work with
// the same height.
cIKRWin* cKRWinOptGrp::FitCaption() {
    if (!(mStyle & kKROptGrpCaption)) return nullptr;
    cKRAutoRef<cIKRWinText> text;
    if (!FindChildAs(kCaptionId, cIKRWinText::kIID, text.ReceiveVoid()) || !text) return nullptr;
    text->AutoFit(false, false);
    return text->GetWin();
}

// The text is stored in the base window even without a caption child, and CreateCaption takes it
// from there later.
bool cKRWinOptGrp::SetCaption(const char* caption) {
    cKRAutoRef<cIKRWinText> text;
    if (FindChildAs(kCaptionId, cIKRWinText::kIID, text.ReceiveVoid()) && text) text->SetText(caption);
    return cKRWin::SetCaption(caption);
}

// --- colours ----------------------------------------------------------------------------------------

bool cKRWinOptGrp::DiffersFromFont(int32_t index, cIKRFont* font) const {
    // Only the 24 colour bits are compared, so a different top byte does not count. The cast is
    // there because this method is const and DeviceColorToRGB is not.
    const uint32_t fontColour = const_cast<cKRWinOptGrp*>(this)->DeviceColorToRGB(font->GetTextColor()) & 0xffffff;
    return (mColors[index] & 0xffffff) != fontColour;
}

void cKRWinOptGrp::UpdateLabelColorFlags() {
    if (!(mStyle & kKROptGrpCaption) || !mLabelFont) return;
    mStyle &= ~(kLabelNormalDiffers | kLabelDisabledDiffers);
    if (DiffersFromFont(kKROptGrpLabelNormal, mLabelFont)) mStyle |= kLabelNormalDiffers;
    if (DiffersFromFont(kKROptGrpLabelDisabled, mLabelFont)) mStyle |= kLabelDisabledDiffers;
}

void cKRWinOptGrp::UpdateButtonColorFlags() {
    if (!mButtonFont) return;
    mStyle &= ~(kButtonNormalDiffers | kButtonHilitedDiffers | kButtonDisabledDiffers);
    if (DiffersFromFont(kKROptGrpButtonNormal, mButtonFont)) mStyle |= kButtonNormalDiffers;
    if (DiffersFromFont(kKROptGrpButtonHilited, mButtonFont)) mStyle |= kButtonHilitedDiffers;
    if (DiffersFromFont(kKROptGrpButtonDisabled, mButtonFont)) mStyle |= kButtonDisabledDiffers;
}

void cKRWinOptGrp::ApplyLabelColor() {
    if (!(mStyle & kKROptGrpCaption)) return;
    cKRAutoRef<cIKRWinText> text;
    // The enabled state picks the entry, which is why SetFlag calls this again when that state is
    // set.
    if (FindChildAs(kCaptionId, cIKRWinText::kIID, text.ReceiveVoid()) && text) {
        if (IsEnabled() && (mStyle & kLabelNormalDiffers))
            text->SetColor(0, mColors[kKROptGrpLabelNormal] & 0xffffff);
        else if (!IsEnabled() && (mStyle & kLabelDisabledDiffers))
            text->SetColor(0, mColors[kKROptGrpLabelDisabled] & 0xffffff);
    }
    Invalidate();
}

// Each button's text and background entries of a state take the group's entry of that
// state when it differs from the button font's colour, else the font's own colours.
void cKRWinOptGrp::ApplyButtonColors(cIKRWinBtn* button) {
    // Each pair covers first and first + 1, so a state's background entry must directly follow its
    // text entry in the button's colours. The three states are set together, so enabling or
    // disabling the group needs no new call.
    struct sPair {
        int32_t first, entry;
        uint32_t flag;
    } const pairs[] = {{kKRBtnColorNormalText, kKROptGrpButtonNormal, kButtonNormalDiffers},
                       {kKRBtnColorHilitedText, kKROptGrpButtonHilited, kButtonHilitedDiffers},
                       {kKRBtnColorDisabledText, kKROptGrpButtonDisabled, kButtonDisabledDiffers}};
    for (const sPair& p : pairs)
        for (int32_t i : {p.first, p.first + 1}) {
            if (mStyle & p.flag)
                button->SetColor(i, mColors[p.entry] & 0xffffff);
            else
                button->ClearColor(i);
        }
}

void cKRWinOptGrp::ApplyButtonColors() {
    for (cIKRWin* window : OptionWindows()) {
        cKRAutoRef<cIKRWinBtn> button;
        if (window->QueryInterface(cIKRWinBtn::kIID, button.ReceiveVoid())) ApplyButtonColors(button);
    }
}

// Label and button entries are passed on to the children at once. An outline entry is stored but
// gives false and no redraw, so false does not prove that nothing changed; SetOutlineColors
// ignores the result and redraws by itself.
bool cKRWinOptGrp::SetColorValue(int32_t index, uint32_t argb) {
    if (!IsEntry(index)) return false;
    mColors[index] = argb;
    if (index <= kKROptGrpLabelDisabled) {
        UpdateLabelColorFlags();
        ApplyLabelColor();
        return true;
    }
    if (index <= kKROptGrpButtonDisabled) {
        UpdateButtonColorFlags();
        ApplyButtonColors();
        return true;
    }
    return false;
}

void cKRWinOptGrp::SetDeviceColor(int32_t index, uint32_t device) {
    SetColorValue(index, DeviceColorToRGB(device) & 0xffffff);
}

bool cKRWinOptGrp::GetColorValue(int32_t index, uint32_t* out) {
    if (!IsEntry(index) || mColors[index] == kColorNotSet) return false;
    if (out) *out = mColors[index];
    return true;
}

bool cKRWinOptGrp::GetDeviceColor(int32_t index, uint32_t* out) {
    if (!IsEntry(index) || mColors[index] == kColorNotSet) return false;
    if (out) *out = MakeDeviceColorRGB(mColors[index] & 0xffffff);
    return true;
}

// Writing the font's colour into the entry makes the two equal, so the refresh inside
// SetColorValue clears the difference bit. Outline entries have no font and are refused.
bool cKRWinOptGrp::ResetColorToFont(int32_t index) {
    if (!IsTextEntry(index)) return false;
    cIKRFont* font = index <= kKROptGrpLabelDisabled ? mLabelFont : mButtonFont;
    if (!font) return false;
    SetDeviceColor(index, font->GetTextColor());
    return true;
}

bool cKRWinOptGrp::SetOutlineColors(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    SetDeviceColor(kKROptGrpOutlineLeft, left);
    SetDeviceColor(kKROptGrpOutlineTop, top);
    SetDeviceColor(kKROptGrpOutlineRight, right);
    SetDeviceColor(kKROptGrpOutlineBottom, bottom);
    Invalidate();
    return true;
}

bool cKRWinOptGrp::GetOutlineColors(uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom) {
    bool all = true;
    uint32_t* outs[4] = {left, top, right, bottom};
    for (int32_t i = 0; i < 4; ++i) {
        uint32_t device = 0;
        // The call stands before && so that an unset edge does not keep the later ones from being
        // read. An unset edge is reported as 0.
        all = GetDeviceColor(kKROptGrpOutlineLeft + i, &device) && all;
        if (outs[i]) *outs[i] = device;
    }
    return all;
}

// --- style and settings ----------------------------------------------------------------------------

bool cKRWinOptGrp::SetStyleBits(uint32_t bits, bool on) {
    mStyle = on ? mStyle | bits : mStyle & ~bits;
    // Before Init there may be no label font, and CreateCaption then fails. The result can be
    // ignored, since the style bit stays set and Init creates the caption.
    if (bits & kKROptGrpCaption) {
        if (on)
            CreateCaption();
        else
            DestroyCaption();
    }
    if (bits & (kKROptGrpFill | kKROptGrpOutline)) Invalidate();
    return true;
}

// Values are cut to their low eight bits, so 300 becomes 44 and -1 becomes 255. The group is then
// measured and resized with the new gutters.
bool cKRWinOptGrp::SetGutters(int32_t horizontal, int32_t vertical) {
    // Each gutter is a byte.
    mGutterX = horizontal & 0xff;
    mGutterY = vertical & 0xff;
    return FitToContents();
}

void cKRWinOptGrp::GetGutters(int32_t* horizontal, int32_t* vertical) {
    if (horizontal) *horizontal = mGutterX;
    if (vertical) *vertical = mGutterY;
}

bool cKRWinOptGrp::SetBackImage(cITovBuffer* image) {
    Hold(reinterpret_cast<cIKRUnknown**>(&mBackImage), image);
    Invalidate();
    return true;
}

bool cKRWinOptGrp::SetUserWord(uint32_t word) {
    mUserWord = word;
    return true;
}

// Only stores the values; nothing moves until the next measuring or layout. The column height is
// kept at 1 or more.
void cKRWinOptGrp::SetAutoFill(int32_t type, int32_t columnHeight) {
    mFillType = type;
    mColumnHeight = std::max(columnHeight, 1);
}

bool cKRWinOptGrp::GetAutoFill(int32_t* type, int32_t* columnHeight) {
    if (type) *type = mFillType;
    if (columnHeight) *columnHeight = mColumnHeight;
    return true;
}

// --- layout -------------------------------------------------------------------------------------

// Columns depend on the height only: the width is the caller's concern.
void cKRWinOptGrp::LayoutOptions(int32_t, int32_t height) {
    int32_t startY = mGutterY;
    if (cIKRWin* caption = FitCaption()) {
        caption->MoveTo(mGutterX, mGutterY);
        // The caption has a gutter above and below it: a gutter of 4 and a height of 16 put the
        // first option at 24.
        startY = mGutterY + mGutterY + caption->GetHeight();
    }
    if (mFillType != kFillAutomatic) return;
    int32_t x = mGutterX, y = startY, widest = 0;
    for (cIKRWin* option : OptionWindows()) {
        // With height 100, gutter 4, no caption and options 30 high the tops are 4, 34 and 64. A
        // fourth would end at 124, past the limit of 96, so it opens a new column, moved right by
        // the widest option placed so far plus the gutter.
        if (int64_t(y) + option->GetHeight() > int64_t(height) - mGutterY) {
            x += mGutterX + widest;
            y = startY;
        }
        widest = std::max(widest, option->GetWidth());
        option->MoveTo(x, y);
        y += option->GetHeight();
    }
}

cKRWinOptGrp::sMeasure cKRWinOptGrp::MeasureAutomatic() {
    // The same limit as in LayoutOptions, with the column height in place of the real one. A
    // column height of 100, gutters of 4 and three options of 50 by 30 without a caption measure
    // 58 by 98, and at a height of 98 the limit of 94 still takes all three.
    const int64_t limit = int64_t(mColumnHeight) - mGutterY;
    int64_t minWidth = mGutterX, minHeight = mGutterY;
    int64_t startY = mGutterY;
    if (cIKRWin* caption = FitCaption()) {
        minWidth = std::max<int64_t>(minWidth, caption->GetWidth() + mGutterX);
        minHeight += caption->GetHeight();
        startY = mGutterY + mGutterY + caption->GetHeight();
    }
    int64_t x = mGutterX, y = startY, columnWidth = 0;
    for (cIKRWin* option : OptionWindows()) {
        columnWidth = std::max<int64_t>(columnWidth, option->GetWidth());
        if (y + option->GetHeight() > limit) {
            x += mGutterX + columnWidth;
            columnWidth = option->GetWidth();
            y = startY;
        }
        minWidth = std::max(minWidth, x + columnWidth);
        y += option->GetHeight();
        minHeight = std::max(minHeight, y);
    }
    return {int32_t(std::min<int64_t>(minWidth + mGutterX, kMaxSide)),
            int32_t(std::min<int64_t>(minHeight + mGutterY, kMaxSide))};
}

cKRWinOptGrp::sMeasure cKRWinOptGrp::MeasureManual() {
    // The child windows are measured where they stand, the caption among them. The lower bound of
    // 1 keeps a group without children from measuring 0 when the gutters are 0.
    int64_t edges[2] = {0, 0};  // the largest right and bottom edge of the children
    EnumerateChildren(
        cIKRWin::kIID,
        [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
            auto* largest = static_cast<int64_t*>(user);
            auto* window = static_cast<cIKRWin*>(child);
            largest[0] = std::max<int64_t>(largest[0], window->GetRight());
            largest[1] = std::max<int64_t>(largest[1], window->GetBottom());
            return true;
        },
        edges);
    return {int32_t(std::clamp<int64_t>(edges[0] + mGutterX, 1, kMaxSide)),
            int32_t(std::clamp<int64_t>(edges[1] + mGutterY, 1, kMaxSide))};
}

bool cKRWinOptGrp::GetMinMaxSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) {
    const sMeasure m = mFillType == kFillAutomatic ? MeasureAutomatic() : MeasureManual();
    if (minWidth) *minWidth = m.minWidth;
    if (minHeight) *minHeight = m.minHeight;
    if (maxWidth) *maxWidth = kMaxSide;
    if (maxHeight) *maxHeight = kMaxSide;
    return true;
}

bool cKRWinOptGrp::FitToContents() {
    int32_t width = 0, height = 0;
    if (GetMinMaxSize(&width, &height, nullptr, nullptr)) SetSize(width, height);
    return true;
}

// A new height is the new column height of the automatic fill; the size then stays between
// the measured minimum and maximum.
bool cKRWinOptGrp::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t width = std::max(right - left, 1), height = std::max(bottom - top, 1);
    // A plain move skips the measuring and leaves the column height alone.
    if (width != GetWidth() || height != GetHeight()) {
        if (mFillType == kFillAutomatic) mColumnHeight = height;
        int32_t minW = 0, minH = 0, maxW = kMaxSide, maxH = kMaxSide;
        GetMinMaxSize(&minW, &minH, &maxW, &maxH);
        // std::clamp needs a lower bound that does not exceed the upper one, so the upper bound is
        // raised to the minimum if needed.
        width = std::clamp(width, minW, std::max(minW, maxW));
        height = std::clamp(height, minH, std::max(minH, maxH));
    }
    const bool done = cKRWin::SetArea(left, top, left + width, top + height);
    LayoutOptions(GetWidth(), GetHeight());
    return done;
}

uint32_t cKRWinOptGrp::SetFlag(uint32_t mask, bool on) {
    const uint32_t result = cKRWin::SetFlag(mask, on);
    // Children follow the group only when the enabled flag is the whole mask; a mask that combines
    // it with other flags is not passed on.
    if (mask == kKRWinFlagEnabled) {
        EnumerateChildren(
            cIKRWin::kIID,
            [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
                static_cast<cIKRWin*>(child)->SetFlag(kKRWinFlagEnabled, *static_cast<bool*>(user));
                return true;
            },
            &on);
        ApplyLabelColor();
    }
    return result;
}

// --- life ---------------------------------------------------------------------------------------

bool cKRWinOptGrp::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return cKRWin::Init();
    if (!EnsureButtonFont() || !EnsureLabelFont()) return false;
    if ((mStyle & kKROptGrpCaption) && !CreateCaption()) return false;
    // Manual fill keeps the given size and only places the caption; otherwise the group is sized
    // to its contents.
    if (mFillType == kFillManual)
        LayoutOptions(GetWidth(), GetHeight());
    else
        FitToContents();
    return cKRWin::Init();
}

bool cKRWinOptGrp::Shutdown() {
    Hide();
    Hold(reinterpret_cast<cIKRUnknown**>(&mBackImage), nullptr);
    // Going through the setters takes the fonts from the options and the caption too, before the
    // base window shuts down.
    SetButtonFont(nullptr);
    SetLabelFont(nullptr);
    return cKRWin::Shutdown();
}

// The control manager's defaults: caption, fill and outline as given, the outline colours
// and the column height.
void cKRWinOptGrp::ApplyHouseSettings(const sKRWinHouseSettings& settings) {
    for (uint32_t bit : {kKROptGrpCaption, kKROptGrpFill, kKROptGrpOutline})
        SetStyleBits(bit, (uint32_t(settings.style) & bit) != 0);
    if (settings.colorCount >= 4)
        SetOutlineColors(settings.colors[0], settings.colors[1], settings.colors[2], settings.colors[3]);
    SetAutoFill(kFillAutomatic, settings.values[0]);
}

bool cKRWinOptGrp::DoMessage(cKRMessage* message) {
    if (!message || message->type != kKRWinHouseSettings) return cKRWin::DoMessage(message);
    const auto* settings = reinterpret_cast<const sKRWinHouseSettings*>(message->param1);
    // Settings for another kind of control are ignored, but the message still counts as handled.
    if (settings && settings->control == eKRWinHouseControl::OptionGroup) ApplyHouseSettings(*settings);
    return true;
}

bool cKRWinOptGrp::OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) {
    // The group handles no keys itself; the notify target's answer is returned as the result.
    return SendMessage(GetNotifyTarget(), kKRWinKeyDown, key, a, b);
}

bool cKRWinOptGrp::OnKeyUp(uint32_t key, uintptr_t a, uintptr_t b) {
    return SendMessage(GetNotifyTarget(), kKRWinKeyUp, key, a, b);
}

// --- painting -----------------------------------------------------------------------------------

bool cKRWinOptGrp::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    const cKRRect& r = *LocalRect();
    // A back image takes the place of the fill, and the outline is drawn over either.
    if (mBackImage) {
        cKRRect source;
        mBackImage->GetRect(&source);
        canvas->StretchBlit(mBackImage, &source, &r);
    } else if (mStyle & kKROptGrpFill) {
        KRCanvasFill(canvas, r, GetColorWordOpaque());
    }
    if ((mStyle & kKROptGrpOutline) && !r.IsEmpty()) {
        // The order must match the colour entries from kKROptGrpOutlineLeft on. Later edges cover
        // earlier ones in the shared corners, so the bottom edge owns both lower corners.
        const cKRRect edges[4] = {{r.left, r.top, r.left + 1, r.bottom},
                                  {r.left, r.top, r.right, r.top + 1},
                                  {r.right - 1, r.top, r.right, r.bottom},
                                  {r.left, r.bottom - 1, r.right, r.bottom}};
        for (int32_t i = 0; i < 4; ++i) KRCanvasFill(canvas, edges[i], mColors[kKROptGrpOutlineLeft + i] | 0xff000000u);
    }
    return true;
}
