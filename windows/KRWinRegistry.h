#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class cIKRWin;

// The window manager's registry of live windows: window -> registration number (never 0).
// Every window operation that checks that a window is still alive asks it, thousands of
// times when a list fills its rows, so it is one open table (linear probing, at most half
// full) where a look-up reads one or two neighbouring slots rather than a chain of nodes.
// Windows are only compared and hashed, never called.
class cKRWinRegistry {
public:
    // False for no window, or one that is there already.
    bool Insert(cIKRWin* window, uint64_t registration);
    // False when the window is not there.
    bool Erase(cIKRWin* window);
    // The window's registration, 0 when it is not there.
    uint64_t Find(cIKRWin* window) const;
    bool Contains(cIKRWin* window) const { return Find(window) != 0; }
    size_t Size() const { return mCount; }
    // Calls f(window, registration) for every entry, in no particular order; f must not
    // change the registry.
    template <class F>
    void ForEach(F&& f) const {
        for (const sSlot& slot : mSlots)
            if (slot.window) f(slot.window, slot.registration);
    }

private:
    struct sSlot {
        cIKRWin* window = nullptr;
        uint64_t registration = 0;
    };
    size_t Home(const cIKRWin* window) const;
    // The slot holding the window, or the empty slot that ends its probe.
    size_t Probe(const cIKRWin* window) const;
    void Grow();

    std::vector<sSlot> mSlots;  // a power of two in size, or empty
    uint32_t mShift = 64;       // 64 - log2 of the size
    size_t mCount = 0;
};
