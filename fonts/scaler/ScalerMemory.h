#pragma once
// The font scaler's memory handler and error exit.
//
// Everything one opened font allocates comes from its memory handler, whose block table
// lets a failed call free every block without knowing who owned it. Errors raised inside
// the scaler unwind (as a C++ exception holding only plain data) to the public operation
// that was called; that operation reports the code and destroys the whole handler.
#include <cstddef>
#include <cstdint>

namespace nKRScaler {

// Error codes of the scaler's calls (0 is success).
enum : int32_t {
    kErrNoMemoryHandler = 10000,
    kErrMissingTransform = 10001,
    kErrBadSize = 10002,
    kErrBadOutputKind = 10003,
    kErrNoOutline = 10005,
    kErrBadScalerStamp = 10007,
    kErrAllocFailed = 10008,
    kErrBadBlock = 10009,
    kErrNullHandler = 10011,
    kErrTableFull = 10012,
    kErrBadLiveCount = 10013,
    kErrReallocFailed = 10014,
    kErrBadBlockSlot = 10015,
    kErrNoFreeSlot = 10017,
    kErrHandlerFailed = 10019,
    kErrNoCharMap = 10021,
    kErrBadCffVersion = 10022,
    kErrReadFailed = 10024,
    kErrBadFontData = 10025,
};

inline constexpr uint32_t kHandlerStamp1 = 0xAB1500FF;
inline constexpr uint32_t kHandlerStamp2 = 0xAA005501;
inline constexpr uint32_t kHandlerStamp2Failed = 0x5500AAFF;
inline constexpr uint32_t kHandlerStamp3 = 0xA5A55A5A;
inline constexpr int32_t kBlockTableSize = 501;
inline constexpr int kCachedBufferCount = 7;

// Cached buffers of the handler, by their users.
inline constexpr int kCachedOutline = 0;
inline constexpr int kCachedOutlinePoints = 1;
inline constexpr int kCachedSubStream = 2;
inline constexpr int kCachedInstructions = 3;
inline constexpr int kCachedScanConverter = 4;
inline constexpr int kCachedBitmap = 5;

// Blocks carry a 16-byte header {0xAA53C5AA, size, table slot, 0} and a 2-byte trailer.
inline constexpr uint32_t kBlockHeaderWord = 0xAA53C5AA;
inline constexpr size_t kBlockHeaderSize = 16;
inline constexpr size_t kBlockTrailerSize = 2;
inline constexpr uint8_t kBlockTrailer0 = 0x5A;
inline constexpr uint8_t kBlockTrailer1 = 0xF0;
// No single block of a font may be larger than this; font data asking for more is damaged.
inline constexpr int64_t kMaxBlockSize = int64_t(1) << 30;

struct MemoryHandler {
    uint32_t stamp1;
    int32_t liveBlocks;
    int32_t tableSize;
    void** blockTable;
    // (No jump buffer: errors unwind as a ScalerError to the public operation.)
    void* cachedBuffers[kCachedBufferCount];
    int32_t cachedCapacities[kCachedBufferCount];
    int32_t cachedFree[kCachedBufferCount];
    int32_t nextSlot;
    uint32_t stamp2;
    uint32_t stamp3;
};

// What an error exit carries: the code and a sentence naming the field, value and limit.
struct ScalerError {
    int32_t code;
    char text[200];
};

// Marks the handler failed (stamp 2) and unwinds to the public operation. Never returns.
[[noreturn]] void RaiseScalerError(MemoryHandler* handler, int32_t code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Reports a caught error to the log under the scaler's group.
void LogScalerError(const ScalerError& error);

MemoryHandler* CreateMemoryHandler(int32_t* error);
void DestroyMemoryHandler(MemoryHandler* handler);
// Frees every live block, the table and the handler; null is ignored.
void DestroyMemoryHandlerAfterError(MemoryHandler* handler);

void* ScalerAlloc(MemoryHandler* handler, int64_t size);
void* ScalerRealloc(MemoryHandler* handler, void* data, int64_t size);
void ScalerFree(MemoryHandler* handler, void* data);
void* TakeCachedBuffer(MemoryHandler* handler, int64_t size, int index);
// Gives a block back: a cached buffer only gets its free flag, any other block is freed.
void ReleaseBufferOrBlock(MemoryHandler* handler, void* data, int index);
void FreeCachedBuffers(MemoryHandler* handler);

// Runs one public operation: stores 0 in *error, and when an error unwinds out of body,
// stores its code, logs it, destroys the handler and returns failure instead.
template <typename Result, typename Body>
Result ScalerCall(MemoryHandler* handler, int32_t* error, Result failure, Body&& body) {
    *error = 0;
    try {
        return body();
    } catch (const ScalerError& e) {
        *error = e.code;
        LogScalerError(e);
        DestroyMemoryHandlerAfterError(handler);
        return failure;
    }
}

// ScalerCall for operations that return nothing; answers whether the body succeeded.
template <typename Body>
bool ScalerCallVoid(MemoryHandler* handler, int32_t* error, Body&& body) {
    return ScalerCall(handler, error, false, [&] {
        body();
        return true;
    });
}

}  // namespace nKRScaler
