#pragma once
#include "framework/com/KRHeap.h"

#include <cstddef>
#include <cstdint>

// A per-thread front for the small chunks of a heap (below the large-bin sizes). Chunks
// held here stay "in use" as far as the heap knows; the cache refills and drains in
// batches under one lock, so that small allocate/free pairs on many threads rarely meet at
// the heap's lock. A cache belongs to one thread and serves one heap.
class cKRHeapThreadCache {
public:
    static constexpr size_t kLargestChunk = cKRHeap::kSmallBinLimit - cKRHeap::kAlignment;
    static constexpr size_t kLargestRequest = kLargestChunk - cKRHeap::kSizeWord;
    static constexpr size_t kClasses = kLargestChunk / cKRHeap::kAlignment - 1;

    // Chunks kept per class: about 8 KiB worth, 8 to 256 of them; a full class drains
    // half. Working sets of a few hundred small blocks per thread then never reach the
    // lock. At most some 500 KiB per thread, and only in classes the thread uses.
    static constexpr uint32_t kMaxCapacity = 256;
    static constexpr uint32_t Capacity(size_t index) {
        size_t n = 8192 / ((index + 2) * cKRHeap::kAlignment);
        return uint32_t(n < 8 ? 8 : n > kMaxCapacity ? kMaxCapacity : n);
    }
    static constexpr size_t ClassOf(size_t chunkSize) { return chunkSize / cKRHeap::kAlignment - 2; }

    constexpr cKRHeapThreadCache() = default;

    void* Allocate(cKRHeap& heap, size_t size) {
        if (size <= kLargestRequest) {
            Class& c = mClasses[ClassOf(cKRHeap::ChunkSizeForRequest(size))];
            if (c.head) return Pop(c);
        }
        return AllocateSlow(heap, size);
    }
    // Null does nothing.
    void Free(cKRHeap& heap, void* pointer) {
        if (!pointer) return;
        size_t word = ChunkWord(pointer);
        size_t size = word & ~cKRHeap::kFlagBits;
        if (!(word & cKRHeap::kSystemBlock) && size <= kLargestChunk && !mRetired) {
            size_t index = ClassOf(size);
            Class& c = mClasses[index];
            if (c.count < Capacity(index)) {
                Push(c, pointer);
                return;
            }
        }
        FreeSlow(heap, pointer, size);
    }
    // Gives every cached chunk back to the heap.
    void Flush(cKRHeap& heap);
    // Flushes, and from now on every request goes straight to the heap (the thread ends).
    void Retire(cKRHeap& heap);
    size_t GetCachedCount() const;

    // Set once the owner has arranged for Retire at thread exit.
    bool IsArmed() const { return mArmed; }
    void SetArmed() { mArmed = true; }

private:
    struct Class {
        void* head = nullptr;  // linked through the first word of each chunk's user memory
        uint32_t count = 0;
    };
    // The size word of an in-use chunk. Other threads may change its flag bits under the
    // heap's lock while we read it, never its size; the heap writes it atomically too.
    static size_t ChunkWord(const void* pointer) {
        auto* word = reinterpret_cast<const size_t*>(static_cast<const char*>(pointer) - cKRHeap::kSizeWord);
        return __atomic_load_n(word, __ATOMIC_RELAXED);
    }
    static void Push(Class& c, void* pointer) {
        *static_cast<void**>(pointer) = c.head;
        c.head = pointer;
        ++c.count;
    }
    static void* Pop(Class& c) {
        void* p = c.head;
        c.head = *static_cast<void**>(p);
        --c.count;
        return p;
    }
    void* AllocateSlow(cKRHeap& heap, size_t size);
    void FreeSlow(cKRHeap& heap, void* pointer, size_t chunkSize);
    void Drain(cKRHeap& heap, Class& c, uint32_t keep);

    Class mClasses[kClasses] = {};
    bool mArmed = false;
    bool mRetired = false;
};
