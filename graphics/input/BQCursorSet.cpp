/*
 * Keeps cursors by id in a map of counted references, beside one current cursor and a stack of
 * earlier ones. Selecting a cursor makes it current and applies it at once; Push and Pop build on
 * that to change the cursor for a while and then bring the earlier one back. The current cursor
 * and the stack hold references of their own, so removing an id does not take away a cursor still
 * in use there. The system's display counter is moved separately from the selection.
 */
#include "graphics/input/BQCursorSet.h"

#include "platform/Cursor.h"

cIKRUnknown* cBQCursorSet::Create() { return static_cast<cIBQCursorSet*>(new cBQCursorSet); }

bool cBQCursorSet::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIBQCursorSet::kIID || iid == cIKRUnknown::kIID) return KRAnswerInterface<cIBQCursorSet>(this, out);
    return false;
}

bool cBQCursorSet::Init() {
    // A repeated call must not put the standard cursors back over ones added since under the same
    // numbers. Shutdown clears the flag, so a later Init fills the set again.
    if (mInitialized) return true;
    mInitialized = true;
    for (uint32_t number : {kBQCursorArrow, kBQCursorIBeam, kBQCursorWait, kBQCursorHelp, kBQCursorHand}) {
        cKRAutoRef<cIBQCursor> cursor(new cBQSystemCursor(number));
        Add(cursor, number);
        if (number == kBQCursorArrow) Select(cursor);
    }
    return true;
}

bool cBQCursorSet::Shutdown() {
    mCurrent = nullptr;
    mStack.clear();
    mCursors.clear();
    mInitialized = false;
    return true;
}

bool cBQCursorSet::AddFileCursor(const char* path, uint32_t id) {
    cKRAutoRef<cIBQCursor> cursor(new cBQFileCursor(path));
    return Add(cursor, id);
}

bool cBQCursorSet::Add(cIBQCursor* cursor, uint32_t id) {
    mCursors[id] = cursor;
    return true;
}

bool cBQCursorSet::Remove(uint32_t id) { return mCursors.erase(id) != 0; }

cIBQCursor* cBQCursorSet::Find(uint32_t id) {
    auto it = mCursors.find(id);
    return it == mCursors.end() ? nullptr : it->second.Get();
}

void cBQCursorSet::Select(cIBQCursor* cursor) {
    mCurrent = cursor;
    if (cursor) cursor->Apply(true);
}

bool cBQCursorSet::SelectById(uint32_t id) {
    cIBQCursor* cursor = Find(id);
    if (!cursor) return false;
    Select(cursor);
    return true;
}

bool cBQCursorSet::Push(uint32_t id) {
    // Taken before SelectById overwrites mCurrent. It may be null; Pop then clears the current
    // cursor without applying one.
    cKRAutoRef<cIBQCursor> previous = mCurrent;
    if (!SelectById(id)) return false;
    mStack.push_back(previous);
    return true;
}

bool cBQCursorSet::Pop() {
    if (mStack.empty()) return false;
    cKRAutoRef<cIBQCursor> top = mStack.back();
    mStack.pop_back();
    Select(top);
    return true;
}

void cBQCursorSet::MoveDisplayCounterTo(int32_t target) {
    // The counter can be read only by changing it, so this first call already raises it by one.
    // From 0 to -1 it goes 1, 0, -1.
    int32_t counter = platform::ShowCursor(true);
    while (counter < target) counter = platform::ShowCursor(true);
    while (counter > target) counter = platform::ShowCursor(false);
}

void cBQCursorSet::ShowSystemCursor() { MoveDisplayCounterTo(0); }
void cBQCursorSet::HideSystemCursor() { MoveDisplayCounterTo(-1); }
bool cBQCursorSet::IsSystemCursorShowing() { return platform::IsCursorShowing(); }
