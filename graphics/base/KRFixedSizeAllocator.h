#pragma once
#include <cstddef>
#include <cstdint>

// Hands out blocks of one fixed size from pages taken from the framework heap, for
// objects made and dropped at a high rate (pooled messages, pixel-format lists). Pages are
// returned only when the allocator is destroyed. No lock: each instance belongs to the
// main thread. A block in use carries no header, so a block must go back to the allocator
// it came from.
//
// Layout: a page is one heap block holding a link to the page added before it, then
// page size / block size blocks packed without gaps. Block sizes are at least a link in
// size and rounded up to kBlockAlignment, and blocks start kBlockAlignment-aligned, so a
// block holds any object the system allocator could.
class cKRFixedSizeAllocator {
public:
    static constexpr uint32_t kBlockAlignment = alignof(std::max_align_t);
    // Page header: the link, padded so that the first block stays aligned.
    static constexpr uint32_t kPageHeader = kBlockAlignment;
    static_assert(kPageHeader >= sizeof(void*));

    constexpr cKRFixedSizeAllocator() = default;
    // For static instances: ready to allocate blocks of (at least) this many bytes.
    constexpr explicit cKRFixedSizeAllocator(uint32_t blockSize) { SetBlockSize(blockSize); }
    ~cKRFixedSizeAllocator();
    cKRFixedSizeAllocator(const cKRFixedSizeAllocator&) = delete;
    cKRFixedSizeAllocator& operator=(const cKRFixedSizeAllocator&) = delete;

    // Stores the block size (raised to one link and rounded up to the alignment) and
    // derives the page size: 128 blocks when the size asked for is below 512 bytes, 32
    // below 2048, else 16. Call before the first allocation; existing pages are not
    // touched.
    constexpr void SetBlockSize(uint32_t size) {
        mBlockSize = RoundBlockSize(size);
        mPageSize = mBlockSize * BlocksPerPage(size);
    }
    static constexpr uint32_t RoundBlockSize(uint32_t size) {
        if (size < sizeof(void*)) size = sizeof(void*);
        return (size + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    }
    static constexpr uint32_t BlocksPerPage(uint32_t size) { return size < 512 ? 128 : size < 2048 ? 32 : 16; }

    // Takes a new page from the framework heap and threads all its blocks into a fresh
    // free list in address order. Called when the free list is empty.
    void AddPage();
    // One block (contents undefined); adds a page first when none is free. Null only when
    // the heap has no page to give.
    void* Allocate();
    // Gives a block back; it is the next one handed out (last in, first out).
    void Free(void* block) {
        *static_cast<void**>(block) = mFreeList;
        mFreeList = block;
    }

    uint32_t GetBlockSize() const { return mBlockSize; }
    uint32_t GetPageSize() const { return mPageSize; }
    uint32_t GetPageCount() const;

private:
    uint32_t mBlockSize = 0;
    uint32_t mPageSize = 0;
    void* mPages = nullptr;     // most recent page; each page's first word links to the one before
    void* mFreeList = nullptr;  // first free block; each free block's first word links to the next
};
