/*
 * Drives a heap through random calls while a vector of live blocks records what should still be
 * there. ShadowRun draws every step from a seeded generator, stamps a block after each allocation
 * or reallocation, and verifies the stamp before the block is freed or resized. HeapOps passes the
 * calls on to a cKRHeap; another type with the same five methods can take its place. The first
 * fault comes back as text, so callers compare the result with "ok".
 */
#pragma once
// A randomized run of allocate / reallocate / free against a shadow model of the blocks
// that should be live, shared by the heap and memory tests.
#include "framework/com/KRHeap.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace krheaptest {

constexpr size_t KiB = 1024;

// Adapts a heap to the run.
struct HeapOps {
    // Held by reference, so the copy that ShadowRun takes by value still acts on the caller's
    // heap.
    cKRHeap& heap;
    void* Allocate(size_t n) { return heap.Allocate(n); }
    void Free(void* p) { heap.Free(p); }
    void* Reallocate(void* p, size_t n) { return heap.Reallocate(p, n); }
    size_t GetUsableSize(void* p) { return heap.GetUsableSize(p); }
    bool CheckConsistency(std::string* problem) { return heap.CheckConsistency(problem); }
};

struct Block {
    unsigned char* p;
    size_t size;
    uint8_t tag;
};

// Large blocks are stamped at both ends only, to keep the run short.
inline void Stamp(const Block& b) {
    // The pattern depends on tag and offset modulo 256: with tag 5, bytes 0, 1 and 2 hold 5, 36
    // and 67.
    auto put = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) b.p[i] = uint8_t(b.tag + i * 31);
    };
    if (b.size <= 256) {
        put(0, b.size);
    } else {
        put(0, 128);
        put(b.size - 128, b.size);
    }
}

inline bool Verify(const Block& b, size_t limit) {
    auto ok = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < limit; ++i)
            if (b.p[i] != uint8_t(b.tag + i * 31)) return false;
        return true;
    };
    return b.size <= 256 ? ok(0, b.size) : ok(0, 128) && ok(b.size - 128, b.size);
}

// Of 1000 draws about 600 give 0 to 80 bytes, 250 give 81 to 1024, 145 give 1025 to 66560, and 5
// give 65536 to 372735.
inline size_t RandomSize(std::mt19937_64& rng) {
    uint32_t r = rng() % 1000;
    if (r < 600) return rng() % 81;
    if (r < 850) return 81 + rng() % 944;
    if (r < 995) return 1025 + rng() % (64 * KiB);
    return 64 * KiB + rng() % (300 * KiB);
}

// Runs ops random operations; returns the first fault found, or "ok".
template <class Ops>
std::string ShadowRun(Ops heap, uint64_t seed, size_t ops, size_t maxLive, bool checkWalk) {
    std::mt19937_64 rng(seed);
    std::vector<Block> live;
    uint8_t nextTag = uint8_t(seed);
    for (size_t op = 0; op < ops; ++op) {
        // Out of 100 draws 45 allocate, 35 free and 20 reallocate. A full list forces 50, which is
        // a free; an empty list must allocate, since the other branches take a remainder by
        // live.size().
        uint32_t kind = rng() % 100;
        if (live.size() >= maxLive) kind = 50;
        if (live.empty() || kind < 45) {
            size_t size = RandomSize(rng);
            auto* p = static_cast<unsigned char*>(heap.Allocate(size));
            if (!p) return "allocation of " + std::to_string(size) + " failed";
            if (uintptr_t(p) % 16) return "misaligned pointer";
            if (heap.GetUsableSize(p) < size) return "usable size too small";
            Block b{p, size, ++nextTag};
            Stamp(b);
            live.push_back(b);
        } else if (kind < 80) {
            size_t at = rng() % live.size();
            if (!Verify(live[at], ~size_t(0))) return "contents changed before free";
            heap.Free(live[at].p);
            live[at] = live.back();
            live.pop_back();
        } else {
            size_t at = rng() % live.size();
            Block& b = live[at];
            if (!Verify(b, ~size_t(0))) return "contents changed before reallocation";
            size_t size = RandomSize(rng);
            auto* p = static_cast<unsigned char*>(heap.Reallocate(b.p, size));
            if (!p) return "reallocation failed";
            if (uintptr_t(p) % 16) return "misaligned pointer";
            // When 1000 bytes shrink to 500, the old tail stamp sat at 872 to 999, while Verify on
            // a 500-byte block would read 372 to 499, which were never stamped. Hence the cut to
            // 128 below.
            Block moved{p, std::min(b.size, size), b.tag};
            if (b.size > 256) moved.size = std::min<size_t>(moved.size, 128);  // only the stamped head
            if (!Verify(moved, std::min(b.size, size))) return "reallocation lost contents";
            b = {p, size, ++nextTag};
            Stamp(b);
        }
        if (checkWalk && op % 100000 == 99999) {
            std::string problem;
            if (!heap.CheckConsistency(&problem)) return "after op " + std::to_string(op) + ": " + problem;
        }
    }
    for (const Block& b : live) {
        if (!Verify(b, ~size_t(0))) return "contents changed";
        heap.Free(b.p);
    }
    return "ok";
}

}  // namespace krheaptest
