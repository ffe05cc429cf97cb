#pragma once
#include "framework/threads/BQCriticalSection.h"

#include <cstddef>
#include <cstdint>
#include <map>

// Blocks of 2^k bytes (k from 9 to 19: 512 bytes to 512 KiB), each aligned to its own
// size, for memory that is handed out whole (graphics buffers, pixel buffers, node pages).
// Their bookkeeping lives outside the blocks.

constexpr uint32_t kKRBlockPoolSmallestShift = 9;
constexpr uint32_t kKRBlockPoolLargestShift = 19;

// Under the block-pool lock, a block of 2^k bytes; null when the system gives no more
// memory or k is out of range.
void* KRBlockPoolAllocate(uint32_t k);
// Under the lock, gives back a block of 2^k bytes; k must be the value it was allocated
// with. Null and blocks the pools do not know are ignored.
void KRBlockPoolFree(void* block, uint32_t k);

// One pool: chunks of 32 equal units, a 32-bit occupancy mask per chunk (bit i set = unit
// i in use). A block of c units (c a power of two up to 32) starts at a unit index that is
// a multiple of c, so it is aligned to its size within the chunk.
class cKRBlockPool {
public:
    static constexpr uint32_t kUnitsPerChunk = 32;

    // unitShift: log2 of the unit size. source: the pool whose one-unit blocks become this
    // pool's chunks, or null to take chunks from the system (aligned to their size).
    cKRBlockPool(uint32_t unitShift, cKRBlockPool* source);
    // Gives back every chunk still held.
    ~cKRBlockPool();
    cKRBlockPool(const cKRBlockPool&) = delete;
    cKRBlockPool& operator=(const cKRBlockPool&) = delete;

    // A block of `units` units (a power of two, 1 to 32); null when no chunk can be had.
    void* Allocate(uint32_t units);
    // Gives back a block of `units` units; a block in neither map is ignored.
    void Free(void* block, uint32_t units);

    size_t GetChunkBytes() const { return size_t(kUnitsPerChunk) << mUnitShift; }
    size_t GetPartialChunkCount() const { return mPartial.size(); }
    size_t GetFullChunkCount() const { return mFull.size(); }
    // Limits the chunks taken from the system (0: no limit), to exercise exhaustion.
    void SetSystemChunkLimit(size_t limit) { mSystemChunkLimit = limit; }

private:
    // Chunk address -> occupancy mask. The map nodes come from the process's default
    // system heap, never from these pools or the framework heap.
    using ChunkMap = std::map<uintptr_t, uint32_t>;

    bool TakeChunk();
    void GiveBackChunk(uintptr_t address);
    bool TryChunk(ChunkMap::iterator chunk, uint32_t units, void** block);

    uint32_t mUnitShift;
    cKRBlockPool* mSource;
    ChunkMap mPartial;  // chunks with at least one free unit
    ChunkMap mFull;
    ChunkMap::iterator mCurrent;  // where the next search starts
    uint32_t mStart = 0;          // unit index where the next search starts
    size_t mSystemChunks = 0;
    size_t mSystemChunkLimit = 0;
};

// The large pool (512 KiB chunks from the system, 16 KiB units) and the small pool (16 KiB
// chunks from the large pool, 512-byte units) behind one critical section.
class cKRBlockPools {
public:
    static constexpr uint32_t kLargeUnitShift = 14;
    static constexpr uint32_t kSmallUnitShift = 9;

    cKRBlockPools();
    ~cKRBlockPools();
    cKRBlockPools(const cKRBlockPools&) = delete;
    cKRBlockPools& operator=(const cKRBlockPools&) = delete;

    void* Allocate(uint32_t k);
    void Free(void* block, uint32_t k);

    cKRBlockPool& GetLargePool() { return mLarge; }
    cKRBlockPool& GetSmallPool() { return mSmall; }
    cBQCriticalSection& GetLock() { return mLock; }

private:
    cBQCriticalSection mLock;
    cKRBlockPool mLarge;
    cKRBlockPool mSmall;
};

// The process's pools behind KRBlockPoolAllocate and KRBlockPoolFree.
cKRBlockPools& KRGetBlockPools();
