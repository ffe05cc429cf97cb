/*
 * Serves what the inline paths leave over: a miss refills its class with one batch, a free into a
 * full class drains it to half first, and large requests or a retired cache go straight to the
 * heap. Stack arrays of kMaxCapacity pointers carry the batches, so refilling and draining need no
 * memory of their own.
 */
#include "framework/com/KRHeapThreadCache.h"

void* cKRHeapThreadCache::AllocateSlow(cKRHeap& heap, size_t size) {
    if (size > kLargestRequest || mRetired) return heap.Allocate(size);
    size_t index = ClassOf(cKRHeap::ChunkSizeForRequest(size));
    // Capacity lies between 8 and 256, so a refill asks for 4 to 128 chunks and always fits the
    // array.
    uint32_t want = Capacity(index) / 2;
    void* got[kMaxCapacity];
    // The largest request of the class, so that every chunk has the class's size.
    size_t request = (index + 2) * cKRHeap::kAlignment - cKRHeap::kSizeWord;
    size_t n = heap.AllocateBatch(request, got, want);
    if (n == 0) return nullptr;
    Class& c = mClasses[index];
    // The first chunk goes to the caller, so a batch of one caches nothing.
    for (size_t i = 1; i < n; ++i) Push(c, got[i]);
    return got[0];
}

void cKRHeapThreadCache::FreeSlow(cKRHeap& heap, void* pointer, size_t chunkSize) {
    if (chunkSize > kLargestChunk || mRetired || chunkSize < cKRHeap::kMinChunk) {
        heap.Free(pointer);
        return;
    }
    size_t index = ClassOf(chunkSize);
    Class& c = mClasses[index];
    Drain(heap, c, Capacity(index) / 2);
    Push(c, pointer);
}

void cKRHeapThreadCache::Drain(cKRHeap& heap, Class& c, uint32_t keep) {
    void* batch[kMaxCapacity];
    uint32_t n = 0;
    while (c.count > keep && n < kMaxCapacity) batch[n++] = Pop(c);
    heap.FreeBatch(batch, n);
}

void cKRHeapThreadCache::Flush(cKRHeap& heap) {
    for (Class& c : mClasses) {
        while (c.count > 0) Drain(heap, c, 0);
    }
}

void cKRHeapThreadCache::Retire(cKRHeap& heap) {
    Flush(heap);
    mRetired = true;
}

size_t cKRHeapThreadCache::GetCachedCount() const {
    size_t n = 0;
    for (const Class& c : mClasses) n += c.count;
    return n;
}
