/*
 * Serves allocations from chunks whose size words and feet let neighbours find and join each
 * other. Free chunks wait in fast bins, in the unsorted bin, in bins by size or as the top chunk,
 * and are searched roughly in that order before the system is asked for more. New memory comes as
 * growing reserved regions or, for big requests, as separate system blocks. A freed chunk is
 * parked in a fast bin or merged with its neighbours at once. The public operations take mLock,
 * except for GetUsableSize, and the private ones rely on it being held.
 */
#include "framework/com/KRHeap.h"

#include "platform/VirtualMemory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

// Each reserved region starts with this header; its first chunk follows it.
struct cKRHeap::Region {
    Chunk* firstChunk;
    size_t committed;  // bytes from the region start, header included
    size_t reserved;
    bool oneStep;      // reserved and committed in one request
    // False for the first region made, which Destroy gives back only under the releaseFirstRegion
    // option.
    bool mayRelease;
    // False for the first region, so Trim passes over it.
    bool mayDecommit;
    void (*release)(void*, void*);  // unused: regions go back to the system directly
    void* releaseArgument;
    // Leads to older regions, as new ones are put at the head of the list; the region with a null
    // next is the first one made.
    Region* next;
    Region* prev;
};
static_assert(sizeof(void*) == 8, "the chunk layout is written for 64-bit pointers");
// The first chunk starts kRegionHeader bytes into the region, so a header of another size would
// misalign it and the chunks after it.
static_assert(cKRHeap::kRegionHeader % cKRHeap::kAlignment == 0);

namespace {

// Chunk sizes are multiples of the alignment, which leaves the low bits of the size word free for
// flags; the mask strips them.
constexpr size_t kSizeMask = ~cKRHeap::kFlagBits;
constexpr size_t kPrevInUse = cKRHeap::kPrevInUse;
// Trimming leaves more than this much of the last free chunk of a region.
constexpr size_t kTrimKeep = cKRHeap::kTopPad + 64;
// Decommits go in steps of half the commit step, raised to the region granularity.
constexpr size_t kTrimStep =
    (cKRHeap::kCommitStep / 2 + cKRHeap::kRegionGranularity - 1) & ~(cKRHeap::kRegionGranularity - 1);

// The step must be a power of two, because rounding clears low bits: for 5000 and 4096, 5000 +
// 4095 = 9095, and clearing the low 12 bits gives 8192.
size_t RoundUp(size_t value, size_t step) { return (value + step - 1) & ~(step - 1); }

// The size word of a chunk is read without the lock by the thread that owns the chunk
// (usable size, the thread cache) while other threads change its flag bits under the lock;
// every access is therefore a relaxed atomic one, which costs nothing on x86-64.
template <class C>
size_t Word(const C* c) {
    return __atomic_load_n(&c->size, __ATOMIC_RELAXED);
}
template <class C>
void SetWord(C* c, size_t value) {
    __atomic_store_n(&c->size, value, __ATOMIC_RELAXED);
}
// A load followed by a store, not one atomic operation: two threads changing the same word at once
// could lose a bit, so writers must hold the heap lock.
template <class C>
void OrWord(C* c, size_t bits) {
    SetWord(c, Word(c) | bits);
}
template <class C>
void AndWord(C* c, size_t bits) {
    SetWord(c, Word(c) & bits);
}
// Chunk helpers, written as templates so they reach the heap's private chunk type.
template <class C>
size_t SizeOf(const C* c) {
    return Word(c) & kSizeMask;
}
template <class C, class B>
C* At(B* base, size_t offset) {
    return reinterpret_cast<C*>(reinterpret_cast<char*>(base) + offset);
}
template <class C>
C* NextOf(C* c) {
    return At<C>(c, SizeOf(c));
}
// Valid only while kPrevInUse is clear in c. The previous chunk's size stands in prevSize just as
// long as that chunk is free; once it is in use, the word belongs to the user's data.
template <class C>
C* PrevOf(C* c) {
    return reinterpret_cast<C*>(reinterpret_cast<char*>(c) - c->prevSize);
}
// A regular chunk is free when the next chunk says its predecessor is not in use (fast-bin
// chunks and the end marker always look in use).
template <class C>
bool IsFree(C* c) {
    return (Word(NextOf(c)) & kPrevInUse) == 0;
}
template <class C>
void SetFoot(C* c, size_t size) {
    At<C>(c, size)->prevSize = size;
}
// Needs no knowledge of the list, because a bin header is itself a list node. The bin's map bit is
// left set even if the bin is now empty; AllocateChunk clears it when it next looks there.
template <class C>
void Unlink(C* c) {
    c->fd->bk = c->bk;
    c->bk->fd = c->fd;
}
template <class C>
void InsertFront(C* bin, C* c) {
    c->fd = bin->fd;
    c->bk = bin;
    bin->fd->bk = c;
    bin->fd = c;
}
template <class C>
void* MemOf(C* c) {
    return reinterpret_cast<char*>(c) + cKRHeap::kChunkHeader;
}

}  // namespace

// ---- lifetime --------------------------------------------------------------------------

cKRHeap::~cKRHeap() {
    mLock.Lock();
    if (mInitialised) Destroy();
    mLock.Unlock();
}

void cKRHeap::Initialise() {
    // The lowest bit of mFastLimit doubles as the flag that the fast bins hold chunks, so
    // comparisons with a size mask it off.
    mFastLimit = FastChunkLimit();
    for (auto& head : mFastBins) head = nullptr;
    for (size_t i = 0; i < kBinCount; ++i) {
        mBins[i].prevSize = 0;
        mBins[i].size = 0;
        // An empty bin is a ring made of its header alone, so insertion and removal need no null
        // cases.
        mBins[i].fd = mBins[i].bk = &mBins[i];
    }
    for (auto& word : mBinMap) word = 0;
    // The unsorted bin's header stands in for the top chunk while there is none. Its size word is
    // 0, so no request can be cut from it and the first one goes on to the system.
    mTop = Bin(kUnsortedBin);
    mLastRemainder = nullptr;
    mRegions = nullptr;
    mSystemBlocks = nullptr;
    mSystemBlockCount = 0;
    mSystemBlockBytes = 0;
    mPageSize = platform::VirtualPageSize();
    mInitialised = true;
}

// The fast bins are consolidated first because that writes into chunks inside the regions, which
// must still be there.
void cKRHeap::Destroy() {
    ConsolidateFastBins();
    while (mSystemBlocks) FreeSystemBlock(mSystemBlocks);
    Region* region = mRegions;
    while (region) {
        // Read before the release, which takes away the header that holds the link.
        Region* next = region->next;
        bool first = next == nullptr;
        if (region->mayRelease || (first && mOptions.releaseFirstRegion)) ReleaseRegion(region);
        region = next;
    }
    mRegions = nullptr;
    mTop = Bin(kUnsortedBin);
    mInitialised = false;
}

void cKRHeap::ReleaseRegion(Region* region) { platform::VirtualRelease(region, region->reserved); }

// ---- public operations -----------------------------------------------------------------

void* cKRHeap::Allocate(size_t size) {
    // A chunk size of 0 marks a request that cannot be served; it is turned away before the lock
    // is taken.
    size_t nb = ChunkSizeForRequest(size);
    if (nb == 0) return nullptr;
    mLock.Lock();
    if (!mInitialised) Initialise();
    void* p = AllocateChunk(nb, size);
    mLock.Unlock();
    return p;
}

void cKRHeap::Free(void* pointer) {
    if (!pointer) return;
    mLock.Lock();
    if (mInitialised) FreeChunk(reinterpret_cast<Chunk*>(static_cast<char*>(pointer) - kChunkHeader));
    mLock.Unlock();
}

// A null pointer makes this a plain allocation. When the answer is null, the old block has been
// neither freed nor changed and still belongs to the caller.
void* cKRHeap::Reallocate(void* pointer, size_t size) {
    if (!pointer) return Allocate(size);
    if (ChunkSizeForRequest(size) == 0) return nullptr;
    mLock.Lock();
    void* p = mInitialised ? ReallocateChunk(pointer, size) : nullptr;
    mLock.Unlock();
    return p;
}

// Holds the lock once for the whole batch. It stops at the first failure and answers how many
// entries of out were filled; the entries after those are not written.
size_t cKRHeap::AllocateBatch(size_t size, void** out, size_t count) {
    size_t nb = ChunkSizeForRequest(size);
    if (nb == 0) return 0;
    mLock.Lock();
    if (!mInitialised) Initialise();
    size_t got = 0;
    while (got < count) {
        void* p = AllocateChunk(nb, size);
        if (!p) break;
        out[got++] = p;
    }
    mLock.Unlock();
    return got;
}

void cKRHeap::FreeBatch(void* const* pointers, size_t count) {
    mLock.Lock();
    if (mInitialised) {
        for (size_t i = 0; i < count; ++i)
            if (pointers[i]) FreeChunk(reinterpret_cast<Chunk*>(static_cast<char*>(pointers[i]) - kChunkHeader));
    }
    mLock.Unlock();
}

size_t cKRHeap::GetUsableSize(const void* pointer) const {
    if (!pointer) return 0;
    auto* c = reinterpret_cast<const Chunk*>(static_cast<const char*>(pointer) - kChunkHeader);
    // An in-use chunk also owns the first word of the next chunk; a system block does not.
    return (Word(c) & kSystemBlock) ? SizeOf(c) - kChunkHeader : SizeOf(c) - kSizeWord;
}

// ---- allocation ------------------------------------------------------------------------

void* cKRHeap::AllocateChunk(size_t nb, size_t request) {
    // Fast bins: exact sizes, no coalescing.
    if (nb <= (mFastLimit & ~size_t(1))) {
        Chunk*& head = mFastBins[FastBinIndex(nb)];
        if (Chunk* victim = head) {
            head = victim->fd;
            // The next chunk's kPrevInUse stayed set while this chunk sat in the fast bin, so only
            // the fast-bin flag has to come off.
            AndWord(victim, ~kInFastBin);
            return MemOf(victim);
        }
    }
    const bool small = nb < kSmallBinLimit;
    uint32_t index = BinIndex(nb);
    if (small) {
        Chunk* bin = Bin(index);
        // A small bin holds a single size, so the chunk at the back, the one waiting longest, is
        // handed out whole.
        Chunk* victim = bin->bk;
        if (victim != bin) {
            Unlink(victim);
            OrWord(NextOf(victim), kPrevInUse);
            return MemOf(victim);
        }
    } else if (HaveFastChunks()) {
        // Merging first lets many small freed pieces join into something big enough before the
        // bins are searched for a large request.
        ConsolidateFastBins();
    }

    Chunk* unsorted = Bin(kUnsortedBin);
    // Another round follows only when fast chunks were merged, since that refills the unsorted
    // bin. Merging also clears the fast flag, so the loop cannot go on for ever.
    for (;;) {
        // Sort out the unsorted bin, taking an exact fit or splitting the last remainder.
        Chunk* victim;
        while ((victim = unsorted->bk) != unsorted) {
            size_t size = SizeOf(victim);
            // While the last remainder is alone in the unsorted bin, small requests are cut from
            // it one after another and so lie side by side. With a size of 512 and nb 64, the
            // front 64 bytes go out and the other 448 become the new last remainder.
            // mLastRemainder is only compared here, not followed, so it may be left over from a
            // chunk that has since been merged.
            if (small && victim->bk == unsorted && victim == mLastRemainder && size > nb + kMinChunk) {
                Chunk* rest = At<Chunk>(victim, nb);
                size_t restSize = size - nb;
                unsorted->fd = unsorted->bk = rest;
                rest->fd = rest->bk = unsorted;
                mLastRemainder = rest;
                // Two free chunks never stand side by side, so the chunk before a free one counts
                // as in use and the flag can be set without looking.
                SetWord(victim, nb | kPrevInUse);
                SetWord(rest, restSize | kPrevInUse);
                SetFoot(rest, restSize);
                return MemOf(victim);
            }
            Unlink(victim);
            if (size == nb) {
                OrWord(NextOf(victim), kPrevInUse);
                return MemOf(victim);
            }
            PlaceInBin(victim);
        }

        // A large request takes the smallest fitting chunk of its own bin.
        if (!small) {
            Chunk* bin = Bin(index);
            // The front chunk is the largest, so it alone tells whether any fits; the walk from
            // the back then stops at the smallest that does.
            if (bin->fd != bin && SizeOf(bin->fd) >= nb) {
                victim = bin->bk;
                while (SizeOf(victim) < nb) victim = victim->bk;
                Unlink(victim);
                return SplitOff(victim, SizeOf(victim), nb, false);
            }
        }

        // The next non-empty larger bin by the bin map.
        for (uint32_t i = index + 1; i < kBinCount;) {
            uint32_t word = i >> 5;
            // Keeps the bits from bin i upward. For i = 70 the word is 2 and bits 0 to 5 are
            // masked off; if the lowest bit left is 9, the next candidate is bin 64 + 9 = 73.
            uint32_t bits = mBinMap[word] & (~0u << (i & 31));
            if (bits == 0) {
                i = (word + 1) << 5;
                continue;
            }
            i = (word << 5) + uint32_t(std::countr_zero(bits));
            Chunk* bin = Bin(i);
            victim = bin->bk;
            if (victim == bin) {  // bits are cleared lazily
                UnmarkBin(i);
                ++i;
                continue;
            }
            // Chunks in a bin above the request's own are all big enough, so the one at the back
            // is taken without comparing sizes.
            Unlink(victim);
            return SplitOff(victim, SizeOf(victim), nb, small);
        }

        if (SizeOf(mTop) >= nb + kMinChunk) return AllocateFromTop(nb);

        if (!HaveFastChunks()) break;
        ConsolidateFastBins();
        if (small) {
            Chunk* bin = Bin(index);
            if ((victim = bin->bk) != bin) {
                Unlink(victim);
                OrWord(NextOf(victim), kPrevInUse);
                return MemOf(victim);
            }
        }
    }

    // Reached once the bins and the top chunk have nothing that fits. When the limit on blocks is
    // reached or the system refuses one, the request is served from a region after all.
    if (nb >= kSystemBlockThreshold && mSystemBlockCount < kMaxSystemBlocks) {
        if (void* p = AllocateSystemBlock(request)) return p;
    }
    return GrowAndAllocate(nb);
}

void cKRHeap::PlaceInBin(Chunk* chunk) {
    size_t size = SizeOf(chunk);
    uint32_t index = BinIndex(size);
    Chunk* bin = Bin(index);
    if (size < kSmallBinLimit) {
        InsertFront(bin, chunk);
    } else {
        // Large bins are kept in descending size order from the front.
        Chunk* fwd = bin;
        // A chunk no larger than the one at the back is appended there without a walk. Otherwise
        // the back chunk is smaller and stops the walk before it can run onto the header. In a bin
        // of 4000, 3000 and 2000, a chunk of 3000 passes 4000 and goes in before the equal one.
        if (bin->fd != bin && size > SizeOf(bin->bk)) {
            fwd = bin->fd;
            while (SizeOf(fwd) > size) fwd = fwd->fd;
        }
        chunk->fd = fwd;
        chunk->bk = fwd->bk;
        fwd->bk->fd = chunk;
        fwd->bk = chunk;
    }
    MarkBin(index);
}

// Hands out the front nb bytes of a free chunk that is in no list; a rest big enough for a
// chunk goes to the unsorted bin.
void* cKRHeap::SplitOff(Chunk* chunk, size_t chunkSize, size_t nb, bool remainderIsLast) {
    // The chunk must hold at least nb bytes, or this subtraction would wrap.
    size_t restSize = chunkSize - nb;
    // A rest too small to be a chunk stays with the allocation. The size word already covers the
    // whole chunk, so only the next chunk's flag has to change.
    if (restSize < kMinChunk) {
        OrWord(NextOf(chunk), kPrevInUse);
        return MemOf(chunk);
    }
    Chunk* rest = At<Chunk>(chunk, nb);
    SetWord(chunk, nb | kPrevInUse);
    SetWord(rest, restSize | kPrevInUse);
    SetFoot(rest, restSize);
    InsertFront(Bin(kUnsortedBin), rest);
    if (remainderIsLast) mLastRemainder = rest;
    return MemOf(chunk);
}

// Both callers make sure that the top chunk exceeds nb by at least kMinChunk, so a real chunk is
// left as the new top. The top chunk is in no list, hence no unlinking.
void* cKRHeap::AllocateFromTop(size_t nb) {
    Chunk* victim = mTop;
    size_t restSize = SizeOf(victim) - nb;
    Chunk* rest = At<Chunk>(victim, nb);
    SetWord(victim, nb | kPrevInUse);
    SetWord(rest, restSize | kPrevInUse);
    SetFoot(rest, restSize);
    mTop = rest;
    return MemOf(victim);
}

// Joins a chunk being freed with its free neighbours; the result becomes the top chunk
// when it borders it, else it goes to the unsorted bin. Answers the merged chunk and size.
void cKRHeap::MergeWithNeighbours(Chunk*& c, size_t& size) {
    if (!(Word(c) & kPrevInUse)) {
        // This cannot be the top chunk, which is the last one in its region, so it is in a bin and
        // can be unlinked.
        Chunk* prev = PrevOf(c);
        size += SizeOf(prev);
        Unlink(prev);
        c = prev;
    }
    Chunk* next = At<Chunk>(c, size);
    if (next == mTop) {
        size += SizeOf(next);
        mTop = c;
    } else {
        if (IsFree(next)) {
            size += SizeOf(next);
            Unlink(next);
        } else {
            // The next chunk must learn that its predecessor is now free. In the other two cases
            // the chunk behind the joined one already says so.
            AndWord(next, ~kPrevInUse);
        }
        InsertFront(Bin(kUnsortedBin), c);
    }
    SetWord(c, size | kPrevInUse);
    SetFoot(c, size);
}

// Gives parked chunks the merge that FreeChunk put off. If two neighbouring fast chunks of 48
// bytes have no other free neighbour, the first goes to the unsorted bin, and the second then
// finds it free and joins it into one of 96.
void cKRHeap::ConsolidateFastBins() {
    mFastLimit &= ~size_t(1);
    for (auto& head : mFastBins) {
        Chunk* c = head;
        head = nullptr;
        while (c) {
            // Read before the merge, which overwrites fd when the chunk enters the unsorted bin.
            Chunk* following = c->fd;
            AndWord(c, ~kInFastBin);
            size_t size = SizeOf(c);
            MergeWithNeighbours(c, size);
            c = following;
        }
    }
}

// ---- free ------------------------------------------------------------------------------

void cKRHeap::FreeChunk(Chunk* c) {
    if (Word(c) & kSystemBlock) {
        FreeSystemBlock(c);
        return;
    }
    size_t size = SizeOf(c);
    // A small chunk is parked without telling the next chunk, so it still looks in use and its
    // neighbours do not merge with it until the fast bins are consolidated.
    if (size <= (mFastLimit & ~size_t(1))) {
        Chunk*& head = mFastBins[FastBinIndex(size)];
        OrWord(c, kInFastBin);
        c->fd = head;
        head = c;
        mFastLimit |= 1;
        return;
    }
    MergeWithNeighbours(c, size);
    // Only the end marker has a 16-byte size: the chunk ends its region.
    bool endsRegion = SizeOf(At<Chunk>(c, size)) == kChunkHeader;
    // The merge has updated c and size to the whole free chunk, so freeing one small piece can set
    // off trimming if it completes a large free end.
    if (size > 0xFFFF && endsRegion && size >= kTrimThreshold) Trim();
}

// ---- reallocation ----------------------------------------------------------------------

void* cKRHeap::ReallocateChunk(void* pointer, size_t request) {
    size_t nb = ChunkSizeForRequest(request);
    Chunk* c = reinterpret_cast<Chunk*>(static_cast<char*>(pointer) - kChunkHeader);
    size_t oldSize = SizeOf(c);
    if (Word(c) & kSystemBlock) {
        // The block stays in place whenever it is big enough, however small the new request. A
        // chunk of size nb also counts on the first word of the chunk behind it; a system block
        // has no such neighbour and needs one word more.
        if (oldSize >= nb + kSizeWord) return pointer;
        void* p = AllocateChunk(nb, request);
        if (!p) return nullptr;
        std::memcpy(p, pointer, std::min(oldSize - kChunkHeader, request));
        FreeSystemBlock(c);
        return p;
    }
    size_t newSize = oldSize;
    if (oldSize < nb) {
        Chunk* next = At<Chunk>(c, oldSize);
        // Growing into the top chunk moves no data. The kMinChunk margin ensures that a proper top
        // chunk remains.
        if (next == mTop && oldSize + SizeOf(mTop) >= nb + kMinChunk) {
            size_t topSize = oldSize + SizeOf(mTop) - nb;
            SetWord(c, nb | (Word(c) & kPrevInUse));
            mTop = At<Chunk>(c, nb);
            SetWord(mTop, topSize | kPrevInUse);
            SetFoot(mTop, topSize);
            return pointer;
        }
        if (next != mTop && IsFree(next) && oldSize + SizeOf(next) >= nb) {
            Unlink(next);
            newSize = oldSize + SizeOf(next);
            SetWord(c, newSize | (Word(c) & kPrevInUse));
            // The joined chunk is in use as a whole, and the chunk behind it must say so before
            // any surplus is split off and freed below.
            OrWord(NextOf(c), kPrevInUse);
        } else {
            void* p = AllocateChunk(nb, request);
            if (!p) return nullptr;
            // The new chunk is larger than the old one here, so the full old usable size fits.
            std::memcpy(p, pointer, oldSize - kSizeWord);
            FreeChunk(c);
            return p;
        }
    }
    // Serves both shrinking and the surplus of a joined neighbour. Shrinking a chunk of 256 to 96
    // makes the last 160 bytes a chunk of their own, which FreeChunk parks or merges like any
    // other.
    if (newSize - nb >= kMinChunk) {
        Chunk* rest = At<Chunk>(c, nb);
        SetWord(c, nb | (Word(c) & kPrevInUse));
        SetWord(rest, (newSize - nb) | kPrevInUse);
        FreeChunk(rest);
    }
    return pointer;
}

// ---- system blocks ---------------------------------------------------------------------

void* cKRHeap::AllocateSystemBlock(size_t request) {
    size_t overhead = kChunkHeader + kSystemBlockTrailer;
    // Keeps the sum below, and the rounding to a full page, from wrapping.
    if (request > ~size_t(0) - overhead - mPageSize) return nullptr;
    size_t blockBytes = RoundUp(request + overhead, mPageSize);
    void* base = platform::VirtualReserveCommitted(blockBytes);
    if (!base) return nullptr;
    auto* c = static_cast<Chunk*>(base);
    // The trailer with the list links lies behind the chunk's size, so it is found from the chunk
    // alone and is not counted as usable memory.
    size_t size = blockBytes - kSystemBlockTrailer;
    c->prevSize = 0;
    SetWord(c, size | kSystemBlock | kPrevInUse);
    auto* link = At<SystemBlockLink>(c, size);
    link->prev = nullptr;
    link->next = mSystemBlocks;
    if (mSystemBlocks) At<SystemBlockLink>(mSystemBlocks, SizeOf(mSystemBlocks))->prev = c;
    mSystemBlocks = c;
    ++mSystemBlockCount;
    mSystemBlockBytes += blockBytes;
    return MemOf(c);
}

void cKRHeap::FreeSystemBlock(Chunk* c) {
    size_t size = SizeOf(c);
    auto* link = At<SystemBlockLink>(c, size);
    if (link->prev)
        At<SystemBlockLink>(link->prev, SizeOf(link->prev))->next = link->next;
    else
        mSystemBlocks = link->next;
    if (link->next) At<SystemBlockLink>(link->next, SizeOf(link->next))->prev = link->prev;
    --mSystemBlockCount;
    mSystemBlockBytes -= size + kSystemBlockTrailer;
    // The chunk header is the first thing in the block, so c is also the address the system gave
    // out, and size plus trailer is the page-rounded length.
    platform::VirtualRelease(c, size + kSystemBlockTrailer);
}

// ---- regions ---------------------------------------------------------------------------

void cKRHeap::WriteEndMarker(Region* region, Chunk* freeLastChunk) {
    Chunk* first = At<Chunk>(region, region->committed - kEndMarker);
    Chunk* second = At<Chunk>(first, kChunkHeader);
    if (freeLastChunk) {
        // The marker keeps the foot of a free last chunk, which lets GrowRegion and Trim step back
        // to it.
        first->prevSize = SizeOf(freeLastChunk);
        SetWord(first, kChunkHeader);
    } else {
        SetWord(first, kChunkHeader | kPrevInUse);
    }
    // The second half exists so that the first has a next chunk that calls it in use; merging
    // therefore stops at the end of the region.
    second->prevSize = kChunkHeader;
    SetWord(second, kChunkHeader | kPrevInUse);
}

// Tries the newest region first and reserves another only when none has room or the commits fail.
void* cKRHeap::GrowAndAllocate(size_t nb) {
    size_t pages = RoundUp(nb, mPageSize);
    for (Region* region = mRegions; region; region = region->next) {
        if (region->reserved - region->committed < pages) continue;
        if (void* p = GrowRegion(region, nb)) return p;
    }
    return AllocateFromNewRegion(nb);
}

void* cKRHeap::GrowRegion(Region* region, size_t nb) {
    size_t room = region->reserved - region->committed;
    // Commits at least a full commit step where the reservation allows it. The caller has checked
    // that the room covers nb rounded up to pages, so the cap cannot make the step too small.
    size_t step = std::min(RoundUp(std::max(nb, kCommitStep), mPageSize), room);
    char* base = reinterpret_cast<char*>(region);
    if (!platform::VirtualCommit(base + region->committed, step)) {
        region->reserved = region->committed;  // exhausted: the heap goes on elsewhere
        return nullptr;
    }
    // The new space joins a free chunk before the old end marker, else starts at the marker.
    Chunk* marker = At<Chunk>(region, region->committed - kEndMarker);
    Chunk* start = marker;
    bool continuesTop = false;
    if (!(Word(marker) & kPrevInUse)) {
        start = PrevOf(marker);
        // The top chunk is in no bin; any other free chunk must leave its bin before its size
        // changes.
        if (start == mTop)
            continuesTop = true;
        else
            Unlink(start);
    }
    region->committed += step;
    // The old end marker becomes usable space while a new one is written further on, so the gain
    // is the full step even when no free chunk stood before the marker.
    size_t size = size_t(base + region->committed - kEndMarker - reinterpret_cast<char*>(start));
    SetWord(start, size | kPrevInUse);
    WriteEndMarker(region, start);
    return AllocateFromGrownSpace(start, size, continuesTop, nb);
}

void* cKRHeap::AllocateFromNewRegion(size_t nb) {
    size_t need = nb + kRegionHeader + kEndMarker;
    size_t reserve = RoundUp(std::max(kRegionReservation, RoundUp(need, mPageSize)), kRegionGranularity);
    size_t commit = std::min(RoundUp(std::max(need, kCommitStep), mPageSize), reserve);
    bool oneStep = false;
    void* base = platform::VirtualReserve(reserve);
    if (base && !platform::VirtualCommit(base, commit)) {
        platform::VirtualRelease(base, reserve);
        base = nullptr;
    }
    // When reserving and committing separately fails, one request for both is tried. The region is
    // then fully committed from the start and has no room to grow.
    if (!base) {
        base = platform::VirtualReserveCommitted(reserve);
        if (!base) return nullptr;
        commit = reserve;
        oneStep = true;
    }
    auto* region = new (base) Region{};
    region->firstChunk = At<Chunk>(base, kRegionHeader);
    region->committed = commit;
    region->reserved = reserve;
    region->oneStep = oneStep;
    bool first = mRegions == nullptr;  // the first region stays for the heap's whole life
    region->mayRelease = !first;
    region->mayDecommit = !first;
    region->next = mRegions;
    region->prev = nullptr;
    if (mRegions) mRegions->prev = region;
    mRegions = region;

    Chunk* start = region->firstChunk;
    size_t size = commit - kRegionHeader - kEndMarker;
    start->prevSize = 0;
    SetWord(start, size | kPrevInUse);
    WriteEndMarker(region, start);
    return AllocateFromGrownSpace(start, size, true, nb);
}

// Serves nb from the front of newly grown free space (in no list, its foot and marker
// written); the rest becomes the top chunk or goes to the unsorted bin.
void* cKRHeap::AllocateFromGrownSpace(Chunk* start, size_t size, bool becomesTop, size_t nb) {
    SetFoot(start, size);
    if (!becomesTop) return SplitOff(start, size, nb, false);
    if (mTop != start) {
        // The old top chunk lies in another region and becomes an ordinary free chunk. The size
        // test leaves out the bin header that stands for no top chunk.
        if (SizeOf(mTop) > 0) InsertFront(Bin(kUnsortedBin), mTop);
        mTop = start;
    }
    if (size >= nb + kMinChunk) return AllocateFromTop(nb);
    // The rest would be too small for a top chunk, so the whole space is handed out and the heap
    // has no top chunk until a new region supplies one.
    mTop = Bin(kUnsortedBin);
    OrWord(NextOf(start), kPrevInUse);
    return MemOf(start);
}

void cKRHeap::Trim() {
    for (Region* region = mRegions; region; region = region->next) {
        if (!region->mayDecommit) continue;
        Chunk* marker = At<Chunk>(region, region->committed - kEndMarker);
        // A set flag means the last chunk is in use, so there is nothing to cut.
        if (Word(marker) & kPrevInUse) continue;
        Chunk* last = PrevOf(marker);
        size_t size = SizeOf(last);
        if (size <= kTrimKeep) continue;
        // Whole steps only, and the -1 keeps the remainder strictly above kTrimKeep. For a step S,
        // a size of kTrimKeep + 2S loses one step, while kTrimKeep + 2S + 16 loses two and keeps
        // kTrimKeep + 16.
        size_t cut = (size - kTrimKeep - 1) / kTrimStep * kTrimStep;
        if (cut == 0) continue;
        char* end = reinterpret_cast<char*>(region) + region->committed;
        // Nothing has been changed yet, so a refused decommit leaves the region as it was.
        if (!platform::VirtualDecommit(end - cut, cut)) continue;
        bool isTop = last == mTop;
        // Taken out while its size still matches its bin; it returns through the unsorted bin
        // because the smaller size may belong elsewhere.
        if (!isTop) Unlink(last);
        region->committed -= cut;
        size -= cut;
        SetWord(last, size | kPrevInUse);
        SetFoot(last, size);
        WriteEndMarker(region, last);
        if (!isTop) InsertFront(Bin(kUnsortedBin), last);
    }
}

// ---- inspection ------------------------------------------------------------------------

size_t cKRHeap::GetRegionCount() {
    mLock.Lock();
    size_t count = 0;
    for (Region* r = mInitialised ? mRegions : nullptr; r; r = r->next) ++count;
    mLock.Unlock();
    return count;
}

// Index 0 is the newest region. An index past the end answers false and leaves info untouched; a
// null info just asks whether the region exists.
bool cKRHeap::GetRegionInfo(size_t index, RegionInfo* info) {
    mLock.Lock();
    Region* r = mInitialised ? mRegions : nullptr;
    while (r && index > 0) {
        r = r->next;
        --index;
    }
    if (r && info) *info = {r, r->reserved, r->committed, r->oneStep, r->mayRelease, r->mayDecommit};
    mLock.Unlock();
    return r != nullptr;
}

size_t cKRHeap::GetSystemBlockCount() {
    mLock.Lock();
    size_t count = mSystemBlockCount;
    mLock.Unlock();
    return count;
}

size_t cKRHeap::GetSystemBlockBytes() {
    mLock.Lock();
    size_t bytes = mSystemBlockBytes;
    mLock.Unlock();
    return bytes;
}

// A heap that has not been set up yet counts as consistent. The text is written only when a check
// fails, and problem may be null.
bool cKRHeap::CheckConsistency(std::string* problem) {
    mLock.Lock();
    bool ok = !mInitialised || Check(problem);
    mLock.Unlock();
    return ok;
}

// Collects what the lists hold, then walks the regions chunk by chunk and compares the two views,
// stopping at the first mismatch.
bool cKRHeap::Check(std::string* problem) {
    auto fail = [problem](const std::string& text) {
        if (problem) *problem = text;
        return false;
    };
    // Everything the lists hold, so the region walk can match free chunks to them.
    std::vector<const Chunk*> binned;
    for (uint32_t i = kUnsortedBin; i < kBinCount; ++i) {
        Chunk* bin = Bin(i);
        const Chunk* prev = bin;
        for (Chunk* c = bin->fd; c != bin; c = c->fd) {
            if (c->bk != prev) return fail("bin " + std::to_string(i) + ": broken back link");
            if (i != kUnsortedBin) {
                if (BinIndex(SizeOf(c)) != i)
                    return fail("bin " + std::to_string(i) + " holds a chunk of size " + std::to_string(SizeOf(c)));
                if (!(mBinMap[i >> 5] & (1u << (i & 31))))
                    return fail("bin map bit clear for non-empty bin " + std::to_string(i));
                if (prev != bin && SizeOf(c) > SizeOf(prev)) return fail("large bin " + std::to_string(i) + " out of order");
            }
            binned.push_back(c);
            prev = c;
            if (binned.size() > (size_t(1) << 32)) return fail("bin cycle");
        }
        if (bin->bk != prev) return fail("bin " + std::to_string(i) + ": header back link");
    }
    std::vector<const Chunk*> fast;
    for (size_t j = 0; j < kFastBinSlots; ++j) {
        for (Chunk* c = mFastBins[j]; c; c = c->fd) {
            if (!(Word(c) & kInFastBin)) return fail("fast chunk without its flag");
            if (FastBinIndex(SizeOf(c)) != j) return fail("fast chunk in the wrong fast bin");
            fast.push_back(c);
            if (fast.size() > (size_t(1) << 32)) return fail("fast bin cycle");
        }
    }
    if (!fast.empty() && !HaveFastChunks()) return fail("fast chunks while the fast flag is clear");
    std::sort(binned.begin(), binned.end());
    std::sort(fast.begin(), fast.end());
    if (std::binary_search(binned.begin(), binned.end(), mTop)) return fail("top chunk in a bin");

    size_t freeSeen = 0, fastSeen = 0;
    // With the bin header standing in, there is no top chunk to look for in the regions.
    bool topSeen = mTop == Bin(kUnsortedBin);
    Region* prevRegion = nullptr;
    for (Region* r = mRegions; r; prevRegion = r, r = r->next) {
        if (r->prev != prevRegion) return fail("region list broken");
        if (r->committed > r->reserved || r->committed % mPageSize) return fail("region sizes wrong");
        Chunk* marker = At<Chunk>(r, r->committed - kEndMarker);
        Chunk* c = r->firstChunk;
        bool prevFree = false;
        while (c != marker) {
            size_t size = SizeOf(c);
            if (size < kMinChunk || size % kAlignment) return fail("bad chunk size " + std::to_string(size));
            if (reinterpret_cast<char*>(c) + size > reinterpret_cast<char*>(marker)) return fail("chunk runs past the end marker");
            if (Word(c) & kSystemBlock) return fail("system-block flag inside a region");
            // The flag must be the opposite of whether the chunk before was found free, so equal
            // values are a mismatch. The first chunk of a region has no predecessor and must carry
            // the flag.
            if (bool(Word(c) & kPrevInUse) == prevFree) return fail("previous-in-use flag wrong");
            Chunk* next = At<Chunk>(c, size);
            bool isFree = !(Word(next) & kPrevInUse);
            if (Word(c) & kInFastBin) {
                if (isFree) return fail("fast chunk marked free");
                if (!std::binary_search(fast.begin(), fast.end(), c)) return fail("flagged chunk in no fast bin");
                ++fastSeen;
            }
            if (isFree) {
                if (prevFree) return fail("two free chunks side by side");
                if (next->prevSize != size) return fail("free chunk's foot wrong");
                if (c == mTop) {
                    topSeen = true;
                    if (next != marker) return fail("top chunk is not last in its region");
                } else {
                    if (!std::binary_search(binned.begin(), binned.end(), c)) return fail("free chunk in no bin");
                    ++freeSeen;
                }
            }
            prevFree = isFree;
            c = next;
        }
        if (SizeOf(marker) != kChunkHeader) return fail("end marker damaged");
        Chunk* second = At<Chunk>(marker, kChunkHeader);
        if (Word(second) != (kChunkHeader | kPrevInUse)) return fail("end marker damaged");
    }
    if (!topSeen) return fail("top chunk outside the regions");
    // Each free chunk met in the walk was found in a bin, so equal counts mean that the bins hold
    // nothing else.
    if (freeSeen != binned.size()) return fail("bins hold chunks that the regions do not");
    if (fastSeen != fast.size()) return fail("fast bins hold chunks that the regions do not");

    size_t count = 0, bytes = 0;
    Chunk* prev = nullptr;
    for (Chunk* c = mSystemBlocks; c; c = At<SystemBlockLink>(c, SizeOf(c))->next) {
        if (!(Word(c) & kSystemBlock)) return fail("system block without its flag");
        if (At<SystemBlockLink>(c, SizeOf(c))->prev != prev) return fail("system-block list broken");
        ++count;
        // The trailer is added because mSystemBlockBytes counts whole blocks as they were taken
        // from the system.
        bytes += SizeOf(c) + kSystemBlockTrailer;
        prev = c;
    }
    if (count != mSystemBlockCount || bytes != mSystemBlockBytes) return fail("system-block totals wrong");
    return true;
}
