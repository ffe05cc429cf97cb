#pragma once
#include "windows/KRWin.h"
#include "windows/KRWinChildList.h"

// Holds the window and its current child snapshot for one walk: handlers called during
// the walk may add, remove and delete children (and the window) freely.
class cKRWin::cChildWalk {
public:
    explicit cChildWalk(cKRWin* window) : mWindow(window), mHeld(window->mRefCount > 0) {
        if (mHeld) mWindow->AddRef();
        mList = mWindow->AcquireChildList();
    }
    ~cChildWalk() {
        mWindow->ReleaseChildList(mList);
        if (mHeld) mWindow->Release();
    }
    cChildWalk(const cChildWalk&) = delete;
    cChildWalk& operator=(const cChildWalk&) = delete;
    const std::vector<cIKRWin*>& Items() const { return mList->items; }

private:
    cKRWin* mWindow;
    cKRWinChildList* mList;
    bool mHeld;
};

