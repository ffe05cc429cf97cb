// The text edit's text model: characters and displayed characters, the input filters and
// limits, lines, offsets, editing, and undo and redo.
#include "controls/KRWinTextEdit.h"

#include "fonts/IKRFont.h"
#include "framework/text/KRLineBreak.h"
#include "framework/text/KRTextEncoding.h"
#include "framework/text/KRThaiInput.h"

#include <algorithm>
#include <cstring>

namespace {

// Latin combining marks do not form a displayed character of their own either.
bool IsCombiningMark(char32_t c) { return (c >= 0x0300 && c <= 0x036F) || (c <= 0xFFFF && KRIsThaiMark(char16_t(c))); }

}  // namespace

// --- characters ------------------------------------------------------------------------

uint32_t cKRWinTextEdit::CharLength(uint32_t offset) const {
    // At or past the end the length is 0; anywhere inside the text it is at least 1, so loops that
    // step by it move on even over bytes that form no proper character.
    if (offset >= mText.Length()) return 0;
    if (!IsMultiByte()) return 1;
    return std::max<uint32_t>(1, KRCharByteLength(mText.Data() + offset, mText.Length() - offset, mEncoding));
}

uint32_t cKRWinTextEdit::PrevCharLength(uint32_t offset) const {
    if (offset == 0) return 0;
    offset = std::min(offset, mText.Length());
    if (!IsMultiByte()) return 1;
    // The pointer is to the end of the character and the library looks backwards from it. The
    // clamp keeps the step from being 0 or reaching past the start of the text.
    return std::clamp<uint32_t>(KRPrevCharByteLength(mText.Data() + offset, offset, mEncoding), 1, offset);
}

uint32_t cKRWinTextEdit::ClusterLength(uint32_t offset) const {
    if (offset >= mText.Length()) return 0;
    if (!IsMultiByte()) return 1;
    const uint32_t left = mText.Length() - offset;
    // A displayed character may consist of several characters, such as a letter and its marks. The
    // clamp keeps the result between one byte and what is left of the text.
    return std::clamp<uint32_t>(KRNextClusterLength(mText.Data() + offset, left, mEncoding), 1, left);
}

uint32_t cKRWinTextEdit::PrevClusterLength(uint32_t offset) const {
    if (offset == 0) return 0;
    offset = std::min(offset, mText.Length());
    if (!IsMultiByte()) return 1;
    // The backward counterpart of ClusterLength, with the same lower bound of one byte, so that
    // MoveCaret's loop comes to an end.
    return std::clamp<uint32_t>(KRPrevClusterLength(mText.Data() + offset, offset, mEncoding), 1, offset);
}

uint32_t cKRWinTextEdit::CountChars(const char* data, uint32_t length) const {
    return IsMultiByte() ? KRCountCharacters(data, length, mEncoding) : length;
}

uint32_t cKRWinTextEdit::CharsToBytes(const char* data, uint32_t length, uint32_t chars) const {
    // Gives the bytes taken by the first chars characters, or length if there are fewer. A
    // character cut off at the end counts with the bytes that are there, so the result does not
    // pass length.
    uint32_t at = 0;
    for (uint32_t n = 0; n < chars && at < length; ++n)
        at += IsMultiByte() ? std::clamp<uint32_t>(KRCharByteLength(data + at, length - at, mEncoding), 1, length - at)
                            : 1;
    return at;
}

uint32_t cKRWinTextEdit::CountClusters(const char* data, uint32_t length) const {
    // Steps exactly as ClustersToBytes does, so FitToLimits can count with one and cut with the
    // other and both agree on where a displayed character ends.
    uint32_t count = 0;
    for (uint32_t at = 0; at < length; ++count)
        at += IsMultiByte()
                  ? std::clamp<uint32_t>(KRNextClusterLength(data + at, length - at, mEncoding), 1, length - at)
                  : 1;
    return count;
}

uint32_t cKRWinTextEdit::ClustersToBytes(const char* data, uint32_t length, uint32_t clusters) const {
    // Stops at length when there are fewer displayed characters than asked for, so a generous
    // limit returns the whole input.
    uint32_t at = 0;
    for (uint32_t n = 0; n < clusters && at < length; ++n)
        at += IsMultiByte()
                  ? std::clamp<uint32_t>(KRNextClusterLength(data + at, length - at, mEncoding), 1, length - at)
                  : 1;
    return at;
}

// One UTF-8 character: its value and its length; 0 length for bytes that do not decode.
char32_t cKRWinTextEdit::CharAt(const char* data, uint32_t length, uint32_t* used) const {
    *used = 0;
    if (length == 0) return 0;
    const auto lead = uint8_t(data[0]);
    if (lead < 0x80) {
        *used = 1;
        return lead;
    }
    // The lead byte tells the length. Continuation bytes (0x80 to 0xBF) and values from 0xF8 up
    // cannot start a character and get 0.
    const uint32_t size = lead >= 0xC0 && lead < 0xE0   ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF8 ? 4
                                                        : 0;
    if (size == 0 || size > length) return 0;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For C3 A9 this gives 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> size);
    for (uint32_t i = 1; i < size; ++i) {
        const auto byte = uint8_t(data[i]);
        if ((byte & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte & 0x3F);
    }
    *used = size;
    return value;
}

char32_t cKRWinTextEdit::CharBefore(uint32_t offset) const {
    // 0 means no known character: the start of the text, an encoding other than UTF-8, or bytes
    // that do not decode. FilterInput uses the result as the context for the first input
    // character.
    if (offset == 0 || mEncoding != kEncodingUTF8) return 0;
    const uint32_t size = PrevCharLength(offset);
    uint32_t used = 0;
    const char32_t c = CharAt(mText.Data() + offset - size, size, &used);
    // The decoded character has to fill exactly the bytes that the backward step found, otherwise
    // the two disagree about where it starts.
    return used == size ? c : 0;
}

// --- filters and limits ------------------------------------------------------------------

// The kept text is built only from the first removal on: most input keeps every character.
bool cKRWinTextEdit::FilterInput(cKRString& bytes, uint32_t offset) const {
    cKRString kept;
    const bool singleLine = TestFlags(kKRTextEditSingleLine);
    const bool utf8 = mEncoding == kEncodingUTF8;
    char32_t previous = CharBefore(offset);
    bool removed = false;
    const char* data = bytes.Data();
    const uint32_t length = bytes.Length();
    // The first removal copies all that came before it and later calls do nothing; from then on
    // the loop appends each accepted character. For "a\nb" in a single-line field, kept becomes
    // "a" at the feed and then "ab".
    const auto startRemoving = [&](uint32_t at) {
        if (removed) return;
        removed = true;
        kept.Reserve(length);
        kept.AppendChars(data, at);
    };
    for (uint32_t at = 0; at < length;) {
        uint32_t size = 1;
        char32_t c = uint8_t(data[at]);
        if (utf8) {
            c = CharAt(data + at, length - at, &size);
            if (size == 0) {  // bytes that do not decode end the input
                startRemoving(at);
                break;
            }
        } else if (IsMultiByte()) {
            size = std::clamp<uint32_t>(KRCharByteLength(data + at, length - at, mEncoding), 1, length - at);
        }
        // A single-line field drops all bytes below 0x20, tabs included. With several lines they
        // pass this test.
        const bool control = singleLine && uint8_t(data[at]) < 0x20;
        if (control || (utf8 && KRThaiInputAllowed(c, previous, kKRThaiInputBasic) == 0)) {
            startRemoving(at);
        } else {
            if (removed) kept.AppendChars(data + at, size);
            // Only an accepted character becomes the context for the next one, so after a
            // rejection the following character is judged by its real neighbour in the text.
            previous = c;
        }
        at += size;
    }
    if (removed) bytes = kept;
    return removed;
}

uint32_t cKRWinTextEdit::FitToLimits(const cKRString& input, uint32_t keptLength, const char* keptData,
                                     bool startsWithMark) const {
    // Returns how many bytes of input may go in. A glyph limit, when set, replaces the byte limit:
    // mMaxText is then not looked at.
    if (mMaxGlyphs != 0) {
        uint32_t present = CountClusters(keptData, keptLength);
        // A leading mark joins a displayed character that is already there, so it needs no new
        // place. With a limit of 5 and 5 present, present becomes 4 and one cluster, the mark,
        // still fits.
        if (startsWithMark && present > 0) --present;
        if (present >= mMaxGlyphs) return 0;
        return ClustersToBytes(input.Data(), input.Length(), mMaxGlyphs - present);
    }
    // This also keeps the subtraction below from wrapping when the text is already over the limit.
    if (keptLength >= mMaxText) return 0;
    const uint64_t room = uint64_t(mMaxText) - keptLength;
    uint32_t at = 0;
    // Only whole characters are taken. With room for 4 bytes and two 3-byte characters, the first
    // fits and the second would reach 6, so the result is 3.
    while (at < input.Length()) {
        const uint32_t size = CharsToBytes(input.Data() + at, input.Length() - at, 1);
        if (size == 0 || uint64_t(at) + size > room) break;
        at += size;
    }
    return at;
}

// --- lines -------------------------------------------------------------------------------

uint32_t cKRWinTextEdit::LineEnd(uint32_t line) const {
    return line + 1 < mLineStarts.size() ? mLineStarts[line + 1] : mText.Length();
}

uint32_t cKRWinTextEdit::LineLength(uint32_t line) const {
    return line < mLineStarts.size() ? LineEnd(line) - mLineStarts[line] : 0;
}

// Bytes of the next wrapped line from start: what fits the width, never past the next line
// feed (which belongs to the line), at least one character.
uint32_t cKRWinTextEdit::WrapLength(uint32_t start, uint32_t available) {
    // Needs a font and a start inside the text; RebuildLines checks both before it calls this.
    const char* data = mText.Data() + start;
    const void* feed = std::memchr(data, '\n', available);
    const uint32_t segment = feed ? uint32_t(static_cast<const char*>(feed) - data) + 1 : available;
    uint32_t fit = mFont->FitWords(data, segment, mTextAreaWidth, nullptr, 2);
    // If all but the line feed fits, the feed is taken along; otherwise it would be wrapped onto a
    // line of its own. For "ab\n" the segment is 3, and a fit of 2 becomes 3.
    if (fit + 1 == segment && feed) fit = segment;
    // In an area narrower than one character the fit is 0. Taking one character anyway keeps the
    // loop in RebuildLines moving toward the end.
    if (fit == 0) fit = std::max<uint32_t>(1, CharsToBytes(data, segment, 1));
    return std::min(fit, segment);
}

// Recomputes mLineStarts from fromLine on and trusts the entries up to and including that line, so
// callers must pass a line whose start the edit did not move. Other methods read the table, so
// this has to follow a text change before line and column are derived.
void cKRWinTextEdit::RebuildLines(uint32_t fromLine) {
    const uint32_t length = mText.Length();
    // An empty text has no lines at all, not one empty line, which is why users of mLineStarts
    // test for an empty table first.
    if (length == 0) {
        mLineStarts.clear();
        return;
    }
    // Without a font or a width nothing can be measured, so the whole text counts as one line
    // until a later Layout.
    if (!mFont || mTextAreaWidth <= 0 || TestFlags(kKRTextEditSingleLine)) {
        mLineStarts.assign(1, 0);
        return;
    }
    if (mLineStarts.empty()) mLineStarts.push_back(0);
    fromLine = std::min<uint32_t>(fromLine, uint32_t(mLineStarts.size()) - 1);
    mLineStarts.resize(fromLine + 1);
    uint32_t start = mLineStarts.back();
    const char* data = mText.Data();
    if (TestFlags(kKRTextEditWrapped)) {
        while (start < length) {
            start += WrapLength(start, length - start);
            // A start at the very end is stored only after a closing line feed, which opens an
            // empty last line for the caret: "ab\n" gives starts 0 and 3, "ab" gives just 0.
            if (start < length || data[length - 1] == '\n') mLineStarts.push_back(start);
        }
        return;
    }
    while (start < length) {
        const void* feed = std::memchr(data + start, '\n', length - start);
        if (!feed) break;
        start = uint32_t(static_cast<const char*>(feed) - data) + 1;
        mLineStarts.push_back(start);
    }
}

bool cKRWinTextEdit::LineColFromOffset(uint32_t* line, uint32_t* column, uint32_t offset) const {
    uint32_t l = 0, c = 0;
    if (offset != 0 && !mText.IsEmpty() && !mLineStarts.empty()) {
        auto it = std::upper_bound(mLineStarts.begin(), mLineStarts.end(), offset);
        l = uint32_t(it - mLineStarts.begin()) - 1;
        c = offset - mLineStarts[l];
    }
    if (line) *line = l;
    if (column) *column = c;
    return true;
}

bool cKRWinTextEdit::OffsetFromLineCol(uint32_t line, uint32_t column, uint32_t* offset) const {
    uint64_t at = column;
    if (!mLineStarts.empty()) at += mLineStarts[std::min<size_t>(line, mLineStarts.size() - 1)];
    const bool inside = at <= mText.Length();
    if (offset) *offset = inside ? uint32_t(at) : mText.Length();
    return inside;
}

// The offset is the leading value; line and column are derived from it. Code that sets
// mCaretOffset or rebuilds the lines calls this afterwards, or the two views of the caret drift
// apart.
void cKRWinTextEdit::UpdateCaretLineCol() {
    mCaretOffset = std::min(mCaretOffset, mText.Length());
    LineColFromOffset(&mCaretLine, &mCaretColumn, mCaretOffset);
}

// --- caret and selection --------------------------------------------------------------------

bool cKRWinTextEdit::SetCaretOffset(uint32_t offset) {
    // Moves just the caret: the selection ends stay, and nothing scrolls to follow it.
    mCaretOffset = std::min(offset, mText.Length());
    UpdateCaretLineCol();
    Invalidate();
    return true;
}

bool cKRWinTextEdit::SetCaretLineCol(uint32_t line, uint32_t column) {
    if (mText.IsEmpty() || mLineStarts.empty()) {
        mCaretLine = mCaretColumn = mCaretOffset = 0;
    } else {
        mCaretLine = std::min<uint32_t>(line, uint32_t(mLineStarts.size()) - 1);
        mCaretColumn = std::min(column, LineLength(mCaretLine));
        mCaretOffset = mLineStarts[mCaretLine] + mCaretColumn;
    }
    Invalidate();
    return true;
}

bool cKRWinTextEdit::MoveCaretChars(int32_t count) {
    // Counts single characters, as InsertText needs, while MoveCaret counts displayed ones for the
    // arrow keys. The sign of count picks the loop that runs, and both stop at the ends of the
    // text.
    uint32_t at = mCaretOffset;
    for (int32_t n = 0; n < count && at < mText.Length(); ++n) at += CharLength(at);
    for (int32_t n = 0; n > count && at > 0; --n) at -= PrevCharLength(at);
    mCaretOffset = at;
    UpdateCaretLineCol();
    return true;
}

bool cKRWinTextEdit::MoveCaret(int32_t count) {
    // Moves over whole displayed characters, so an arrow key does not leave the caret between a
    // letter and its marks.
    uint32_t at = mCaretOffset;
    for (int32_t n = 0; n < count && at < mText.Length(); ++n) at += ClusterLength(at);
    for (int32_t n = 0; n > count && at > 0; --n) at -= PrevClusterLength(at);
    mCaretOffset = at;
    UpdateCaretLineCol();
    return true;
}

bool cKRWinTextEdit::MoveCaretWords(int32_t count) {
    const char* data = mText.Data();
    const uint32_t length = mText.Length();
    auto space = [data](uint32_t at) { return data[at] == ' ' || data[at] == '\n'; };
    // A word starts where a space is followed by something else.
    auto wordStart = [&](uint32_t p) { return p > 0 && p < length && space(p - 1) && !space(p); };
    uint32_t at = mCaretOffset;
    // Goes to the next word start, or to the end if there is none. In "ab  cd" a caret at 0 passes
    // both spaces and stops at 4.
    for (int32_t n = 0; n < count; ++n) {
        uint32_t p = at + 1;
        while (p < length && !wordStart(p)) ++p;
        at = std::min(p, length);
    }
    for (int32_t n = 0; n > count; --n) {
        // p is lowered before each test, so a caret already on a word start goes to the word
        // before: in "ab  cd" 5 leads to 4, and 4 leads to 0, where the search ends even though
        // wordStart rejects 0.
        uint32_t p = at;
        while (p > 0 && !wordStart(--p)) {
        }
        at = p;
    }
    mCaretOffset = std::min(at, length);
    UpdateCaretLineCol();
    return true;
}

bool cKRWinTextEdit::GetSelection(uint32_t* anchor, uint32_t* end) {
    if (anchor) *anchor = mSelAnchor;
    if (end) *end = mSelEnd;
    return true;
}

bool cKRWinTextEdit::SetSelection(uint32_t anchor, uint32_t end) {
    // The anchor may lie after the end; code that needs a range sorts the two. The caret goes to
    // the end, which is the side that Shift moves.
    mSelAnchor = std::min(anchor, mText.Length());
    mSelEnd = std::min(end, mText.Length());
    mCaretOffset = mSelEnd;
    UpdateCaretLineCol();
    Invalidate();
    return true;
}

void cKRWinTextEdit::CollapseSelection() { mSelAnchor = mSelEnd = mCaretOffset; }

cKRWinTextEdit::sCaretState cKRWinTextEdit::CaretState() const {
    return {mCaretLine, mCaretColumn, mCaretOffset, mSelAnchor, mSelEnd};
}

void cKRWinTextEdit::RestoreCaretState(const sCaretState& state) {
    // Only the offsets are restored, cut to the present text. The saved line and column are not
    // used, since the line table may have changed; they are derived again, so the lines must be
    // rebuilt before this call.
    const uint32_t length = mText.Length();
    mCaretOffset = std::min(state.offset, length);
    mSelAnchor = std::min(state.anchor, length);
    mSelEnd = std::min(state.end, length);
    UpdateCaretLineCol();
}

// --- whole-text operations -------------------------------------------------------------------

bool cKRWinTextEdit::SetTextData(const char* data, uint32_t length, bool notify) {
    if (!data) data = "", length = 0;
    // A length of 0 means that the data ends in a zero byte and is measured here. Null data has
    // become an empty string by then and clears the field.
    if (length == 0) length = uint32_t(std::strlen(data));
    mText.Clear();
    cKRString input(data, length);
    // The filter runs before the limit, so rejected characters do not use up room.
    if (FilterInput(input, 0)) PlaySound(kRejected);
    if (!input.IsEmpty()) {
        const uint32_t kept = FitToLimits(input, 0, "", false);
        if (kept < input.Length()) PlaySound(kLimited);
        mText.AssignChars(input.Data(), kept);
    }
    mCaretLine = mCaretColumn = mCaretOffset = mSelAnchor = mSelEnd = 0;
    mTopLine = 0;
    mFirstVisibleByte = 0;
    mHScroll = 0;
    mLineStarts.clear();
    // Layout returns early before the window is initialized, so the line table is built here as
    // well.
    RebuildLines(0);
    Layout();
    Invalidate();
    // The records hold offsets into the old text and would damage the new one if applied.
    mUndo.clear();
    mRedo.clear();
    if (notify) Notify(cIKRWinTextEdit::kMessageChanged);
    return true;
}

// Returns the number of bytes inserted, which may be fewer than given or 0. It writes no undo
// record; TypeText does that from the returned count.
uint32_t cKRWinTextEdit::InsertText(const char* data, uint32_t length, uint32_t offset) {
    if (!data || length == 0) return 0;
    offset = std::min(offset, mText.Length());
    cKRString input(data, length);
    if (FilterInput(input, offset)) PlaySound(kRejected);
    uint32_t used = 0;
    const bool startsWithMark =
        mEncoding == kEncodingUTF8 && IsCombiningMark(CharAt(input.Data(), input.Length(), &used));
    const uint32_t count = FitToLimits(input, mText.Length(), mText.Data(), startsWithMark);
    if (count < input.Length()) PlaySound(kLimited);
    if (count == 0) return 0;
    // Compared before the insertion, while offset and the length still refer to the old text; the
    // line below is looked up early for the same reason.
    const bool atEnd = offset == mText.Length();
    const bool hasFeed = std::memchr(input.Data(), '\n', count) != nullptr;
    uint32_t line = 0;
    LineColFromOffset(&line, nullptr, offset);
    // An empty text has no line starts, and the size() - 1 further down would wrap around without
    // this entry.
    if (mLineStarts.empty()) mLineStarts.push_back(0);
    mText.InsertChars(offset, input.Data(), count);
    // Text added at the very end without a line feed changes no line start when lines are not
    // wrapped, so rebuilding from the last line is enough. Otherwise the line before the edit is
    // included, because a changed word may now fit on it.
    const bool onlyAppended = !TestFlags(kKRTextEditWrapped) && atEnd && !hasFeed;
    if (!onlyAppended)
        RebuildLines(line > 0 ? line - 1 : 0);
    else
        RebuildLines(uint32_t(mLineStarts.size()) - 1);
    // The caret moves on from where it stands, not from offset, so it ends behind the new text
    // only if the caller had it at offset, as TypeText does.
    MoveCaretChars(int32_t(std::min<uint32_t>(CountChars(input.Data(), count), INT32_MAX)));
    if (IsVisible() && TestFlag(kKRWinFlagInitialized)) {
        if (!onlyAppended) UpdateScrollRanges();
        FollowCaret();
        UpdateScrollBars();
        Invalidate();
    }
    return count;
}

uint32_t cKRWinTextEdit::DeleteChar(uint32_t offset, bool oneCharacter, cKRString* deleted) {
    if (mText.IsEmpty()) return 0;
    // An offset at or past the end is taken as the last byte, so a call on a non-empty text finds
    // something to delete.
    offset = std::min(offset, mText.Length() - 1);
    return DeleteBytes(offset, oneCharacter ? CharLength(offset) : ClusterLength(offset), deleted);
}

uint32_t cKRWinTextEdit::DeleteBytes(uint32_t offset, uint32_t count, cKRString* deleted) {
    if (offset >= mText.Length() || count == 0) return 0;
    count = std::min(count, mText.Length() - offset);
    // Copied out before the erase, as undo needs the bytes.
    if (deleted) deleted->AssignChars(mText.Data() + offset, count);
    mText.Erase(offset, count);
    mCaretOffset = offset;
    mSelAnchor = std::min(mSelAnchor, mText.Length());
    mSelEnd = std::min(mSelEnd, mText.Length());
    uint32_t line = 0;
    // The old line table still serves here: starts up to offset are not moved by a deletion behind
    // them. The rebuild begins one line earlier because a shortened word may now fit on that line.
    LineColFromOffset(&line, nullptr, offset);
    RebuildLines(line > 0 ? line - 1 : 0);
    UpdateCaretLineCol();
    const uint64_t lines = mLineStarts.size();
    if (uint64_t(mTopLine) + mVisibleLines > lines) {
        const uint64_t excess = uint64_t(mTopLine) + mVisibleLines - lines;
        mTopLine = uint32_t(excess > mTopLine ? 0 : mTopLine - excess);
    }
    FollowCaret();
    if (lines <= mVisibleLines) mTopLine = 0;
    UpdateScrollRanges();
    Invalidate();
    return count;
}

int32_t cKRWinTextEdit::Find(const char* pattern, uint32_t position, uint32_t patternLength, bool forward) {
    const std::string_view text = mText.View();
    // An empty pattern counts as not found, whereas the standard search would match it at once.
    // Forward finds the first match at or after position, backward the last one that starts at or
    // before it; both return a byte offset.
    if (!pattern || patternLength == 0 || patternLength > text.size()) return -1;
    const std::string_view needle(pattern, patternLength);
    const size_t found = forward ? text.find(needle, position) : text.rfind(needle, position);
    return found == std::string_view::npos || found > size_t(INT32_MAX) ? -1 : int32_t(found);
}

bool cKRWinTextEdit::GetTextBytes(char* buffer, uint32_t* length) {
    // length is the buffer size on entry and the number of bytes copied on return. No terminating
    // zero is added, and a null buffer is accepted only with a size of 0.
    if (!length || (!buffer && *length > 0)) return false;
    const uint32_t count = std::min(*length, mText.Length());
    if (count) std::memcpy(buffer, mText.Data(), count);
    *length = count;
    return true;
}

// --- typing, deleting, undo -------------------------------------------------------------------

void cKRWinTextEdit::TypeText(const char* data, uint32_t length) {
    if (length == 0) return;
    // Enter reaches a single-line field as a line feed from OnCharacter. It collapses the
    // selection without deleting it and records nothing.
    if (TestFlags(kKRTextEditSingleLine) && data[0] == '\n') {
        CollapseSelection();
        return;
    }
    const sCaretState before = CaretState();
    cKRString removed;
    const uint32_t low = std::min(mSelAnchor, mSelEnd), high = std::max(mSelAnchor, mSelEnd);
    if (low != high) {
        // The selection goes before the insertion, so the room it frees counts toward the limits
        // and a full field can still have text replaced.
        DeleteBytes(low, high - low, &removed);
        mCaretOffset = low;
        UpdateCaretLineCol();
    } else if (TestFlags(kKRTextEditOverwrite) && mCaretOffset < mText.Length()) {
        // Overwrite removes one displayed character per call, however long the typed data is.
        DeleteChar(mCaretOffset, false, &removed);
    }
    const uint32_t at = mCaretOffset;
    const uint32_t inserted = InsertText(data, length, at);
    // One record undoes both halves. Typing "x" over a selected "abc" at 2 stores: remove 1 byte
    // at 2, then insert "abc" at 2.
    sUndoRecord record;
    record.caret = before;
    if (!removed.IsEmpty()) {
        record.insert = true;
        record.insertOffset = at;
        record.insertText = removed;
    }
    if (inserted > 0) {
        record.remove = true;
        record.removeOffset = at;
        record.removeLength = inserted;
        PushUndo(std::move(record), true);
    } else {
        PlaySound(kLimited);
        // What was typed over stays restorable even when nothing could be inserted.
        if (record.insert) PushUndo(std::move(record), false);
    }
    mDesiredX = -1;
    CollapseSelection();
    FollowCaret();
    Invalidate();
    if (TestFlags(kKRTextEditNotifyOnChange)) Notify(cIKRWinTextEdit::kMessageChanged);
}

// With mMaxUndo at 10 and 10 records stored, a trimming push drops 10 / 4 = 2 from the front and
// leaves 9 after adding its own. With 3 stored the quarter is 0, so one goes.
void cKRWinTextEdit::PushUndo(sUndoRecord record, bool trim) {
    if (!TestFlags(kKRTextEditAllowUndo)) return;
    // At the limit the oldest quarter goes (at least one record, so small limits hold too).
    if (trim && mUndo.size() >= mMaxUndo && !mUndo.empty())
        mUndo.erase(mUndo.begin(), mUndo.begin() + std::max<size_t>(mUndo.size() / 4, 1));
    // The redo records hold offsets into a text that this new edit has just changed, so they can
    // no longer be applied.
    mRedo.clear();
    mUndo.push_back(std::move(record));
}

bool cKRWinTextEdit::Undo() { return ApplyUndo(mUndo, mRedo); }

bool cKRWinTextEdit::Redo() { return ApplyUndo(mRedo, mUndo); }

// Undo and Redo are the same step with the two lists swapped: the last record is taken from one,
// its inverse is put on the other, then it is applied. For "ab" replaced by "x" in "abc", undo
// turns "xc" into "c" and then "abc", and stores "remove 2 at 0, insert x at 0" for redo.
bool cKRWinTextEdit::ApplyUndo(std::vector<sUndoRecord>& from, std::vector<sUndoRecord>& to) {
    if (!TestFlags(kKRTextEditAllowUndo) || from.empty()) return false;
    sUndoRecord record = std::move(from.back());
    from.pop_back();
    const uint32_t length = mText.Length();
    // Built before the text changes, because the bytes about to be removed have to be copied from
    // it and the present caret has to be kept for the way back.
    sUndoRecord inverse;
    inverse.caret = CaretState();
    if (record.insert) {
        inverse.remove = true;
        inverse.removeOffset = record.insertOffset;
        inverse.removeLength = record.insertText.Length();
    }
    if (record.remove) {
        inverse.insert = true;
        inverse.insertOffset = std::min(record.removeOffset, length);
        inverse.insertText = mText.Substring(inverse.insertOffset, record.removeLength);
    }
    to.push_back(std::move(inverse));
    // Removal comes before insertion. Both offsets of a replacement are the same, so inserting
    // first would make the removal hit the restored text.
    if (record.remove && record.removeOffset < mText.Length())
        mText.Erase(record.removeOffset, std::min(record.removeLength, mText.Length() - record.removeOffset));
    if (record.insert) {
        if (mLineStarts.empty()) mLineStarts.push_back(0);
        mText.Insert(std::min(record.insertOffset, mText.Length()), record.insertText);
    }
    RebuildLines(0);
    // Follows the rebuild, since the caret's line and column are looked up in the new line table.
    RestoreCaretState(record.caret);
    UpdateScrollRanges();
    FollowCaret();
    UpdateScrollBars();
    Invalidate();
    if (TestFlags(kKRTextEditNotifyOnChange)) Notify(cIKRWinTextEdit::kMessageChanged);
    return true;
}

// --- layout ---------------------------------------------------------------------------------

void cKRWinTextEdit::UpdateTextArea() {
    // A height of at least 1 keeps the division below from dividing by zero when a font reports
    // none.
    mLineHeight = mFont ? uint32_t(std::max(mFont->GetLineHeight(), 1)) : kLineHeightWithoutFont;
    // Worked out in 64 bits and clamped at 0, because gutters and scroll bars can take more than a
    // small window has.
    const int64_t width = int64_t(GetWidth()) - 2 * int64_t(mGutterX) - BarWidth();
    const int64_t height = int64_t(GetHeight()) - 2 * int64_t(mGutterY) - BarHeight();
    mTextAreaWidth = int32_t(std::clamp<int64_t>(width, 0, INT32_MAX));
    mTextAreaHeight = int32_t(std::clamp<int64_t>(height, 0, INT32_MAX));
    // Only whole lines count: a height of 100 with lines of 16 gives 6. An area lower than one
    // line still counts as one, so that PageUp and PageDown have a step.
    mVisibleLines = uint32_t(mTextAreaHeight) / mLineHeight;
    if (mVisibleLines == 0 && mTextAreaHeight > 0) mVisibleLines = 1;
}

void cKRWinTextEdit::Layout() {
    // The flag turns away a call that comes back here while the scroll ranges or bars are being
    // updated, which would otherwise start the layout again inside itself.
    if (!TestFlag(kKRWinFlagInitialized) || mInLayout) return;
    mInLayout = true;
    // The order matters: wrapping needs the new text width, and the caret, selection and top line
    // can be checked only against the rebuilt lines.
    UpdateTextArea();
    mLineStarts.clear();
    RebuildLines(0);
    UpdateScrollRanges();
    UpdateCaretLineCol();
    mSelEnd = std::min(mSelEnd, mText.Length());
    mSelAnchor = std::min(mSelAnchor, mText.Length());
    // The top line is pulled back to an existing line, as a wider area may wrap the same text into
    // fewer lines.
    mTopLine = mLineStarts.empty() ? 0 : std::min<uint32_t>(mTopLine, uint32_t(mLineStarts.size()) - 1);
    UpdateScrollBars();
    mInLayout = false;
}
