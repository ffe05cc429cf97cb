#pragma once
#include "framework/com/KRNodePool.h"
#include "framework/log/BQDebugMessage.h"

#include <cstddef>
#include <new>

namespace nKRGraphic4 {

// Gives a class its own pool of fixed-size nodes, sized by sizeof, instead of the
// general heap: device objects come and go with every reset. Main thread only, like
// the graphics layer.
template <class T>
class cPooledObject {
public:
    static void* operator new(size_t size) {
        KR_ASSERT(size <= sizeof(T));
        void* node = Pool().AllocateNode();
        if (!node) throw std::bad_alloc();
        return node;
    }
    static void operator delete(void* node) { Pool().FreeNode(node); }

private:
    static constexpr uint32_t kPageShift = 12;  // 4 KiB pages

    // Built on first use and never destroyed, so objects released during static
    // destruction still find it.
    static cKRNodePagePool& Pool() {
        static cKRNodePagePool* const sPool = new cKRNodePagePool(sizeof(T), kPageShift);
        return *sPool;
    }
};

}  // namespace nKRGraphic4
