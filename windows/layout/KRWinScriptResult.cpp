/*
 * Keeps the element handlers of a parse in a list and answers questions about them. Lookups by id
 * or index find a handler first and then, for windows, ask it for its holder interface. Placement
 * and enumeration likewise go by QueryInterface, so handlers that do not answer the interface are
 * passed over.
 */
#include "windows/layout/KRWinScriptResult.h"

cIKRUnknown* cKRWinScriptResult::Create() { return static_cast<cIKRWinScriptResult*>(new cKRWinScriptResult); }

// Id 1 and the result's own interface give the same pointer. An unknown id leaves out untouched
// and adds no reference.
bool cKRWinScriptResult::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
        case 1:
        case cIKRWinScriptResult::kIID: *out = static_cast<cIKRWinScriptResult*>(this); break;
        case cIKRWinScriptResultPlacement::kIID: *out = static_cast<cIKRWinScriptResultPlacement*>(this); break;
        default: return false;
    }
    AddRef();
    return true;
}

bool cKRWinScriptResult::AddHolder(cIKRWinScriptElement* holder) {
    if (!holder) return false;
    mHolders.emplace_back(holder);
    return true;
}

cIKRWinScriptElement* cKRWinScriptResult::FindHolderById(uint32_t id) {
    // The first handler created wins when two share an id.
    for (const auto& holder : mHolders)
        if (holder->GetWindowId() == id) return holder.Get();
    return nullptr;
}

cIKRWinScriptElement* cKRWinScriptResult::GetHolder(uint32_t index) {
    return index < mHolders.size() ? mHolders[index].Get() : nullptr;
}

cIKRWin* cKRWinScriptResult::WindowOf(cIKRWinScriptElement* holder) {
    cKRAutoRef<cIKRWinScriptHolder> windowHolder;
    if (!holder || !holder->QueryInterface(cIKRWinScriptHolder::kIID, windowHolder.ReceiveVoid())) return nullptr;
    return windowHolder->GetWindow();
}

cIKRWin* cKRWinScriptResult::FindWindowById(uint32_t id) { return WindowOf(FindHolderById(id)); }

cIKRWin* cKRWinScriptResult::GetWindow(uint32_t index) { return WindowOf(GetHolder(index)); }

bool cKRWinScriptResult::SetRemoveOnDestroy(bool remove) {
    for (const auto& holder : mHolders) holder->SetRemoveOnDestroy(remove);
    return true;
}

bool cKRWinScriptResult::ForEachAnswering(uint32_t iid, uintptr_t user) {
    // The size is read again on each pass and handlers are reached by index, so a callback that
    // adds a handler does not break the walk. The index passed on counts the skipped handlers too.
    for (uint32_t index = 0; index < mHolders.size(); ++index) {
        cKRAutoRef<cIKRUnknown> answer;
        if (!mHolders[index]->QueryInterface(iid, answer.ReceiveVoid())) continue;
        if (!mHolders[index]->OnEnumerate(this, index, iid, user)) return false;
    }
    return true;
}

bool cKRWinScriptResult::PrepareAll() {
    for (const auto& holder : mHolders) {
        cKRAutoRef<cIKRWinScriptPlacement> placement;
        if (holder->QueryInterface(cIKRWinScriptPlacement::kIID, placement.ReceiveVoid())) placement->Prepare();
    }
    return true;
}

bool cKRWinScriptResult::HitTest(int32_t x, int32_t y) {
    // Runs from the newest handler to the oldest, so where areas overlap the one created last is
    // asked first.
    for (auto holder = mHolders.rbegin(); holder != mHolders.rend(); ++holder) {
        cKRAutoRef<cIKRWinScriptPlacement> placement;
        if (!(*holder)->QueryInterface(cIKRWinScriptPlacement::kIID, placement.ReceiveVoid())) continue;
        cKRRect area;
        if (!placement->GetArea(&area)) continue;
        // The edges count as inside: an area from 10 to 20 takes both x = 10 and x = 20.
        const bool inside = area.left <= x && x <= area.right && area.top <= y && y <= area.bottom;
        if (inside && placement->Hit(x, y)) break;
    }
    return false;
}
