#pragma once
#include "framework/com/KRNodePool.h"
#include "framework/threads/BQCriticalSection.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// A pool of objects of one pooled class of the library: 8 KiB pages of the block pools,
// as many objects a page as fit. Creating and dropping many small objects (glyph and icon
// buffers, text runs, canvas buffers) then never reaches the general heap. Guarded by its
// own lock, since pictures may be loaded off the main thread.
class cTovBufferPool {
public:
    static constexpr uint32_t kPageShift = 13;  // 8 KiB pages, aligned to their size

    explicit cTovBufferPool(size_t objectSize);
    cTovBufferPool(const cTovBufferPool&) = delete;
    cTovBufferPool& operator=(const cTovBufferPool&) = delete;

    // A node of the object size; null when no page can be had.
    void* Allocate();
    // Gives a node back; null is ignored.
    void Free(void* node);

    uint32_t GetNodesPerPage() const { return mNodes.GetNodesPerPage(); }
    uint32_t GetReturnThreshold() const { return mNodes.GetReturnThreshold(); }
    size_t GetPageCount() const;

    // The two pools of the library, built on first use and never destroyed, so that
    // objects released during static destruction still find them.
    static cTovBufferPool& Buffers();
    static cTovBufferPool& CanvasBuffers();

private:
    mutable cBQCriticalSection mLock;
    cKRNodePagePool mNodes;
};

// Makes objects of a pooled class in nodes of its pool. The object gives its node back
// itself when its last reference goes: it runs its destructor, then frees the node.
class cTovBufferFactory {
public:
    template <class T, class... Args>
    static T* Create(cTovBufferPool& pool, Args&&... args) {
        void* node = pool.Allocate();
        if (!node) return nullptr;
        try {
            return new (node) T(std::forward<Args>(args)...);
        } catch (...) {
            pool.Free(node);
            throw;
        }
    }
};
