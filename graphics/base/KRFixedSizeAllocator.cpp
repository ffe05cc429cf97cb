/*
 * Keeps two linked lists inside the memory it manages: pages linked through their headers, free
 * blocks through their first words. Allocate pops a free block, calling AddPage when there is
 * none.
 */
#include "graphics/base/KRFixedSizeAllocator.h"

#include "framework/com/KRMemory.h"
#include "framework/log/BQDebugMessage.h"

#include <cstddef>

cKRFixedSizeAllocator::~cKRFixedSizeAllocator() {
    while (mPages) {
        void* page = mPages;
        // The link lies inside the page, so it must be read before the page is freed.
        mPages = *static_cast<void**>(page);
        KRMemoryFree(page);
    }
}

void cKRFixedSizeAllocator::AddPage() {
    KR_ASSERT(mBlockSize >= sizeof(void*) && mPageSize >= mBlockSize);
    auto* page = static_cast<std::byte*>(KRMemoryAllocate(size_t{kPageHeader} + mPageSize));
    if (!page) return;
    *reinterpret_cast<void**>(page) = mPages;
    mPages = page;
    std::byte* first = page + kPageHeader;
    uint32_t count = mPageSize / mBlockSize;
    for (uint32_t k = 0; k + 1 < count; ++k)
        *reinterpret_cast<void**>(first + size_t{k} * mBlockSize) = first + size_t{k + 1} * mBlockSize;
    *reinterpret_cast<void**>(first + size_t{count - 1} * mBlockSize) = nullptr;
    // Replaces the list rather than extending it, so blocks still free would be lost if it were
    // not empty.
    mFreeList = first;
}

void* cKRFixedSizeAllocator::Allocate() {
    if (!mFreeList) AddPage();
    void* block = mFreeList;
    if (block) mFreeList = *static_cast<void**>(block);
    return block;
}

uint32_t cKRFixedSizeAllocator::GetPageCount() const {
    uint32_t count = 0;
    for (void* page = mPages; page; page = *static_cast<void**>(page)) ++count;
    return count;
}
