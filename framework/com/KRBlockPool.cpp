/*
 * Hands out aligned blocks of 512 bytes to 512 KiB by marking bits in one mask per chunk. Sizes
 * from 16 KiB up are cut from system chunks; smaller ones come from 16 KiB chunks that are
 * themselves blocks of the large pool, so a small request can lead to a large one. A chunk sits in
 * the partial map while it has a free unit and in the full map otherwise, and allocation searches
 * only the partial map. The single pool does no locking; the pair takes one lock in its Allocate
 * and Free.
 */
#include "framework/com/KRBlockPool.h"

#include "framework/threads/KRAutoLock.h"
#include "platform/VirtualMemory.h"

namespace {

bool IsPowerOfTwoUnits(uint32_t units) { return units >= 1 && units <= 32 && (units & (units - 1)) == 0; }

// 32 units need their own case, because shifting a 32-bit value by 32 is undefined.
uint32_t UnitMask(uint32_t units) { return units == 32 ? ~0u : ((1u << units) - 1); }

}  // namespace

// ---- one pool --------------------------------------------------------------------------

cKRBlockPool::cKRBlockPool(uint32_t unitShift, cKRBlockPool* source)
    : mUnitShift(unitShift), mSource(source), mCurrent(mPartial.end()) {}

cKRBlockPool::~cKRBlockPool() {
    for (auto& [address, mask] : mPartial) GiveBackChunk(address);
    for (auto& [address, mask] : mFull) GiveBackChunk(address);
}

bool cKRBlockPool::TakeChunk() {
    void* chunk = nullptr;
    if (mSource) {
        // One unit of the source must be as large as a whole chunk here: 32 units of 512 bytes
        // make the large pool's 16 KiB unit.
        chunk = mSource->Allocate(1);
    } else if (mSystemChunkLimit == 0 || mSystemChunks < mSystemChunkLimit) {
        // Aligned to the chunk size, so every block is aligned to its own size and a
        // node finds its page by masking its address.
        chunk = platform::VirtualReserveCommittedAligned(GetChunkBytes(), GetChunkBytes());
        if (chunk) ++mSystemChunks;
    }
    if (!chunk) return false;
    mCurrent = mPartial.emplace(uintptr_t(chunk), 0u).first;
    return true;
}

void cKRBlockPool::GiveBackChunk(uintptr_t address) {
    if (mSource) {
        mSource->Free(reinterpret_cast<void*>(address), 1);
    } else {
        platform::VirtualRelease(reinterpret_cast<void*>(address), GetChunkBytes());
        --mSystemChunks;
    }
}

// Looks for room for the block in one chunk, starting at the stored start position.
bool cKRBlockPool::TryChunk(ChunkMap::iterator chunk, uint32_t units, void** block) {
    uint32_t mask = UnitMask(units);
    // Rounds the start down to a multiple of the block size and wraps 32 to 0. With a start of 3
    // and 4 units the search begins at 0; if units 0 to 2 are taken it moves on to 4, and the next
    // start becomes 8.
    uint32_t position = (mStart & ~(units - 1)) % kUnitsPerChunk;
    for (uint32_t tries = 0; tries < kUnitsPerChunk / units; ++tries) {
        if ((chunk->second & (mask << position)) == 0) {
            chunk->second |= mask << position;
            mStart = position + units;
            mCurrent = chunk;
            *block = reinterpret_cast<void*>(chunk->first + (uintptr_t(position) << mUnitShift));
            if (chunk->second == ~0u) {
                // The search position must leave this chunk before the erase, which invalidates
                // its iterator. It may become the end, which Allocate turns back into the
                // beginning.
                mCurrent = std::next(chunk);
                mFull.insert(*chunk);
                mPartial.erase(chunk);
            }
            return true;
        }
        position = (position + units) % kUnitsPerChunk;
    }
    return false;
}

void* cKRBlockPool::Allocate(uint32_t units) {
    if (!IsPowerOfTwoUnits(units)) return nullptr;
    // The first pass searches the existing chunks once round. If none has room, a new chunk
    // becomes the current one, and the second pass finds it empty.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (mCurrent == mPartial.end()) mCurrent = mPartial.begin();
        if (!mPartial.empty()) {
            auto first = mCurrent;
            auto chunk = first;
            do {
                void* block = nullptr;
                if (TryChunk(chunk, units, &block)) return block;
                if (++chunk == mPartial.end()) chunk = mPartial.begin();
            } while (chunk != first);
        }
        if (attempt == 0 && !TakeChunk()) return nullptr;
    }
    return nullptr;
}

void cKRBlockPool::Free(void* block, uint32_t units) {
    if (!block || !IsPowerOfTwoUnits(units)) return;
    uintptr_t address = uintptr_t(block);
    size_t chunkBytes = GetChunkBytes();
    auto owner = [&](ChunkMap& map) {
        // The chunk that could hold the address is the last one starting at or below it, hence the
        // step back from upper_bound.
        auto it = map.upper_bound(address);
        if (it == map.begin()) return map.end();
        --it;
        return address - it->first < chunkBytes ? it : map.end();
    };
    auto bitsIn = [&](ChunkMap::iterator chunk) {
        uint32_t position = uint32_t((address - chunk->first) >> mUnitShift);
        return UnitMask(units) << position;
    };
    if (auto it = owner(mPartial); it != mPartial.end()) {
        it->second &= ~bitsIn(it);
        if (it->second == 0) {
            if (mCurrent == it) ++mCurrent;
            // The address is copied out because the erase destroys the map entry.
            uintptr_t chunk = it->first;
            mPartial.erase(it);
            GiveBackChunk(chunk);
        }
        return;
    }
    if (auto it = owner(mFull); it != mFull.end()) {
        // Back among the partial chunks, even when now empty.
        std::pair<uintptr_t, uint32_t> record(it->first, it->second & ~bitsIn(it));
        // A freed 512 KiB block takes this path, so its empty chunk stays with the pool for reuse.
        mFull.erase(it);
        mPartial.insert(record);
    }
}

// ---- the two pools ---------------------------------------------------------------------

cKRBlockPools::cKRBlockPools() : mLarge(kLargeUnitShift, nullptr), mSmall(kSmallUnitShift, &mLarge) {}

cKRBlockPools::~cKRBlockPools() = default;  // the small pool gives its chunks back first

void* cKRBlockPools::Allocate(uint32_t k) {
    if (k < kKRBlockPoolSmallestShift || k > kKRBlockPoolLargestShift) return nullptr;
    cKRAutoLock lock(mLock);
    // The shift difference gives the unit count: k = 16 asks the large pool for 4 units of 16 KiB,
    // k = 12 the small pool for 8 units of 512 bytes.
    if (k >= kLargeUnitShift) return mLarge.Allocate(1u << (k - kLargeUnitShift));
    return mSmall.Allocate(1u << (k - kSmallUnitShift));
}

void cKRBlockPools::Free(void* block, uint32_t k) {
    if (!block || k < kKRBlockPoolSmallestShift || k > kKRBlockPoolLargestShift) return;
    cKRAutoLock lock(mLock);
    if (k >= kLargeUnitShift)
        mLarge.Free(block, 1u << (k - kLargeUnitShift));
    else
        mSmall.Free(block, 1u << (k - kSmallUnitShift));
}

cKRBlockPools& KRGetBlockPools() {
    // Made on first use and never destroyed: blocks may still be freed by objects that
    // are destroyed late at exit; the system takes the chunks back.
    static cKRBlockPools* pools = new cKRBlockPools;
    return *pools;
}

void* KRBlockPoolAllocate(uint32_t k) { return KRGetBlockPools().Allocate(k); }

void KRBlockPoolFree(void* block, uint32_t k) { KRGetBlockPools().Free(block, k); }
