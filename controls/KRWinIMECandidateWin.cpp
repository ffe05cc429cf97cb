/*
 * Shows the input method's candidates in a small window under the focused one and turns a click
 * into a choice. Init remembers the focused window, places and styles this one, builds the grid,
 * hides, and only then starts listening. Candidate messages go through DoMessage to SetCandidates,
 * which refills the grid, sizes the window around it, moves it inside the parent and shows it, or
 * hides it for an empty list. mGrid is null until it is built, so later users test it, and
 * mShownCount bounds the rows a click may pick. Shutdown undoes the start and hands the focus
 * back.
 */
#include "controls/KRWinIMECandidateWin.h"

#include "controls/KRFontUTF8Scope.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"
#include "windows/ime/KRWinIMEText.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Both kinds carry the same record and end in SetCandidates. Listen walks this array to add and to
// remove, so a kind added here is also taken off again.
constexpr uint32_t kListenedKinds[] = {kKRWinIMECandidatesChanged, kKRWinIMECandidatesChanged2};
constexpr cKRRect kInitialArea{10, 10, 100, 100};
// Used for both x and y when no other window has the focus.
constexpr int32_t kNoTargetPosition = 32;
constexpr int32_t kBelowTarget = 2;
constexpr uint8_t kEdge = 16;
constexpr uint32_t kFill = 0x808080;
constexpr uint32_t kStyleOn = cIKRWinGen::kStyleMoveable | cIKRWinGen::kStyleCloseDisabled |
                              cIKRWinGen::kStyleGoBackDisabled | cIKRWinGen::kStyleMinMaxDisabled |
                              cIKRWinGen::kStyleNoTitleBar | cIKRWinGen::kStyleNoOutline;
constexpr uint32_t kStyleOff = cIKRWinGen::kStyleSizeable | cIKRWinGen::kStyleDefaultKeys |
                               cIKRWinGen::kStyleCloseVisible | cIKRWinGen::kStyleGoBackVisible |
                               cIKRWinGen::kStyleMinMaxVisible | cIKRWinGen::kStyleNoFill |
                               cIKRWinGen::kStyleNoPaint;
constexpr uint32_t kGridOff = cIKRWinGrid::kHScroll | cIKRWinGrid::kVScroll | cIKRWinGrid::kRowGrid |
                              cIKRWinGrid::kEdit;
constexpr uint32_t kGridOn = cIKRWinGrid::kOutline | cIKRWinGrid::kColGrid | cIKRWinGrid::kAllowNoSelection;
// Two columns (number, candidate), one selected row, none needed.
constexpr int32_t kColumns = 2, kMostSelected = 1;
// The largest list shown: more would only be scrolled through.
constexpr uint32_t kMaxCandidates = 1000;

}  // namespace

cKRWinIMECandidateWin::cKRWinIMECandidateWin() = default;

cIKRUnknown* cKRWinIMECandidateWin::Create() {
    // Init and Shutdown look the window manager up again and test it, so this check covers
    // creation only.
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinIMECandidateWin);
}

cKRWinIMECandidateWin::~cKRWinIMECandidateWin() {
    // Does nothing of its own if Shutdown already ran, since mStarted is then false. It comes
    // before the font's release so that the grid using the font is let go first.
    Shutdown();
    if (mFont) std::exchange(mFont, nullptr)->Release();
}

bool cKRWinIMECandidateWin::QueryInterface(uint32_t iid, void** out) {
    // The part forwards AddRef and Release to this object, so both interfaces share one reference
    // count and the part needs no lifetime of its own.
    if (iid == cIKRWinIMECandidateWin::kIID) return KRAnswerInterface<cIKRWinIMECandidateWin>(&mIMEPart, out);
    return cKRWinGen::QueryInterface(iid, out);
}

bool cKRWinIMECandidateWin::SetFont(cIKRFont* font) {
    // The new font is referenced before the old one is released: setting the same font again must
    // not drop its last reference. Null is accepted and clears the font.
    if (font) font->AddRef();
    if (mFont) mFont->Release();
    mFont = font;
    if (mGrid) mGrid->SetFont(font);
    return true;
}

bool cKRWinIMECandidateWin::GetColor(uint32_t index, uint32_t* rgb) const {
    if (index >= kColorCount || !rgb) return false;
    *rgb = mColors[index];
    return true;
}

bool cKRWinIMECandidateWin::SetColor(uint32_t index, uint32_t rgb) {
    if (index >= kColorCount) return false;
    // Drops the top byte, so 0xFF123456 is kept as 0x123456. The value is stored even without a
    // grid, and MakeGrid applies all the stored colours later.
    mColors[index] = rgb & 0xFFFFFF;
    if (mGrid) mGrid->SetColor(index, mColors[index]);
    return true;
}

void cKRWinIMECandidateWin::Listen(bool on) {
    // The server is fetched once and held until listening stops, so listeners are removed from the
    // same server they were added to. Turning off without a server is harmless.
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

bool cKRWinIMECandidateWin::Init() {
    if (mStarted) return true;
    SetArea(kInitialArea.left, kInitialArea.top, kInitialArea.right, kInitialArea.bottom);
    SetFlag(kKRWinFlagPixelBuffer, true);
    SetId(cIKRWinIMECandidateWin::kWindowID);
    int32_t x = kNoTargetPosition, y = kNoTargetPosition;
    if (cIKRWinMgr* manager = KRGetWinMgr()) mTarget = manager->GetFocus();
    // This window must not become its own target, or DoMessage would pass characters back to
    // itself without end.
    if (mTarget.Get() == this) mTarget.Reset();
    if (mTarget) {
        x = 0;
        // Starts in the target's own coordinates, just under its lower left corner: a height of 20
        // gives (0, 22). The point then goes through root coordinates into the parent's, which
        // MoveTo takes here.
        y = mTarget->GetHeight() + kBelowTarget;
        mTarget->LocalToRoot(&x, &y);
        if (cIKRWin* parent = GetParent()) parent->RootToLocal(&x, &y);
    }
    MoveTo(x, y);
    SetStyle(kStyleOn, true);
    SetStyle(kStyleOff, false);
    SetFillColorWord(kFill);
    SetEdges(kEdge, kEdge);
    // A font set before Init is kept; the default one is only a fallback. SetFont takes its own
    // reference.
    if (!mFont) {
        cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
        if (cIKRFont* font = controls ? controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID) : nullptr) SetFont(font);
    }
    // On failure mStarted stays false, so Init can be tried again and Shutdown skips the steps
    // that were not reached.
    if (!cKRWinGen::Init()) return false;
    mStarted = true;
    MakeGrid();
    // Nothing to show until a list arrives.
    Hide();
    // Comes last, so that a list arriving at once finds the grid already built.
    Listen(true);
    return true;
}

bool cKRWinIMECandidateWin::MakeGrid() {
    if (!KRCreateInstance(cIKRWinGrid::kCLSID, mGrid.Receive())) return false;
    cIKRWin* window = mGrid->GetWindow();
    // Settled after the grid's own start, which lays down its defaults.
    if (!AddChild(window)) {
        // The grid is dropped again if it can't be made a child, so a non-null mGrid means an
        // attached one.
        mGrid.Reset();
        return false;
    }
    // Sets the whole style word, so it must come before RemoveStyle and AddStyle, which adjust
    // single bits of it.
    mGrid->SetStyleWord(kGridFlags);
    if (mFont) mGrid->SetFont(mFont);
    mGrid->SetGutters(0, 0, 0, 0);
    mGrid->SetListMode(kColumns, kMostSelected, true);
    mGrid->RemoveStyle(kGridOff);
    mGrid->AddStyle(kGridOn);
    // Disabled so that clicks are handled by this window's OnLeftDown.
    window->SetFlag(kKRWinFlagEnabled, false);
    window->SetFillColorWord(mColors[1]);
    for (uint32_t i = 0; i < kColorCount; ++i) mGrid->SetColor(i, mColors[i]);
    return true;
}

bool cKRWinIMECandidateWin::Shutdown() {
    if (mStarted) {
        // Cleared first, so a nested call made by the steps below does not run them twice.
        mStarted = false;
        if (cIKRWinMgr* manager = KRGetWinMgr()) {
            if (manager->GetCapture() == this) manager->ReleaseCapture(this);
            // The target may have been closed meanwhile, so the manager is asked whether it is
            // still valid before it gets the focus.
            if (mTarget && manager->IsWindowValid(mTarget)) manager->SetFocus(mTarget);
        }
        mTarget.Reset();
        Listen(false);
        mGrid.Reset();
    }
    // Runs even if Init never finished, because the base has its own state to end.
    return cKRWinGen::Shutdown();
}

bool cKRWinIMECandidateWin::DoMessage(cKRMessage* message) {
    if (!message) return false;
    switch (message->type) {
        case kKRWinCharacter:
            // Characters go to the window that had the focus and stop there. Without a valid
            // target they fall through to the base.
            if (mTarget && KRGetWinMgr() && KRGetWinMgr()->IsWindowValid(mTarget)) return mTarget->DoMessage(message);
            break;
        case kKRWinIMECandidatesChanged:
        case kKRWinIMECandidatesChanged2:
            SetCandidates(reinterpret_cast<const sKRWinIMECandidates*>(message->param1));
            break;
        default: break;
    }
    return cKRWinGen::DoMessage(message);
}

int32_t cKRWinIMECandidateWin::TextWidth(const char* text) {
    // Without a font the width is 0, and SetCandidates then falls back on kMinTextWidth.
    if (!mFont) return 0;
    cKRFontUTF8Scope utf8(mFont);
    return mFont->MeasureText(text, uint32_t(std::char_traits<char>::length(text)));
}

bool cKRWinIMECandidateWin::SetCandidates(const sKRWinIMECandidates* record) {
    if (!record || !mGrid) return false;
    // A null string array counts as an empty list, whatever count says.
    const uint32_t count = record->strings ? std::min(record->count, kMaxCandidates) : 0;
    mShownCount = count;
    if (count == 0) {
        // Never shown empty.
        mGrid->ClearAll();
        Hide();
        return true;
    }
    // Kept at 1 or more, so rows have a height even without a font.
    const int32_t lineHeight = mFont ? std::max(mFont->GetCellHeight(), 1) : 1;
    // Layout is held while rows, texts and sizes change, and released once they agree with each
    // other.
    mGrid->LockLayout(true);
    mGrid->SetDefaultRowHeight(lineHeight);
    mGrid->ClearAll();
    mGrid->SetCounts(kColumns, int32_t(count));
    int32_t numberWidth = kMinTextWidth, candidateWidth = kMinTextWidth;
    for (uint32_t i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%u", i + 1);
        const char16_t* units = record->strings[i];
        // A null entry becomes an empty text but keeps its row, so the row number stays equal to
        // the candidate's index, which OnLeftDown relies on.
        const std::string candidate = KRWinIMEToUTF8(units ? std::u16string_view(units) : std::u16string_view());
        mGrid->SetCellText(0, int32_t(i), number, -1, 1, false);
        mGrid->SetCellText(1, int32_t(i), candidate.c_str(), -1, 1, false);
        numberWidth = std::max(numberWidth, TextWidth(number) + 2);
        candidateWidth = std::max(candidateWidth, TextWidth(candidate.c_str()) + 2);
    }
    // Integer division: a line height of 16 gives l = 2 and m = 4, so rows are 20 high. A number
    // column at the minimum width of 12 becomes 4 + 12 + 4 = 20 wide.
    const int32_t l = lineHeight / 8, m = 2 * l;
    // Inside the cells: the rows of (m + line height) fill the grid exactly.
    mGrid->SetCellMargins(l, l, l, l);
    const int32_t column0 = m + numberWidth + 4, column1 = m + candidateWidth + 4;
    mGrid->SetColumnWidth(0, 1, column0);
    mGrid->SetColumnWidth(1, 1, column1);
    mGrid->SetRowHeight(0, int32_t(count), lineHeight + m);
    mGrid->LockLayout(false);
    // Only the visible height is capped; the grid still holds every row up to count. With 20-high
    // rows, three candidates give a height of 60.
    const int32_t shownRows = int32_t(std::min(count, cIKRWinIMECandidateWin::kMaxShownRows));
    const int32_t gridWidth = column0 + column1, gridHeight = shownRows * (m + lineHeight);
    mGrid->SetArea(kGridInset, kGridInset, kGridInset + gridWidth, kGridInset + gridHeight);
    mGrid->UpdateLayout();
    // count is at least 1 here, so count - 1 can't wrap. A selection of 7 in a list of 5 becomes
    // row 4.
    const uint32_t selected = std::min(record->selection, count - 1);
    mGrid->SetSelection(0, int32_t(selected));
    mGrid->EnsureCellVisible(0, int32_t(selected));
    // The size must be set before KeepInsideParent, which reads it back to find the right and
    // lower edges.
    SetSize(gridWidth + kExtraWidth, gridHeight + kExtraHeight);
    KeepInsideParent();
    Show();
    BringToTop();
    return true;
}

void cKRWinIMECandidateWin::KeepInsideParent() {
    cIKRWin* parent = GetParent();
    if (!parent) return;
    const int32_t parentWidth = parent->GetWidth(), parentHeight = parent->GetHeight();
    int32_t left = GetLeft(), top = GetTop();
    const int32_t width = GetWidth(), height = GetHeight();
    if (left < 1) left = 1;
    if (top <= 0) top = 1;
    // Leaves one unit free at the edge. In a parent 600 high, a window 100 high at 550 ends at
    // 650, moves up by 650 - 599 = 51 to 499, and then ends at 599.
    if (top + height >= parentHeight) top -= top + height - (parentHeight - 1);
    if (left + width >= parentWidth) left -= left + width - (parentWidth - 1);
    MoveTo(left, top);
}

// The grid takes no input itself: a click on a candidate chooses it.
bool cKRWinIMECandidateWin::OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) {
    if (mGrid && mShownCount) {
        cIKRWin* grid = mGrid->GetWindow();
        int32_t part = 0;
        cKRWinGridPlace place{};
        // The point is relative to this window, so the grid's offset is taken off first. Rows
        // outside the filled list are refused.
        if (mGrid->HitTest(x - grid->GetLeft(), y - grid->GetTop(), &part, &place) && place.row >= 0 &&
            uint32_t(place.row) < mShownCount) {
            cKRAutoRef<cIKRWinIMEMgr> ime;
            if (cIKRFrameWork* framework = KRGetFrameWork())
                framework->GetSystemService(cIKRWinIMEMgr::kServiceID, cIKRWinIMEMgr::kIID, ime.ReceiveVoid());
            // The click counts as handled even when no IME manager is found. The choice itself
            // does not change the grid here; that takes a new list.
            if (ime) ime->SelectCandidate(uint32_t(place.row));
            return true;
        }
    }
    return cKRWinGen::OnLeftDown(x, y, modifiers);
}
