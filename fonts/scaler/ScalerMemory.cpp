/*
 * Hands out memory blocks framed by a header and a trailer and registers each in the handler's
 * block table. Freeing or resizing a block first checks that frame against the table; any mismatch
 * goes to the error exit, which marks the handler failed and throws. The table has two uses: it
 * proves that a block belongs to this handler, and it lets the teardown after an error free every
 * live block. The cached buffers are ordinary registered blocks with a free flag beside them, so
 * both uses cover them too.
 */
#include "fonts/scaler/ScalerMemory.h"

#include "framework/log/BQDebugMessage.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nKRScaler {

namespace {

uint8_t* BlockOf(void* data) { return static_cast<uint8_t*>(data) - kBlockHeaderSize; }

// Word 0 is the marker, 1 the size the caller asked for, 2 the table slot. Copying the bytes
// avoids reading the raw block through a uint32_t pointer.
uint32_t HeaderWord(const uint8_t* block, int index) {
    uint32_t v;
    std::memcpy(&v, block + 4 * index, 4);
    return v;
}

void SetHeaderWord(uint8_t* block, int index, uint32_t v) { std::memcpy(block + 4 * index, &v, 4); }

void WriteTrailer(uint8_t* block, uint32_t size) {
    block[kBlockHeaderSize + size] = kBlockTrailer0;
    block[kBlockHeaderSize + size + 1] = kBlockTrailer1;
}

bool TrailerIntact(const uint8_t* block) {
    const uint32_t size = HeaderWord(block, 1);
    return block[kBlockHeaderSize + size] == kBlockTrailer0 &&
           block[kBlockHeaderSize + size + 1] == kBlockTrailer1;
}

// Checks a block handed back by a caller. The slot is checked before the trailer, so that
// the size of a foreign block is never trusted for a read.
void CheckBlock(MemoryHandler* handler, uint8_t* block) {
    if (HeaderWord(block, 0) != kBlockHeaderWord)
        RaiseScalerError(handler, kErrBadBlock, "block header word 0x%08x is not 0x%08x",
                         HeaderWord(block, 0), kBlockHeaderWord);
    const uint32_t slot = HeaderWord(block, 2);
    // The range test must come first: the slot number was read from the block itself and would
    // otherwise index past the table.
    if (slot >= uint32_t(handler->tableSize) || handler->blockTable[slot] != block)
        RaiseScalerError(handler, kErrBadBlockSlot, "block table slot %u does not hold the block",
                         slot);
    if (!TrailerIntact(block))
        RaiseScalerError(handler, kErrBadBlock, "block of %u bytes has a damaged trailer",
                         HeaderWord(block, 1));
}

// The upper limit also keeps a size within the 32-bit header word and the int32_t cachedCapacities
// it is later narrowed to.
void CheckSize(MemoryHandler* handler, int64_t size) {
    if (size < 0 || size > kMaxBlockSize)
        RaiseScalerError(handler, kErrAllocFailed, "block size %lld is outside 0..%lld",
                         static_cast<long long>(size), static_cast<long long>(kMaxBlockSize));
}

}  // namespace

// A null handler is allowed and only skips the stamp. vsnprintf cuts a message longer than the
// text array and still terminates it.
void RaiseScalerError(MemoryHandler* handler, int32_t code, const char* format, ...) {
    if (handler) handler->stamp2 = kHandlerStamp2Failed;
    ScalerError error{};
    error.code = code;
    va_list args;
    va_start(args, format);
    std::vsnprintf(error.text, sizeof error.text, format, args);
    va_end(args);
    throw error;
}

void LogScalerError(const ScalerError& error) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log("KRScaler", 3, "font scaler error %d: %s\n",
                                               error.code, error.text);
}

MemoryHandler* CreateMemoryHandler(int32_t* error) {
    *error = 0;
    // Zeroed memory gives no live blocks, a first search slot of 0 and a table of nulls, which is
    // how a free slot is recognised.
    auto* handler = static_cast<MemoryHandler*>(std::calloc(1, sizeof(MemoryHandler)));
    void** table = static_cast<void**>(std::calloc(kBlockTableSize, sizeof(void*)));
    if (!handler || !table) {
        std::free(handler);
        std::free(table);
        *error = kErrAllocFailed;
        return nullptr;
    }
    handler->stamp1 = kHandlerStamp1;
    handler->tableSize = kBlockTableSize;
    handler->blockTable = table;
    // Flagged free while still null: the first TakeCachedBuffer of each index then allocates the
    // buffer.
    for (int i = 0; i < kCachedBufferCount; ++i) handler->cachedFree[i] = 1;
    handler->stamp2 = kHandlerStamp2;
    handler->stamp3 = kHandlerStamp3;
    return handler;
}

// Frees just the cached buffers, the table and the handler. Other blocks must have been given back
// with ScalerFree before, because the table is not walked here.
void DestroyMemoryHandler(MemoryHandler* handler) {
    if (!handler) return;
    FreeCachedBuffers(handler);
    std::free(handler->blockTable);
    std::free(handler);
}

void DestroyMemoryHandlerAfterError(MemoryHandler* handler) {
    if (!handler) return;
    // The table holds block starts, header included, so its entries go straight to free without
    // BlockOf. Free slots are null, which free ignores.
    for (int32_t i = 0; i < handler->tableSize; ++i) std::free(handler->blockTable[i]);
    std::free(handler->blockTable);
    std::free(handler);
}

void* ScalerAlloc(MemoryHandler* handler, int64_t size) {
    if (!handler) RaiseScalerError(nullptr, kErrNullHandler, "allocation asked of no memory handler");
    CheckSize(handler, size);
    if (handler->liveBlocks >= handler->tableSize)
        RaiseScalerError(handler, kErrTableFull, "all %d block table slots are live",
                         handler->tableSize);
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(size) + kBlockHeaderSize + kBlockTrailerSize));
    if (!block)
        RaiseScalerError(handler, kErrAllocFailed, "the system allocator refused %lld bytes",
                         static_cast<long long>(size));
    SetHeaderWord(block, 0, kBlockHeaderWord);
    SetHeaderWord(block, 1, uint32_t(size));
    SetHeaderWord(block, 3, 0);
    WriteTrailer(block, uint32_t(size));
    // The search starts at the slot filled last and wraps around: with 501 slots and nextSlot 500
    // occupied, the next one tried is 501 % 501 = 0.
    int32_t slot = handler->nextSlot;
    for (int32_t step = 0; step < handler->tableSize; ++step) {
        if (!handler->blockTable[slot]) {
            handler->blockTable[slot] = block;
            SetHeaderWord(block, 2, uint32_t(slot));
            handler->liveBlocks++;
            handler->nextSlot = slot;
            return block + kBlockHeaderSize;
        }
        slot = (slot + 1) % handler->tableSize;
    }
    // The block is in no slot yet, so the teardown after the error could not find it.
    std::free(block);
    RaiseScalerError(handler, kErrNoFreeSlot, "no free block table slot among %d",
                     handler->tableSize);
}

void* ScalerRealloc(MemoryHandler* handler, void* data, int64_t size) {
    // Unlike std::realloc, a null block is not allocated afresh; the result is null.
    if (!data) return nullptr;
    if (!handler) RaiseScalerError(nullptr, kErrNullHandler, "reallocation asked of no memory handler");
    CheckSize(handler, size);
    uint8_t* block = BlockOf(data);
    CheckBlock(handler, block);
    if (handler->liveBlocks < 1 || handler->liveBlocks > handler->tableSize)
        RaiseScalerError(handler, kErrBadLiveCount, "live block count %d is outside 1..%d",
                         handler->liveBlocks, handler->tableSize);
    // Read before the realloc, which may free the old block.
    const uint32_t slot = HeaderWord(block, 2);
    auto* moved = static_cast<uint8_t*>(std::realloc(block, size_t(size) + kBlockHeaderSize + kBlockTrailerSize));
    // A refused realloc leaves the old block alive and still in its slot, where the teardown frees
    // it.
    if (!moved)
        RaiseScalerError(handler, kErrReallocFailed, "the system allocator refused %lld bytes",
                         static_cast<long long>(size));
    // The block may have moved, so the table takes the new address, and the trailer is written
    // again at the new end.
    handler->blockTable[slot] = moved;
    SetHeaderWord(moved, 1, uint32_t(size));
    WriteTrailer(moved, uint32_t(size));
    return moved + kBlockHeaderSize;
}

void ScalerFree(MemoryHandler* handler, void* data) {
    if (!data) return;
    if (!handler) RaiseScalerError(nullptr, kErrNullHandler, "free asked of no memory handler");
    uint8_t* block = BlockOf(data);
    CheckBlock(handler, block);
    handler->blockTable[HeaderWord(block, 2)] = nullptr;
    handler->liveBlocks--;
    std::free(block);
}

// When the buffer is already taken, the caller gets an ordinary block instead.
// ReleaseBufferOrBlock tells the two apart by address, so callers need not remember which one they
// got. Growing the buffer drops its old contents.
void* TakeCachedBuffer(MemoryHandler* handler, int64_t size, int index) {
    if (!handler) RaiseScalerError(nullptr, kErrNullHandler, "allocation asked of no memory handler");
    KR_ASSERT(index >= 0 && index < kCachedBufferCount);
    if (!handler->cachedFree[index]) return ScalerAlloc(handler, size);
    if (handler->cachedCapacities[index] < size || !handler->cachedBuffers[index]) {
        ScalerFree(handler, handler->cachedBuffers[index]);
        // Cleared before the new allocation, which can raise, so the handler does not keep the
        // address of a freed block.
        handler->cachedBuffers[index] = nullptr;
        handler->cachedCapacities[index] = 0;
        handler->cachedBuffers[index] = ScalerAlloc(handler, size);
        handler->cachedCapacities[index] = int32_t(size);
    }
    handler->cachedFree[index] = 0;
    return handler->cachedBuffers[index];
}

void ReleaseBufferOrBlock(MemoryHandler* handler, void* data, int index) {
    if (!data) return;
    if (data == handler->cachedBuffers[index])
        handler->cachedFree[index] = 1;
    else
        ScalerFree(handler, data);
}

void FreeCachedBuffers(MemoryHandler* handler) {
    for (int i = 0; i < kCachedBufferCount; ++i) {
        ScalerFree(handler, handler->cachedBuffers[i]);
        handler->cachedBuffers[i] = nullptr;
        handler->cachedCapacities[i] = 0;
        handler->cachedFree[i] = 1;
    }
}

}  // namespace nKRScaler
