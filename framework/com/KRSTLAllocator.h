#pragma once
#include "framework/com/KRAllocator.h"

#include <cstddef>
#include <limits>
#include <new>

// The standard containers' allocator adaptor: memory comes from the allocator service
// (slot 3) and goes back to it (slot 4). The service is looked up once per element type
// and cached without a reference; every such service lives until the process ends.
template <class T>
class cKRSTLAllocator {
public:
    using value_type = T;
    static_assert(alignof(T) <= 16, "the framework heap aligns to 16 bytes");

    cKRSTLAllocator() noexcept = default;
    template <class U>
    cKRSTLAllocator(const cKRSTLAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        void* p = Service()->Allocate(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { Service()->Free(p); }

    template <class U>
    bool operator==(const cKRSTLAllocator<U>&) const noexcept {
        return true;
    }

private:
    static cIKRAllocatorService* Service() {
        static cIKRAllocatorService* const cached = KRGetAllocatorService();
        return cached;
    }
};
