/*
 * Turns the debug data service's list into a stack of child windows and keeps the two in step.
 * Init takes the service and registers for its messages; DoMessage answers them by rebuilding,
 * showing or hiding. Rebuild pairs windows with records by address, so a surviving record keeps
 * its window. Line height, graph size and the outline switch live in the state shared through
 * KRWinRTDShared. Shutdown undoes Init and also runs from the destructor.
 */
#include "windows/KRWinDebugDisplay.h"

#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>

namespace {

constexpr uint32_t kDataMessages[] = {cIKRWinDebugDisplayData::kMessageEntriesChanged,
                                      cIKRWinDebugDisplayData::kMessageShow, cIKRWinDebugDisplayData::kMessageHide};

}  // namespace

cKRWinDebugDisplay::cKRWinDebugDisplay() : mEntryWidth(KRWinRTDShared().entryWidth) {
    // Only sortable windows can be raised: the display stays above the interface.
    SetFlag(kKRWinFlagSortable, true);
    Hide();
}

cIKRUnknown* cKRWinDebugDisplay::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinDebugDisplay);
}

cKRWinDebugDisplay::~cKRWinDebugDisplay() {
    // After an earlier Shutdown, mListening is false and the entries and data are empty, so those
    // steps find nothing left to do.
    cKRWinDebugDisplay::Shutdown();
}

void cKRWinDebugDisplay::ListenToData(bool on) {
    cIKRMessageServer* server = KRGetMessageServer();
    // The comparison prevents double registration. Without a server mListening keeps its value, so
    // a later call can try again.
    if (!server || on == mListening) return;
    for (uint32_t kind : kDataMessages) {
        if (on)
            server->AddListener(this, kind);
        else
            server->RemoveListener(this, kind);
    }
    mListening = on;
}

bool cKRWinDebugDisplay::Init() {
    SetCaption("cKRWinDebugDisplay");
    SetId(kWindowID);
    if (!mData) mData = KRGetIMEStateService();
    ListenToData(true);
    return cKRWin::Init();
}

bool cKRWinDebugDisplay::Shutdown() {
    ListenToData(false);
    // The list is emptied before the loop, so code called from it sees no half-removed entries.
    // The moved-out reference keeps each window alive between RemoveChild and Shutdown.
    for (cKRAutoRef<cKRWinRTDEntry>& entry : std::exchange(mEntries, {})) {
        RemoveChild(entry.Get());
        entry->Shutdown();
    }
    mData.Reset();
    return cKRWin::Shutdown();
}

// The service's three announcements are handled here; everything else is an ordinary
// window message (keys included, so that Escape and R reach OnKeyDown).
bool cKRWinDebugDisplay::DoMessage(cKRMessage* message) {
    if (!message) return false;
    switch (message->type) {
        case cIKRWinDebugDisplayData::kMessageEntriesChanged:
            // Runs even when the service is not shown, so windows of removed records go at once.
            // Then the display either hides or falls through to the show branch.
            Rebuild();
            if (!mData || !mData->IsShown()) {
                Hide();
                return true;
            }
            [[fallthrough]];
        case cIKRWinDebugDisplayData::kMessageShow:
            mShown = true;
            KRWinRTDShared().displayEnabled = true;
            Show();
            BringToTop();
            return true;
        case cIKRWinDebugDisplayData::kMessageHide: Hide(); return true;
        default: return cKRWin::DoMessage(message);
    }
}

bool cKRWinDebugDisplay::Show() {
    // Brings the windows up to date before they become visible.
    Rebuild();
    BringToTop();
    return cKRWin::Show();
}

bool cKRWinDebugDisplay::DrawContent() {
    if (mShown) BringToTop();
    // Invalidating during the draw asks for another one, so changing values keep being repainted.
    Invalidate();
    return true;
}

bool cKRWinDebugDisplay::OnKeyDown(uint32_t key, uintptr_t, uintptr_t) {
    if (key == kEscapeKey) {
        Hide();
        return true;
    }
    if (key == kOutlineKey) {
        KRWinRTDShared().outline = !KRWinRTDShared().outline;
        return true;
    }
    return false;
}

bool cKRWinDebugDisplay::OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) {
    cIKRWin* parent = GetParent();
    if (!parent) return false;
    // Passes the move to the parent in the parent's coordinates: x 5 in a display whose left is
    // 100 becomes 105. The sum is made in 64 bits and clamped, because signed 32-bit overflow is
    // undefined.
    return parent->OnMouseMove(int32_t(std::clamp<int64_t>(int64_t(x) + GetLeft(), INT32_MIN, INT32_MAX)),
                               int32_t(std::clamp<int64_t>(int64_t(y) + GetTop(), INT32_MIN, INT32_MAX)), modifiers);
}

// With the grow-upward byte the bottom edge stays and the top moves; otherwise the top stays.
void cKRWinDebugDisplay::ResizeTo(int32_t height) {
    // For height 100, a bottom of 300 puts the top at 200 when growing upward; otherwise a top of
    // 50 puts the bottom at 150.
    if (mGrowUpward)
        SetArea(GetLeft(), GetBottom() - height, GetRight(), GetBottom());
    else
        SetArea(GetLeft(), GetTop(), GetRight(), GetTop() + height);
}

void cKRWinDebugDisplay::Rebuild() {
    const sKRWinRTDShared& shared = KRWinRTDShared();
    std::vector<cKRWinDebugDisplayEntry*> records;
    // Without a service the list stays empty, and the second pass below removes every window.
    for (uint32_t i = 0; mData && i < mData->GetEntryCount(); ++i) records.push_back(mData->GetEntry(i));

    int64_t y = 0;
    for (cKRWinDebugDisplayEntry* record : records) {
        auto it = std::find_if(mEntries.begin(), mEntries.end(),
                               [&](const cKRAutoRef<cKRWinRTDEntry>& e) { return e->GetEntry() == record; });
        if (it != mEntries.end()) {
            (*it)->MoveTo(0, int32_t(y));
            y += (*it)->GetHeight();
        } else {
            cKRAutoRef<cKRWinRTDEntry> entry;
            if (record->GetKind() == cKRWinDebugDisplayEntry::kKindText) {
                entry = new cKRWinRTDEntry(record, mEntryWidth, mFontName.CStr());
                entry->SetArea(0, int32_t(y), mEntryWidth, int32_t(y) + shared.lineHeight);
            } else if (record->GetKind() == cKRWinDebugDisplayEntry::kKindGraph) {
                entry = new cKRWinRTDGraphEntry(record, mFontName.CStr());
                entry->SetArea(0, int32_t(y), shared.graphWidth, int32_t(y) + shared.graphHeight);
            } else {
                continue;  // other kinds get no window
            }
            // A refused child is dropped and takes no space; its record still has no window, so
            // the next rebuild tries again.
            if (!AddChild(entry.Get())) continue;
            // The first text entry learns the line height from its font as it starts: the
            // row takes the height known now.
            if (record->GetKind() == cKRWinDebugDisplayEntry::kKindText)
                entry->SetArea(0, int32_t(y), entry->GetRight(), int32_t(y) + shared.lineHeight);
            mEntries.push_back(entry);
            y += entry->GetHeight();
        }
        // Only grows here; shrinking waits until the stack is complete. Rows of 16 grow an empty
        // display to 16, 32, 48.
        if (y > GetHeight()) ResizeTo(int32_t(std::min<int64_t>(y, INT32_MAX)));
    }
    // After an erase the index stays put, since the next entry has moved into its place.
    for (size_t i = 0; i < mEntries.size();) {
        cKRWinDebugDisplayEntry* record = mEntries[i]->GetEntry();
        if (std::find(records.begin(), records.end(), record) != records.end()) {
            ++i;
            continue;
        }
        // This reference keeps the window alive after the erase, until its Shutdown has run.
        cKRAutoRef<cKRWinRTDEntry> gone = mEntries[i];
        mEntries.erase(mEntries.begin() + ptrdiff_t(i));
        RemoveChild(gone.Get());
        gone->Shutdown();
    }
    if (y < GetHeight()) ResizeTo(int32_t(y));
}
