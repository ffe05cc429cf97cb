#include "framework/com/KRMemory.h"

#include "framework/com/KRHeap.h"
#include "framework/com/KRHeapThreadCache.h"

#if defined(KR_SANITIZED)

// Sanitizer builds hand every block to the system allocator: the sanitizers then see each
// allocation, overflow and use after free that the framework heap would hide.
#include <cstdlib>

namespace {
// The sanitizers stop the process on absurd sizes; the heap answers null to them.
constexpr size_t kLargestRequest = size_t(1) << 40;
}  // namespace

void* KRMemoryAllocate(size_t size) { return size > kLargestRequest ? nullptr : std::malloc(size ? size : 1); }
void KRMemoryFree(void* pointer) { std::free(pointer); }
void* KRMemoryReallocate(void* pointer, size_t size) {
    return size > kLargestRequest ? nullptr : std::realloc(pointer, size ? size : 1);
}

cKRHeap* KRGetProcessHeap() { return nullptr; }
void KRFlushThreadHeapCache() {}

#else

namespace {

// The process heap is constant-initialised, so allocations made by any static constructor
// find it ready, and it is never torn down: objects destroyed late at exit, and threads
// still running then, may go on freeing into it. The system takes its regions back.
union ProcessHeap {
    cKRHeap heap;
    constexpr ProcessHeap() : heap() {}
    ~ProcessHeap() {}
};
constinit ProcessHeap gProcess;

constinit thread_local cKRHeapThreadCache tCache;

// Gives a thread's cached chunks back when the thread ends.
struct CacheRetirer {
    ~CacheRetirer() { tCache.Retire(gProcess.heap); }
};
thread_local CacheRetirer tRetirer;

cKRHeapThreadCache& Cache() {
    if (!tCache.IsArmed()) {
        tCache.SetArmed();
        (void)&tRetirer;  // first use registers its destructor for this thread
    }
    return tCache;
}

}  // namespace

void* KRMemoryAllocate(size_t size) { return Cache().Allocate(gProcess.heap, size); }

void KRMemoryFree(void* pointer) {
    if (pointer) Cache().Free(gProcess.heap, pointer);
}

void* KRMemoryReallocate(void* pointer, size_t size) { return gProcess.heap.Reallocate(pointer, size); }

cKRHeap* KRGetProcessHeap() { return &gProcess.heap; }

void KRFlushThreadHeapCache() { tCache.Flush(gProcess.heap); }

#endif
