#pragma once
#include "windows/KRWin.h"
#include "windows/KRWinChildList.h"

// Walks the window's current child snapshot: handlers called during the walk may add,
// remove and delete children (and the window itself: a snapshot that is no longer the
// window's is freed by its last walker, without the window). Code that uses the window
// after a walk whose handlers may delete it holds a reference of its own.
class cKRWin::cChildWalk {
public:
    explicit cChildWalk(cKRWin* window) : mList(window->AcquireChildList()) {}
    ~cChildWalk() { ReleaseChildList(mList); }
    cChildWalk(const cChildWalk&) = delete;
    cChildWalk& operator=(const cChildWalk&) = delete;
    const tKRWinChildItems& Items() const { return mList->items; }

private:
    cKRWinChildList* mList;
};

inline cKRWinChildList* cKRWin::AcquireChildList() {
    if (mChildren != cKRWinChildList::Empty()) ++mChildren->uses;
    return mChildren;
}

inline void cKRWin::ReleaseChildList(cKRWinChildList* list) {
    if (list == cKRWinChildList::Empty()) return;
    if (--list->uses == 0 && !list->current) delete list;
}
