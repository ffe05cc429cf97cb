#pragma once
#include "framework/com/KRHeapLock.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The framework's general-purpose heap: boundary-tagged chunks with fast bins, an unsorted
// bin, 128 bins with a bin map, a top chunk and a last remainder, over large reserved
// regions committed in steps and separate system blocks for large requests. One recursive
// lock makes every public operation thread-safe.
//
// 64-bit chunk layout: each chunk starts with two pointer-sized words, the previous
// chunk's size (valid only while that one is free) and its own size with three flags in
// the low bits; user memory follows at chunk + 16, 16-byte aligned. An in-use chunk may
// also use the first word of the next chunk, so a request of n bytes needs a chunk of
// n + 8 bytes raised to a multiple of 16, at least 32.
class cKRHeap {
public:
    // Sizes and settings of the layout (fixed in this program).
    static constexpr size_t kAlignment = 16;
    static constexpr size_t kSizeWord = sizeof(size_t);
    static constexpr size_t kChunkHeader = 2 * kSizeWord;  // user memory offset
    static constexpr size_t kMinChunk = 32;
    static constexpr size_t kFastRequestLimit = 64;           // largest fast-bin request
    static constexpr size_t kFastBinSlots = 10;
    static constexpr size_t kBinCount = 128;
    static constexpr size_t kUnsortedBin = 1;
    static constexpr size_t kSmallBinLimit = 64 * kAlignment;  // chunks below this have one size per bin
    static constexpr size_t kSystemBlockThreshold = 0x20000;
    static constexpr size_t kMaxSystemBlocks = 65536;
    static constexpr size_t kSystemBlockTrailer = 2 * sizeof(void*);
    static constexpr size_t kTrimThreshold = 0x20000;
    static constexpr size_t kTopPad = 0x10000;
    static constexpr size_t kRegionReservation = 0x1000000;
    static constexpr size_t kCommitStep = 0x400000;
    static constexpr size_t kRegionGranularity = 0x10000;
    static constexpr size_t kRegionHeader = 64;
    static constexpr size_t kEndMarker = 2 * kChunkHeader;  // two 16-byte fence chunks

    // Size flags in the low bits of the size word.
    static constexpr size_t kPrevInUse = 1;
    static constexpr size_t kSystemBlock = 2;
    static constexpr size_t kInFastBin = 4;
    static constexpr size_t kFlagBits = 7;

    // The chunk size for a request of n bytes; 0 when n is too large to be served.
    static constexpr size_t ChunkSizeForRequest(size_t n) {
        if (n > ~size_t(0) / 2) return 0;
        size_t size = (n + kSizeWord + kAlignment - 1) & ~(kAlignment - 1);
        return size < kMinChunk ? kMinChunk : size;
    }
    static constexpr size_t FastChunkLimit() { return ChunkSizeForRequest(kFastRequestLimit); }
    static constexpr size_t FastBinIndex(size_t chunkSize) { return (chunkSize >> 4) - 2; }
    // The bin of a free chunk of this size (2..126).
    static constexpr uint32_t BinIndex(size_t chunkSize) {
        if (chunkSize < kSmallBinLimit) return uint32_t(chunkSize >> 4);
        if ((chunkSize >> 6) <= 48) return uint32_t(48 + (chunkSize >> 6));
        if ((chunkSize >> 9) <= 20) return uint32_t(91 + (chunkSize >> 9));
        if ((chunkSize >> 12) <= 10) return uint32_t(110 + (chunkSize >> 12));
        if ((chunkSize >> 15) <= 4) return uint32_t(119 + (chunkSize >> 15));
        if ((chunkSize >> 18) <= 2) return uint32_t(124 + (chunkSize >> 18));
        return 126;
    }

    // What tests and memory reports see of a region.
    struct RegionInfo {
        const void* base;
        size_t reserved;
        size_t committed;
        bool oneStep;
        bool mayRelease;
        bool mayDecommit;
    };

    // Behaviour that only a heap other than the process heap changes.
    struct Options {
        // The process heap keeps its first region to the end, so that objects destroyed
        // after it can still free into it; heaps made for a while give it back.
        bool releaseFirstRegion = false;
    };

    constexpr cKRHeap() = default;
    explicit cKRHeap(const Options& options) : mOptions(options) {}
    ~cKRHeap();
    cKRHeap(const cKRHeap&) = delete;
    cKRHeap& operator=(const cKRHeap&) = delete;

    // Null when no memory can be had. Pointers are 16-byte aligned.
    void* Allocate(size_t size);
    // Null does nothing.
    void Free(void* pointer);
    // Null allocates; on failure answers null and leaves the old block intact.
    void* Reallocate(void* pointer, size_t size);

    // Several chunks of one request size under one lock; answers how many were had.
    size_t AllocateBatch(size_t size, void** out, size_t count);
    // Frees several pointers under one lock.
    void FreeBatch(void* const* pointers, size_t count);

    // Bytes the caller may use at pointer (at least what was asked).
    size_t GetUsableSize(const void* pointer) const;

    size_t GetRegionCount();
    // Regions newest first; false when index is out of range.
    bool GetRegionInfo(size_t index, RegionInfo* info);
    size_t GetSystemBlockCount();
    size_t GetSystemBlockBytes();
    // Walks every region and list and checks the chunk invariants; false with the first
    // problem described in *problem when one is broken.
    bool CheckConsistency(std::string* problem = nullptr);

    cKRHeapLock& GetLock() { return mLock; }

private:
    struct Chunk {
        size_t prevSize;
        size_t size;
        Chunk* fd;  // free chunks only
        Chunk* bk;
    };
    // The trailer of a system block links it to the others (by their chunks).
    struct SystemBlockLink {
        Chunk* next;
        Chunk* prev;
    };
    struct Region;

    void Initialise();
    void Destroy();

    void* AllocateChunk(size_t nb, size_t request);
    void FreeChunk(Chunk* chunk);
    void* ReallocateChunk(void* pointer, size_t request);

    void ConsolidateFastBins();
    void MergeWithNeighbours(Chunk*& c, size_t& size);
    void PlaceInBin(Chunk* chunk);
    void* SplitOff(Chunk* chunk, size_t chunkSize, size_t nb, bool remainderIsLast);
    void* AllocateFromTop(size_t nb);
    void* AllocateSystemBlock(size_t request);
    void FreeSystemBlock(Chunk* chunk);
    void* GrowAndAllocate(size_t nb);
    void* AllocateFromGrownSpace(Chunk* start, size_t size, bool becomesTop, size_t nb);
    void* GrowRegion(Region* region, size_t nb);
    void* AllocateFromNewRegion(size_t nb);
    Region* FindRegionOf(const void* address);
    void WriteEndMarker(Region* region, Chunk* lastChunk);
    void Trim();
    void ReleaseRegion(Region* region);
    bool Check(std::string* problem);

    Chunk* Bin(size_t index) { return &mBins[index]; }
    void MarkBin(uint32_t index) { mBinMap[index >> 5] |= 1u << (index & 31); }
    void UnmarkBin(uint32_t index) { mBinMap[index >> 5] &= ~(1u << (index & 31)); }
    bool HaveFastChunks() const { return (mFastLimit & 1) != 0; }

    Options mOptions{};
    bool mInitialised = false;
    // Largest fast chunk size; bit 0 set while some fast bin is not empty.
    size_t mFastLimit = 0;
    Chunk* mFastBins[kFastBinSlots] = {};
    // Bin headers: only fd and bk are used; their size is 0, so an empty top (pointing
    // at the unsorted bin's header) never has room.
    Chunk mBins[kBinCount] = {};
    uint32_t mBinMap[kBinCount / 32] = {};
    Chunk* mTop = nullptr;
    Chunk* mLastRemainder = nullptr;
    Region* mRegions = nullptr;  // newest first
    Chunk* mSystemBlocks = nullptr;
    size_t mSystemBlockCount = 0;
    size_t mSystemBlockBytes = 0;
    size_t mPageSize = 4096;
    cKRHeapLock mLock;
};

// The process heap behind KRMemoryAllocate, KRMemoryFree and KRMemoryReallocate; null in
// sanitizer builds, where those go to the system allocator so that its checks see every
// block.
cKRHeap* KRGetProcessHeap();
// Gives the calling thread's cached small chunks back to the process heap (for reports
// and consistency checks).
void KRFlushThreadHeapCache();
