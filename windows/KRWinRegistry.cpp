#include "windows/KRWinRegistry.h"

namespace {

constexpr size_t kFirstSize = 64;
// Fibonacci hashing: the multiplier spreads the address bits (windows lie on 16-byte
// boundaries and near each other) over the high bits that pick the slot.
constexpr uint64_t kSpread = 0x9E3779B97F4A7C15ull;

}  // namespace

size_t cKRWinRegistry::Home(const cIKRWin* window) const {
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(window)) * kSpread) >> mShift);
}

size_t cKRWinRegistry::Probe(const cIKRWin* window) const {
    const size_t mask = mSlots.size() - 1;
    size_t i = Home(window);
    while (mSlots[i].window && mSlots[i].window != window) i = (i + 1) & mask;
    return i;
}

uint64_t cKRWinRegistry::Find(cIKRWin* window) const {
    if (!window || mSlots.empty()) return 0;
    return mSlots[Probe(window)].registration;
}

bool cKRWinRegistry::Insert(cIKRWin* window, uint64_t registration) {
    if (!window) return false;
    if (Find(window) != 0) return false;
    if ((mCount + 1) * 2 > mSlots.size()) Grow();
    mSlots[Probe(window)] = {window, registration};
    ++mCount;
    return true;
}

void cKRWinRegistry::Grow() {
    std::vector<sSlot> old = std::move(mSlots);
    const size_t size = old.empty() ? kFirstSize : old.size() * 2;
    mSlots.assign(size, sSlot{});
    mShift = 64;
    for (size_t s = size; s > 1; s >>= 1) --mShift;
    for (const sSlot& slot : old)
        if (slot.window) mSlots[Probe(slot.window)] = slot;
}

// The entries after the hole that probed past it move back into it, so that every probe
// still ends at the first empty slot (no markers of removed entries).
bool cKRWinRegistry::Erase(cIKRWin* window) {
    if (!window || mSlots.empty()) return false;
    const size_t mask = mSlots.size() - 1;
    size_t hole = Probe(window);
    if (!mSlots[hole].window) return false;
    for (size_t next = (hole + 1) & mask; mSlots[next].window; next = (next + 1) & mask) {
        const size_t home = Home(mSlots[next].window);
        // An entry whose home lies cyclically in (hole, next] is reached without the hole.
        const bool reachable = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (reachable) continue;
        mSlots[hole] = mSlots[next];
        hole = next;
    }
    mSlots[hole] = sSlot{};
    --mCount;
    return true;
}
