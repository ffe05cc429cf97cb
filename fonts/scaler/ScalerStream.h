#pragma once
// Input streams of the font scaler: a window [base, end) onto font data that is either
// in memory or read through a callback with a small read-ahead cache. Every read is
// checked against the window; a read past it raises 10025, a failed callback 10024.
#include "fonts/scaler/ScalerMemory.h"

#include <cstdint>

namespace nKRScaler {

// Reads length bytes at offset into destination; negative on failure.
using ScalerReadFunction = int32_t (*)(void* user, void* destination, int32_t offset, int32_t length);

inline constexpr int32_t kStreamCacheSize = 512;

enum : uint8_t {
    kStreamLoadedWhole = 1,
    kStreamSub = 2,
    kStreamMemory = 3,
    kStreamCallback = 4,
};

struct InputStream {
    const uint8_t* data;  // whole data (memory), the cache (filled callback stream), or null
    ScalerReadFunction readFunction;
    void* user;
    uint8_t oneByte;
    uint8_t cache[kStreamCacheSize];
    int32_t fillRemainder;
    int32_t cachedBytes;
    int32_t cacheStart;
    int32_t position;
    int32_t end;
    int32_t base;
    uint8_t kind;
    MemoryHandler* handler;
    int32_t reserved[2];
    uint8_t flag;
};

InputStream* OpenMemoryStream(MemoryHandler* handler, const void* data, int64_t length, int32_t* error);
InputStream* OpenCallbackStream(MemoryHandler* handler, void* user, ScalerReadFunction read,
                                int64_t length, int32_t* error);
void CloseStream(InputStream* stream, int32_t* error);

// Internal operations: they raise errors instead of reporting them.
InputStream* OpenSubStream(MemoryHandler* handler, InputStream* parent, int64_t offset, int64_t length,
                           bool useCachedBuffer);
void CloseStream(InputStream* stream);
// Reads through the cache or the callback, with every check; the inline readers below
// take the common case of a memory stream read inside its window directly.
uint8_t ReadU8Checked(InputStream* stream);
uint16_t ReadU16Checked(InputStream* stream);
uint32_t ReadU32Checked(InputStream* stream);

inline bool InsideMemoryWindow(const InputStream* stream, int32_t size) {
    return !stream->readFunction && stream->position >= stream->base && stream->position <= stream->end - size;
}

inline uint8_t ReadU8(InputStream* stream) {
    if (!InsideMemoryWindow(stream, 1)) return ReadU8Checked(stream);
    return stream->data[stream->position++];
}

inline uint16_t ReadU16(InputStream* stream) {
    if (!InsideMemoryWindow(stream, 2)) return ReadU16Checked(stream);
    const uint8_t* p = stream->data + stream->position;
    stream->position += 2;
    return uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t ReadU32(InputStream* stream) {
    if (!InsideMemoryWindow(stream, 4)) return ReadU32Checked(stream);
    const uint8_t* p = stream->data + stream->position;
    stream->position += 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline int16_t ReadS16(InputStream* stream) { return int16_t(ReadU16(stream)); }
void ReadBytes(InputStream* stream, void* destination, int64_t count);
uint32_t ReadVarUInt(InputStream* stream);
inline int32_t StreamLength(const InputStream* stream) { return stream->end - stream->base; }
inline int32_t TellStream(const InputStream* stream) { return stream->position - stream->base; }
void SeekStream(InputStream* stream, int64_t offset);
void RewindStream(InputStream* stream);
void SkipStream(InputStream* stream, int64_t count);
const uint8_t* StreamData(InputStream* stream);
void FillStreamCache(InputStream* stream, int32_t count);
void RefillStreamCache(InputStream* stream);

}  // namespace nKRScaler
