/*
 * Holds an integer within a range, shows it as the window's caption and steps it by two stacked
 * arrows or by keys. Clicks, keys and repeats go through Step or SetValue, which clamps, rewrites
 * the caption and then tells the notify target. Changes of font, gutters, placement or arrow image
 * go through Relayout into SetArea, which enlarges the window when its content needs more room.
 * Auto-repeat has no timer: DrawContent ends in StepRepeat, which steps when due and asks for
 * another paint, so a held arrow lives from one paint to the next.
 */
#include "controls/KRWinSpinner.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRCanvasDraw.h"
#include "controls/KRFontUTF8Scope.h"
#include "controls/KRWinColors.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/readers/KRLocaleService.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr uint32_t kArrowImageID = 0x68963ed6;
// Init falls back to this font when the spinner's own font id finds none.
constexpr uint32_t kHouseFontID = cIKRWinCtrlMgr::kDefaultFontID;
// Arrows drawn without an image take the house button face, light grey without one.
constexpr uint32_t kArrowBoxFallback = 0xc0c0c0;

// Virtual keys the spinner steps with.
constexpr uint32_t kKeyEnd = 35, kKeyHome = 36, kKeyUp = 38, kKeyDown = 40;

// Columns of the arrow grid.
constexpr int32_t kColumnDisabled = 0, kColumnNormal = 1, kColumnPressed = 2, kColumnHover = 3;

}  // namespace

cKRWinSpinner::~cKRWinSpinner() {
    // Shutdown already drops both references and clears the pointers; these lines serve a spinner
    // destroyed without it.
    if (mImage) std::exchange(mImage, nullptr)->Release();
    if (mFont) std::exchange(mFont, nullptr)->Release();
}

cIKRUnknown* cKRWinSpinner::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWinSpinner*>(new cKRWinSpinner);
}

bool cKRWinSpinner::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinSpinner::kIID) return KRAnswerInterface<cIKRWinSpinner>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- value --------------------------------------------------------------------------------

bool cKRWinSpinner::SetValue(int32_t value) {
    // The maximum is applied last, so it wins when the range is reversed: with a minimum of 10 and
    // a maximum of 5 the result is 5. std::clamp would be undefined there.
    value = std::max(value, mMin);
    value = std::min(value, mMax);
    // An unchanged value counts as success but sends no message, so holding an arrow at the end of
    // the range stays silent.
    if (value == mValue) return true;
    mValue = value;
    // The caption is renewed before the message goes out, so a listener that reads it finds the
    // new text.
    FormatValue();
    // The value travels as its 32-bit pattern: -1 arrives as 0xffffffff, and the receiver has to
    // cast it back to int32_t.
    SendMessage(GetNotifyTarget(), kMessageValueChanged, GetId(), uintptr_t(uint32_t(mValue)), 0);
    return true;
}

// One step, in 64 bits so that a step past the int32 range clamps instead of wrapping.
void cKRWinSpinner::Step(int32_t arrow) {
    const int64_t next = int64_t(mValue) + (arrow == kArrowUp ? int64_t(mStep) : -int64_t(mStep));
    // This clamp only makes the narrowing to int32 exact; SetValue then applies the spinner's own
    // range. From 2147483647 a step of 1 up gives 2147483648, which is clamped back to 2147483647.
    SetValue(int32_t(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX)));
}

// Stores the range without touching the current value; the range takes effect on the next value
// passed to SetValue.
bool cKRWinSpinner::SetMinMax(int32_t min, int32_t max) {
    mMin = min;
    mMax = max;
    return true;
}

bool cKRWinSpinner::GetMinMax(int32_t* min, int32_t* max) {
    if (min) *min = mMin;
    if (max) *max = mMax;
    return true;
}

bool cKRWinSpinner::SetStepSize(int32_t step) {
    mStep = step;
    return true;
}

// The text comes from the locale service's formatter of the current language, so the
// separators and the currency are the program's choice rather than the C library's.
void cKRWinSpinner::FormatValue() {
    // Without the auto-number style the caption belongs to the program and is left alone.
    if (!(mStyle & kKRSpinnerAutoNumber)) return;
    cIKRLocaleService* service = KRGetLocaleService();
    cIKRLocale* locale = service ? service->GetLocale(0) : nullptr;
    cKRString text;
    bool formatted = false;
    if (locale && (mStyle & kKRSpinnerComma))
        formatted = locale->FormatInteger(mValue, text);
    else if (locale && (mStyle & kKRSpinnerCurrency))
        formatted = locale->FormatCurrency(mValue, text, nullptr);
    // Plain decimal digits serve when there is no locale, neither number form is on, or the
    // formatter fails.
    if (!formatted) text.AssignCString(std::to_string(mValue).c_str());
    cKRWin::SetCaption(text.CStr());
    Invalidate();
}

// --- settings -------------------------------------------------------------------------------

bool cKRWinSpinner::SetDigitsPlacement(int32_t placement) {
    if (placement < 0 || placement > 2) return false;
    // The font is looked up before the layout because the window's minimum height depends on its
    // line height. Before Init this only records the id, and Init does the lookup.
    if (placement != 0 && !mFont) SetFontId(mFontId);
    mPlacement = placement;
    Relayout();
    return true;
}

bool cKRWinSpinner::GetDigitsPlacement(int32_t* out) {
    if (out) *out = mPlacement;
    return true;
}

bool cKRWinSpinner::SetStyleBits(uint32_t bits, bool on) {
    mStyle = on ? mStyle | bits : mStyle & ~bits;
    // The two number forms exclude each other: the one switched on wins (currency when both).
    if (on && (bits & kKRSpinnerCurrency))
        mStyle &= ~kKRSpinnerComma;
    else if (on && (bits & kKRSpinnerComma))
        mStyle &= ~kKRSpinnerCurrency;
    if (bits & (kKRSpinnerOutline | kKRSpinnerFill)) Invalidate();
    // Each group of bits refreshes just what it affects: outline and fill need a repaint, the
    // number forms a new caption, and the image rectangle new arrow cells and a new layout.
    if (bits & (kKRSpinnerComma | kKRSpinnerCurrency)) FormatValue();
    if (bits & kKRSpinnerImageRect) {
        ComputeArrowMetrics();
        Relayout();
    }
    return true;
}

bool cKRWinSpinner::SetFont(cIKRFont* font) {
    if (font == mFont) return true;
    // The new font is referenced before the old one is released. The line height is cached
    // afterwards, since both SetArea and DrawValue use it.
    if (font) font->AddRef();
    if (mFont) mFont->Release();
    mFont = font;
    mLineHeight = mFont ? mFont->GetLineHeight() : 0;
    Relayout();
    return true;
}

bool cKRWinSpinner::SetFontId(uint32_t id) {
    mFontId = id;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // An id that finds no font is still remembered and reported as success, while the font held so
    // far stays in use.
    if (TestFlag(kKRWinFlagInitialized) && controls && controls->GetFont(id)) SetFont(controls->GetFont(id));
    return true;
}

bool cKRWinSpinner::GetFontId(uint32_t* out) {
    if (out) *out = mFontId;
    return true;
}

bool cKRWinSpinner::SetColorValue(int32_t index, uint32_t argb) {
    if (!IsColorIndex(index)) return false;
    // The comparison has to come before the store, or a change could not be noticed.
    if (mColors[index] != argb) Invalidate();
    mColors[index] = argb;
    return true;
}

bool cKRWinSpinner::SetColor(int32_t index, uint32_t device) {
    return SetColorValue(index, DeviceColorToRGB(device) | 0xff000000u);
}

// A colour that is not set reports false and leaves the output untouched, so callers can tell it
// from a real colour.
bool cKRWinSpinner::GetColorValue(int32_t index, uint32_t* out) {
    if (!IsColorIndex(index) || mColors[index] == kColorNotSet) return false;
    if (out) *out = mColors[index];
    return true;
}

bool cKRWinSpinner::GetColor(int32_t index, uint32_t* out) {
    if (!IsColorIndex(index) || mColors[index] == kColorNotSet) return false;
    if (out) *out = MakeDeviceColorRGB(mColors[index] & 0xffffff);
    return true;
}

// From here on DrawValue uses the font's own colour for this entry.
bool cKRWinSpinner::ResetColor(int32_t index) {
    if (!IsColorIndex(index)) return false;
    mColors[index] = kColorNotSet;
    return true;
}

bool cKRWinSpinner::SetAlignment(int32_t alignment) {
    if (alignment < 0 || alignment > 2) return false;
    mAlignment = alignment;
    Invalidate();
    return true;
}

bool cKRWinSpinner::GetAlignment(int32_t* out) {
    if (out) *out = mAlignment;
    return true;
}

bool cKRWinSpinner::SetGutters(int32_t horizontal, int32_t vertical) {
    // Each gutter is a byte.
    mGutterX = horizontal & 0xff;
    // Larger or negative numbers wrap without an error: 300 is stored as 44 and -1 as 255.
    mGutterY = vertical & 0xff;
    Relayout();
    return true;
}

bool cKRWinSpinner::GetGutters(int32_t* horizontal, int32_t* vertical) {
    if (horizontal) *horizontal = mGutterX;
    if (vertical) *vertical = mGutterY;
    return true;
}

bool cKRWinSpinner::SetOutlineColors(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    // These are device colours in the order left, top, right, bottom; DrawOutline relies on that
    // order and converts them when it paints.
    mOutline[0] = left, mOutline[1] = top, mOutline[2] = right, mOutline[3] = bottom;
    Invalidate();
    return true;
}

bool cKRWinSpinner::GetOutlineColors(uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom) {
    uint32_t* outs[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (outs[i]) *outs[i] = mOutline[i];
    return true;
}

bool cKRWinSpinner::SetOutlineColorValue(int32_t index, const uint32_t* device) {
    if (index < 0 || index > 3 || !device) return false;
    mOutline[index] = *device;
    Invalidate();
    return true;
}

bool cKRWinSpinner::GetOutlineColorValue(int32_t index, uint32_t* out) {
    if (index < 0 || index > 3) return false;
    if (out) *out = mOutline[index];
    return true;
}

// --- arrows and layout -------------------------------------------------------------------------

void cKRWinSpinner::HoldImage(cITovBuffer* image) {
    // Taking the new reference first keeps an image alive that is passed in again while already
    // held.
    if (image) image->AddRef();
    if (mImage) mImage->Release();
    mImage = image;
}

void cKRWinSpinner::ComputeArrowMetrics() {
    if (!mImage) return;
    cKRRect grid;
    if (mStyle & kKRSpinnerImageRect)
        grid = mImageRect;
    else
        mImage->GetRect(&grid);
    mArrowX = int32_t(int16_t(grid.left));
    mArrowY = int32_t(int16_t(grid.top));
    // The grid has four columns for the states and two rows, up above down. A grid of 64 by 32
    // gives cells of 16 by 16. Without an image SetArea works out the arrow size instead.
    mArrowWidth = int32_t(grid.Width() / 4);
    mArrowHeight = int32_t(grid.Height() / 2);
}

void cKRWinSpinner::Relayout() {
    // Passing the current edges lets SetArea enlarge the window if the minimum has grown. It
    // returns early when nothing moves, hence the separate repaint.
    SetArea(GetLeft(), GetTop(), GetRight(), GetBottom());
    Invalidate();
}

bool cKRWinSpinner::SetArrowImage(cITovBuffer* image, const cKRRect* rect) {
    HoldImage(image);
    if (rect) {
        mImageRect = *rect;
        mStyle |= kKRSpinnerImageRect;
    } else {
        mStyle &= ~kKRSpinnerImageRect;
    }
    ComputeArrowMetrics();
    Relayout();
    return true;
}

// Swaps the image but keeps the choice between the stored rectangle and the whole image, which
// SetArrowImage would reset.
bool cKRWinSpinner::ReplaceArrowImage(cITovBuffer* image) {
    HoldImage(image);
    ComputeArrowMetrics();
    Relayout();
    return true;
}

bool cKRWinSpinner::GetArrowImage(cITovBuffer** out) {
    // No reference is added, so a caller that keeps the pointer has to add its own.
    if (out) *out = mImage;
    return true;
}

bool cKRWinSpinner::SetArrowImageRect(const cKRRect* rect) {
    // The rectangle counts only while the image-rectangle style is on. Null keeps the stored one
    // and merely recomputes.
    if (rect) mImageRect = *rect;
    ComputeArrowMetrics();
    Relayout();
    return true;
}

bool cKRWinSpinner::GetArrowImageRect(cKRRect* out) {
    if (out) *out = mImageRect;
    return true;
}

// Keeps the left top corner and raises width and height to what the content needs. With cells of
// 16 by 16, digits shown, gutters of 2 and a line height of 14, the minimum is 16 + 4 = 20 wide
// and max(14 + 4, 32) = 32 high.
bool cKRWinSpinner::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t w = right - left, h = bottom - top;
    int32_t minW = 0, minH = 0;
    if (mImage) {
        minW = mArrowWidth + (mPlacement != 0 ? 2 * mGutterX : 0);
        minH = 2 * mArrowHeight;
        if (mPlacement != 0) minH = std::max(mLineHeight + 2 * mGutterY, minH);
    } else if (mPlacement == 0) {
        w = std::max(w, mNarrowestArrow);
        h = std::max(h, mNarrowestArrow);
        // Without an image the arrows follow the window's size, so their size is set here, even
        // when the area turns out unchanged below.
        mArrowHeight = h / 2;
        mArrowWidth = w;
    } else {
        h = std::max(h, mLineHeight + 2 * mGutterY);
        w = std::max(w, mNarrowestArrow + 2 * mGutterX);
        mArrowHeight = h / 2;
        // The arrow is as wide as half the height within its limits; std::clamp needs
        // mNarrowestArrow to be no greater than mWidestArrow.
        mArrowWidth = std::clamp(h / 2, mNarrowestArrow, mWidestArrow);
    }
    w = std::max(w, minW);
    h = std::max(h, minH);
    const cKRRect wanted{left, top, left + w, top + h};
    if (wanted == *Area()) return true;
    const bool done = cKRWin::SetArea(wanted.left, wanted.top, wanted.right, wanted.bottom);
    Invalidate();
    return done;
}

int32_t cKRWinSpinner::HitArrow(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return kArrowNone;
    // Placement 1 puts the arrows at the right edge, 2 at the left, and 0 gives them the whole
    // window. A point over the digits belongs to neither arrow.
    if (mPlacement == 1 && x < GetWidth() - mArrowWidth) return kArrowNone;
    if (mPlacement == 2 && x > mArrowWidth) return kArrowNone;
    return y < GetHeight() / 2 ? kArrowUp : kArrowDown;
}

// --- life ------------------------------------------------------------------------------------------

bool cKRWinSpinner::Init() {
    if (mPlacement < 0 || mPlacement > 2) return false;
    if (TestFlag(kKRWinFlagInitialized)) return cKRWin::Init();
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // An image or font the program set before Init is kept; the control manager's are taken only
    // where none is held.
    if (!mImage && controls && controls->GetImage(kArrowImageID))
        SetArrowImage(controls->GetImage(kArrowImageID), nullptr);
    if (!mFont && mPlacement != 0 && controls) {
        cIKRFont* font = controls->GetFont(mFontId);
        SetFont(font ? font : controls->GetFont(kHouseFontID));
    }
    if (GetWidth() < 1) cKRWin::SetWidth(1);
    if (GetHeight() < 1) cKRWin::SetHeight(1);
    // SetValue formats only on a change, so the starting value gets its caption here.
    FormatValue();
    return cKRWin::Init();
}

bool cKRWinSpinner::Shutdown() {
    Hide();
    HoldImage(nullptr);
    if (mFont) std::exchange(mFont, nullptr)->Release();
    return cKRWin::Shutdown();
}

// The control manager's defaults: the arrow image, the range, step and value, the placement
// (values in that order), and the house shadow and light as the text box's edges.
void cKRWinSpinner::ApplyHouseSettings(const sKRWinHouseSettings& settings) {
    if (settings.image) SetArrowImage(settings.image, nullptr);
    SetMinMax(settings.values[0], settings.values[1]);
    // A step of 0 would leave the arrows without effect, so it becomes 1. The range is set before
    // the value because SetValue clamps to it.
    SetStepSize(settings.values[2] != 0 ? settings.values[2] : 1);
    SetValue(settings.values[3]);
    SetDigitsPlacement(settings.values[4]);
    if (settings.colorCount >= 2)
        SetOutlineColors(settings.colors[0], settings.colors[0], settings.colors[1], settings.colors[1]);
}

bool cKRWinSpinner::DoMessage(cKRMessage* message) {
    if (!message || message->type != kKRWinHouseSettings) return cKRWin::DoMessage(message);
    const auto* settings = reinterpret_cast<const sKRWinHouseSettings*>(message->param1);
    if (settings && settings->control == eKRWinHouseControl::Spinner) ApplyHouseSettings(*settings);
    return true;
}

// --- input ---------------------------------------------------------------------------------------

bool cKRWinSpinner::OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) {
    switch (key) {
    case kKeyHome: SetValue(mMin); return true;
    case kKeyEnd: SetValue(mMax); return true;
    case kKeyUp: Step(kArrowUp); return true;
    case kKeyDown: Step(kArrowDown); return true;
    // Keys the spinner does not use go on to the notify target, whose answer is returned.
    default: return SendMessage(GetNotifyTarget(), kKRWinKeyDown, key, a, b);
    }
}

bool cKRWinSpinner::OnKeyUp(uint32_t key, uintptr_t a, uintptr_t b) {
    return SendMessage(GetNotifyTarget(), kKRWinKeyUp, key, a, b);
}

bool cKRWinSpinner::OnLeftDown(int32_t x, int32_t y, uint32_t) {
    // The press point is under the mouse whether or not a move came first.
    mPressed = mHover = HitArrow(x, y);
    mRepeatDelay = kFirstRepeatDelay;
    mStopwatch.Restart();
    // The first step comes at once; further ones come from StepRepeat while painting, timed by the
    // stopwatch restarted above.
    if (mPressed != kArrowNone) Step(mPressed);
    Invalidate();
    return true;
}

bool cKRWinSpinner::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    const int32_t hover = HitArrow(x, y);
    if (hover == mHover) return true;
    mHover = hover;
    if (mPressed != kArrowNone) {
        // Moving on or off an arrow during a press brings back the long first delay. The stopwatch
        // runs on, so time spent away counts toward it.
        mRepeatDelay = kFirstRepeatDelay;
    } else if (cIKRWinMgr* manager = GetWinMgr()) {
        // Holding the capture while over an arrow is what tells the spinner the mouse left.
        if (hover != kArrowNone)
            manager->SetCapture(this);
        else if (manager->GetCapture() == this)
            manager->ReleaseCapture(this);
    }
    Invalidate();
    return true;
}

bool cKRWinSpinner::OnLeftUp(int32_t x, int32_t y, uint32_t) {
    mRepeatDelay = kFirstRepeatDelay;
    cIKRWinMgr* manager = GetWinMgr();
    // The capture is kept when the button goes up over an arrow, because the hover state still
    // needs it to notice the mouse leaving.
    if (manager && HitArrow(x, y) == kArrowNone && manager->GetCapture() == this) manager->ReleaseCapture(this);
    mPressed = kArrowNone;
    Invalidate();
    return true;
}

bool cKRWinSpinner::OnCaptureChanged(cIKRWin*, cIKRWin* next) {
    // Losing the capture to another window, or to none, ends the press and with it the
    // auto-repeat.
    if (next != static_cast<cIKRWin*>(this)) {
        mPressed = kArrowNone;
        Invalidate();
    }
    return true;
}

// --- painting ------------------------------------------------------------------------------------

cKRRect cKRWinSpinner::TextBox() {
    const int32_t w = GetWidth(), h = GetHeight();
    // With a width of 100, a gutter of 2 and arrows of 16, the box spans 0 to 82 here and 18 to
    // 100 for placement 2.
    if (mPlacement == 1) return {0, 0, w - mGutterX - mArrowWidth, h};
    if (mPlacement == 2) return {mArrowWidth + mGutterX, 0, w, h};
    return {};
}

bool cKRWinSpinner::DrawContent() {
    if (cITovShapeRenderer* canvas = GetTargetCanvas()) {
        cKRRect box = TextBox();
        if (mPlacement != 0) {
            if (mStyle & kKRSpinnerOutline) {
                DrawOutline(canvas, box);
                // The fill is shrunk by a pixel on each side so that it does not paint over the
                // outline.
                box = {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
            }
            if ((mStyle & kKRSpinnerFill) && !box.IsEmpty()) KRCanvasFill(canvas, box, GetColorWordOpaque());
        }
        DrawArrows(canvas);
        if (mPlacement != 0) DrawValue(TextBox());
    }
    // This runs even without a canvas, so a held arrow keeps its rhythm.
    StepRepeat();
    return true;
}

void cKRWinSpinner::DrawOutline(cITovShapeRenderer* canvas, const cKRRect& box) {
    if (box.IsEmpty()) return;
    // The edges overlap at the corners and the later one wins: the top left corner takes the top
    // colour, the top right the right colour, and both lower ones the bottom colour.
    const cKRRect edges[4] = {{box.left, box.top, box.left + 1, box.bottom},
                              {box.left, box.top, box.right, box.top + 1},
                              {box.right - 1, box.top, box.right, box.bottom},
                              {box.left, box.bottom - 1, box.right, box.bottom}};
    for (int i = 0; i < 4; ++i) KRCanvasFill(canvas, edges[i], DeviceColorToRGB(mOutline[i]) | 0xff000000u);
}

void cKRWinSpinner::DrawArrows(cITovShapeRenderer* canvas) {
    const int32_t x = mPlacement == 1 ? GetWidth() - mArrowWidth : 0;
    const int32_t half = GetHeight() / 2;
    for (int32_t arrow : {kArrowUp, kArrowDown}) {
        const int32_t halfTop = arrow == kArrowUp ? 0 : half;
        // A held arrow looks pressed only while the pointer is on it, matching the condition under
        // which it repeats.
        const bool pressedHere = mPressed == arrow && mHover == arrow;
        if (mImage) {
            int32_t column = kColumnNormal;
            if (!IsEnabled())
                column = kColumnDisabled;
            else if (pressedHere)
                column = kColumnPressed;
            else if (mHover == arrow && mPressed == kArrowNone)
                column = kColumnHover;
            const int32_t row = arrow == kArrowUp ? 0 : 1;
            const cKRRect source{mArrowX + column * mArrowWidth, mArrowY + row * mArrowHeight,
                                 mArrowX + (column + 1) * mArrowWidth, mArrowY + (row + 1) * mArrowHeight};
            // The cell is centred in its half: with halves of 20 and cells of 16 the arrows start
            // at 2 and 22.
            const int32_t top = halfTop + (half - mArrowHeight) / 2;
            const cKRRect dest{x, top, x + mArrowWidth, top + mArrowHeight};
            canvas->StretchBlit(mImage, &source, &dest);
        } else {
            // The lower box runs to the window's bottom and so takes the spare row of an odd
            // height: 31 splits into 15 and 16.
            const cKRRect dest{x, halfTop, x + mArrowWidth, arrow == kArrowUp ? half : GetHeight()};
            KRCanvasBevelBox(canvas, dest, KRWinSharedColor(cIKRWinCtrlMgr::kButtonFillColorID, kArrowBoxFallback) & 0xffffff,
                             !pressedHere);
        }
    }
}

void cKRWinSpinner::DrawValue(const cKRRect& box) {
    const char* text = GetCaption();
    if (!mFont || text[0] == '\0' || box.IsEmpty()) return;
    int32_t entry = mHover != kArrowNone ? kColorHighlighted : kColorNormal;
    // Disabled overrides the highlight, which applies while the pointer is over either arrow.
    if (!IsEnabled()) entry = kColorDisabled;
    const uint32_t colour = mColors[entry] == kColorNotSet ? kKRFontOwnColor : MakeDeviceColorRGB(mColors[entry] & 0xffffff);
    const int32_t top = (GetHeight() - mLineHeight) / 2;
    const cKRRect textRect{box.left + mGutterX, top, box.right - mGutterX, top + mLineHeight};
    cKRFontUTF8Scope utf8(mFont);
    mFont->DrawTextInRect(GetTargetBuffer(), textRect, text, uint32_t(std::strlen(text)), mAlignment, colour,
                          kKRFontOwnColor, &box, nullptr);
}

// Auto-repeat: one step each time the held arrow has been held longer than the delay, the
// delay shrinking by 50 ms per step down to 50 ms; the paint asks for the next paint.
void cKRWinSpinner::StepRepeat() {
    // Leaving the arrow stops the chain of paints here; the repaint asked for by OnMouseMove on
    // return starts it again.
    if (mPressed == kArrowNone || mPressed != mHover) return;
    if (int64_t(mStopwatch.Elapsed()) > mRepeatDelay) {
        Step(mPressed);
        if (mRepeatDelay > kFastestRepeatDelay) mRepeatDelay -= kRepeatDelayStep;
        mStopwatch.Restart();
    }
    // The next paint is requested even when no step was due, since painting is the only place
    // where the stopwatch is checked.
    Invalidate();
}
