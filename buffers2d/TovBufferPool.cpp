/*
 * Serves fixed-size nodes for pooled objects, taking the lock around each use of the page lists.
 */
#include "buffers2d/TovBufferPool.h"

#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/TovCanvasBuffer.h"
#include "framework/threads/KRAutoLock.h"

cTovBufferPool::cTovBufferPool(size_t objectSize) : mNodes(objectSize, kPageShift) {}

void* cTovBufferPool::Allocate() {
    cKRAutoLock hold(mLock);
    return mNodes.AllocateNode();
}

void cTovBufferPool::Free(void* node) {
    cKRAutoLock hold(mLock);
    mNodes.FreeNode(node);
}

size_t cTovBufferPool::GetPageCount() const {
    cKRAutoLock hold(mLock);
    // Both counts are read under one lock, so no page moves between the lists in the middle.
    return mNodes.GetRingPageCount() + mNodes.GetFullPageCount();
}

cTovBufferPool& cTovBufferPool::Buffers() {
    // The node size is exactly cTovBuffer's; a derived class with more fields does not fit.
    static cTovBufferPool* const sPool = new cTovBufferPool(sizeof(cTovBuffer));
    return *sPool;
}

cTovBufferPool& cTovBufferPool::CanvasBuffers() {
    static cTovBufferPool* const sPool = new cTovBufferPool(sizeof(cTovCanvasBuffer));
    return *sPool;
}
