/*
 * Shows the text being composed over the caret of the edit that had the focus, with its own caret
 * and underlines. Init finds that target, takes over its colours and position, captures input and
 * then listens. Messages enter through DoMessage: a changed composition replaces text, attributes
 * and cursor, a cursor message moves only the caret, and a delivered result places the window
 * anew. mUnits holds UTF-16 while the base edit holds the same text as UTF-8, so cursors and
 * underline positions are converted between the two. Changes of size or place are reported to the
 * IME manager.
 */
#include "controls/KRWinIMECompositionWin.h"

#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRFontUTF8Scope.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinMgr.h"
#include "windows/ime/KRWinIMEText.h"

#include <algorithm>

namespace {

// Listen uses this one array to add and to remove, and DoMessage has a case for each kind.
constexpr uint32_t kListenedKinds[] = {kKRWinIMECompositionChanged, kKRWinIMECursorMoved, kKRWinIMEResultDelivered};
// More than any input method composes.
constexpr uint32_t kMaxUnits = 4096;
// Spare width beyond the measured text and the gutters, in SetComposition.
constexpr int32_t kWidthSlack = 4;
constexpr int32_t kHeightSlack = 2;
constexpr int32_t kTargetFallbackPoint = 2;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kGrey = 0xFF808080, kRed = 0xFFC00000;
// Text edit colour slots.
constexpr uint32_t kText = 0, kBackground = 1, kHighlightedText = 4, kHighlight = 7;

// The caller's holder owns the reference, so the returned pointer is good only while that holder
// lives. The result is null without a framework or the service.
cIKRWinIMEMgr* IMEManager(cKRAutoRef<cIKRWinIMEMgr>& holder) {
    if (cIKRFrameWork* framework = KRGetFrameWork())
        framework->GetSystemService(cIKRWinIMEMgr::kServiceID, cIKRWinIMEMgr::kIID, holder.ReceiveVoid());
    return holder.Get();
}

// Marks the first half of a UTF-16 pair, which DrawUnderlines must treat together with the unit
// after it as one character.
bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

cKRWinIMECompositionWin::cKRWinIMECompositionWin() : cKRWinTextEdit(kEditFlags) {}

cIKRUnknown* cKRWinIMECompositionWin::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinIMECompositionWin);
}

// A repeated Shutdown skips this class's steps, because mStarted guards them.
cKRWinIMECompositionWin::~cKRWinIMECompositionWin() { Shutdown(); }

bool cKRWinIMECompositionWin::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinIMECompositionWin::kIID) return KRAnswerInterface<cIKRWinIMECompositionWin>(&mIMEPart, out);
    return cKRWinTextEdit::QueryInterface(iid, out);
}

void cKRWinIMECompositionWin::Listen(bool on) {
    // The server is kept from the first call until listening stops, so removal goes to the server
    // that was used for adding.
    if (on && !mServer) mServer = KRGetMessageServer();
    if (!mServer) return;
    for (uint32_t kind : kListenedKinds) {
        if (on)
            mServer->AddListener(this, kind);
        else
            mServer->RemoveListener(this, kind);
    }
    if (!on) mServer.Reset();
}

bool cKRWinIMECompositionWin::Init() {
    if (mStarted) return true;
    SetFlag(kKRWinFlagPixelBuffer, true);
    SetId(cIKRWinIMECompositionWin::kWindowID);
    // Read-only, one line, no outline, nothing to copy.
    SetFlags((GetFlags() | kKRTextEditSingleLine) &
             ~(kKRTextEditOutline | kKRTextEditEditable | kKRTextEditEnableClipboard));
    // With no gutters the text starts at the window's edge, so it can lie right at the target's
    // caret.
    SetGutterX(0);
    SetGutterY(0);
    // If the base fails, mStarted stays false: no target is taken, no listener added, and Init may
    // be called again.
    if (!cKRWinTextEdit::Init()) return false;
    mStarted = true;
    if (cIKRWinMgr* manager = KRGetWinMgr()) {
        mTarget = manager->GetFocus();
        // Being its own target would make the window place and colour itself by itself.
        if (mTarget.Get() == this) mTarget.Reset();
        // mTargetEdit stays null if the focused window is not a text edit. When it is set, mTarget
        // is set too, and the code below relies on that.
        if (mTarget) mTarget->QueryInterface(cIKRWinTextEdit::kIID, mTargetEdit.ReceiveVoid());
        // Both calls read the target, so they come after it is found.
        Recolor();
        Reposition();
        manager->SetCapture(this);
    }
    Listen(true);
    return true;
}

bool cKRWinIMECompositionWin::Shutdown() {
    if (mStarted) {
        mStarted = false;
        if (cIKRWinMgr* manager = KRGetWinMgr()) {
            // Capture is released only if this window still holds it, so another window's capture
            // is left alone.
            if (manager->GetCapture() == this) manager->ReleaseCapture(this);
            if (mTarget && manager->IsWindowValid(mTarget)) manager->SetFocus(mTarget);
        }
        mTarget.Reset();
        mTargetEdit.Reset();
        Listen(false);
    }
    return cKRWinTextEdit::Shutdown();
}

bool cKRWinIMECompositionWin::DoMessage(cKRMessage* message) {
    if (!message) return false;
    // Only the cast is done for every message. The pointer is read just in the IME cases, where
    // param1 carries a record.
    const auto* record = reinterpret_cast<const sKRWinIMEComposition*>(message->param1);
    switch (message->type) {
        case kKRWinCharacter:
            // Typed text belongs to the edit the composition is for.
            if (mTarget && mTarget.Get() != this && KRGetWinMgr() && KRGetWinMgr()->IsWindowValid(mTarget))
                return mTarget->DoMessage(message);
            break;
        case kKRWinIMECompositionChanged:
            SetComposition(record);
            // Colours depend on the language through kInPlaceLanguage, so they are worked out
            // again only when it changes.
            if (record && record->language != mLanguage) {
                mLanguage = record->language;
                Recolor();
            }
            break;
        case kKRWinIMECursorMoved: SetCompositionCursor(record); break;
        // The target's caret may have moved after taking in the result, so the place is worked out
        // anew from it.
        case kKRWinIMEResultDelivered: Reposition(); break;
        default: break;
    }
    return cKRWinTextEdit::DoMessage(message);
}

bool cKRWinIMECompositionWin::SetComposition(const sKRWinIMEComposition* record) {
    if (!record) return false;
    // text must hold at least this many units, and so must attributes when given. Null text counts
    // as length 0, which clears the composition.
    const uint32_t length = record->text ? std::min(record->length, kMaxUnits) : 0;
    mUnits.assign(record->text ? record->text : u"", length);
    const std::string text = KRWinIMEToUTF8(mUnits);
    if (cIKRFont* font = GetFont()) {
        cKRFontUTF8Scope utf8(font);
        // The sum is done in 64 bits and clamped before narrowing, so a huge width can't overflow.
        // Measured text of 50 with zero gutters gives 54; the height is kept.
        const int64_t width = int64_t(font->MeasureText(text.data(), uint32_t(text.size()))) +
                              2 * int64_t(GetGutterX()) + kWidthSlack;
        SetSize(int32_t(std::clamp<int64_t>(width, 0, INT32_MAX)), GetHeight());
    }
    SetTextData(text.data(), uint32_t(text.size()), false);
    // Sized to match mUnits, because DrawUnderlines indexes both with the same unit number.
    // Without an attribute array no unit gets an underline.
    mAttributes.assign(length, kKRWinIMEAttrNone);
    if (record->attributes)
        for (uint32_t i = 0; i < length; ++i)
            mAttributes[i] = record->attributes[i] > kKRWinIMEAttrConverted ? uint8_t(kKRWinIMEAttrNone) : record->attributes[i];
    // Must follow the new mUnits and text, as the cursor is limited by the one and turned into an
    // offset in the other.
    SetCompositionCursor(record);
    ReportArea();
    Invalidate();
    return true;
}

bool cKRWinIMECompositionWin::SetCompositionCursor(const sKRWinIMEComposition* record) {
    if (!record) return false;
    const uint32_t cursor = std::min<uint32_t>(record->cursor, uint32_t(mUnits.size()));
    // The record counts UTF-16 units, the edit counts UTF-8 bytes. With the cursor after one
    // U+00E9, 1 unit becomes offset 2.
    return SetCaretOffset(KRWinIMEUTF8Length(mUnits, cursor));
}

bool cKRWinIMECompositionWin::Reposition() {
    // This point is kept if the target is no text edit, and is then taken as local to the target.
    // With no target at all it goes to MoveTo unchanged.
    int32_t x = kTargetFallbackPoint, y = kTargetFallbackPoint;
    if (mTargetEdit) {
        // Takes the target's font, so the composition matches the text around it.
        if (cIKRFont* font = mTargetEdit->GetFont()) SetFont(font);
        uint32_t line = 0, column = 0;
        mTargetEdit->GetCaretLineCol(&line, &column);
        mTargetEdit->PointAtLineCol(line, column, &x, &y);
        // A caret scrolled out of view is brought back to the target's nearest edge: in a target
        // 200 wide, x = 250 becomes 200.
        x = std::clamp(x, 0, std::max(0, mTarget->GetWidth()));
        y = std::clamp(y, 0, std::max(0, mTarget->GetHeight()));
    }
    if (mTarget) mTarget->LocalToRoot(&x, &y);
    if (cIKRWin* parent = GetParent()) {
        if (mTarget) parent->RootToLocal(&x, &y);
    }
    MoveTo(x, y);
    AutoFit();
    // Added to the height that AutoFit leaves, as room for the underlines. The in-place language
    // draws none and gets no extra height.
    if (mLanguage != kInPlaceLanguage) SetSize(GetWidth(), GetHeight() + kHeightSlack);
    ReportArea();
    return true;
}

// The system's own candidate list (which the program cannot read) opens next to the
// composition.
void cKRWinIMECompositionWin::ReportArea() {
    cKRAutoRef<cIKRWinIMEMgr> holder;
    cIKRWinIMEMgr* manager = IMEManager(holder);
    if (!manager) return;
    int32_t left = 0, top = 0;
    // The manager is given root coordinates, so the window's own origin is converted first.
    LocalToRoot(&left, &top);
    manager->SetCompositionArea(left, top, left + GetWidth(), top + GetHeight());
}

bool cKRWinIMECompositionWin::Recolor() {
    static constexpr uint32_t kOwnColors[8] = {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite, kWhite, kGrey};
    // Fills all eight slots first, so slots the target can't supply keep a usable colour.
    for (uint32_t i = 0; i < 8; ++i) SetColor(i, kOwnColors[i]);
    mAttributeColors[kKRWinIMEAttrNone] = kWhite;
    mAttributeColors[kKRWinIMEAttrInput] = kBlack;
    mAttributeColors[kKRWinIMEAttrTargetConverted] = kBlack;
    mAttributeColors[kKRWinIMEAttrConverted] = kRed;
    uint32_t fill = kWhite;
    if (mTargetEdit) {
        // Only slots 0 to 5 are taken from the target; 6 and 7 keep the colours set above.
        for (uint32_t i = 0; i < 6; ++i) {
            uint32_t colour = 0;
            if (mTargetEdit->GetColor(i, &colour)) SetColor(i, colour);
        }
        uint32_t text = kBlack, background = kWhite;
        mTargetEdit->GetColor(kText, &text);
        mTargetEdit->GetColor(kBackground, &background);
        // Input and target-converted units share the text colour; DrawUnderlines tells them apart
        // by thickness.
        mAttributeColors[kKRWinIMEAttrInput] = mAttributeColors[kKRWinIMEAttrTargetConverted] = text;
        mAttributeColors[kKRWinIMEAttrNone] = background;
        uint32_t word = 0;
        // The fill word gets full alpha here to match the other colours, and loses it again below.
        if (mTarget->GetFillColorWord(&word)) fill = 0xFF000000u | word;
    }
    // Comes after the target's colours, because it overrides them. Slot 7 still holds the own grey
    // 0xFF808080, so the background turns grey and the fill word becomes 0x808080, while the text
    // takes the colour of slot 4.
    if (mLanguage == kInPlaceLanguage) {
        uint32_t highlighted = kBlack, highlight = kGrey;
        GetColor(kHighlightedText, &highlighted);
        GetColor(kHighlight, &highlight);
        SetColor(kText, highlighted);
        SetColor(kBackground, highlight);
        fill = highlight;
    }
    SetFillColorWord(fill & 0xFFFFFF);
    Invalidate();
    return true;
}

bool cKRWinIMECompositionWin::GetAttributeColor(uint32_t attribute, uint32_t* colour) const {
    if (attribute >= kAttributeCount || !colour) return false;
    *colour = mAttributeColors[attribute];
    return true;
}

bool cKRWinIMECompositionWin::DrawContent() {
    // The base draws first, so that underlines and caret land on top of the text.
    cKRWinTextEdit::DrawContent();
    if (mLanguage != kInPlaceLanguage) DrawUnderlines();
    DrawCompositionCaret();
    return true;
}

void cKRWinIMECompositionWin::DrawUnderlines() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    cIKRFont* font = GetFont();
    if (!canvas || !font) return;
    cKRFontUTF8Scope utf8(font);
    // Lies a little under the baseline but never past the last row. A baseline of 12 and a cell
    // height of 16 give 12 + 3 = 15; in a window only 14 high it is 13.
    const int32_t below = std::min(font->GetBaseline() + font->GetCellHeight() / 5, GetHeight() - 1);
    for (size_t unit = 0; unit < mUnits.size();) {
        // A surrogate pair is one character, so it gets one line, in the attribute of its first
        // half. A high surrogate at the very end is taken alone.
        const size_t units = IsHighSurrogate(mUnits[unit]) && unit + 1 < mUnits.size() ? 2 : 1;
        const uint8_t attribute = mAttributes[unit];
        if (attribute != kKRWinIMEAttrNone) {
            // Byte offsets of the character in the edit's UTF-8 text. For the second unit of "a"
            // followed by U+00E9, from is 1 and to is 3.
            const uint32_t from = KRWinIMEUTF8Length(mUnits, uint32_t(unit));
            const uint32_t to = KRWinIMEUTF8Length(mUnits, uint32_t(unit + units));
            int32_t x = 0, y = 0;
            PointAtLineCol(0, from, &x, &y);
            const int32_t advance = font->GetCharAdvance(Text().CStr() + from, to - from);
            // The thicker line marks the part being converted.
            const int32_t thickness = attribute == kKRWinIMEAttrTargetConverted ? 2 : 1;
            const cKRRect line{x, y + below, x + advance, y + below + thickness};
            canvas->SetColor0(mAttributeColors[attribute]);
            canvas->FillRect(&line);
        }
        unit += units;
    }
}

// The caret shows where the input method edits, though the focus stays with the target.
void cKRWinIMECompositionWin::DrawCompositionCaret() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    // An empty composition shows no caret.
    if (!canvas || mUnits.empty()) return;
    int32_t x = 0, y = 0;
    PointAtLineCol(0, CaretOffset(), &x, &y);
    // Black remains if the slot can't be read. After Recolor for the in-place language this slot
    // holds the highlighted text colour, so the caret follows it.
    uint32_t colour = kBlack;
    GetColor(kText, &colour);
    // One unit wide and as high as the line, starting at the caret's text position.
    const cKRRect caret{x, y, x + 1, y + int32_t(GetLineHeight())};
    canvas->SetColor0(colour);
    canvas->FillRect(&caret);
}
