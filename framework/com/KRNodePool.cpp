/*
 * Hands out equal-sized nodes from pages divided up in advance, with each page's free list
 * threaded through the free nodes themselves. AllocateNode serves from the current page; once that
 * is exhausted it moves to the full list and the next ring page takes over, a new one if the ring
 * has no other. FreeNode finds the page from the node's address, then releases a page that became
 * empty or brings a full one back to the ring.
 */
#include "framework/com/KRNodePool.h"

#include "framework/com/KRBlockPool.h"

#include <cstring>

namespace {

// Free nodes are linked through their first bytes. Node sizes are the records' own (20 or
// 28 bytes, say), so a link may sit at a 4-byte boundary: it is copied, never dereferenced.
void* NextFree(const void* node) {
    void* next;
    std::memcpy(&next, node, sizeof next);
    return next;
}

void SetNextFree(void* node, void* next) { std::memcpy(node, &next, sizeof next); }

}  // namespace

cKRNodePagePool::cKRNodePagePool(size_t nodeSize, uint32_t pageShift, cKRBlockPools* blocks)
    : mNodeSize(nodeSize < sizeof(void*) ? sizeof(void*) : nodeSize),
      mPageShift(pageShift),
      mNodesPerPage(NodesPerPage(mNodeSize, pageShift)),
      mReturnThreshold(ReturnThreshold(mNodesPerPage)),
      mBlocks(blocks ? blocks : &KRGetBlockPools()) {
    // Virtual dispatch in a constructor stops at this class, so a derived CreatePage does not
    // supply the first page.
    mCurrent = cKRNodePagePool::CreatePage();
    if (mCurrent) mCurrent->prev = mCurrent->next = mCurrent;
}

cKRNodePagePool::~cKRNodePagePool() {
    for (Page** list : {&mCurrent, &mFull}) {
        Page* first = *list;
        if (!first) continue;
        Page* page = first;
        do {
            // The link is read first because the page's memory is given back; first is only
            // compared afterwards.
            Page* next = page->next;
            cKRNodePagePool::ReleasePage(page);
            page = next;
        } while (page != first);
        *list = nullptr;
    }
}

cKRNodePagePool::Page* cKRNodePagePool::CreatePage() {
    if (mNodesPerPage == 0) return nullptr;
    auto* page = static_cast<Page*>(mBlocks->Allocate(mPageShift));
    if (!page) return nullptr;
    char* node = reinterpret_cast<char*>(page) + kPageHeader;
    page->freeHead = node;
    for (uint32_t i = 1; i < mNodesPerPage; ++i, node += mNodeSize) SetNextFree(node, node + mNodeSize);
    SetNextFree(node, nullptr);
    page->used = 0;
    page->reserved = 0;
    page->prev = page->next = page;
    return page;
}

void cKRNodePagePool::ReleasePage(Page* page) { mBlocks->Free(page, mPageShift); }

void cKRNodePagePool::InsertAfter(Page* at, Page* page) {
    page->prev = at;
    page->next = at->next;
    at->next->prev = page;
    at->next = page;
}

void cKRNodePagePool::Remove(Page* page) {
    page->prev->next = page->next;
    page->next->prev = page->prev;
    page->prev = page->next = page;
}

void* cKRNodePagePool::AllocateNode() {
    Page* page = mCurrent;
    if (!page) return nullptr;
    if (!page->freeHead) {
        // The current page is alone in the ring, so a successor must exist before it can leave.
        if (page->next == page) {
            // A page that cannot be had ends the request here; the ring stays as it was.
            Page* fresh = CreatePage();
            if (!fresh) return nullptr;
            InsertAfter(page, fresh);
        }
        // Step on before Remove, which links the page to itself. The next page needs no check for
        // a free node: nodes are taken only from the current page, so no other ring page can be
        // exhausted.
        mCurrent = page->next;
        Remove(page);
        page->used += kInFullList;
        if (mFull)
            InsertAfter(mFull->prev, page);
        mFull = page;
        page = mCurrent;
    }
    void* node = page->freeHead;
    page->freeHead = NextFree(node);
    ++page->used;
    return node;
}

void cKRNodePagePool::FreeNode(void* node) {
    if (!node) return;
    Page* page = PageOf(node);
    SetNextFree(node, page->freeHead);
    page->freeHead = node;
    --page->used;
    if (page->used == 0) {
        // The last page of the ring stays even when empty, so mCurrent remains valid.
        if (page->next != page) {
            if (mCurrent == page) mCurrent = page->next;
            Remove(page);
            ReleasePage(page);
        }
    } else if (page->used == kInFullList + mReturnThreshold) {
        // With 20-byte nodes on a 2 KiB page, (2048 - 32) / 20 gives 100 nodes and a threshold of
        // 75, so the 25th free after filling up lands here.
        page->used -= kInFullList;
        if (mFull == page) mFull = page->next == page ? nullptr : page->next;
        Remove(page);
        InsertAfter(mCurrent, page);
    }
}

size_t cKRNodePagePool::GetRingPageCount() const {
    size_t n = 0;
    if (Page* page = mCurrent) do {
            ++n;
            page = page->next;
        } while (page != mCurrent);
    return n;
}

size_t cKRNodePagePool::GetFullPageCount() const {
    size_t n = 0;
    if (Page* page = mFull) do {
            ++n;
            page = page->next;
        } while (page != mFull);
    return n;
}
