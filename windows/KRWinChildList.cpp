/*
 * Allocates child lists in the framework heap and balances their references: Copy adds one per
 * child, the destructor gives one back.
 */
#include "windows/KRWinChildList.h"

#include "framework/com/KRMemory.h"
#include "windows/IKRWin.h"

#include <new>

void* cKRWinChildList::operator new(size_t size) {
    void* memory = KRMemoryAllocate(size);
    // A throwing operator new must not return null.
    if (!memory) throw std::bad_alloc();
    return memory;
}

void cKRWinChildList::operator delete(void* pointer) { KRMemoryFree(pointer); }

cKRWinChildList::~cKRWinChildList() {
    for (cIKRWin* child : items) child->Release();
}

cKRWinChildList* cKRWinChildList::Copy() const {
    auto* copy = new cKRWinChildList;
    copy->items = items;
    for (cIKRWin* child : copy->items) child->AddRef();
    return copy;
}
