/*
 * Reads big-endian numbers and runs of bytes from font data that lies in memory or comes from a
 * read callback. A stream is a window, base to end, with a position; all three are absolute
 * offsets into the underlying data, so a sub-stream shares its parent's source and differs only in
 * its window. The data pointer selects the read path: without a callback it is the memory itself,
 * with one it is either null or the stream's own read-ahead cache. Opening a root stream and
 * closing with an error parameter run inside ScalerCall; the other functions raise errors straight
 * to their caller.
 */
#include "fonts/scaler/ScalerStream.h"

#include <algorithm>
#include <cstring>
#include <cstddef>

namespace nKRScaler {

namespace {

// Positions and window ends are kept as int32_t, so no stream may be longer than that type can
// count.
constexpr int64_t kMaxStreamLength = INT32_MAX;

// Every field but the read-ahead cache starts at zero; the cache is filled before use,
// and sub-streams are opened per glyph, so it is not cleared.
InputStream* NewStream(MemoryHandler* handler, void* memory) {
    auto* stream = static_cast<InputStream*>(memory);
    std::memset(stream, 0, offsetof(InputStream, cache));
    // Clearing resumes at fillRemainder, so a field placed between cache and fillRemainder would
    // stay uninitialised.
    std::memset(&stream->fillRemainder, 0, sizeof(InputStream) - offsetof(InputStream, fillRemainder));
    stream->handler = handler;
    return stream;
}

void CheckLength(MemoryHandler* handler, int64_t length) {
    if (length < 0 || length > kMaxStreamLength)
        RaiseScalerError(handler, kErrBadFontData, "stream length %lld is outside 0..%lld",
                         static_cast<long long>(length), static_cast<long long>(kMaxStreamLength));
}

void CallRead(InputStream* stream, void* destination, int32_t offset, int32_t length) {
    // The callback reports failure with a negative result. The offset it gets is absolute, not
    // relative to a sub-stream's base.
    if (stream->readFunction(stream->user, destination, offset, length) < 0)
        RaiseScalerError(stream->handler, kErrReadFailed, "reading %d bytes at offset %d failed",
                         length, offset);
}

// Checks that size bytes at the position lie inside the window.
void CheckRead(InputStream* stream, int32_t size) {
    // Held in 64 bits so that adding size near the top of the int32_t range cannot wrap and slip
    // past the end test.
    const int64_t p = stream->position;
    if (p < stream->base || p + size > stream->end)
        RaiseScalerError(stream->handler, kErrBadFontData,
                         "read of %d bytes at offset %lld passes the stream window %d..%d", size,
                         static_cast<long long>(p), stream->base, stream->end);
}

// Reads size (at most 4) bytes at the position into out and advances.
void ReadSmall(InputStream* stream, uint8_t* out, int32_t size) {
    CheckRead(stream, size);
    const int32_t p = stream->position;
    if (!stream->readFunction) {
        std::memcpy(out, stream->data + p, size_t(size));
    } else if (stream->data) {
        // The cache serves the read only if it holds all of it. With cacheStart 100 and 8 cached
        // bytes, 4 bytes at 104 fit, while 4 bytes at 106 would need 10 and force a refill from
        // 106.
        if (p < stream->cacheStart || int64_t(stream->cachedBytes) < int64_t(p) - stream->cacheStart + size) {
            RefillStreamCache(stream);
            if (stream->cachedBytes < size)
                RaiseScalerError(stream->handler, kErrBadFontData, "read of %d bytes at offset %d passes the data",
                                 size, p);
        }
        std::memcpy(out, stream->data + (p - stream->cacheStart), size_t(size));
    } else {
        CallRead(stream, size == 1 ? &stream->oneByte : out, p, size);
        if (size == 1) out[0] = stream->oneByte;
    }
    stream->position = p + size;
}

}  // namespace

InputStream* OpenMemoryStream(MemoryHandler* handler, const void* data, int64_t length, int32_t* error) {
    return ScalerCall(handler, error, static_cast<InputStream*>(nullptr), [&] {
        CheckLength(handler, length);
        InputStream* stream = NewStream(handler, ScalerAlloc(handler, sizeof(InputStream)));
        // The bytes are borrowed, not copied, and closing this stream does not free them, so they
        // must outlive it and its sub-streams.
        stream->data = static_cast<const uint8_t*>(data);
        stream->end = int32_t(length);
        stream->kind = kStreamMemory;
        return stream;
    });
}

InputStream* OpenCallbackStream(MemoryHandler* handler, void* user, ScalerReadFunction read,
                                int64_t length, int32_t* error) {
    return ScalerCall(handler, error, static_cast<InputStream*>(nullptr), [&] {
        CheckLength(handler, length);
        InputStream* stream = NewStream(handler, ScalerAlloc(handler, sizeof(InputStream)));
        // With data left null there is no cache, so each small read makes one callback.
        stream->readFunction = read;
        stream->user = user;
        stream->end = int32_t(length);
        stream->kind = kStreamCallback;
        return stream;
    });
}

InputStream* OpenSubStream(MemoryHandler* handler, InputStream* parent, int64_t offset, int64_t length,
                           bool useCachedBuffer) {
    // The offset counts from the parent's base, not its position: a parent window of 1000..5000
    // with offset 200 and length 300 gives 1200..1500.
    const int64_t base = int64_t(parent->base) + offset;
    if (offset < 0 || length < 0 || base + length > parent->end)
        RaiseScalerError(handler, kErrBadFontData,
                         "sub-stream of %lld bytes at offset %lld passes its parent's %d bytes",
                         static_cast<long long>(length), static_cast<long long>(offset),
                         StreamLength(parent));
    void* memory = useCachedBuffer ? TakeCachedBuffer(handler, sizeof(InputStream), kCachedSubStream)
                                   : ScalerAlloc(handler, sizeof(InputStream));
    InputStream* stream = NewStream(handler, memory);
    // A callback parent's data may point into that parent's own cache, so it is not inherited;
    // FillStreamCache below sets this stream's own. Memory is shared, and the parent's must stay
    // alive.
    stream->data = parent->readFunction ? nullptr : parent->data;
    stream->readFunction = parent->readFunction;
    stream->user = parent->user;
    stream->base = int32_t(base);
    stream->position = int32_t(base);
    stream->end = int32_t(base + length);
    stream->kind = kStreamSub;
    FillStreamCache(stream, int32_t(length));
    return stream;
}

void CloseStream(InputStream* stream) {
    if (!stream) return;
    MemoryHandler* handler = stream->handler;
    // Only a block loaded by StreamData belongs to the stream.
    if (stream->kind == kStreamLoadedWhole) ScalerFree(handler, const_cast<uint8_t*>(stream->data));
    // Done whatever the kind, because StreamData replaces kStreamSub with kStreamLoadedWhole.
    ReleaseBufferOrBlock(handler, stream, kCachedSubStream);
}

void CloseStream(InputStream* stream, int32_t* error) {
    // A null stream has no handler to run the call with, and counts as success.
    if (!stream) {
        *error = 0;
        return;
    }
    MemoryHandler* handler = stream->handler;
    ScalerCallVoid(handler, error, [&] { CloseStream(stream); });
}

uint8_t ReadU8Checked(InputStream* stream) {
    uint8_t b[1];
    ReadSmall(stream, b, 1);
    return b[0];
}

uint16_t ReadU16Checked(InputStream* stream) {
    uint8_t b[2];
    ReadSmall(stream, b, 2);
    return uint16_t((b[0] << 8) | b[1]);
}

uint32_t ReadU32Checked(InputStream* stream) {
    uint8_t b[4];
    ReadSmall(stream, b, 4);
    // The cast comes before the shift because a top byte of 0x80 or more would overflow a signed
    // int.
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

// Bytes past the end read as zero; only a start already past the end is an error.
void ReadBytes(InputStream* stream, void* destination, int64_t count) {
    if (count <= 0) return;
    auto* out = static_cast<uint8_t*>(destination);
    const int64_t p = stream->position;
    // With position 90, end 100 and count 16, ten bytes are read, the last six are zeroed and the
    // position stops at 100. Starting exactly at the end zeroes the whole destination.
    if (p + count > stream->end) {
        if (p > stream->end)
            RaiseScalerError(stream->handler, kErrBadFontData,
                             "read of %lld bytes starts at offset %lld, past the stream end %d",
                             static_cast<long long>(count), static_cast<long long>(p), stream->end);
        const int64_t available = stream->end - p;
        std::memset(out + available, 0, size_t(count - available));
        count = available;
    }
    if (p < stream->base)
        RaiseScalerError(stream->handler, kErrBadFontData,
                         "read at offset %lld starts before the stream start %d",
                         static_cast<long long>(p), stream->base);
    if (count == 0) return;
    // Goes around the cache, which stays usable because it is keyed by absolute offset.
    if (stream->readFunction)
        CallRead(stream, out, int32_t(p), int32_t(count));
    else
        std::memcpy(out, stream->data + p, size_t(count));
    stream->position = int32_t(p + count);
}

uint32_t ReadVarUInt(InputStream* stream) {
    uint32_t value = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = ReadU8(stream);
        if (shift > 28)
            RaiseScalerError(stream->handler, kErrBadFontData, "variable-length number longer than 5 bytes");
        // Low groups come first: E5 8E 26 gives 101 + (14 << 7) + (38 << 14) = 624485.
        value |= uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
    }
}

void SeekStream(InputStream* stream, int64_t offset) {
    const int64_t p = int64_t(stream->base) + offset;
    // Seeking to the end itself is allowed; a later small read there fails.
    if (offset < 0 || p > stream->end)
        RaiseScalerError(stream->handler, kErrBadFontData, "seek to offset %lld outside the stream's %d bytes",
                         static_cast<long long>(offset), StreamLength(stream));
    stream->position = int32_t(p);
    if (p < stream->cacheStart) stream->cachedBytes = 0;
}

void RewindStream(InputStream* stream) { SeekStream(stream, 0); }

// A negative count moves back, and SeekStream rejects a result before the base.
void SkipStream(InputStream* stream, int64_t count) { SeekStream(stream, int64_t(TellStream(stream)) + count); }

const uint8_t* StreamData(InputStream* stream) {
    if (stream->readFunction) {
        // Loads from offset 0 rather than base, so absolute positions still index the block.
        // Clearing readFunction then turns this into a memory stream, and a second call returns
        // the same pointer, valid until the stream is closed.
        auto* whole = static_cast<uint8_t*>(ScalerAlloc(stream->handler, stream->end));
        CallRead(stream, whole, 0, stream->end);
        stream->data = whole;
        stream->readFunction = nullptr;
        stream->cachedBytes = 0;
        stream->kind = kStreamLoadedWhole;
    }
    return stream->data + stream->base;
}

void FillStreamCache(InputStream* stream, int32_t count) {
    if (!stream->readFunction) return;
    const int32_t m = std::max(0, std::min(count, kStreamCacheSize));
    stream->fillRemainder = count - m;
    // Set even when nothing is loaded: a non-null data beside a callback sends ReadSmall to the
    // cache, where zero cached bytes trigger a refill.
    stream->data = stream->cache;
    if (m > 0) CallRead(stream, stream->cache, stream->position, m);
    stream->cachedBytes = m;
    stream->cacheStart = stream->position;
}

void RefillStreamCache(InputStream* stream) {
    const int32_t d = stream->end - stream->position;
    // Asks for what the last fill left over, but at least 8 bytes, enough for the largest small
    // read, and never past the end. With 500 bytes left, a remainder of 0 asks for 8 and one of
    // 300 for 300; with 5 left, either asks for 5.
    FillStreamCache(stream, std::min(d, std::max(std::min(d, 8), stream->fillRemainder)));
}

}  // namespace nKRScaler
