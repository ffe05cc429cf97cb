#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cINQFaceSystem;

// The face system whose allocator counts the face containers' memory. Set by the face
// system while it lives (no reference held); when none is set it is looked up among the
// framework's services once per call and kept when found.
cINQFaceSystem* NQGetFaceSystemMemory();
void NQSetFaceSystemMemory(cINQFaceSystem* system);

// Takes bytes through the face system (counted), or from the plain heap without one;
// both come from the C heap, so a block may be freed after the face system went. Raises
// std::bad_alloc when the heap fails or the size does not fit the counter.
void* NQFaceAllocate(size_t bytes);
void NQFaceFree(void* block, size_t bytes);

// The allocator of every face-system container: n elements of T are n x sizeof(T)
// counted bytes, freed with the same count, so an emptied container returns the count
// to what it was.
template <class T>
class cNQFaceAllocator {
public:
    using value_type = T;
    cNQFaceAllocator() noexcept = default;
    template <class U>
    cNQFaceAllocator(const cNQFaceAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(NQFaceAllocate(count * sizeof(T)));
    }
    void deallocate(T* block, size_t count) noexcept { NQFaceFree(block, count * sizeof(T)); }

    template <class U>
    bool operator==(const cNQFaceAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using tNQFaceVector = std::vector<T, cNQFaceAllocator<T>>;
template <class K, class V, class Less = std::less<K>>
using tNQFaceMap = std::map<K, V, Less, cNQFaceAllocator<std::pair<const K, V>>>;
using tNQFaceString = std::basic_string<char, std::char_traits<char>, cNQFaceAllocator<char>>;

// Orders region names without regard to ASCII case.
struct sNQFaceNameLess {
    bool operator()(const tNQFaceString& a, const tNQFaceString& b) const;
};
