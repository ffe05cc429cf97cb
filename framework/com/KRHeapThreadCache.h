#pragma once
#include "framework/com/KRHeap.h"

#include <cstddef>
#include <cstdint>

// A per-thread front for the smallest chunks of a heap (the fast-bin sizes). Chunks held
// here stay "in use" as far as the heap knows; the cache refills and drains in batches, so
// that small allocate/free pairs on many threads rarely meet at the heap's one lock.
// A cache belongs to one thread and serves one heap; Flush gives everything back.
class cKRHeapThreadCache {
public:
    static constexpr size_t kClasses = cKRHeap::FastBinIndex(cKRHeap::FastChunkLimit()) + 1;
    static constexpr uint32_t kCapacity = 64;  // per class; a full class drains half
    static constexpr uint32_t kRefill = 16;    // chunks taken from the heap per miss

    constexpr cKRHeapThreadCache() = default;

    void* Allocate(cKRHeap& heap, size_t size);
    // Null does nothing.
    void Free(cKRHeap& heap, void* pointer);
    // Gives every cached chunk back to the heap.
    void Flush(cKRHeap& heap);
    // From now on every request goes straight to the heap (the thread is ending).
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
    void Push(Class& c, void* pointer) {
        *static_cast<void**>(pointer) = c.head;
        c.head = pointer;
        ++c.count;
    }
    void* Pop(Class& c) {
        void* p = c.head;
        c.head = *static_cast<void**>(p);
        --c.count;
        return p;
    }
    void* Refill(cKRHeap& heap, size_t index);
    void Drain(cKRHeap& heap, Class& c, uint32_t keep);

    Class mClasses[kClasses] = {};
    bool mArmed = false;
    bool mRetired = false;
};
