#include "buffers2d/TovBufferPool.h"

#include "buffers2d/TovBuffer.h"
#include "framework/com/KRNodePool.h"
#include "framework/threads/KRAutoLock.h"

namespace {

constexpr uint32_t kPageShift = 13;  // 8 KiB pages

struct cPool {
    cBQCriticalSection lock;
    cKRNodePagePool nodes{sizeof(cTovBuffer), kPageShift};
};

// Built on first use and never destroyed, so that buffers released during static
// destruction still find it.
cPool& Pool() {
    static cPool* const sPool = new cPool;
    return *sPool;
}

}  // namespace

void* TovBufferPoolAllocate() {
    cPool& pool = Pool();
    cKRAutoLock hold(pool.lock);
    return pool.nodes.AllocateNode();
}

void TovBufferPoolFree(void* node) {
    cPool& pool = Pool();
    cKRAutoLock hold(pool.lock);
    pool.nodes.FreeNode(node);
}
