/*
 * A push button, toggle, check box or label that turns mouse, key and timer messages into state
 * bits and posts commands to its notify target. Handlers change the bits through SetButtonFlag,
 * which posts what changed and runs Layout. Layout measures the caption, picks the frame of the
 * image strip and stores the positions that DrawContent later paints, so setters that affect the
 * look end in it as well. The flash timer's callback only posts a message through a locked table,
 * and the button's state changes when that message arrives. Init supplies a font and image where
 * none were set, and Shutdown gives them up again.
 */
#include "controls/KRWinBtn.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRCanvasDraw.h"
#include "controls/KRTargetTextScope.h"
#include "windows/IKRWinToolTip.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

constexpr uint32_t kKeyEnter = 13;
constexpr uint32_t kKeySpace = 32;
constexpr uint32_t kHilightOutline = 0xffffffff;


// Flashing buttons by ticket, for the timer thread: a callback posts to the button through
// its window manager while the button is registered, and never reads the button itself,
// which may be going away on the main thread.
struct sFlashTarget {
    // Both pointers are borrowed, so the entry has to be erased before the button goes;
    // StopFlashTimer does that from Shutdown and from the destructor.
    cIKRWinMgr* manager;
    cIKRWin* window;
};
// Guards the table and the ticket counter, which the timer callback and the buttons reach from
// different threads.
std::mutex gFlashLock;
std::map<uint64_t, sFlashTarget> gFlashTargets;
// Tickets start at 1 because a button's mFlashTicket of 0 means it has no entry.
uint64_t gNextFlashTicket = 1;

void OnFlashCallback(uintptr_t ticket) {
    std::lock_guard lock(gFlashLock);
    auto it = gFlashTargets.find(ticket);
    // A callback that arrives after its ticket was erased finds nothing and ends here.
    if (it == gFlashTargets.end()) return;
    // The lock is still held during the post, so the button cannot be taken out of the table
    // between the lookup and the use of its pointers.
    it->second.manager->PostMessage(it->second.window, cKRWinBtn::kMessageFlashTimer, 0, 0, 0);
}

// Frames of the four-frame strip: disabled, flash phase odd, pressed, toggled (toggle style
// only), hilited, otherwise.
int32_t FourFrameIndex(bool enabled, bool flashOdd, bool pressed, bool toggledShown, bool hilited) {
    // The first condition that holds wins: a disabled button shows frame 0 even while pressed, and
    // a toggled one under the mouse stays on frame 2 instead of going to 3.
    if (!enabled) return 0;
    if (flashOdd) return 3;
    if (pressed || toggledShown) return 2;
    if (hilited) return 3;
    return 1;
}

// Frames of the eight-frame strip: the same order of conditions, one column per toggled state.
int32_t EightFrameIndex(bool enabled, bool flashOdd, bool pressed, bool toggled, bool hilited) {
    // Frames come in pairs, toggled first: pressed is frame 4 when toggled and 5 when not, and the
    // resting look is 0 or 1.
    const int32_t off = toggled ? 0 : 1;
    if (!enabled) return 6 + off;
    if (flashOdd) return 2 + off;
    if (pressed) return 4 + off;
    if (hilited) return 2 + off;
    return off;
}

// SetImage divides the strip by this number and SetStyle multiplies by it, so it has to agree with
// the highest index the two functions above return.
int32_t FramesOfStyle(int32_t style) {
    if (style == kKRBtnStyleStandard || style == kKRBtnStyleToggle) return 4;
    if (style == kKRBtnStyleCheckBox) return 8;
    return 1;
}

// A minimum of 0 gives no size to hold to, so it means no limit; otherwise the maximum equals the
// minimum and the size is fixed.
int32_t MaxOrNoLimit(int32_t minimum) { return minimum < 1 ? cKRWinBtn::kNoLimit : minimum; }

}  // namespace

cKRWinBtn::cKRWinBtn() {
    cKRWin::SetFlag(kKRWinFlagSortable, false);
    SetFillColorWord(0xc0c0c0);
    // Marks each colour as unset, which lets the first SetFont tell entries it may fill from those
    // a caller has chosen.
    mColors.fill(kNoColor);
    mFlashTimer.SetCallback(&OnFlashCallback, 0);
}

cIKRUnknown* cKRWinBtn::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinBtn);
}

cKRWinBtn::~cKRWinBtn() {
    // Shutdown returns at once for a button that was never initialised, yet such a button may
    // already hold a font or image. The lines below release those, and do nothing after a full
    // Shutdown.
    cKRWinBtn::Shutdown();
    StopFlashTimer();
    ReplaceFont(nullptr);
    if (mImage) std::exchange(mImage, nullptr)->Release();
}

bool cKRWinBtn::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinBtn::kIID) {
        *out = static_cast<cIKRWinBtn*>(this);
        // The caller receives a reference of its own and has to release it.
        AddRef();
        return true;
    }
    return cKRWin::QueryInterface(iid, out);
}

// --- life ---------------------------------------------------------------------------

bool cKRWinBtn::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    if (!cKRWin::Init()) return false;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // A font set before Init is kept. Otherwise the id stored by SetFontId is looked up now, with
    // the default id standing in for 0.
    if (IsFlag(kKRBtnFlagShowCaption) && !mFont && controls)
        SetFont(controls->GetFont(mFontId ? mFontId : cIKRWinCtrlMgr::kDefaultFontID));
    if (mStyle == kKRBtnStyleNone) {
        // A button without a style becomes a standard one: the shared strip, else a box.
        cITovBuffer* shared = controls ? controls->GetImage(kSharedImageID) : nullptr;
        // With no shared strip SetImage returns false, but it has already set the standard style
        // and image mode 0, and DrawContent then draws the bevelled box.
        SetImage(kKRBtnStyleStandard, shared, nullptr);
    }
    // Comes last because the preferred size depends on the caption measured with the font and on
    // the frame size from the image.
    if (IsFlag(kKRBtnFlagAutoSize)) AutoSize();
    // Default sounds would come from the control manager's sound service, which this
    // program does not have: the ids stay 0 and the button is silent.
    return true;
}

bool cKRWinBtn::Shutdown() {
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    // The timer stops first, so no further flash message is posted to a window that is being taken
    // down.
    StopFlashTimer();
    HideTip();
    Hide();
    if (mImage) std::exchange(mImage, nullptr)->Release();
    ReplaceFont(nullptr);
    return cKRWin::Shutdown();
}

bool cKRWinBtn::DoMessage(cKRMessage* message) {
    // The timer thread's post ends here, which is how the flash count comes to be changed by
    // message handling and not by the callback.
    if (message && message->type == kMessageFlashTimer) {
        OnFlashTimer();
        return true;
    }
    if (message && message->type == kKRWinHouseSettings) {
        const auto* settings = reinterpret_cast<const sKRWinHouseSettings*>(message->param1);
        if (settings && settings->control == eKRWinHouseControl::Button) ApplyHouseSettings(*settings);
        // Settings meant for another kind of control also count as handled; they are ignored and
        // do not reach the base class.
        return true;
    }
    return cKRWin::DoMessage(message);
}

// The control manager's defaults: the font, then (style, image, data: the strip's
// rectangle or null). Image buttons bring their text colours for the normal, hilited and
// disabled looks; a plain button's one colour is the fill the manager has already set.
void cKRWinBtn::ApplyHouseSettings(const sKRWinHouseSettings& settings) {
    // The font goes first because SetFont fills unset colours from it; the colours given below
    // then replace those entries.
    SetFont(settings.font);
    SetImage(settings.style, settings.image, reinterpret_cast<const cKRRect*>(settings.data));
    constexpr int32_t kTextEntries[3] = {kKRBtnColorNormalText, kKRBtnColorHilitedText, kKRBtnColorDisabledText};
    // With fewer than three colours none is taken, which leaves the font's colours in place and
    // keeps the loop inside the array.
    if (settings.colorCount >= std::size(kTextEntries))
        for (size_t i = 0; i < std::size(kTextEntries); ++i) SetDeviceColor(kTextEntries[i], settings.colors[i]);
}

// --- flags --------------------------------------------------------------------------

bool cKRWinBtn::SetButtonFlag(uint32_t mask, bool on) {
    const uint32_t old = mBtnFlags;
    mBtnFlags = on ? old | mask : old & ~mask;
    const uint32_t changed = old ^ mBtnFlags;
    // A call that changes no bit posts nothing, so a handler may set the same state repeatedly
    // without sending the target duplicates.
    if (!changed) return true;
    bool layout = false;
    const std::pair<uint32_t, uint32_t> posted[] = {{kKRBtnFlagToggled, kMessageToggled},
                                                    {kKRBtnFlagPressed, kMessagePressed},
                                                    {kKRBtnFlagHilited, kMessageHilited}};
    for (const auto& [bit, message] : posted)
        if (changed & bit) {
            // The value is the bit's new state. A mask with several of these bits gives one post
            // for each bit that changed, in the order of the table.
            Post(message, (mBtnFlags & bit) ? 1 : 0);
            layout = true;
        }
    if (changed & (kKRBtnFlagShowCaption | kKRBtnFlagAutoSize | kKRBtnFlagWrapCaption)) layout = true;
    if (changed & kKRBtnFlagRedraw) Invalidate();
    // Runs once however many bits changed. It also invalidates the window, so these changes need
    // no separate repaint request.
    if (layout) Layout(GetWidth(), GetHeight());
    return true;
}

uint32_t cKRWinBtn::SetFlag(uint32_t mask, bool on) {
    // The state is compared before and after the base call, so the work below is done only on a
    // real change. The strip frame depends on the enabled state and has to be picked again.
    const bool was = TestFlag(mask);
    const uint32_t result = cKRWin::SetFlag(mask, on);
    if (mask == kKRWinFlagEnabled && was != TestFlag(mask)) {
        Layout(GetWidth(), GetHeight());
        Invalidate();
    }
    return result;
}

bool cKRWinBtn::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The subtraction is done in 64 bits because the difference of two extreme 32-bit edges would
    // overflow; a right edge left of the left one gives width 0.
    const int32_t width = int32_t(std::clamp<int64_t>(int64_t(right) - left, 0, INT32_MAX));
    const int32_t height = int32_t(std::clamp<int64_t>(int64_t(bottom) - top, 0, INT32_MAX));
    // The base takes the new area before Layout runs, because a wrapped caption is measured
    // against GetWidth and not against the width passed to Layout.
    cKRWin::SetArea(left, top, right, bottom);
    return Layout(width, height);
}

bool cKRWinBtn::SetHotKey(uint32_t hotKey) {
    cKRWin::SetHotKey(hotKey);
    // The caption is measured and laid out afresh.
    const cKRString caption(cKRWin::GetCaption());
    // The caption goes back in from a separate string, not from the pointer the base class
    // returned, since SetCaption hands the text to the base's own setter.
    return SetCaption(caption.CStr());
}

// --- image and style ----------------------------------------------------------------

bool cKRWinBtn::SetImage(int32_t style, cITovBuffer* image, const cKRRect* rect) {
    if (style <= kKRBtnStyleNone || style > kKRBtnStyleCheckBox) return false;
    mStyle = style;
    if (style == kKRBtnStyleLabel) {
        // A label shows no strip, so the image and frame rectangle already held are left
        // untouched.
        mImageMode = 0;
        return true;
    }
    const int32_t frames = FramesOfStyle(style);
    mImageMode = frames == 8 ? 2 : 1;
    // The one-pixel shift of a pressed caption is switched off for the eight-frame style, where
    // the caption stands beside the box.
    if (frames == 8) mBtnFlags &= ~kKRBtnFlagShiftCaption;
    if (image != mImage) {
        // The new image is referenced before the old one is released. When the image is the one
        // already held, both steps are skipped and the count stays the same.
        if (image) image->AddRef();
        if (cITovBuffer* old = std::exchange(mImage, image)) old->Release();
    }
    // The rectangle covers the whole strip, but only its first frame is stored: 0 to 96 with four
    // frames becomes 0 to 24. Layout finds the other frames by stepping to the right.
    if (rect) {
        mFrameRect = {rect->left, rect->top, int32_t(rect->left + (int64_t(rect->right) - rect->left) / frames),
                      rect->bottom};
    } else if (!image) {
        // Neither a rectangle nor an image leaves nothing to cut frames from; mode 0 makes
        // DrawContent fall back to the box.
        mImageMode = 0;
        return false;
    } else {
        mFrameRect = {0, 0, image->GetWidth() / frames, image->GetHeight()};
    }
    Layout(GetWidth(), GetHeight());
    return true;
}

void cKRWinBtn::SetStyle(int32_t style) {
    // The whole strip as the current style sees it.
    const int32_t frames = FramesOfStyle(mStyle);
    const cKRRect strip{mFrameRect.left, mFrameRect.top,
                        int32_t(mFrameRect.left + int64_t(GetFrameWidth()) * frames), mFrameRect.bottom};
    // The strip is rebuilt from the stored frame and cut again for the new style: four frames of
    // 24 make 96, which a check box divides into eight of 12.
    SetImage(style, mImage, &strip);
    Invalidate();
}

bool cKRWinBtn::GetFrameRect(cKRRect* out) {
    *out = mFrameRect;
    return true;
}

void cKRWinBtn::ReplaceImage(cITovBuffer* image) {
    // With no rectangle the whole new image is the strip, so a rectangle given for the earlier
    // image no longer applies.
    SetImage(mStyle, image, nullptr);
    Invalidate();
}

// No reference is added for the caller, who must take one to keep the image longer than the button
// does. The result may be null.
bool cKRWinBtn::GetImage(cITovBuffer** out) {
    *out = mImage;
    return true;
}

// --- font, colours, caption ---------------------------------------------------------

void cKRWinBtn::ReplaceFont(cIKRFont* font) {
    // Referencing first keeps a font alive when it is the one already held and this button has the
    // last reference.
    if (font) font->AddRef();
    if (cIKRFont* old = std::exchange(mFont, font)) old->Release();
}

bool cKRWinBtn::SetFont(cIKRFont* font) {
    if (font == mFont) return true;
    ReplaceFont(font);
    // Entries filled here no longer count as unset, so a later font does not change them.
    if (mFont) {
        // Unset entries take the font's own colours: text for 0, 2, 4, background for 1, 3, 5.
        for (int32_t i = 0; i < kKRBtnColorCount; ++i)
            if (mColors[i] == kNoColor) mColors[i] = (i % 2 == 0) ? mFont->GetTextColor() : mFont->GetBackgroundColor();
    }
    Layout(GetWidth(), GetHeight());
    return true;
}

bool cKRWinBtn::SetFontId(uint32_t id) {
    mFontId = id;
    // Before Init, and with no font yet, storing the id is enough because Init looks it up.
    // Afterwards the font is changed at once.
    if (!TestFlag(kKRWinFlagInitialized) && !mFont) return true;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!controls) return true;
    return SetFont(controls->GetFont(id ? id : cIKRWinCtrlMgr::kDefaultFontID));
}

bool cKRWinBtn::GetFontId(uint32_t* out) {
    *out = mFontId;
    return mFontId != 0;
}

void cKRWinBtn::SetColor(int32_t index, uint32_t rgb) { SetDeviceColor(index, MakeDeviceColorRGB(rgb)); }

void cKRWinBtn::SetDeviceColor(int32_t index, uint32_t color) {
    if (index < 0 || index >= kKRBtnColorCount || mColors[index] == color) return;
    mColors[index] = color;
    Invalidate();
}

bool cKRWinBtn::GetColor(int32_t index, uint32_t* rgb) {
    uint32_t color = 0;
    // An entry that is unset or out of range leaves the caller's value unchanged.
    if (!GetDeviceColor(index, &color)) return false;
    *rgb = DeviceColorToRGB(color) & 0xffffff;
    return true;
}

bool cKRWinBtn::GetDeviceColor(int32_t index, uint32_t* color) {
    if (index < 0 || index >= kKRBtnColorCount || mColors[index] == kNoColor) return false;
    *color = mColors[index];
    return true;
}

bool cKRWinBtn::SetAlign(int32_t align) {
    mAlign = align;
    // The two numberings differ: 0, centred in Layout, becomes 1 for wrapped text; 1, left,
    // becomes 0; and 2, right, stays 2.
    mTextAlign = align == 1 ? 0 : align == 2 ? 2 : 1;
    return Layout(GetWidth(), GetHeight());
}

bool cKRWinBtn::GetAlign(int32_t* out) {
    *out = mAlign;
    return true;
}

bool cKRWinBtn::SetGutters(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Gutters are stored as bytes, so they have to lie in 0 to 255; 256 would be kept as 0.
    mGutters = {uint8_t(left), uint8_t(top), uint8_t(right), uint8_t(bottom)};
    return Layout(GetWidth(), GetHeight());
}

bool cKRWinBtn::GetGutters(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    *left = mGutters[0], *top = mGutters[1], *right = mGutters[2], *bottom = mGutters[3];
    return true;
}

bool cKRWinBtn::GetGutters2(int32_t* x, int32_t* y) {
    *x = mGutters[0], *y = mGutters[1];
    return true;
}

bool cKRWinBtn::SetCaption(const char* text) {
    cKRWin::SetCaption(text);
    const bool shown = text && *text;
    // Set quietly: the layout below measures and places the caption once.
    mBtnFlags = shown ? mBtnFlags | kKRBtnFlagShowCaption : mBtnFlags & ~kKRBtnFlagShowCaption;
    return Layout(GetWidth(), GetHeight());
}

cIKRFont* cKRWinBtn::FindDefaultFont() {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!controls) return nullptr;
    // Tries the button's own id, then the shared button font, then the default, skipping an id of
    // 0 and ids for which the manager returns no font.
    for (uint32_t id : {mFontId, cIKRWinCtrlMgr::kButtonFontID, cIKRWinCtrlMgr::kDefaultFontID})
        if (id)
            if (cIKRFont* font = controls->GetFont(id)) return font;
    return nullptr;
}

void cKRWinBtn::MeasureCaption() {
    if (!mFont)
        if (cIKRFont* font = FindDefaultFont()) ReplaceFont(font);
    // The sizes are cleared first so that a hidden caption, or one without a font, takes no room
    // in Layout or in the preferred size.
    mTextWidth = mTextHeight = 0;
    if (!mFont || !IsFlag(kKRBtnFlagShowCaption)) return;
    const char* text = cKRWin::GetCaption();
    const uint32_t length = uint32_t(std::char_traits<char>::length(text));
    cKRRect extent;
    if (!IsFlag(kKRBtnFlagWrapCaption)) {
        mFont->GetTextExtent(text, length, &extent);
        mTextWidth = extent.right - extent.left;
        mTextHeight = extent.bottom - extent.top;
        return;
    }
    // The width left for wrapping: a 120-wide button with side gutters of 4 has 112, and a check
    // box with a 16-wide frame has 96.
    int32_t available = GetWidth() - mGutters[0] - mGutters[2];
    if (mStyle == kKRBtnStyleCheckBox) available -= GetFrameWidth();
    const int32_t lines = mFont->CountLines(text, length, available, false, nullptr);
    mTextHeight = lines * mFont->GetLineHeight();
    // Text that fits one line takes its real extent. Several lines ask the font for a wrap width
    // matching the height just computed, so the block can be aligned by its own width.
    if (lines <= 1) {
        mFont->GetTextExtent(text, length, &extent);
        mTextWidth = extent.right - extent.left;
    } else {
        mTextWidth = mFont->FindWrapWidth(text, length, mTextHeight);
    }
}

// --- layout -------------------------------------------------------------------------

int32_t cKRWinBtn::FrameIndex() {
    const bool enabled = IsEnabled();
    // Parity also works for the endless counts: in two's complement -1 is odd and -2 is even, so
    // the look alternates between them.
    const bool flashOdd = (mFlashCount & 1) != 0;
    const bool pressed = IsFlag(kKRBtnFlagPressed), hilited = IsFlag(kKRBtnFlagHilited);
    const bool toggled = IsFlag(kKRBtnFlagToggled);
    if (mImageMode == 1)
        return FourFrameIndex(enabled, flashOdd, pressed, toggled && mStyle == kKRBtnStyleToggle, hilited);
    if (mImageMode == 2) return EightFrameIndex(enabled, flashOdd, pressed, toggled, hilited);
    return 0;
}

bool cKRWinBtn::Layout(int32_t width, int32_t height) {
    Invalidate();
    // Measuring comes before any placing, since the area of a check box and the caption position
    // both use the text size.
    MeasureCaption();
    const int32_t fw = GetFrameWidth(), fh = GetFrameHeight();
    // With 24-wide frames starting at 0, frame 2 is read from x = 48.
    mSourceX = int32_t(mFrameRect.left + int64_t(FrameIndex()) * fw);
    cKRRect area{mGutters[0], mGutters[1], width - mGutters[2], height - mGutters[3]};
    mImageX = mImageY = 0;
    if (mImageMode == 2) {
        // The check box frame is centred vertically on its own. Alignment 1 moves it to the right
        // edge with the caption at the left gutter; otherwise the caption starts after the frame.
        mImageY = (height - fh) / 2;
        const int32_t left = mAlign == 1 ? mGutters[0] : mGutters[0] + fw;
        if (mAlign == 1) mImageX = width - fw;
        // The area is exactly the caption's size, so the three alignments below all give the same
        // x, and the caption's top is the top gutter.
        area = {left, mGutters[1], left + mTextWidth, mGutters[1] + mTextHeight};
    }
    if (!IsFlag(kKRBtnFlagShowCaption)) return true;
    const int32_t areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    switch (mAlign) {
        case 0: mCaptionX = area.left + (areaWidth - mTextWidth) / 2; break;
        case 1: mCaptionX = area.left; break;
        case 2: mCaptionX = area.right - mTextWidth; break;
        // An unknown alignment puts the caption at the button's corner.
        default: mCaptionX = mCaptionY = 0; return true;
    }
    // A caption taller than its area gets a negative offset, which spreads the excess over top and
    // bottom; DrawCaption holds the top back for wrapped text.
    mCaptionY = area.top + (areaHeight - mTextHeight) / 2;
    return true;
}

bool cKRWinBtn::GetPreferredSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth, int32_t* maxHeight) {
    // Uses the text size stored by the last Layout, so a change to the caption or font has to go
    // through a setter that runs it.
    const int32_t cw = mTextWidth + mGutters[0] + mGutters[2];
    const int32_t ch = mTextHeight + mGutters[1] + mGutters[3];
    const int32_t fw = GetFrameWidth(), fh = GetFrameHeight();
    const bool caption = IsFlag(kKRBtnFlagShowCaption);
    int32_t w = 0, h = 0, mw = -1, mh = -1;  // a negative maximum follows its minimum
    switch (mStyle) {
        case kKRBtnStyleLabel: w = cw, h = ch, mw = mh = kNoLimit; break;
        case kKRBtnStyleStandard:
        case kKRBtnStyleToggle:
            if (caption && IsFlag(kKRBtnFlagWrapCaption))
                w = GetWidth(), h = std::max(ch, fh);
            else if (caption)
                w = std::max(cw, fw), h = std::max(ch, fh);
            else
                w = fw, h = fh;
            mw = mh = kNoLimit;
            break;
        case kKRBtnStyleCheckBox:
            if (caption) {
                w = fw + cw, h = std::max(fh, ch);
                // A captioned check box may grow wider without limit, but its height is held to
                // the taller of frame and caption.
                mw = kNoLimit, mh = MaxOrNoLimit(h);
            } else {
                w = fw, h = fh;
            }
            break;
        default:
            if (mImage) {
                w = fw, h = fh;
                // The gutters are not counted in this branch, unlike in the styles above.
                if (caption) w = std::max(w, mTextWidth), h = std::max(h, mTextHeight);
            } else if (caption) {
                w = mTextWidth, h = mTextHeight;
            } else {
                // With neither image nor caption to measure, the present size is the preferred
                // one.
                w = GetWidth(), h = GetHeight();
            }
            break;
    }
    *minWidth = w, *minHeight = h;
    *maxWidth = mw >= 0 ? mw : MaxOrNoLimit(w);
    *maxHeight = mh >= 0 ? mh : MaxOrNoLimit(h);
    return true;
}

bool cKRWinBtn::AutoSize() {
    int32_t w = 0, h = 0, mw = 0, mh = 0;
    GetPreferredSize(&w, &h, &mw, &mh);
    // Nothing measurable keeps the present size instead of shrinking the button to nothing.
    if (w == 0 && h == 0) return true;
    return SetSize(w, h);
}

// --- painting -----------------------------------------------------------------------

bool cKRWinBtn::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    if (mImage && mImageMode != 0)
        DrawFrame(canvas);
    else
        DrawBox(canvas);
    canvas->Flush();  // the caption goes straight into the buffer
    DrawCaption();
    return true;
}

void cKRWinBtn::DrawFrame(cITovShapeRenderer* canvas) {
    const int32_t fw = GetFrameWidth(), fh = GetFrameHeight();
    const cKRRect source{mSourceX, mFrameRect.top, mSourceX + fw, mFrameRect.top + fh};
    // A frame too small for three cells a side is copied as it is: a nine-part frame of it
    // would have empty cells.
    const bool unscaled = (IsFlag(kKRBtnFlagAutoSize) && !IsFlag(kKRBtnFlagShowCaption)) || GetWidth() == fw ||
                          mStyle == kKRBtnStyleCheckBox || fw < 3 || fh < 3;
    // Layout leaves the image position at (0, 0) except for a check box, so the other buttons that
    // take this path draw the frame at their top left corner.
    if (unscaled) {
        const cKRRect dest{mImageX, mImageY, mImageX + fw, mImageY + fh};
        canvas->StretchBlit(mImage, &source, &dest);
        return;
    }
    // Each corner is a third of the frame, rounded down: 24 by 18 gives 8 by 6. For a width of 25
    // the corners stay 8 wide and the middle column is 9.
    const cKRRect cell{source.left, source.top, source.left + fw / 3, source.top + fh / 3};
    KRCanvasNinePart(canvas, mImage, cell, fw, fh, *LocalRect());
}

void cKRWinBtn::DrawBox(cITovShapeRenderer* canvas) {
    // Skips the highlight outline as well as the box; the caption is still drawn by DrawContent.
    if (IsFlag(kKRBtnFlagNoFill)) return;
    const bool pressed = IsFlag(kKRBtnFlagPressed);
    // A standard button sinks only while pressed, a toggle or check box also while toggled, and
    // the remaining styles stay raised.
    const bool sunken = mStyle == kKRBtnStyleStandard ? pressed
                        : (mStyle == kKRBtnStyleToggle || mStyle == kKRBtnStyleCheckBox)
                            ? pressed || IsFlag(kKRBtnFlagToggled)
                            : false;
    const cKRRect local = *LocalRect();
    KRCanvasBevelBox(canvas, local, GetColorWord() & 0xffffff, !sunken);
    // The outline lies one pixel inside the bevel, so the light and dark edges stay visible.
    if (IsFlag(kKRBtnFlagHilited))
        KRCanvasFrame(canvas, {local.left + 1, local.top + 1, local.right - 1, local.bottom - 1}, kHilightOutline, 1);
}

void cKRWinBtn::DrawCaption() {
    if (!IsFlag(kKRBtnFlagShowCaption) || !mFont) return;
    cITovBuffer* target = GetTargetBuffer();
    if (!target) return;
    const bool enabled = IsEnabled();
    // Each text colour is followed by its background colour, which is why the entry after the
    // chosen one is read below. Disabled takes precedence over hilited.
    const int32_t pair = !enabled ? kKRBtnColorDisabledText
                         : IsFlag(kKRBtnFlagHilited) ? kKRBtnColorHilitedText
                                                     : kKRBtnColorNormalText;
    // An unset entry is 0x8000000, the font's "own colour" value.
    const uint32_t text = mColors[pair], back = mColors[pair + 1];
    const int32_t shift = IsFlag(kKRBtnFlagShiftCaption) && IsFlag(kKRBtnFlagPressed) ? 1 : 0;
    const cKRRect draw = *DrawRect();
    // Stays in force until the method returns, so it covers both ways of drawing the text; the
    // positions below already include the drawing rectangle's offset.
    cKRTargetTextScope targetCoordinates(GetTargetCanvas());
    const char* caption = cKRWin::GetCaption();
    const uint32_t length = uint32_t(std::char_traits<char>::length(caption));
    if (!IsFlag(kKRBtnFlagWrapCaption)) {
        mFont->DrawText(target, draw.left + mCaptionX + shift, draw.top + mCaptionY + shift, caption, length, text,
                        back, &draw, nullptr);
        return;
    }
    // A wrapped caption taller than the button starts at the button's top instead of above it, so
    // its first line stays in view. The rectangle's sides are the gutters, and the font aligns the
    // lines between them.
    const cKRRect rect{draw.left + mGutters[0] + shift, draw.top + std::max(mCaptionY + shift, 0),
                       draw.left + GetWidth() - mGutters[2] + shift, draw.top + mCaptionY + mTextHeight + shift};
    mFont->DrawTextInRect(target, rect, caption, length, mTextAlign, text, back, &draw, nullptr);
}

// --- activation ---------------------------------------------------------------------

void cKRWinBtn::Post(uint32_t message, uint32_t value) {
    // Without a notify target nobody listens; a null target would reach every window.
    if (cIKRWin* target = GetNotifyTarget()) PostMessage(target, kKRWinCommand, message, GetId(), value);
}

void cKRWinBtn::Activate() { Post(kMessageActivated, IsToggled()); }

void cKRWinBtn::RightClick() { Post(kMessageRightClicked, 0); }

void cKRWinBtn::ActivateWithToggle() {
    PlaySound(2);
    // The bit changes before Activate, so the activation message carries the new toggled state and
    // follows the toggled message.
    SetButtonFlag(kKRBtnFlagToggled, !IsToggled());
    Activate();
}

void cKRWinBtn::SetSound(int32_t index, uint32_t id) {
    if (index >= 0 && index < int32_t(mSounds.size())) mSounds[index] = id;
}

uint32_t cKRWinBtn::GetSound(int32_t index) {
    return index >= 0 && index < int32_t(mSounds.size()) ? mSounds[index] : 0;
}

void cKRWinBtn::PlaySound(int32_t index) {
    // Sounds need an audio service; this program registers none, so buttons stay silent.
    if (GetSound(index) == 0 || !KRGetAudioSystem()) return;
}

bool cKRWinBtn::HasCapture() {
    cIKRWinMgr* manager = GetWinMgr();
    // The comparison is made on the window part of the object, the pointer type the manager deals
    // in.
    return manager && manager->GetCapture() == static_cast<cIKRWin*>(this);
}

// --- mouse and keys -----------------------------------------------------------------

bool cKRWinBtn::Press(bool right) {
    // A second mouse button going down during a press is ignored, so it neither takes the capture
    // again nor triggers.
    if (IsFlag(kKRBtnFlagPressed)) return true;
    PlaySound(0);
    // With the capture held, the button still receives the release when the mouse has left it, and
    // the press can be ended.
    if (cIKRWinMgr* manager = GetWinMgr()) manager->SetCapture(this);
    HideTip();
    SetButtonFlag(kKRBtnFlagPressed, true);
    // On this path the action happens at the press: the left button activates unless right
    // activation is set, in which case only the right one does. Unpress skips its own activation
    // for such buttons.
    if (IsFlag(kKRBtnFlagTriggerOnDown)) {
        const bool rightActivates = IsFlag(kKRBtnFlagRightActivates);
        if (!right && !rightActivates) ActivateWithToggle();
        if (right && rightActivates) ActivateWithToggle();
        if (right && !rightActivates) RightClick();
    }
    Invalidate();
    return true;
}

bool cKRWinBtn::Unpress(bool right, int32_t x, int32_t y) {
    // Kept before the bit is cleared, because the decision to activate below still needs it.
    const bool wasPressed = IsFlag(kKRBtnFlagPressed);
    if (wasPressed) {
        PlaySound(1);
        SetButtonFlag(kKRBtnFlagPressed, false);
    }
    if (HasCapture()) {
        // Activation needs the release inside the button and the press still in force. A press
        // cancelled by dragging out under press tracking, or by losing the capture, does not
        // activate.
        if (!IsFlag(kKRBtnFlagTriggerOnDown) && HitTestLocal(x, y) && wasPressed) {
            if (right && !IsFlag(kKRBtnFlagRightActivates))
                RightClick();
            else
                ActivateWithToggle();
        }
        // The capture is given back after the activation has been posted, and also when the
        // release came outside and activated nothing.
        if (cIKRWinMgr* manager = GetWinMgr()) manager->ReleaseCapture(this);
    }
    if (wasPressed) Invalidate();
    return true;
}

bool cKRWinBtn::OnLeftDown(int32_t, int32_t, uint32_t) { return Press(false); }
bool cKRWinBtn::OnRightDown(int32_t, int32_t, uint32_t) { return Press(true); }
bool cKRWinBtn::OnLeftUp(int32_t x, int32_t y, uint32_t) { return Unpress(false, x, y); }
bool cKRWinBtn::OnRightUp(int32_t x, int32_t y, uint32_t) { return Unpress(true, x, y); }

bool cKRWinBtn::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    // Without press tracking the pressed look stays while the mouse is dragged outside, and the
    // hit test in Unpress decides alone.
    if (!IsFlag(kKRBtnFlagPressTracking) || !HasCapture()) return false;
    const bool inside = HitTestLocal(x, y);
    if (IsFlag(kKRBtnFlagPressed) && !inside) SetButtonFlag(kKRBtnFlagPressed, false);
    if (!IsFlag(kKRBtnFlagPressed) && inside) SetButtonFlag(kKRBtnFlagPressed, true);
    return true;
}

bool cKRWinBtn::OnMouseEnter(cIKRWin*) {
    // Entering during a press adds no highlight and shows no tip.
    if (IsFlag(kKRBtnFlagPressed)) return true;
    SetButtonFlag(kKRBtnFlagHilited, true);
    ShowTip();
    return true;
}

bool cKRWinBtn::OnMouseExit(cIKRWin*) {
    SetButtonFlag(kKRBtnFlagHilited, false);
    HideTip();
    return true;
}

bool cKRWinBtn::OnCaptureChanged(cIKRWin*, cIKRWin* next) {
    // Press makes the button itself the new holder, which must not clear the state it is setting
    // up.
    if (next == static_cast<cIKRWin*>(this)) return false;
    SetButtonFlag(kKRBtnFlagHilited, false);
    // Losing the capture to another window cancels the press, so a release that arrives later
    // finds the bit clear and activates nothing.
    SetButtonFlag(kKRBtnFlagPressed, false);
    HideTip();
    return true;
}

bool cKRWinBtn::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) {
    if (key == kKeyEnter) {
        // Enter activates at once: there is no pressed look, and the toggled bit is posted as it
        // stands, not flipped.
        Activate();
        return true;
    }
    if (key == kKeySpace) {
        if (IsFlag(kKRBtnFlagSpaceHeld)) return true;  // key repeat
        SetButtonFlag(kKRBtnFlagSpaceHeld, true);
        // Space is played as a left press at (1, 1) and OnKeyUp releases at the same point, so
        // both go through Press and Unpress like a click. The low 16 bits of the modifiers travel
        // in the upper half of the last parameter.
        return SendMessage(this, kKRWinLeftDown, 1, 1, uintptr_t(modifiers & 0xffff) << 16);
    }
    cIKRWin* target = GetNotifyTarget();
    return target && SendMessage(target, kKRWinKeyDown, key, modifiers, repeat);
}

bool cKRWinBtn::OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t repeat) {
    if (key == kKeySpace) {
        // Clearing the bit lets the next Space press through; OnKeyDown treats further presses as
        // key repeat while it is set.
        SetButtonFlag(kKRBtnFlagSpaceHeld, false);
        return SendMessage(this, kKRWinLeftUp, 1, 1, 0);
    }
    cIKRWin* target = GetNotifyTarget();
    return target && SendMessage(target, kKRWinKeyUp, key, modifiers, repeat);
}

// --- flashing -----------------------------------------------------------------------

void cKRWinBtn::Flash(int32_t count, uint32_t interval) {
    // Ends an earlier flash and removes its ticket before a new one is issued, so a button has at
    // most one entry in the table.
    StopFlashTimer();
    mFlashCount = count;
    Layout(GetWidth(), GetHeight());
    cIKRWinMgr* manager = GetWinMgr();
    if (!manager) return;
    {
        std::lock_guard lock(gFlashLock);
        mFlashTicket = gNextFlashTicket++;
        // The entry is made before the timer starts, so the first callback already finds it.
        gFlashTargets[mFlashTicket] = {manager, this};
    }
    mFlashTimer.SetCallback(&OnFlashCallback, uintptr_t(mFlashTicket));
    mFlashTimer.Start(interval, nullptr);
}

void cKRWinBtn::StopFlashTimer() {
    // Done before the lock is taken: the callback needs the same lock, and a Stop that waited for
    // a running callback while holding it would deadlock.
    mFlashTimer.Stop();
    std::lock_guard lock(gFlashLock);
    if (mFlashTicket) gFlashTargets.erase(std::exchange(mFlashTicket, 0));
}

// Each tick shows the present count and then lowers it. From 3, the ticks show odd, even and odd
// while the count falls to 0, and a fourth shows the normal look and stops the timer.
void cKRWinBtn::OnFlashTimer() {
    // The phase shown is the parity of the count before this tick.
    Layout(GetWidth(), GetHeight());
    if (mFlashCount > 0)
        --mFlashCount;
    else if (mFlashCount == -1 || mFlashCount == -2)
        mFlashCount = mFlashCount == -1 ? -2 : -1;
    else
        StopFlashTimer();
}

// --- tooltips -----------------------------------------------------------------------

void cKRWinBtn::SetTipText(const char* text) {
    if (text && *text) {
        mTipText.AssignCString(text);
        // The bit is set directly because a tip alters neither the caption nor the frame, so no
        // layout is needed.
        mBtnFlags |= kKRBtnFlagTips;
        return;
    }
    // Null or empty text turns tips off and also takes down a tip that is showing.
    mBtnFlags &= ~kKRBtnFlagTips;
    ClearTip();
}

bool cKRWinBtn::GetTipText(cIKRString* out) {
    out->AssignCString(mTipText.CStr());
    return true;
}

void cKRWinBtn::ClearTip() {
    HideTip();
    mTipText.AssignCString("");
}

void cKRWinBtn::SetTipOffsets(int32_t x, int32_t y) { mTipOffsetX = x, mTipOffsetY = y; }

void cKRWinBtn::GetTipOffsets(int32_t* x, int32_t* y) { *x = mTipOffsetX, *y = mTipOffsetY; }

void cKRWinBtn::SetTipColor(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
    if (index >= 0 && index < 3) mTipColors[index] = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

void cKRWinBtn::GetTipColor(int32_t index, uint8_t* red, uint8_t* green, uint8_t* blue) {
    // An index outside 0 to 2 reads as black.
    const uint32_t c = index >= 0 && index < 3 ? mTipColors[index] : 0;
    *red = uint8_t(c >> 16), *green = uint8_t(c >> 8), *blue = uint8_t(c);
}

void cKRWinBtn::ShowTip() {
    if (!IsFlag(kKRBtnFlagTips) || mTipText.IsEmpty()) return;
    cIKRMessageServer* server = KRGetMessageServer();
    if (!server) return;
    sKRWinToolTipRequest request;
    request.options = (IsFlag(kKRBtnFlagTipDelayOff) ? uint32_t(kKRToolTipShowAtOnce) : 0u) |
                      (IsFlag(kKRBtnFlagTipTimeoutOff) ? uint32_t(kKRToolTipShowAtOnceUnlessShown) : 0u) | mTipFlags;
    request.text = mTipText.CStr();
    // An anchored tip gets a single point, the offsets turned from the button's coordinates into
    // the root's; otherwise the button's whole rectangle is the anchor.
    if (mTipFlags & kKRToolTipAtAnchor) {
        int32_t x = mTipOffsetX, y = mTipOffsetY;
        LocalToRoot(&x, &y);
        request.anchor = {x, y, x, y};
    } else {
        request.anchor = *AbsoluteArea();
    }
    request.textColor = mTipColors[0];
    request.backgroundColor = mTipColors[1];
    request.frameColor = mTipColors[2];
    cKRMessage message{cIKRWinToolTipMgr::kMessageShowTip, reinterpret_cast<uintptr_t>(&request), 0, 0};
    // The request lives on this stack frame and its tip number is read right after the call, so
    // the message has to be sent and not posted.
    server->SendMessage(&message);
    mTipId = request.tipNumber;
}

void cKRWinBtn::HideTip() {
    cIKRMessageServer* server = KRGetMessageServer();
    if (!server) return;
    // Sent whether or not a tip is showing; the number kept by the last ShowTip says which tip is
    // meant.
    cKRMessage message{cIKRWinToolTipMgr::kMessageHideTip, mTipId, 0, 0};
    server->SendMessage(&message);
}
