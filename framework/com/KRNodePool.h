#pragma once
#include <cstddef>
#include <cstdint>

class cKRBlockPools;

// A pool of fixed-size nodes (one pool per node type) on pages of 2, 4, 8 or 32 KiB taken
// from the block pools. A page is aligned to its size, so a node finds its page by masking
// its address. Pages that may have free nodes form a ring around the current page; full
// pages sit in a list of their own until a quarter of their nodes are free again, so that
// a page does not move between the two on every allocation.
//
// Not locked: each pool is used by one thread or guarded by its owner.
class cKRNodePagePool {
public:
    // Page header: previous and next page, the head of the page's free-node list and its
    // used count (raised by kInFullList while the page is in the full list).
    struct Page {
        Page* prev;
        Page* next;
        void* freeHead;
        uint32_t used;
        uint32_t reserved;
    };
    static constexpr size_t kPageHeader = 32;
    static_assert(sizeof(Page) == kPageHeader);
    static constexpr uint32_t kInFullList = 0x40000000;

    // Nodes that fit on a page, and the used count at which a full page rejoins the ring.
    static constexpr uint32_t NodesPerPage(size_t nodeSize, uint32_t pageShift) {
        return uint32_t(((size_t(1) << pageShift) - kPageHeader) / nodeSize);
    }
    static constexpr uint32_t ReturnThreshold(uint32_t nodesPerPage) { return nodesPerPage * 3 / 4; }

    // nodeSize: at least a pointer; pageShift: 11, 12, 13 or 15. blocks: the block pools
    // pages come from (null: the process's). Creates the first page.
    cKRNodePagePool(size_t nodeSize, uint32_t pageShift, cKRBlockPools* blocks = nullptr);
    // Releases every page of the ring and the full list.
    virtual ~cKRNodePagePool();
    cKRNodePagePool(const cKRNodePagePool&) = delete;
    cKRNodePagePool& operator=(const cKRNodePagePool&) = delete;

    // A node; null when no page can be had.
    virtual void* AllocateNode();
    // Null is ignored.
    virtual void FreeNode(void* node);

    size_t GetNodeSize() const { return mNodeSize; }
    size_t GetPageSize() const { return size_t(1) << mPageShift; }
    uint32_t GetNodesPerPage() const { return mNodesPerPage; }
    uint32_t GetReturnThreshold() const { return mReturnThreshold; }
    // The page a node lives on.
    Page* PageOf(const void* node) const {
        return reinterpret_cast<Page*>(uintptr_t(node) & ~uintptr_t(GetPageSize() - 1));
    }
    Page* GetCurrentPage() const { return mCurrent; }
    size_t GetRingPageCount() const;
    size_t GetFullPageCount() const;

protected:
    // A new page with every node free (in address order), or null.
    virtual Page* CreatePage();
    virtual void ReleasePage(Page* page);

private:
    static void InsertAfter(Page* at, Page* page);
    static void Remove(Page* page);

    size_t mNodeSize;
    uint32_t mPageShift;
    uint32_t mNodesPerPage;
    uint32_t mReturnThreshold;
    cKRBlockPools* mBlocks;
    Page* mCurrent = nullptr;  // never null once constructed, unless the first page failed
    Page* mFull = nullptr;     // ring of full pages, or null
};
