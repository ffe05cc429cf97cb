#pragma once
#include <cstddef>
#include <vector>

// The listeners collected for one send: the first few in place, any number beyond that on
// the heap, so an ordinary send allocates nothing and a crowded type never overflows.
template <class T>
class cKRCollectedListeners {
public:
    void Add(T* listener) {
        if (mCount < kInPlace)
            mInPlace[mCount] = listener;
        else
            mOverflow.push_back(listener);
        ++mCount;
    }
    size_t Count() const { return mCount; }
    T* At(size_t index) const { return index < kInPlace ? mInPlace[index] : mOverflow[index - kInPlace]; }

private:
    static constexpr size_t kInPlace = 16;
    T* mInPlace[kInPlace];
    std::vector<T*> mOverflow;
    size_t mCount = 0;
};
