#include "windows/KRWinChildList.h"

#include "windows/IKRWin.h"

cKRWinChildList::~cKRWinChildList() {
    for (cIKRWin* child : items) child->Release();
}

cKRWinChildList* cKRWinChildList::Copy() const {
    auto* copy = new cKRWinChildList;
    copy->items = items;
    for (cIKRWin* child : copy->items) child->AddRef();
    return copy;
}
