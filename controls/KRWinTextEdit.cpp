// The text edit's object: construction, flags, colours, fonts, the interface part, its
// start and end, the timers and the messages it handles.
#include "controls/KRWinTextEdit.h"

#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinScrollbar2.h"
#include "controls/IKRWinSlider.h"
#include "fonts/IKRFont.h"
#include "framework/clipboard/KRClipboard.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/com/KRUnknownBase.h"
#include "graphics/input/BQCursorSet.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cstring>
#include <utility>

// What the timer thread touches: the window manager to post to and the window's address
// and serial as the message's key. The manager drops a message for a window that is gone,
// and the window drops one whose serial is not its own.
class cKRWinTextEdit::cTimerPoster final : public cKRUnknownBaseMT {
public:
    // The serial is read once here, while the window is at hand, so the timer thread later needs
    // nothing from the window itself.
    cTimerPoster(cIKRWinMgr* manager, cIKRWin* window, uint32_t kind)
        : mManager(manager), mWindow(window), mSerial(window->GetSerial()), mKind(kind) {
        // The manager is counted because a callback may still use it from the timer thread; the
        // destructor gives this reference back.
        mManager->AddRef();
    }
    // Static, because the timer calls a plain function with one integer. StartTimer passes the
    // poster's address as that integer, so the poster has to outlive the running timer.
    static void Post(uintptr_t argument) {
        auto* self = reinterpret_cast<cTimerPoster*>(argument);
        // The serial travels as the first parameter, which DoMessage compares with GetSerial()
        // before it acts.
        self->mManager->PostMessage(self->mWindow, self->mKind, self->mSerial, 0, 0);
    }

private:
    // Private, so a poster can end only through its reference count and never by a direct delete
    // or as a local object.
    ~cTimerPoster() override { mManager->Release(); }
    cIKRWinMgr* mManager;
    cIKRWin* mWindow;  // never dereferenced here
    uint32_t mSerial;
    uint32_t mKind;
};

cKRWinTextEdit::cKRWinTextEdit(uint32_t flags) {
    // ResetColor holds the defaults for colours 0 to 5. The caret (6), highlight (7) and outline
    // (8) colours are set apart on the next line, to opaque black.
    for (uint32_t index = 0; index <= 5; ++index) ResetColor(index);
    mColors[6] = mColors[7] = mColors[8] = 0xFF000000;
    cKRWin::SetFillColor(255, 255, 255);
    // The window is not initialized yet, so this only sorts out conflicting flags and stores them;
    // Init does the layout and starts the timer.
    SetFlags(flags);
}

cIKRUnknown* cKRWinTextEdit::Create() {
    // An edit needs the window manager for focus, capture, cursors and timer messages, so none is
    // made without one.
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinTextEdit(kFactoryFlags));
}

// Covers a window dropped without an explicit Shutdown. After one, the references released here
// are already null and the bars already gone, so nothing is released twice.
cKRWinTextEdit::~cKRWinTextEdit() { cKRWinTextEdit::Shutdown(); }

// The text edit interface is a separate object inside the window, so its address differs from the
// window's. The reference is still counted on the window, because the part forwards AddRef and
// Release to it.
bool cKRWinTextEdit::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinTextEdit::kIID) {
        if (!out) return false;
        *out = static_cast<cIKRWinTextEdit*>(&mPart);
        AddRef();
        return true;
    }
    return cKRWin::QueryInterface(iid, out);
}

// --- start and end -------------------------------------------------------------------

bool cKRWinTextEdit::Init() {
    // A second call changes nothing, so the font, clipboard and timer are not set up twice.
    if (TestFlag(kKRWinFlagInitialized)) return true;
    if (!cKRWin::Init()) return false;
    // A font given through SetFont before Init is kept. Otherwise mFontId is looked up, with 0
    // standing for the default font, and an id the control manager cannot supply falls back to the
    // default as well.
    if (!mFont) {
        cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
        cIKRFont* font = controls ? controls->GetFont(mFontId ? mFontId : kDefaultFontID) : nullptr;
        if (!font && controls) font = controls->GetFont(kDefaultFontID);
        if (font) SetFont(font);
    }
    mLineStarts.reserve(16);
    UpdateTextArea();
    if (TestFlags(kKRTextEditEditable)) SetCursorById(kEditCursor);
    mEncoding = kEncodingUTF8;
    if (!mClipboard) {
        cKRServiceRef<cIKRClipboardService> clipboard(cKRClipboard::kServiceID);
        // Detach hands the service's reference over to the raw pointer, so Shutdown must release
        // it.
        mClipboard = clipboard.Detach();
    }
    Layout();
    // Comes after cKRWin::Init because the caret timer is started only for an initialized,
    // visible, editable window with a visible caret.
    UpdateCaretTimer();
    return true;
}

// Gives back what Init and the setters took. The members are emptied as they are released, so the
// destructor can run this again after an explicit call.
bool cKRWinTextEdit::Shutdown() {
    if (mFont) std::exchange(mFont, nullptr)->Release();
    // The timers stop before the posters are dropped, because each timer holds its poster's bare
    // address as the callback argument.
    mCaretTimer.Stop();
    mAutoScrollTimer.Stop();
    mCaretPoster.Reset();
    mAutoScrollPoster.Reset();
    for (int bar = 0; bar < 2; ++bar) {
        // A bar the edit made itself is deleted as a child window. One supplied from outside is
        // only removed from the children and its reference dropped, since its supplier may still
        // use it.
        if (mOwnBars[bar]) DeleteChild(mOwnBars[bar]);
        mOwnBars[bar].Reset();
        mScrollImages[bar].image.Reset();
        if (mOutsideBars[bar]) RemoveChild(mOutsideBars[bar]->GetWindow());
        mOutsideBars[bar].Reset();
    }
    if (mClipboard) std::exchange(mClipboard, nullptr)->Release();
    mBackgroundImage.Reset();
    return cKRWin::Shutdown();
}

void cKRWinTextEdit::SetCursorById(uint32_t id) {
    cIBQCursorSet* set = GetWinMgr() ? GetWinMgr()->GetCursorSet() : nullptr;
    // Id 0, a missing window manager or a missing cursor set all end in a null cursor, which is
    // how SetFlags takes the edit cursor away.
    SetCursor(set && id ? set->Find(id) : nullptr, false);
}

// --- flags -----------------------------------------------------------------------------

bool cKRWinTextEdit::SetFlags(uint32_t flags) {
    // The order of these three lines matters: password mode forces single line, which then clears
    // wrapping and the horizontal bar. Password with wrapped therefore becomes password with
    // single line. Wrapping alone clears only the horizontal bar, as wrapped lines stay within the
    // text width.
    if (flags & kKRTextEditPasswordMode) flags |= kKRTextEditSingleLine;
    if (flags & kKRTextEditSingleLine) flags &= ~(kKRTextEditWrapped | kKRTextEditHScrollBar);
    if (flags & kKRTextEditWrapped) flags &= ~kKRTextEditHScrollBar;
    // Taken after the conflicts are settled, so a bit that was asked for but cleared above does
    // not count as a change.
    const uint32_t changed = flags ^ mEditFlags;
    mEditFlags = flags;
    // Before Init the flags are only stored; Init reads them when it lays out the text and picks
    // the cursor.
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    if (changed & (kKRTextEditEditable | kKRTextEditCaretVisible)) UpdateCaretTimer();
    if (changed & (kKRTextEditEditable | kKRTextEditWrapped | kKRTextEditVScrollBar)) {
        Layout();
        Invalidate();
        SetCursorById(TestFlags(kKRTextEditEditable) ? kEditCursor : 0);
    }
    return true;
}

uint32_t cKRWinTextEdit::SetFlag(uint32_t mask, bool on) {
    const uint32_t result = cKRWin::SetFlag(mask, on);
    // Hiding the window must stop the blinking and showing it must start it again, so a change of
    // the visible bit goes on to the timer.
    if (mask & kKRWinFlagVisible) UpdateCaretTimer();
    return result;
}

bool cKRWinTextEdit::Show() {
    if (TestFlag(kKRWinFlagInitialized)) {
        // Brings the view to the caret and the bars up to date before the window appears. Before
        // Init there is no layout to work from, so both are skipped.
        FollowCaret();
        UpdateScrollBars();
    }
    Invalidate();
    return cKRWin::Show();
}

// The caption and the text are one and the same: GetCaption returns mText, and setting the caption
// replaces the text with notify off.
bool cKRWinTextEdit::SetCaption(const char* caption) { return SetTextData(caption, 0, false); }

// --- colours -----------------------------------------------------------------------------

bool cKRWinTextEdit::SetColor(uint32_t index, uint32_t colour) {
    if (index >= cIKRWinTextEdit::kColorCount) return false;
    mColors[index] = colour;
    Invalidate();
    return true;
}

bool cKRWinTextEdit::GetColor(uint32_t index, uint32_t* colour) {
    if (index >= cIKRWinTextEdit::kColorCount || !colour) return false;
    *colour = mColors[index];
    return true;
}

bool cKRWinTextEdit::SetDeviceColor(uint32_t index, uint32_t device) {
    // Alpha is forced to 0xFF, so a colour set this way is opaque; a translucent one has to go
    // through SetColor.
    return SetColor(index, 0xFF000000u | (DeviceColorToRGB(device) & 0xFFFFFF));
}

bool cKRWinTextEdit::GetDeviceColor(uint32_t index, uint32_t* device) {
    uint32_t colour = 0;
    if (!device || !GetColor(index, &colour)) return false;
    *device = MakeDeviceColorRGB(colour & 0xFFFFFF);
    return true;
}

bool cKRWinTextEdit::ResetColor(uint32_t index) {
    if (index >= cIKRWinTextEdit::kColorCount) return false;
    // Colours 0 and 2 become opaque black, 4 opaque white, and every other index a black with
    // alpha 0x40.
    mColors[index] = index == 0 || index == 2 ? 0xFF000000u : index == 4 ? 0xFFFFFFFFu : 0x40000000u;
    return true;
}

bool cKRWinTextEdit::SetOutline(bool on, uint32_t device) {
    // The outline colour is stored even when the outline is being turned off, so GetOutline
    // reports it either way.
    SetDeviceColor(8, device);
    return on ? AddFlags(kKRTextEditOutline) : RemoveFlags(kKRTextEditOutline);
}

bool cKRWinTextEdit::GetOutline(bool* on, uint32_t* device) {
    if (on) *on = TestFlags(kKRTextEditOutline);
    return !device || GetDeviceColor(8, device);
}

bool cKRWinTextEdit::SetFillColorWord(uint32_t rgb) {
    const bool result = cKRWin::SetFillColorWord(rgb);
    if (TestFlags(kKRTextEditOpaque)) Invalidate();
    return result;
}

bool cKRWinTextEdit::SetFillDeviceColor(uint32_t color) {
    const bool result = cKRWin::SetFillDeviceColor(color);
    if (TestFlags(kKRTextEditOpaque)) Invalidate();
    return result;
}

bool cKRWinTextEdit::GetBackgroundImage(cITovBuffer** image, bool* frame) {
    // The pointer is lent without a reference; a caller that keeps it has to add its own.
    if (image) *image = mBackgroundImage.Get();
    if (frame) *frame = mFrameDrawing;
    return true;
}

bool cKRWinTextEdit::SetBackgroundImage(cITovBuffer* image, bool frame) {
    if (image == mBackgroundImage.Get() && frame == mFrameDrawing) return true;
    // The reference is added before Adopt lets go of the old image. With the same image and only a
    // new frame setting, the order keeps the image from losing its last reference in between.
    if (image) image->AddRef();
    mBackgroundImage.Adopt(image);
    mFrameDrawing = frame;
    Invalidate();
    return true;
}

// --- fonts, sizes, limits --------------------------------------------------------------

bool cKRWinTextEdit::SetFont(cIKRFont* font) {
    // Adding first and releasing second keeps the font alive when the same one is set again. A
    // null font is accepted and leaves the edit without one.
    if (font) font->AddRef();
    if (mFont) mFont->Release();
    mFont = font;
    if (TestFlag(kKRWinFlagInitialized)) {
        Layout();
        Invalidate();
    }
    return true;
}

bool cKRWinTextEdit::SetFontId(uint32_t id) {
    // Before Init the id is only remembered and looked up there. Afterwards it is looked up at
    // once; when no font is found the result is false and the present font stays in use.
    mFontId = id;
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cIKRFont* font = controls ? controls->GetFont(id ? id : kDefaultFontID) : nullptr;
    return font ? SetFont(font) : false;
}

bool cKRWinTextEdit::GetFontId(uint32_t* id) {
    if (id) *id = mFontId;
    return true;
}

bool cKRWinTextEdit::SetMaxText(uint32_t bytes) {
    // Only the limit is stored; text that is already longer is not cut here.
    mMaxText = bytes;
    return true;
}

bool cKRWinTextEdit::SetMaxGlyphs(uint32_t glyphs) {
    mMaxGlyphs = glyphs;
    return true;
}

bool cKRWinTextEdit::SetMaxUndo(uint32_t records) {
    mMaxUndo = records;
    return true;
}

bool cKRWinTextEdit::SetSound(uint32_t index, uint32_t id) {
    if (index >= cIKRWinTextEdit::kSoundCount) return false;
    mSounds[index] = id;
    return true;
}

void cKRWinTextEdit::PlaySound(uint32_t event) {
    // No module registers an audio service; without one the feedback stays silent.
    if (event >= cIKRWinTextEdit::kSoundCount || !KRGetAudioSystem()) return;
}

bool cKRWinTextEdit::SetGutterX(int32_t x) {
    if (x == mGutterX) return true;
    mGutterX = x;
    if (TestFlag(kKRWinFlagInitialized)) {
        // The side gutter changes the width available to the text and so where wrapped lines
        // break, which calls for a full layout. The top gutter in SetGutterY affects only the
        // area, so UpdateTextArea is enough there.
        Layout();
        Invalidate();
    }
    return true;
}

bool cKRWinTextEdit::SetGutterY(int32_t y) {
    if (y == mGutterY) return true;
    mGutterY = y;
    if (TestFlag(kKRWinFlagInitialized)) {
        UpdateTextArea();
        Invalidate();
    }
    return true;
}

bool cKRWinTextEdit::GetTextArea(cKRRect* out) {
    if (!out) return false;
    *out = {mGutterX, mGutterY, mGutterX + mTextAreaWidth, mGutterY + mTextAreaHeight};
    return true;
}

// Sets the height to a whole number of lines plus both gutters, and never less than one line. With
// height 105, gutter 2 and line height 16, 101 / 16 gives 6 lines and the new height is 4 + 96 =
// 100; a height of 10 grows to 20.
bool cKRWinTextEdit::AutoFit() {
    const int32_t lineHeight = int32_t(mLineHeight);
    // Worked out in 64 bits so that large gutters cannot overflow. The line height must not be
    // zero here.
    const int64_t lines = std::max<int64_t>((int64_t(GetHeight()) - 2 * int64_t(mGutterY)) / lineHeight, 1);
    const int64_t height = 2 * int64_t(mGutterY) + lines * lineHeight;
    // A result too large for a window height is not applied, and the edit keeps its size.
    if (height != GetHeight() && height <= INT32_MAX) cKRWin::SetHeight(int32_t(height));
    UpdateTextArea();
    PlaceScrollBars();
    UpdateScrollRanges();
    Invalidate();
    return true;
}

bool cKRWinTextEdit::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const bool result = cKRWin::SetArea(left, top, right, bottom);
    // The base window takes the new size first, since the layout, the bars and their ranges are
    // worked out from it.
    if (TestFlag(kKRWinFlagInitialized)) {
        Layout();
        PlaceScrollBars();
        UpdateScrollRanges();
    }
    Invalidate();
    return result;
}

bool cKRWinTextEdit::SetCaretPeriod(uint32_t milliseconds) {
    // Values outside the range are pulled in, not refused: 100 becomes 250, which gives a timer of
    // 125 milliseconds.
    mCaretPeriod = std::clamp(milliseconds, kMinCaretPeriod, kMaxCaretPeriod);
    // Only a running timer is restarted with the new period; a stopped one picks it up at its next
    // start.
    if (mCaretTimer.IsRunning()) {
        mCaretTimer.Stop();
        StartTimer(mCaretTimer, kMessageCaretTimer, mCaretPeriod / 2);
    }
    return true;
}

// --- timers ------------------------------------------------------------------------------

void cKRWinTextEdit::StartTimer(cKRTimerObject& timer, uint32_t kind, uint32_t period) {
    if (!GetWinMgr()) return;
    cKRAutoRef<cTimerPoster>& poster = kind == kMessageCaretTimer ? mCaretPoster : mAutoScrollPoster;
    // With a serial in place the poster is made once per timer and reused, so stopping and
    // starting the caret does not allocate each time.
    if (!poster || GetSerial() == 0) {
        cTimerPoster* made = new cTimerPoster(GetWinMgr(), this, kind);
        // Adopt takes over an existing reference, so one is added for it first.
        made->AddRef();
        poster.Adopt(made);
    }
    timer.SetCallback(&cTimerPoster::Post, reinterpret_cast<uintptr_t>(poster.Get()));
    timer.Start(period, poster.Get());
}

void cKRWinTextEdit::UpdateCaretTimer() {
    // Focus is not among the conditions: the timer also runs in an unfocused edit, and DoMessage
    // then ignores the ticks.
    const bool run = TestFlag(kKRWinFlagInitialized) && IsVisible() && TestFlags(kKRTextEditEditable) &&
                     TestFlags(kKRTextEditCaretVisible);
    // The timer runs at half the period because each tick flips the caret once; 1000 milliseconds
    // means 500 shown and 500 hidden. A timer already running is left alone, so the blink keeps
    // its rhythm.
    if (run && !mCaretTimer.IsRunning()) StartTimer(mCaretTimer, kMessageCaretTimer, mCaretPeriod / 2);
    if (!run) mCaretTimer.Stop();
}

// --- messages --------------------------------------------------------------------------

bool cKRWinTextEdit::DoMessage(cKRMessage* message) {
    switch (message->type) {
        case kKRWinHouseSettings:
            if (message->param1) ApplyHouseSettings(*reinterpret_cast<const sKRWinHouseSettings*>(message->param1));
            return true;
        case kMessageCaretTimer:
            // A tick posted for an earlier window at the same address is swallowed here and not
            // passed to the base class.
            if (message->param1 != GetSerial()) return true;
            if (HasFocus()) {
                mCaretShown = !mCaretShown;
                Invalidate();
            }
            return true;
        case kMessageAutoScroll:
            if (message->param1 == GetSerial()) AutoScroll();
            return true;
        // An outside bar sends its id and its new value in the message, while an own bar reports
        // through OnCommand and is asked for the value there. Both end in OnBarValue.
        case kOutsideBarMessage: OnBarValue(message->param2 == kVerticalBarId, int32_t(message->param3)); return true;
        default: return cKRWin::DoMessage(message);
    }
}

bool cKRWinTextEdit::OnCommand(uintptr_t command, uintptr_t argument) {
    if (command != kBarCommand) return false;
    // Any argument other than the vertical id is taken as the horizontal bar.
    const bool vertical = argument == kVerticalBarId;
    if (!mOwnBars[vertical ? 0 : 1]) return false;
    cKRAutoRef<cIKRWinScrollbar> bar;
    // Own bars are kept as plain windows, so the scrollbar interface has to be asked for before
    // the value can be read. The local reference drops it again on return.
    if (!mOwnBars[vertical ? 0 : 1]->QueryInterface(cIKRWinScrollbar::kIID, bar.ReceiveVoid())) return false;
    OnBarValue(vertical, bar->GetValue());
    return true;
}

// The control manager's text edit: its font, the fill, the selection and highlighted-text
// colours and the text colour, in the order the manager gives them.
void cKRWinTextEdit::ApplyHouseSettings(const sKRWinHouseSettings& settings) {
    if (settings.font) SetFont(settings.font);
    // Each colour is tested against the count, so a shorter list sets only its first entries: with
    // two colours the fill and the highlight change, and the other two stay.
    if (settings.colorCount > 0) SetFillDeviceColor(settings.colors[0]);
    if (settings.colorCount > 1) SetDeviceColor(7, settings.colors[1]);
    if (settings.colorCount > 2) SetDeviceColor(4, settings.colors[2]);
    if (settings.colorCount > 3) SetDeviceColor(0, settings.colors[3]);
}

void cKRWinTextEdit::Notify(uint32_t kind, uintptr_t p2, uintptr_t p3) {
    // The first parameter is the interface part's address, not the window's, so a receiver must
    // cast it to cIKRWinTextEdit.
    SendMessage(GetNotifyTarget(), kind, reinterpret_cast<uintptr_t>(static_cast<cIKRWinTextEdit*>(&mPart)), p2, p3);
}

bool cKRWinTextEdit::HasFocus() { return GetWinMgr() && GetWinMgr()->GetFocus() == this; }

bool cKRWinTextEdit::HasCapture() { return GetWinMgr() && GetWinMgr()->GetCapture() == this; }

bool cKRWinTextEdit::OnFocusGained(cIKRWin* previous) {
    // The repaint is asked for because lines are drawn differently with and without focus. The
    // owner is told only if the flag asks for it, and before the base class handles the change.
    Invalidate();
    if (TestFlags(kKRTextEditNotifyOnGainedFocus)) Notify(cIKRWinTextEdit::kMessageFocusGained);
    return cKRWin::OnFocusGained(previous);
}

bool cKRWinTextEdit::OnFocusLost(cIKRWin* next) {
    Invalidate();
    if (TestFlags(kKRTextEditNotifyOnLostFocus)) Notify(cIKRWinTextEdit::kMessageFocusLost);
    return cKRWin::OnFocusLost(next);
}

// --- the interface part's operations that are more than one call ---------------------------

bool cKRWinTextEdit::cPart::GetText(cKRString* out) {
    if (!out) return false;
    *out = o->mText;
    return true;
}

bool cKRWinTextEdit::cPart::SetText(const cKRString& text, bool notify) {
    return o->SetTextData(text.Data(), text.Length(), notify);
}

bool cKRWinTextEdit::cPart::SetTextData(const char* data, uint32_t length, bool notify) {
    return o->SetTextData(data, length, notify);
}

uint32_t cKRWinTextEdit::cPart::InsertTextAtLineCol(const char* data, uint32_t length, uint32_t line, uint32_t column) {
    uint32_t offset = 0;
    o->OffsetFromLineCol(line, column, &offset);
    return o->InsertText(data, length, offset);
}

uint32_t cKRWinTextEdit::cPart::InsertText(const char* data, uint32_t length, uint32_t offset) {
    return o->InsertText(data, length, offset);
}

uint32_t cKRWinTextEdit::cPart::DeleteChar(uint32_t offset, bool oneCharacter, cKRString* deleted) {
    return o->DeleteChar(offset, oneCharacter, deleted);
}

uint32_t cKRWinTextEdit::cPart::DeleteLineColRange(uint32_t line1, uint32_t column1, uint32_t line2, uint32_t column2) {
    uint32_t a = 0, b = 0;
    o->OffsetFromLineCol(line1, column1, &a);
    o->OffsetFromLineCol(line2, column2, &b);
    // The two positions may come in either order. Offsets 12 and 5 delete 7 bytes from 5; without
    // the swap the unsigned difference would wrap to a huge count.
    if (a > b) std::swap(a, b);
    return o->DeleteBytes(a, b - a, nullptr);
}

uint32_t cKRWinTextEdit::cPart::DeleteAtLineCol(uint32_t line, uint32_t column, uint32_t count, cKRString* deleted) {
    uint32_t offset = 0;
    o->OffsetFromLineCol(line, column, &offset);
    // The count is in bytes from the position and, unlike a line and column range, may run across
    // line ends.
    return o->DeleteBytes(offset, count, deleted);
}

uint32_t cKRWinTextEdit::cPart::DeleteBytes(uint32_t offset, uint32_t count, cKRString* deleted) {
    return o->DeleteBytes(offset, count, deleted);
}

int32_t cKRWinTextEdit::cPart::Find(const char* pattern, uint32_t position, uint32_t length, bool forward) {
    return o->Find(pattern, position, length, forward);
}

bool cKRWinTextEdit::cPart::LineColAtPoint(uint32_t* line, uint32_t* column, int32_t x, int32_t y) {
    return o->LineColAtPoint(line, column, x, y);
}

bool cKRWinTextEdit::cPart::PointAtLineCol(uint32_t line, uint32_t column, int32_t* x, int32_t* y) {
    return o->PointAtLineCol(line, column, x, y);
}

bool cKRWinTextEdit::cPart::LineColFromOffset(uint32_t* line, uint32_t* column, uint32_t offset) {
    return o->LineColFromOffset(line, column, offset);
}

bool cKRWinTextEdit::cPart::OffsetFromLineCol(uint32_t line, uint32_t column, uint32_t* offset) {
    return o->OffsetFromLineCol(line, column, offset);
}

bool cKRWinTextEdit::cPart::SetInsertMode(bool on) {
    // Insert mode is not stored by itself; it is the absence of the overwrite flag, so turning it
    // on removes a flag.
    return on ? o->RemoveFlags(kKRTextEditOverwrite) : o->AddFlags(kKRTextEditOverwrite);
}

bool cKRWinTextEdit::cPart::GetCaretOffset(uint32_t* offset) {
    if (!offset) return false;
    *offset = o->mCaretOffset;
    return true;
}

bool cKRWinTextEdit::cPart::GetCaretLineCol(uint32_t* line, uint32_t* column) {
    // Either pointer may be null when the caller wants only the other value.
    if (line) *line = o->mCaretLine;
    if (column) *column = o->mCaretColumn;
    return true;
}

bool cKRWinTextEdit::cPart::GetCaretPeriod(uint32_t* ms) {
    if (!ms) return false;
    *ms = o->mCaretPeriod;
    return true;
}
