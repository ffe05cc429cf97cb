/*
 * Keeps a combo's items, selection and look, and places a text field beside a drop arrow. The
 * combo holds the master copy of font, colours, gutters and editability; setters store the value
 * first and pass it on if the field exists, and creating the field applies much of what was stored
 * earlier. Init fills in what the caller left unset, creates the field, then repeats the enabled
 * state and selection so that the field shows them. The field is looked up among the children each
 * time, so code here must cope with its absence.
 */
#include "controls/KRWinCombo.h"

#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinTextEdit.h"
#include "controls/KRWinColors.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// Item texts show without the blanks and tabs around them.
std::string_view Trimmed(const cKRString& text) {
    std::string_view view(text.Data(), text.Length());
    const auto first = view.find_first_not_of(" \t");
    // A text of nothing but blanks has no first character to keep; going on would make substr
    // throw for a start beyond the end.
    if (first == std::string_view::npos) return {};
    // For "  ab " the first kept position is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
    return view.substr(first, view.find_last_not_of(" \t") - first + 1);
}

// Id 0 stands for the default font. The result is null without the control manager, which callers
// must allow for.
cIKRFont* LookUpFont(uint32_t id) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    return controls ? controls->GetFont(id ? id : cIKRWinCtrlMgr::kDefaultFontID) : nullptr;
}

}  // namespace

cKRWinCombo::cKRWinCombo(bool editable) : mEditable(editable) {
    SetFillColorWord(KRWinSharedColor(kFillColorID, 0xffffffff) & 0xffffff);
}

cIKRUnknown* cKRWinCombo::Create() {
    if (!KRGetWinMgr()) return nullptr;
    // The cast selects the window base as the way to cIKRUnknown, so the factory hands out the
    // window side of the object.
    return static_cast<cIKRWin*>(new cKRWinCombo(true));
}

cKRWinCombo::~cKRWinCombo() {
    // Runs even if the owner has already shut the combo down, so the steps of Shutdown must bear
    // being repeated.
    cKRWinCombo::Shutdown();
}

bool cKRWinCombo::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinCombo::kIID) return KRAnswerInterface<cIKRWinCombo>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- life -------------------------------------------------------------------------------

bool cKRWinCombo::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // A null image goes through the setter too, because that is what sets the default arrow width.
    if (!mArrowImage) SetDropArrowImage(controls ? controls->GetImage(kArrowImageID) : nullptr, nullptr);
    if (controls) {
        // Only colours still unset are fetched, so what a caller chose before Init wins over the
        // shared colours.
        if (mColors[kKRComboColorDropButton] == kUnsetColor) SetDropColor(controls->GetDeviceColor(kDropColorID));
        if (mColors[kKRComboColorDisabledText] == kUnsetColor)
            SetDeviceColor(kKRComboColorDisabledText, controls->GetDeviceColor(kDisabledTextColorID));
        if (mColors[kKRComboColorHighlightedText] == kUnsetColor)
            SetDeviceColor(kKRComboColorHighlightedText, controls->GetDeviceColor(kHighlightedTextColorID));
        if (mColors[kKRComboColorHighlight] == kUnsetColor)
            SetHighlightColor(controls->GetDeviceColor(kHighlightColorID));
    }
    if (!mFont) mFont = LookUpFont(mFontId);
    // Gives up before the field is created and before the base Init. What was set so far stays,
    // and a later call can try again.
    if (!mFont) return false;
    // The result is ignored on purpose of the flow: the steps below look for the field themselves
    // and work without it.
    CreateEditWindow();
    // Repeats the present state so that the new field receives it and the matching arrow frame is
    // chosen.
    SetFlag(kKRWinFlagEnabled, IsEnabled());
    // Brings the text of a selection made before Init into the new field without notifying. With
    // -1 there is no item and nothing changes.
    SetSelection(mSelection, false);
    Layout(GetWidth(), GetHeight());
    return cKRWin::Init();
}

bool cKRWinCombo::Shutdown() {
    // A combo closed while its list runs ends the run: nothing is chosen.
    if (mOpenList && GetWinMgr()) GetWinMgr()->EndModal(mOpenList, -1);
    // Hidden first, as the image and font used for showing the combo are released next.
    Hide();
    mArrowImage.Reset();
    mFont.Reset();
    return cKRWin::Shutdown();
}

bool cKRWinCombo::CreateEditWindow() {
    // Makes repeated calls harmless: a second field with the same id would confuse the lookup.
    if (EditField()) return true;
    cKRAutoRef<cIKRWinTextEdit> edit;
    if (!KRCreateInstance(cIKRWinTextEdit::kCLSID, edit.Receive()) || !edit) return false;
    cIKRWin* window = edit->GetWin();
    window->SetId(kEditID);
    window->MoveTo(0, 0);
    window->SetFillDeviceColor(GetFillDeviceColor());
    edit->AddFlags(kKRTextEditSingleLine | kKRTextEditEditable | kKRTextEditNotifyOnReturn | kKRTextEditOutline);
    // The font can still be missing here, since GetEditWindow may create the field before Init has
    // run.
    if (mFont) edit->SetFont(mFont);
    edit->SetGutterX(mGutters[0]);
    edit->SetGutterY(mGutters[1]);
    edit->SetColor(8, KRWinSharedColor(kEditOutlineColorID, 0xff000000));
    // The field must be a child before SetEditable runs, because that call finds it through the
    // child list. In the other order a read-only combo would keep an editable field.
    const bool added = AddChild(window);
    SetEditable(mEditable);
    return added;
}

cIKRWinTextEdit* cKRWinCombo::EditField() {
    // The local reference ends on return, so the caller gets a borrowed pointer that must not be
    // kept past the field's removal.
    cKRAutoRef<cIKRWinTextEdit> edit;
    if (!FindChildAs(kEditID, cIKRWinTextEdit::kIID, edit.ReceiveVoid())) return nullptr;
    return edit.Get();  // the child list keeps it alive
}

bool cKRWinCombo::GetEditWindow(cIKRWinTextEdit** out) {
    if (!out) return false;
    if (!EditField()) CreateEditWindow();
    *out = EditField();
    // Unlike EditField, this hands the caller a reference of its own, to be released later.
    if (*out) (*out)->AddRef();
    return *out != nullptr;
}

// --- geometry ---------------------------------------------------------------------------

void cKRWinCombo::Layout(int32_t width, int32_t height) {
    // Without an image the button fills the combo's height.
    if (!mArrowImage) mArrowHeight = height;
    // The arrow sits at the right edge, centred vertically. For a combo of 100 by 24 and an arrow
    // of 16 by 16, it lands at 84, 4; with a gutter of 2 the field gets a width of 82.
    mArrowX = width - mArrowWidth;
    mArrowY = (height - mArrowHeight) / 2;
    if (cIKRWinTextEdit* edit = EditField()) edit->GetWin()->SetSize(std::max(mArrowX - mButtonGutter, 0), height);
    Invalidate();
}

bool cKRWinCombo::GetMinMaxSize(cKRRect* minimum, cKRRect* maximum) {
    const bool edit = EditField() != nullptr;
    int32_t width = mArrowWidth, height = mArrowHeight;
    if (edit) {
        // Leaves room for the gutter and at least one pixel of field.
        width += mButtonGutter + 1;
        height = std::max(height, 1);
    }
    if (minimum) *minimum = {0, 0, width, height};
    if (maximum) *maximum = {0, 0, INT32_MAX, INT32_MAX};
    return true;
}

bool cKRWinCombo::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    cKRRect minimum;
    GetMinMaxSize(&minimum, nullptr);
    // Computed in 64 bits because right - left can overflow, for example from -1 to INT32_MAX. A
    // size below the minimum is raised to it.
    const int32_t width = int32_t(std::max<int64_t>(int64_t(right) - left, minimum.right));
    const int32_t height = int32_t(std::max<int64_t>(int64_t(bottom) - top, minimum.bottom));
    if (width == GetWidth() && height == GetHeight()) return cKRWin::SetArea(left, top, right, bottom);
    // Takes the new size as arguments because GetWidth and GetHeight still give the old one until
    // the base call below.
    Layout(width, height);
    // A combo placed near INT32_MAX has its far edge capped instead of wrapping to a negative
    // value.
    return cKRWin::SetArea(left, top, int32_t(std::min<int64_t>(int64_t(left) + width, INT32_MAX)),
                           int32_t(std::min<int64_t>(int64_t(top) + height, INT32_MAX)));
}

uint32_t cKRWinCombo::SetFlag(uint32_t mask, bool on) {
    // The list's modal run must end before the combo changes state under it.
    if ((mask & kKRWinFlagEnabled) && mDropped) return 0;
    const uint32_t result = cKRWin::SetFlag(mask, on);
    if (mask == kKRWinFlagEnabled) {
        if (cIKRWinTextEdit* edit = EditField()) edit->GetWin()->SetFlag(kKRWinFlagEnabled, on);
        // Frame 0 of the strip is the disabled arrow and frame 1 the enabled one: with the strip
        // at 10 and frames 16 wide, these start at 10 and 26.
        mFrameX = on ? mStripX + mArrowWidth : mStripX;
        Invalidate();
    }
    return result;
}

bool cKRWinCombo::SetFillDeviceColor(uint32_t color) {
    const bool result = cKRWin::SetFillDeviceColor(color);
    // The field paints its own background, so it has to be given the same colour.
    if (cIKRWinTextEdit* edit = EditField()) edit->GetWin()->SetFillDeviceColor(color);
    return result;
}

bool cKRWinCombo::SetDropArrowImage(cITovBuffer* image, const cKRRect* rect) {
    mArrowImage = image;
    if (!image) {
        mStripX = mStripY = 0;
        mArrowWidth = kDefaultArrowWidth;
        mArrowHeight = GetHeight();
    } else if (rect) {
        mStripX = rect->left, mStripY = rect->top;
        // The strip holds four frames side by side. A width of 64 gives 16 each; so does 66, as
        // the remainder is dropped.
        mArrowWidth = (rect->right - rect->left) / 4;
        mArrowHeight = rect->bottom - rect->top;
    } else {
        mStripX = mStripY = 0;
        mArrowWidth = image->GetWidth() / 4;
        mArrowHeight = image->GetHeight();
    }
    mFrameX = mStripX + (IsEnabled() ? mArrowWidth : 0);
    // Grows the combo to hold the arrow but does not shrink it for a smaller one.
    cKRWin::SetSize(std::max(GetWidth(), mArrowWidth), std::max(GetHeight(), mArrowHeight));
    // The button moves with its new size even when the combo's size stays.
    Layout(GetWidth(), GetHeight());
    return true;
}

bool cKRWinCombo::GetDropArrowImage(cITovBuffer** image, cKRRect* rect) {
    if (!mArrowImage) return false;
    if (image) {
        *image = mArrowImage.Get();
        (*image)->AddRef();
    }
    // Rebuilt from one frame's size, so a strip given as 66 wide is reported as 64.
    if (rect) *rect = {mStripX, mStripY, mStripX + 4 * mArrowWidth, mStripY + mArrowHeight};
    return true;
}

bool cKRWinCombo::SetButtonGutter(int8_t gutter) {
    mButtonGutter = gutter;
    cKRWin::SetSize(GetWidth(), GetHeight());
    // Called directly because SetArea skips the layout when the size is unchanged, and the field's
    // width depends on the gutter.
    Layout(GetWidth(), GetHeight());
    return true;
}

bool cKRWinCombo::GetButtonGutter(int8_t* gutter) {
    if (!gutter) return false;
    *gutter = mButtonGutter;
    return true;
}

bool cKRWinCombo::SetGutters(int8_t x, int8_t y) {
    // Stored even without a field; CreateEditWindow applies the values later.
    mGutters[0] = x, mGutters[1] = y;
    if (cIKRWinTextEdit* edit = EditField()) {
        edit->SetGutterX(x);
        edit->SetGutterY(y);
        cKRWin::SetSize(GetWidth(), GetHeight());
    }
    return true;
}

bool cKRWinCombo::GetGutters(int8_t* x, int8_t* y) {
    if (!x || !y) return false;
    *x = mGutters[0], *y = mGutters[1];
    return true;
}

// --- style, font, colours ---------------------------------------------------------------

bool cKRWinCombo::AddStyle(uint32_t bits) {
    // Succeeds at once only if all the bits are already set, whereas RemoveStyle has work to do as
    // soon as one of them is.
    return (mStyle & bits) == bits || SetStyle(mStyle | bits);
}

bool cKRWinCombo::SetStyle(uint32_t style) {
    // The exclusive or picks out changed bits, so the widest item is measured again only when the
    // list-fitting style really changes.
    if ((style ^ mStyle) & kStyleFitList) mWidestStale = true;
    mStyle = style;
    return true;
}

bool cKRWinCombo::RemoveStyle(uint32_t bits) {
    return !(mStyle & bits) || SetStyle(mStyle & ~bits);
}

bool cKRWinCombo::SetFont(cIKRFont* font) {
    mFont = font;
    // Item widths depend on the font, so the cached widest one no longer holds.
    mWidestStale = true;
    if (cIKRWinTextEdit* edit = EditField()) edit->SetFont(font);
    return true;
}

bool cKRWinCombo::GetFontId(uint32_t* id) {
    if (!id || mFontId == 0) return false;
    *id = mFontId;
    return true;
}

bool cKRWinCombo::SetFontId(uint32_t id) {
    mFontId = id;
    // Before Init and with no font yet, only the id is remembered and Init looks it up. Otherwise
    // the font is replaced right away.
    if (TestFlag(kKRWinFlagInitialized) || mFont) SetFont(LookUpFont(id));
    return true;
}

bool cKRWinCombo::SetColor(uint32_t index, uint32_t argb) {
    if (index >= kKRComboColorCount) return false;
    if (mColors[index] == argb) return true;
    mColors[index] = argb;
    // The text field shows the text colours and the highlight under its own numbers.
    constexpr uint32_t kEditColor[] = {0, 2, 4, 5};
    cIKRWinTextEdit* edit = EditField();
    if (!edit) return true;
    // The array maps the combo's numbers to the field's: index 1 here sets the field's colour 2.
    // Indexes beyond the array concern the combo alone.
    if (index < std::size(kEditColor)) edit->SetColor(kEditColor[index], argb);
    if (index == kKRComboColorOutline) return true;
    Invalidate();
    return true;
}

bool cKRWinCombo::GetColor(uint32_t index, uint32_t* argb) {
    if (index >= kKRComboColorCount || !argb || mColors[index] == kUnsetColor) return false;
    *argb = mColors[index];
    return true;
}

bool cKRWinCombo::SetDeviceColor(uint32_t index, uint32_t device) {
    // The result is opaque, so setting the highlight this way also resets its alpha to 255.
    return SetColor(index, 0xff000000u | DeviceColorToRGB(device));
}

bool cKRWinCombo::GetDeviceColor(uint32_t index, uint32_t* device) {
    if (index >= kKRComboColorCount || !device || mColors[index] == kUnsetColor) return false;
    *device = MakeDeviceColorRGB(mColors[index] & 0xffffff);
    return true;
}

uint32_t cKRWinCombo::GetDeviceColorValue(uint32_t index) {
    return index < kKRComboColorCount ? MakeDeviceColorRGB(mColors[index] & 0xffffff) : 0;
}

bool cKRWinCombo::SetHighlightAlpha(float alpha) {
    // Out-of-range values are clamped and the fraction is cut: 0.5 gives 127, which
    // GetHighlightAlpha returns as about 0.498.
    const auto top = uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    return SetColor(kKRComboColorHighlight, (mColors[kKRComboColorHighlight] & 0xffffff) | top << 24);
}

bool cKRWinCombo::GetHighlightAlpha(float* alpha) {
    if (!alpha) return false;
    *alpha = float(mColors[kKRComboColorHighlight] >> 24) / 255.0f;
    return true;
}

bool cKRWinCombo::SetEditable(bool on) {
    // A read-only field reports presses only without the clipboard, which would otherwise
    // take them for selecting: the field then is the face of the combo's list.
    if (cIKRWinTextEdit* edit = EditField()) {
        if (on)
            edit->AddFlags(kKRTextEditEditable | kKRTextEditEnableClipboard);
        else
            edit->RemoveFlags(kKRTextEditEditable | kKRTextEditEnableClipboard);
    }
    // Remembered so that a field created later starts in the same mode.
    mEditable = on;
    return true;
}

// --- items ------------------------------------------------------------------------------

sKRWinComboItem* cKRWinCombo::GetItemAt(int32_t index) {
    if (index < 0 || index >= mItemCount) return nullptr;
    // The walk is bounded by mItemCount alone, so each change to mItems must keep that count in
    // step.
    return &*std::next(mItems.begin(), index);
}

bool cKRWinCombo::InsertItem(const char* text, int32_t index, uint32_t data) {
    auto at = mItems.end();
    // An index past the last item appends: 9 in a list of three goes to the end, as kAtEnd does.
    // Other negative values are refused.
    if (index == 0)
        at = mItems.begin();
    else if (index > 0 && index < mItemCount)
        at = std::next(mItems.begin(), index);
    else if (index != kAtEnd && index < mItemCount)
        return false;
    mItems.insert(at, sKRWinComboItem{cKRString(text), data});
    ++mItemCount;
    mWidestStale = true;
    return true;
}

bool cKRWinCombo::RemoveItem(int32_t index) {
    return RemoveItems(index, 1);
}

bool cKRWinCombo::RemoveItemByText(const char* text) {
    int32_t index = -1;
    // Removes the first match only; later items with the same text stay.
    return FindItemByText(&index, text) && RemoveItem(index);
}

bool cKRWinCombo::RemoveItems(int32_t first, int32_t count) {
    if (first < 0 || first >= mItemCount) return false;
    // Compared unsigned: -1 removes everything from first on.
    const uint32_t n = std::min(uint32_t(count), uint32_t(mItemCount - first));
    // With five items, first 2 and count -1, the count reads as 4294967295 and is cut to the 3
    // items left. A count of 0 removes nothing and still succeeds.
    const auto begin = std::next(mItems.begin(), first);
    mItems.erase(begin, std::next(begin, n));
    mItemCount -= int32_t(n);
    mWidestStale = true;
    return true;
}

bool cKRWinCombo::RemoveAllItems() {
    mItems.clear();
    mItemCount = 0;
    mSelection = -1;
    mWidestStale = true;
    return true;
}

bool cKRWinCombo::SetSelection(int32_t index, bool notify) {
    sKRWinComboItem* item = GetItemAt(index);
    // An index without an item, -1 included, leaves the present selection and the field untouched.
    if (!item) return false;
    mSelection = index;
    if (cIKRWinTextEdit* edit = EditField()) {
        const std::string_view shown = Trimmed(item->text);
        // The view is not null-terminated at its trimmed end, so the length has to go along with
        // the pointer.
        edit->SetTextData(shown.data(), uint32_t(shown.size()), false);
    }
    Invalidate();
    // Comes last so that a listener already finds the new selection and field text.
    if (notify) NotifySelection();
    return true;
}

bool cKRWinCombo::GetSelection(int32_t* index, cIKRString* text) {
    if (index) *index = mSelection;
    // Without a selected item the index is still written, and the call still returns true.
    if (text) GetItemText(mSelection, text);
    return true;
}

bool cKRWinCombo::GetItem(int32_t index, cIKRString* text, uint32_t* data) {
    const sKRWinComboItem* item = GetItemAt(index);
    if (!item) return false;
    if (text) text->AssignChars(item->text.Data(), item->text.Length());
    if (data) *data = item->data;
    return true;
}

bool cKRWinCombo::FindItemByText(int32_t* index, const char* text) {
    // Null counts as an empty text. The comparison is exact, with blanks and case, although the
    // field shows the trimmed text.
    const std::string_view wanted(text ? text : "");
    int32_t i = 0;
    for (const sKRWinComboItem& item : mItems) {
        if (std::string_view(item.text.Data(), item.text.Length()) == wanted) {
            if (index) *index = i;
            return true;
        }
        ++i;
    }
    return false;
}

bool cKRWinCombo::FindItemByData(int32_t* index, uint32_t data) {
    int32_t i = 0;
    for (const sKRWinComboItem& item : mItems) {
        if (item.data == data) {
            // The first of several items with equal data wins; if none matches, the caller's index
            // stays as it was.
            if (index) *index = i;
            return true;
        }
        ++i;
    }
    return false;
}

bool cKRWinCombo::GetItemCount(int32_t* count) {
    if (count) *count = mItemCount;
    return true;
}
