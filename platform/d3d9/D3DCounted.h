#pragma once
#include <cstdint>

// AddRef and Release of the software Direct3D objects, written once. As Direct3D does, an
// object starts with the one reference its creator holds and deletes itself at 0. Count
// is uint32_t for an object of one thread, std::atomic<uint32_t> for one shared by threads.
template <class Count, class Interface>
class cKRD3DCounted : public Interface {
public:
    // Counted by hand: the platform sits below the framework and its shared counts.
    uint32_t AddRef() override { return ++mRefCount; }
    // Counted by hand: the platform sits below the framework and its shared counts.
    uint32_t Release() override {
        const uint32_t count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }

protected:
    cKRD3DCounted() = default;

private:
    Count mRefCount{1};
};
