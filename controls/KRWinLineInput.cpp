/*
 * Edits one line of UTF-8 text, with the caret, selection and scroll position all kept as byte
 * offsets into the same buffer. Keys and typed characters change the text through DeleteRange and
 * Insert, which report the change to the notify target and collapse the selection; scrolling to
 * the caret and a repaint follow. The selection runs from mAnchor to mEnd in either direction, and
 * equal values mean there is none. Init fills in a font and colours left unset, fixes the encoding
 * and refits the area to the new line height. The setters mostly store a value and ask for a
 * repaint.
 */
#include "controls/KRWinLineInput.h"

#include "controls/KRFontUTF8Scope.h"
#include "controls/KRWinColors.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRWinMessage.h"
#include "framework/text/KRTextEncoding.h"
#include "graphics/input/BQCursorSet.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>

// The area set here is a starting size; Init refits it once the font, and so the line height, is
// known.
cKRWinLineInput::cKRWinLineInput(bool editable) : mEditable(editable) {
    cKRWinLineInput::SetArea(0, 0, 128, 64);
    SetFillColorWord(KRWinSharedColor(kFillColorID, 0xffffffff) & 0xffffff);
}

// The cast picks the cIKRWin side of the object, since both bases lead to cIKRUnknown and a direct
// conversion would be ambiguous.
cIKRUnknown* cKRWinLineInput::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinLineInput(true));
}

cKRWinLineInput::~cKRWinLineInput() {
    cKRWinLineInput::Shutdown();
}

// Only the line input's own interface is answered here; any other id goes to the window base.
bool cKRWinLineInput::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinLineInput::kIID) return KRAnswerInterface<cIKRWinLineInput>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- life -------------------------------------------------------------------------------

bool cKRWinLineInput::Init() {
    // A second Init does nothing, so the scroll position and the chosen defaults survive it.
    if (TestFlag(kKRWinFlagInitialized)) return true;
    mScroll = 0;
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr()) {
        // A font or colour set before Init is kept; the control manager's shared ones only fill
        // the gaps. Without a control manager the gaps stay open, and with no font TextWidth
        // measures everything as 0.
        if (!mFont) SetFont(controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID));
        if (mColors[1] == kUnsetColor) mColors[1] = controls->GetDeviceColor(kDisabledTextColorID);
        if (mColors[2] == kUnsetColor) mColors[2] = controls->GetDeviceColor(kSelectedTextColorID);
        if (mHiliteColor == kUnsetColor) mHiliteColor = controls->GetDeviceColor(kHighlightColorID);
    }
    if (mEditable) ChooseCursor(true);
    // NextChar and PrevChar step through the text by this encoding.
    mEncoding = kKREncodingUTF8;
    // Passing the current edges back through SetArea applies the minimum height of the font chosen
    // above.
    SetArea(GetLeft(), GetTop(), GetRight(), GetBottom());
    return cKRWin::Init();
}

// The destructor calls this too, so it may run a second time on a control that was already shut
// down; hiding again and resetting an empty font reference must stay harmless.
bool cKRWinLineInput::Shutdown() {
    Hide();
    mFont.Reset();
    return cKRWin::Shutdown();
}

// Grows the rectangle to the right and downwards until it holds the gutters, the outline and one
// line of text; left and top never move. With 2 pixel gutters on both sides and no outline, left
// 10 and right 12 become 10 and 14.
bool cKRWinLineInput::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t minWidth = 0, minHeight = 0;
    GetPreferredSize(&minWidth, &minHeight, nullptr, nullptr);
    // The sum is taken in 64 bits so that a left edge near the integer limit cannot wrap before
    // the comparison.
    right = int32_t(std::max<int64_t>(right, int64_t(left) + minWidth));
    bottom = int32_t(std::max<int64_t>(bottom, int64_t(top) + minHeight));
    return cKRWin::SetArea(left, top, right, bottom);
}

// A disabled field loses the text cursor, and a read-only one does not gain it by being enabled.
uint32_t cKRWinLineInput::SetFlag(uint32_t mask, bool on) {
    if (mask & kKRWinFlagEnabled) ChooseCursor(on && mEditable);
    return cKRWin::SetFlag(mask, on);
}

// Turning the cursor off, or having no window manager or cursor set, sets a null cursor.
void cKRWinLineInput::ChooseCursor(bool on) {
    cIBQCursorSet* set = GetWinMgr() ? GetWinMgr()->GetCursorSet() : nullptr;
    SetCursor(on && set ? set->Find(kTextCursor) : nullptr, false);
}

bool cKRWinLineInput::DoMessage(cKRMessage* message) {
    // House settings count as handled even when the message carries no settings block.
    if (message->type == kKRWinHouseSettings) {
        if (message->param1) ApplyHouseSettings(*reinterpret_cast<const sKRWinHouseSettings*>(message->param1));
        return true;
    }
    return cKRWin::DoMessage(message);
}

// The control manager's line input: editable or not, its outline mode, and the outline's
// light and dark colours.
void cKRWinLineInput::ApplyHouseSettings(const sKRWinHouseSettings& settings) {
    if (settings.font) SetFont(settings.font);
    SetEditable(settings.values[0] != 0);
    SetOutlineMode(settings.values[1]);
    // At most two colours are taken, although SetOutlineColor accepts four indices; the inner pair
    // of the double bevel is left as it was.
    for (uint32_t i = 0; i < std::min<uint32_t>(settings.colorCount, 2); ++i) SetOutlineColor(i, settings.colors[i]);
}

bool cKRWinLineInput::OnFocusGained(cIKRWin* previous) {
    // The view draws the caret and the selection band only with the focus, so gaining it changes
    // the picture.
    Invalidate();
    return cKRWin::OnFocusGained(previous);
}

bool cKRWinLineInput::OnFocusLost(cIKRWin*) {
    // A half-typed character is dropped, so that a byte typed after the focus returns cannot
    // complete it.
    mPending.Clear();
    if (mEditable) Invalidate();
    return false;
}

bool cKRWinLineInput::HasFocus() { return GetWinMgr() && GetWinMgr()->GetFocus() == this; }

bool cKRWinLineInput::HasCapture() { return GetWinMgr() && GetWinMgr()->GetCapture() == this; }

// --- settings ---------------------------------------------------------------------------

bool cKRWinLineInput::SetFont(cIKRFont* font) {
    // The line height is cached here for layout and drawing; without a font it is 1, which keeps
    // the minimum height above zero.
    mFont = font;
    mLineHeight = font ? font->GetLineHeight() : 1;
    Invalidate();
    return true;
}

// Index 0 is the normal text colour, 1 the disabled one and 2 the selected one, as DrawContent
// uses them.
bool cKRWinLineInput::SetColor(uint32_t index, uint32_t device) {
    if (index > 2) return false;
    if (mColors[index] != device) {
        mColors[index] = device;
        Invalidate();
    }
    return true;
}

// An unset colour is reported as failure, and the output is then left untouched.
bool cKRWinLineInput::GetColor(uint32_t index, uint32_t* device) {
    if (index > 2 || !device || mColors[index] == kUnsetColor) return false;
    *device = mColors[index];
    return true;
}

bool cKRWinLineInput::SetFilled(bool on) {
    mFilled = on;
    Invalidate();
    return true;
}

bool cKRWinLineInput::SetOutlineMode(int32_t mode) {
    mOutlineMode = mode;
    Invalidate();
    return true;
}

bool cKRWinLineInput::GetOutlineMode(int32_t* mode) {
    if (!mode) return false;
    *mode = mOutlineMode;
    return true;
}

bool cKRWinLineInput::SetOutlineColor(uint32_t index, uint32_t colour) {
    if (index > 3) return false;
    // The colour is stored as opaque RGB, not as the device word passed in, so GetOutlineColor
    // returns the converted value. Comparing converted values also avoids a repaint when two
    // device words map to the same RGB.
    const uint32_t opaque = 0xff000000u | DeviceColorToRGB(colour);
    if (mOutlineColors[index] != opaque) {
        mOutlineColors[index] = opaque;
        Invalidate();
    }
    return true;
}

bool cKRWinLineInput::GetOutlineColor(uint32_t index, uint32_t* colour) {
    if (index > 3 || !colour) return false;
    *colour = mOutlineColors[index];
    return true;
}

bool cKRWinLineInput::SetHiliteColor(uint32_t device) {
    mHiliteColor = device;
    Invalidate();
    return true;
}

bool cKRWinLineInput::GetHiliteColor(uint32_t* device) {
    if (!device || mHiliteColor == kUnsetColor) return false;
    *device = mHiliteColor;
    return true;
}

bool cKRWinLineInput::SetHiliteAlpha(float alpha) {
    mHiliteAlpha = std::clamp(alpha, 0.0f, 1.0f);
    Invalidate();
    return true;
}

bool cKRWinLineInput::GetHiliteAlpha(float* alpha) {
    if (!alpha) return false;
    *alpha = mHiliteAlpha;
    return true;
}

bool cKRWinLineInput::SetEditable(bool on) {
    mEditable = on;
    ChooseCursor(on);
    return true;
}

bool cKRWinLineInput::SetCharLimit(int32_t limit) {
    // The limit counts bytes, not characters, and any negative value means no limit. Text already
    // longer than a new limit stays until the next SetText.
    mCharLimit = limit < 0 ? kNoLimit : limit;
    return true;
}

bool cKRWinLineInput::GetCharLimit(int32_t* limit) {
    if (!limit) return false;
    *limit = mCharLimit;
    return true;
}

bool cKRWinLineInput::SetGutters(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
    mGutters[0] = left, mGutters[1] = top, mGutters[2] = right, mGutters[3] = bottom;
    Invalidate();
    return true;
}

bool cKRWinLineInput::GetGutters(uint8_t* left, uint8_t* top, uint8_t* right, uint8_t* bottom) {
    if (!left || !top || !right || !bottom) return false;
    *left = mGutters[0], *top = mGutters[1], *right = mGutters[2], *bottom = mGutters[3];
    return true;
}

// Pixels the outline takes on each side. It must agree with DrawOutline, where the double bevel is
// two one-pixel frames, one inside the other.
int32_t cKRWinLineInput::OutlineInset() const {
    switch (mOutlineMode) {
        case kKRLineInputOutlineFlat:
        case kKRLineInputOutline3D: return 1;
        case kKRLineInputOutline3DEx: return 2;
        default: return 0;
    }
}

// Any output may be null. With the default gutters of 2, 0, 2, 0, a line height of 16 and the
// double bevel, the inset is 2 * 2 = 4, so the minimum is 8 wide and 20 high. There is no upper
// bound.
bool cKRWinLineInput::GetPreferredSize(int32_t* minWidth, int32_t* minHeight, int32_t* maxWidth,
                                       int32_t* maxHeight) {
    const int32_t inset = 2 * OutlineInset();
    if (minWidth) *minWidth = mGutters[0] + mGutters[2] + inset;
    if (minHeight) *minHeight = mGutters[1] + mGutters[3] + mLineHeight + inset;
    if (maxWidth) *maxWidth = INT32_MAX;
    if (maxHeight) *maxHeight = INT32_MAX;
    return true;
}

bool cKRWinLineInput::SetSound(uint32_t index, uint32_t id) {
    if (index >= kSoundCount) return false;
    mSounds[index] = id;
    return true;
}

// The program has no audio service: a sound is chosen but never heard.
bool cKRWinLineInput::PlaySound(uint32_t) {
    return false;
}

// --- text, caret and selection ----------------------------------------------------------

uint32_t cKRWinLineInput::GetText(cIKRString* out) {
    // The length comes back even without a string to fill, so a caller can ask for the size alone.
    if (out) out->AssignChars(mText.Data(), mText.Length());
    return mText.Length();
}

bool cKRWinLineInput::SetText(const char* text) {
    // Replaces the whole text, cuts it to the limit, reports the change and puts the caret and
    // scroll position back at the start.
    mText.AssignCString(text);
    if (mCharLimit != kNoLimit && Length() > mCharLimit) {
        // Cut at the last whole character within the limit.
        int32_t cut = 0;
        // The test next > cut ends the loop at the end of the text, where NextChar stops
        // advancing. With a limit of 4 and characters of 1, 2 and 2 bytes, next runs 1, 3, 5, and
        // the cut stays at 3.
        for (int32_t next = NextChar(0); next <= mCharLimit && next > cut; next = NextChar(next)) cut = next;
        mText.Resize(uint32_t(cut));
    }
    // A handler may call SetText again from inside this notification; the flag lets that call
    // change the text without a second notification, which would otherwise recurse.
    if (!mNotifying) {
        mNotifying = true;
        Notify(kMessageTextChanged);
        mNotifying = false;
    }
    mCaret = mAnchor = mEnd = mScroll = 0;
    Invalidate();
    return true;
}

bool cKRWinLineInput::SetCaret(int32_t position) {
    position = std::clamp(position, 0, Length());
    // A position inside a character goes to its start.
    while (position > 0 && position < Length() && KRIsUTF8Continuation(uint8_t(mText.Data()[position]))) --position;
    Collapse(position);
    Invalidate();
    return true;
}

bool cKRWinLineInput::GetCaret(int32_t* position) {
    if (!position) return false;
    *position = mCaret;
    return true;
}

// The start is held on an existing byte and the count to what follows it. In a text of 5 bytes,
// start 9 and count 3 become start 4 and count 1. Offsets are not moved to character boundaries
// here, so callers must pass boundaries.
bool cKRWinLineInput::SetSelection(int32_t start, int32_t count) {
    const int32_t length = Length();
    start = length == 0 ? 0 : std::clamp(start, 0, length - 1);
    count = int32_t(std::clamp<int64_t>(count, 0, length - start));
    mAnchor = start;
    mEnd = mCaret = start + count;
    ScrollToCaret();
    Invalidate();
    return true;
}

// The count is negative when the selection was made leftwards: anchor 6 and end 2 give start 6 and
// count -4.
bool cKRWinLineInput::GetSelection(int32_t* start, int32_t* count) {
    if (!start || !count) return false;
    *start = mAnchor;
    *count = mEnd - mAnchor;
    return true;
}

// At or past the end this returns the length, which lets loops and the Delete key use it without
// their own end check.
int32_t cKRWinLineInput::NextChar(int32_t position) const {
    if (position >= Length()) return Length();
    return position + int32_t(KRCharByteLength(mText.Data() + position, uint32_t(Length() - position), mEncoding));
}

// The counterpart of NextChar; position must itself be a character boundary, and 0 stays 0.
int32_t cKRWinLineInput::PrevChar(int32_t position) const {
    if (position <= 0) return 0;
    return position - int32_t(KRPrevCharByteLength(mText.Data() + position, uint32_t(position), mEncoding));
}

void cKRWinLineInput::Collapse(int32_t position) {
    mCaret = mAnchor = mEnd = position;
}

void cKRWinLineInput::Notify(uint32_t message) {
    SendMessage(GetNotifyTarget(), kKRWinCommand, message, GetId(), 0);
}

// Bounds are clamped, so an empty or reversed range erases nothing and sends no notification, but
// the selection still collapses.
void cKRWinLineInput::DeleteRange(int32_t from, int32_t to) {
    from = std::clamp(from, 0, Length());
    to = std::clamp(to, from, Length());
    if (to > from) {
        mText.Erase(uint32_t(from), uint32_t(to - from));
        Notify(kMessageTextChanged);
    }
    Collapse(from);
}

void cKRWinLineInput::DeleteSelection() {
    // The anchor may lie on either side of the end, so the two are ordered first.
    const int32_t low = std::min(mAnchor, mEnd), high = std::max(mAnchor, mEnd);
    if (mEditable)
        DeleteRange(low, high);
    else
        Collapse(low);
}

int32_t cKRWinLineInput::TextWidth(int32_t from, int32_t to) {
    if (!mFont || to <= from) return 0;
    cKRFontUTF8Scope utf8(mFont.Get());
    return mFont->MeasureText(mText.Data() + from, uint32_t(to - from));
}

// The text width between the left and right gutters; it can be negative in a narrow window, and
// DrawContent guards against that.
int32_t cKRWinLineInput::AvailableWidth() {
    return GetWidth() - mGutters[0] - mGutters[2];
}

// Moves the scroll position as little as possible. A caret at or before the first visible byte
// becomes the first visible one; otherwise whole characters are dropped on the left until the text
// up to the caret fits.
void cKRWinLineInput::ScrollToCaret() {
    if (mText.IsEmpty()) {
        mCaret = mScroll = 0;
        return;
    }
    if (mScroll >= mCaret) {
        // The caret's own character, or the last one when the caret is at the end.
        mScroll = mCaret < Length() ? mCaret : PrevChar(Length());
        return;
    }
    while (mScroll < mCaret && TextWidth(mScroll, mCaret) > AvailableWidth()) mScroll = NextChar(mScroll);
}

// --- keys -------------------------------------------------------------------------------

bool cKRWinLineInput::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t) {
    const bool shift = (modifiers & kShift) != 0;
    switch (key) {
        case kKeyBackspace:
            if (HasSelection()) {
                DeleteSelection();
            } else if (mEditable && mCaret > 0) {
                // The byte length of the character before the caret decides how much goes, so a
                // three-byte character disappears with one key press.
                DeleteRange(PrevChar(mCaret), mCaret);
                // At the left edge the field shows some of what lies before the caret.
                if (mScroll == mCaret) {
                    // The start is remembered because mScroll itself moves. With single-byte text
                    // and a caret and scroll position of 20, mScroll goes back to 10;
                    // ScrollToCaret then moves it forward again if those bytes do not fit.
                    const int32_t from = mScroll;
                    while (mScroll > 0 && from - mScroll < kBackScroll) mScroll = PrevChar(mScroll);
                }
            }
            break;
        case kKeyTab:
        // These keys belong to the owner, for moving on or closing, so they are passed on and the
        // field itself stays unchanged.
        case kKeyEscape: return SendMessage(GetNotifyTarget(), kKRWinKeyDown, key, modifiers, 0);
        case kKeyEnter:
            if (mEditable) Notify(kMessageReturn);
            if (HasSelection()) Collapse(mCaret);
            break;
        case kKeyEnd:
            if (mCaret == Length()) return true;
            Collapse(Length());
            break;
        case kKeyHome:
            if (mCaret == 0) return true;
            Collapse(0);
            break;
        case kKeyLeft:
            if (shift) {
                // With Shift the anchor stays put while the caret and the selection end move,
                // which grows or shrinks the selection.
                if (mCaret > 0) mCaret = PrevChar(mCaret);
                if (mEnd > 0) mEnd = PrevChar(mEnd);
            } else {
                Collapse(PrevChar(mCaret));
            }
            break;
        case kKeyRight:
            if (shift) {
                if (mCaret < Length()) mCaret = NextChar(mCaret);
                if (mEnd < Length()) mEnd = NextChar(mEnd);
            } else {
                Collapse(NextChar(mCaret));
            }
            break;
        case kKeyDelete:
            // At the end of the text NextChar returns the caret's own position, so the range is
            // empty and nothing is reported.
            if (HasSelection())
                DeleteSelection();
            else if (mEditable && !mText.IsEmpty())
                DeleteRange(mCaret, NextChar(mCaret));
            break;
        default: return true;
    }
    ScrollToCaret();
    Invalidate();
    return true;
}

// Typed text arrives a byte at a time; the bytes of a multi-byte character are gathered and
// inserted together, so that the limit and the caret never split one.
bool cKRWinLineInput::OnCharacter(uint32_t character) {
    if (!mEditable) {
        mPending.Clear();
        return false;
    }
    // Control codes are not text; they also break off a character that is still being gathered.
    if (character <= 31) {
        mPending.Clear();
        PlaySound(kSoundRefused);
        return false;
    }
    const auto byte = uint8_t(character);
    if (!mPending.IsEmpty() && !KRIsUTF8Continuation(byte)) mPending.Clear();  // a lead left alone
    // A continuation byte with no lead before it cannot start a character and is refused.
    if (mPending.IsEmpty() && !KRIsUTF8Lead(byte) && KRIsUTF8Continuation(byte)) return false;
    mPending.AppendChars(reinterpret_cast<const char*>(&byte), 1);
    // The lead byte says how many bytes must follow. For a two-byte character the first byte
    // leaves the length at 1, below 2, and waits; the second brings it to 2 and goes on to Insert.
    if (mPending.Length() < 1 + KRUTF8TrailCount(uint8_t(mPending.Data()[0]))) return true;
    // The bytes are copied out and the buffer emptied before Insert, so nothing stays behind when
    // the limit refuses them.
    const cKRString whole = mPending;
    mPending.Clear();
    return Insert(whole.Data(), int32_t(whole.Length()));
}

bool cKRWinLineInput::Insert(const char* bytes, int32_t length) {
    const int32_t selected = std::abs(mEnd - mAnchor);
    // The selected bytes will be replaced, so they do not count. With 10 bytes, a limit of 10 and
    // 3 selected, up to 3 new bytes fit.
    if (mCharLimit != kNoLimit && int64_t(Length()) - selected + length > mCharLimit) {
        PlaySound(kSoundLimit);
        return false;
    }
    // This leaves the caret at the low end of the old selection, where the new bytes go. Replacing
    // therefore reports a text change twice, once for the deletion and once for the insertion.
    if (HasSelection()) DeleteSelection();
    mText.InsertChars(uint32_t(mCaret), bytes, uint32_t(length));
    Notify(kMessageTextChanged);
    Collapse(mCaret + length);
    ScrollToCaret();
    Invalidate();
    return true;
}
