#pragma once
#include "imagecodecs/ImageCodec.h"

#include <cstddef>
#include <cstdint>

// What the file codecs share beyond the table: whole reads and writes through the stream
// callbacks, the one size rule for headers that come from strangers, logged refusals, and
// the records every codec fills the same way.

// Logs the reason under the codecs' log group; always false, so a check can return it.
bool CodecRefuse(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The whole count or failure: a short read or write is a failure, never a success.
bool StreamReadAll(cIKRFile* stream, void* buffer, size_t count);
bool StreamWriteAll(cIKRFile* stream, const void* buffer, size_t count);

// A header's picture size before anything is allocated: at least 1 x 1, at most the
// pixel limit, and the bytes of one picture at the given bits per pixel within the limit
// of 32-bit pixels. The codec name goes into the logged reason.
bool CodecSizeAcceptable(const char* codec, int64_t width, int64_t height, uint32_t bitsPerPixel);

// Bytes of the stream from the offset to its end; 0 when the offset lies at or past it.
uint64_t StreamBytesFrom(cIKRFile* stream, uint64_t offset);

// A picture its data can hold, checked before anything is sized by the header: the bytes
// the picture needs at least (its rows, or the fewest compressed bytes that can yield it)
// against the bytes the file holds. The codec name and what the bytes are go into the
// logged reason.
bool CodecDataAcceptable(const char* codec, const char* data, int64_t width, int64_t height, uint64_t needed,
                         uint64_t available);

// Bytes of a stream read ahead in blocks, for decoders that take one or two bytes at a
// time (run-length data).
class cCodecByteReader {
public:
    explicit cCodecByteReader(cIKRFile* stream) : mStream(stream) {}
    // The next byte; false at the end of the stream or on a failed read.
    bool Get(uint8_t* byte) {
        if (mAt == mEnd && !Refill()) return false;
        *byte = mBuffer[mAt++];
        return true;
    }
    // The next count bytes, all of them or false.
    bool Read(uint8_t* out, size_t count);

private:
    bool Refill();

    cIKRFile* mStream;
    uint8_t mBuffer[4096];
    size_t mAt = 0;
    size_t mEnd = 0;
};

// A cleared handle with the codec's code, one image and the stream; null without memory.
CodecHandle* NewCodecHandle(uint32_t code, cIKRFile* stream);
// A cleared info with the codec's code, the record size and the interface version.
ImageInfo* NewImageInfo(uint32_t code);

// The pitch-spaced row y of caller memory.
inline uint8_t* CallerRow(uint8_t* pixels, int32_t pitch, int64_t y) { return pixels + intptr_t(y) * pitch; }
inline const uint8_t* CallerRow(const uint8_t* pixels, int32_t pitch, int64_t y) {
    return pixels + intptr_t(y) * pitch;
}

inline void StoreLE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
