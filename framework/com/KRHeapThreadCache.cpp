#include "framework/com/KRHeapThreadCache.h"

namespace {

// The chunk-size word of an in-use chunk. Other threads may change its flag bits under
// the heap's lock while we read it, never its size, so a relaxed atomic load suffices.
size_t ChunkWord(const void* pointer) {
    auto* word = reinterpret_cast<const size_t*>(static_cast<const char*>(pointer) - cKRHeap::kSizeWord);
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}

}  // namespace

void* cKRHeapThreadCache::Allocate(cKRHeap& heap, size_t size) {
    size_t nb = cKRHeap::ChunkSizeForRequest(size);
    if (nb == 0 || nb > cKRHeap::FastChunkLimit() || mRetired) return heap.Allocate(size);
    size_t index = cKRHeap::FastBinIndex(nb);
    Class& c = mClasses[index];
    if (c.head) return Pop(c);
    return Refill(heap, index);
}

void* cKRHeapThreadCache::Refill(cKRHeap& heap, size_t index) {
    void* got[kRefill];
    // The largest request of the class, so that every chunk has the class's size.
    size_t request = (index + 2) * cKRHeap::kAlignment - cKRHeap::kSizeWord;
    size_t n = heap.AllocateBatch(request, got, kRefill);
    if (n == 0) return nullptr;
    Class& c = mClasses[index];
    for (size_t i = 1; i < n; ++i) Push(c, got[i]);
    return got[0];
}

void cKRHeapThreadCache::Free(cKRHeap& heap, void* pointer) {
    if (!pointer) return;
    size_t word = ChunkWord(pointer);
    size_t size = word & ~cKRHeap::kFlagBits;
    if ((word & cKRHeap::kSystemBlock) || size > cKRHeap::FastChunkLimit() || size < cKRHeap::kMinChunk || mRetired) {
        heap.Free(pointer);
        return;
    }
    Class& c = mClasses[cKRHeap::FastBinIndex(size)];
    if (c.count >= kCapacity) Drain(heap, c, kCapacity / 2);
    Push(c, pointer);
}

void cKRHeapThreadCache::Drain(cKRHeap& heap, Class& c, uint32_t keep) {
    void* batch[kCapacity];
    uint32_t n = 0;
    while (c.count > keep) batch[n++] = Pop(c);
    heap.FreeBatch(batch, n);
}

void cKRHeapThreadCache::Flush(cKRHeap& heap) {
    for (Class& c : mClasses) {
        while (c.count > 0) Drain(heap, c, c.count > kCapacity ? c.count - kCapacity : 0);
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
