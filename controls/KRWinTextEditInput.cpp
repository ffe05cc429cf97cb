// The text edit's keyboard and mouse: caret moves, selection, editing keys, the clipboard,
// character input, clicks, drags, double clicks and the wheel.
#include "controls/KRWinTextEdit.h"

#include "framework/clipboard/KRClipboard.h"
#include "framework/text/KRTextEncoding.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>

namespace {

// The letter keys equal their uppercase character codes, so the state of Shift does not change the
// key value; OnKeyDown gets the modifiers separately.
enum : uint32_t {
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyInsert = 45,
    kKeyDelete = 46,
    kKeyC = 'C',
    kKeyV = 'V',
    kKeyX = 'X',
    kKeyY = 'Y',
    kKeyZ = 'Z',
};

// A tab or a punctuation mark counts as part of a word. MoveCaretWords splits words at the same
// two bytes, so a change here should be made there too.
bool IsSpace(char byte) { return byte == ' ' || byte == '\n'; }

}  // namespace

// --- caret helpers -------------------------------------------------------------------------

// A caret that follows a line feed at a column above 0 stays on the line the feed ends.
void cKRWinTextEdit::PullBackBeforeLineFeed() {
    if (mCaretColumn > 0 && mCaretOffset > 0 && mText[mCaretOffset - 1] == '\n') {
        --mCaretOffset;
        UpdateCaretLineCol();
    }
}

// Shared ending of the caret keys, called once mCaretOffset and its line and column are up to
// date. The selection end follows the caret; without Shift the anchor follows too, which collapses
// the selection. With anchor 3 and the caret moved from 5 to 6, Shift gives 3..6 and no Shift
// gives 6..6.
void cKRWinTextEdit::AfterCaretMove(uint32_t modifiers, bool keepDesiredX) {
    mSelEnd = mCaretOffset;
    if (!(modifiers & kKRWinModShift)) mSelAnchor = mCaretOffset;
    FollowCaret();
    if (TestFlags(kKRTextEditCaretVisible)) mCaretShown = true;
    Invalidate();
    // -1 means that no x is remembered. Vertical moves keep the value, so passing through a short
    // line does not lose the original column.
    if (!keepDesiredX) mDesiredX = -1;
}

// Works on bytes from mCaretOffset, so the caret must be placed first; OnLeftDown does that before
// it calls this for a double click.
void cKRWinTextEdit::SelectWordAtCaret() {
    if (mText.IsEmpty()) return;
    const uint32_t length = mText.Length();
    uint32_t at = std::min(mCaretOffset, length);
    // On a space the word that ends just before it is taken. If there is none, because the text
    // starts here or another space precedes, the selection stays as the caller left it.
    if (at < length && IsSpace(mText[at])) {
        if (at == 0 || IsSpace(mText[at - 1])) {
            FollowCaret();
            return;
        }
        --at;
    }
    // In "ab cd" with the caret at 2, at has stepped back to 1; the scans then give anchor 0 and
    // end 2, which selects "ab" without the space.
    uint32_t anchor = at, end = at;
    while (anchor > 0 && !IsSpace(mText[anchor - 1])) --anchor;
    while (end < length && !IsSpace(mText[end])) ++end;
    mSelAnchor = anchor;
    mSelEnd = mCaretOffset = end;
    UpdateCaretLineCol();
    FollowCaret();
}

// Up, Down, PageUp, PageDown: lines away at the desired x.
void cKRWinTextEdit::KeyVertical(int32_t lines, uint32_t modifiers, bool) {
    const bool selection = mSelAnchor != mSelEnd;
    const uint32_t last = mLineStarts.empty() ? 0 : uint32_t(mLineStarts.size()) - 1;
    // At the first or last line there is nowhere to go. With a selection the method still runs on
    // to AfterCaretMove, which collapses it unless Shift is down; the sound is for the case where
    // nothing would change.
    if ((lines < 0 && mCaretLine == 0) || (lines > 0 && mCaretLine >= last)) {
        if (!selection) {
            PlaySound(kCannotMove);
            return;
        }
    } else {
        // The x is measured on the first vertical move of a run and then reused, since
        // AfterCaretMove is told below to keep it.
        if (mDesiredX == -1) PointAtLineCol(mCaretLine, mCaretColumn, &mDesiredX, nullptr);
        const int64_t target = std::clamp<int64_t>(int64_t(mCaretLine) + lines, 0, last);
        uint32_t column = 0;
        ColumnAtX(uint32_t(target), &column, mDesiredX);
        OffsetFromLineCol(uint32_t(target), column, &mCaretOffset);
        UpdateCaretLineCol();
        PullBackBeforeLineFeed();
    }
    AfterCaretMove(modifiers, true);
}

// --- keys ---------------------------------------------------------------------------------------

bool cKRWinTextEdit::KeyClipboard(uint32_t key, uint32_t modifiers) {
    // Control must be the single modifier of the three, so Control+Shift+V does nothing. The keys
    // are also ignored while the mouse is captured, because a drag is still changing the
    // selection.
    const bool controlOnly = (modifiers & (kKRWinModShift | kKRWinModControl | kKRWinModAlt)) == kKRWinModControl;
    if (!controlOnly || !TestFlags(kKRTextEditEnableClipboard) || HasCapture()) return true;
    if (key == kKeyV) {
        cKRString text;
        // Pasted text takes the same path as typed characters, so it replaces the selection,
        // passes the filters and limits and becomes one undo record.
        if (TestFlags(kKRTextEditEditable) && mClipboard && mClipboard->GetText(&text, kKRClipboardSystem))
            TypeText(text.Data(), text.Length());
        return true;
    }
    // In password mode neither copy nor cut gets the text out. The test comes after the paste
    // branch, so pasting still works.
    if (TestFlags(kKRTextEditPasswordMode)) return true;
    // The anchor lies above the end when the selection was made backwards, so the two are put in
    // order before any length is computed.
    const uint32_t low = std::min(mSelAnchor, mSelEnd), high = std::max(mSelAnchor, mSelEnd);
    if (low == high) return true;
    if (mClipboard) mClipboard->SetText(mText.Substring(low, high - low), true, kKRClipboardSystem);
    // The text is copied before it is deleted, as the deletion changes mText and both selection
    // ends. In a read-only field cut acts as copy.
    if (key == kKeyX && TestFlags(kKRTextEditEditable)) DeleteSelectionOrChar(false);
    return true;
}

// Delete (backward: Backspace): the selection, else the displayed character at the caret
// (the single character before it); a deletion undo records what went.
void cKRWinTextEdit::DeleteSelectionOrChar(bool backward) {
    // Taken before anything is deleted, because DeleteBytes moves the caret and may pull in the
    // selection ends; undo puts this state back.
    const sCaretState before = CaretState();
    const uint32_t low = std::min(mSelAnchor, mSelEnd), high = std::max(mSelAnchor, mSelEnd);
    cKRString removed;
    uint32_t at = 0;
    if (low != high) {
        at = low;
        DeleteBytes(low, high - low, &removed);
        mCaretOffset = low;
        UpdateCaretLineCol();
    } else if (backward ? mCaretOffset == 0 : mCaretOffset >= mText.Length()) {
        PlaySound(kLimited);
    } else {
        // Backspace takes a single character and Delete a whole displayed one. After a 1-byte
        // letter and a 2-byte combining mark, Backspace at offset 3 gets a length of 2 and removes
        // just the mark, from offset 1.
        at = backward ? mCaretOffset - PrevCharLength(mCaretOffset) : mCaretOffset;
        DeleteChar(at, backward, &removed);
    }
    if (removed.IsEmpty()) {
        // An empty result at the edge of the text has already sounded above, so this covers the
        // case where there was something to delete but nothing came out.
        if (low != high || (backward ? mCaretOffset > 0 : mCaretOffset < mText.Length())) PlaySound(kLimited);
    } else {
        sUndoRecord record;
        // A record describes what undo has to do, not what the user did, so a deletion is stored
        // as an insertion of the removed bytes at the place they came from.
        record.insert = true;
        record.insertOffset = at;
        record.insertText = removed;
        record.caret = before;
        PushUndo(std::move(record), false);
    }
    CollapseSelection();
    mDesiredX = -1;
    FollowCaret();
    Invalidate();
    if (TestFlags(kKRTextEditNotifyOnChange)) Notify(cIKRWinTextEdit::kMessageChanged);
}

// Each path returns true, also for keys that have no effect here. A read-only field with the
// clipboard enabled still moves its caret and selects, which is what editOrCopy stands for.
bool cKRWinTextEdit::OnKeyDown(uint32_t key, uintptr_t modifierWord, uintptr_t) {
    const auto modifiers = uint32_t(modifierWord);
    const bool editable = TestFlags(kKRTextEditEditable);
    const bool editOrCopy = editable || TestFlags(kKRTextEditEnableClipboard);
    const bool control = (modifiers & kKRWinModControl) != 0, alt = (modifiers & kKRWinModAlt) != 0;
    const bool selection = mSelAnchor != mSelEnd;
    const uint32_t length = mText.Length();
    switch (key) {
        case kKeyBackspace:
            if (editable) DeleteSelectionOrChar(true);
            return true;
        case kKeyDelete:
            if (editable) DeleteSelectionOrChar(false);
            return true;
        case kKeyEnter:
            // Enter only sends a message here. The line feed itself comes in through OnCharacter,
            // which turns a carriage return into one.
            if (TestFlags(kKRTextEditNotifyOnReturn)) Notify(cIKRWinTextEdit::kMessageKey, kKeyEnter);
            return true;
        case kKeyEscape:
            if (!editOrCopy) return true;
            // Escape drops the selection and is then still passed to the notify target, whether or
            // not there was a selection.
            if (selection) {
                CollapseSelection();
                Invalidate();
            }
            SendMessage(GetNotifyTarget(), kKRWinKeyDown, kKeyEscape, modifiers, 0);
            return true;
        case kKeyC:
        case kKeyX:
        case kKeyV: return KeyClipboard(key, modifiers);
        case kKeyZ:
        case kKeyY:
            // The modifiers are tested first, so a plain Z or Y does not run Undo or Redo. The
            // sound plays when the history is empty or undo is not allowed.
            if (control && !alt && !(key == kKeyZ ? Undo() : Redo())) PlaySound(kNothingToUndo);
            return true;
        case kKeyPageUp:
        case kKeyPageDown:
            if (editable && !TestFlags(kKRTextEditSingleLine))
                KeyVertical(key == kKeyPageUp ? -int32_t(mVisibleLines) : int32_t(mVisibleLines), modifiers, true);
            return true;
        case kKeyUp:
        case kKeyDown:
            // Where the caret has no lines to move through, Up and Down are reported to the notify
            // target instead of moving anything.
            if (editOrCopy && !TestFlags(kKRTextEditSingleLine)) {
                KeyVertical(key == kKeyUp ? -1 : 1, modifiers, false);
            } else if (TestFlags(kKRTextEditNotifyOnChange)) {
                Notify(cIKRWinTextEdit::kMessageKey, key);
            }
            return true;
        case kKeyHome:
        case kKeyEnd: {
            if (!editOrCopy) return true;
            const bool home = key == kKeyHome;
            const uint32_t target =
                control ? (home ? 0 : length)
                        : (mLineStarts.empty() ? 0 : mLineStarts[mCaretLine] + (home ? 0 : LineLength(mCaretLine)));
            // With a selection the key goes on even if the caret is already at the target, so that
            // AfterCaretMove can collapse it.
            if (target == mCaretOffset && !selection) return true;
            mCaretOffset = target;
            UpdateCaretLineCol();
            if (!home && !control) PullBackBeforeLineFeed();
            AfterCaretMove(modifiers, false);
            return true;
        }
        case kKeyLeft:
            if (!editOrCopy) return true;
            // A selection that ends at offset 0 still lets Left through: the caret stays where it
            // is, but the selection collapses.
            if (mCaretOffset == 0 && !selection) {
                PlaySound(kCannotMove);
                return true;
            }
            // Alt is tested before Control, so with both held the caret goes to the start of the
            // line.
            if (alt)
                SetCaretLineCol(mCaretLine, 0);
            else if (control)
                MoveCaretWords(-1);
            else
                MoveCaret(-1);
            AfterCaretMove(modifiers, false);
            return true;
        case kKeyRight:
            if (!editOrCopy) return true;
            if (mCaretOffset >= length && !selection) {
                PlaySound(kCannotMove);
                return true;
            }
            if (alt) {
                SetCaretLineCol(mCaretLine, LineLength(mCaretLine));
                PullBackBeforeLineFeed();
            }
            if (control)
                MoveCaretWords(1);
            else
                MoveCaret(1);
            AfterCaretMove(modifiers, false);
            return true;
        case kKeyInsert:
            if (editable && TestFlags(kKRTextEditAllowInsert)) SetFlags(mEditFlags ^ kKRTextEditOverwrite);
            return true;
        default: return true;
    }
}

bool cKRWinTextEdit::OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t) {
    if (key == kKeyEscape) SendMessage(GetNotifyTarget(), kKRWinKeyUp, kKeyEscape, modifiers, 0);
    return true;
}

// Takes one byte per call and collects a multi-byte character in mPendingInput until it is
// complete. In UTF-8, C3 is held as a lead byte with one trail byte; when A9 follows, the length
// reaches 2 and both go to TypeText together.
bool cKRWinTextEdit::OnCharacter(uint32_t character) {
    if (!TestFlags(kKRTextEditEditable)) {
        // A half-collected character is dropped, or its bytes would join the first ones typed
        // after the field becomes editable again.
        mPendingInput.Clear();
        return false;
    }
    auto byte = uint8_t(character);
    if (byte == '\r') byte = '\n';
    // Backspace, Escape and other control codes end here, so the keys that OnKeyDown handles do
    // not also put a byte into the text. Tab is dropped as well.
    if (byte < 0x20 && byte != '\n') return true;
    if (IsMultiByte()) {
        if (mPendingInput.IsEmpty() && KRIsLeadByte(byte, mEncoding)) {
            mPendingInput += char(byte);
            return false;
        }
        mPendingInput += char(byte);
        const auto lead = uint8_t(mPendingInput[0]);
        if (KRIsLeadByte(lead, mEncoding) && mPendingInput.Length() < 1 + KRTrailByteCount(lead, mEncoding))
            return false;
    } else {
        mPendingInput.AssignChars(reinterpret_cast<const char*>(&byte), 1);
    }
    // A character completed during a drag is discarded, and the pending bytes are cleared either
    // way so that the next character starts fresh.
    if (!HasCapture()) TypeText(mPendingInput.Data(), mPendingInput.Length());
    mPendingInput.Clear();
    return false;
}

// --- mouse --------------------------------------------------------------------------------------

bool cKRWinTextEdit::OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) {
    if (!TestFlags(kKRTextEditEditable) && !TestFlags(kKRTextEditEnableClipboard)) {
        // The coordinates go through uint32_t, so a negative one travels as its 32-bit pattern and
        // is not sign-extended to the width of uintptr_t.
        Notify(cIKRWinTextEdit::kMessageLeftClick, uintptr_t(uint32_t(x)), uintptr_t(uint32_t(y)));
        return true;
    }
    // The flag is cleared by a double click, so three quick clicks count as single, double, single
    // rather than as two overlapping double clicks.
    const bool doubleClick = mClickWatchStarted && mClickWatch.GetElapsed() < kDoubleClickMilliseconds;
    mClickWatch.Start();
    mClickWatchStarted = !doubleClick;
    // The capture marks the drag: OnMouseMove extends the selection only while it is held, and
    // typing, clipboard keys and the wheel are ignored until OnLeftUp releases it.
    if (GetWinMgr()) GetWinMgr()->SetCapture(this);
    uint32_t line = 0, column = 0;
    LineColAtPoint(&line, &column, x, y);
    OffsetFromLineCol(line, column, &mCaretOffset);
    UpdateCaretLineCol();
    PullBackBeforeLineFeed();
    mSelEnd = mCaretOffset;
    // A Shift click keeps the old anchor and so extends the selection to the clicked point.
    if (!(modifiers & kKRWinModShift)) mSelAnchor = mCaretOffset;
    if (doubleClick) SelectWordAtCaret();
    Invalidate();
    mDesiredX = -1;
    return true;
}

bool cKRWinTextEdit::OnRightDown(int32_t x, int32_t y, uint32_t) {
    if (!TestFlags(kKRTextEditEditable) && !TestFlags(kKRTextEditEnableClipboard))
        Notify(cIKRWinTextEdit::kMessageRightClick, uintptr_t(uint32_t(x)), uintptr_t(uint32_t(y)));
    return true;
}

bool cKRWinTextEdit::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    if (!TestFlags(kKRTextEditEditable) && !TestFlags(kKRTextEditEnableClipboard)) return false;
    if (!HasCapture()) {
        // The capture can be gone without OnLeftUp having run, so the timer is stopped here too.
        mAutoScrollTimer.Stop();
        return false;
    }
    // Started once per drag; starting it again on each move would keep pushing the next tick back.
    if (!mAutoScrollTimer.IsRunning()) StartTimer(mAutoScrollTimer, kMessageAutoScroll, kAutoScrollMilliseconds);
    uint32_t line = 0, column = 0;
    LineColAtPoint(&line, &column, x, y);
    OffsetFromLineCol(line, column, &mCaretOffset);
    UpdateCaretLineCol();
    PullBackBeforeLineFeed();
    // The anchor stays where the button went down, and a repaint is asked for only when the end
    // really moves.
    if (mSelEnd != mCaretOffset) {
        mSelEnd = mCaretOffset;
        Invalidate();
    }
    return true;
}

bool cKRWinTextEdit::OnLeftUp(int32_t, int32_t, uint32_t) {
    if ((TestFlags(kKRTextEditEditable) || TestFlags(kKRTextEditEnableClipboard)) && HasCapture()) {
        GetWinMgr()->ReleaseCapture(this);
        mAutoScrollTimer.Stop();
    }
    return true;
}

bool cKRWinTextEdit::OnMouseWheel(intptr_t, intptr_t, uint32_t, int32_t delta) {
    if (HasCapture()) return true;
    // At most one of the two loops runs, depending on the sign. The division cuts toward zero: 250
    // scrolls two lines up, -120 one line down and 60 none.
    for (int32_t n = delta / 100; n > 0; --n) ScrollLineUp();
    for (int32_t n = delta / 100; n < 0; ++n) ScrollLineDown();
    return true;
}
