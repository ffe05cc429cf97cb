/*
 * Moves whole blocks between codecs and the stream callbacks, checks a header's declared size
 * before memory is spent on it, and starts the records codecs hand out. Both acceptance checks
 * pass in silence or log a reason through CodecRefuse and return its false. The byte reader
 * fetches ahead, so the stream's position can lie past the bytes already handed out; reading the
 * stream directly in between would skip data.
 */
#include "imagecodecs/codecs/CodecSupport.h"

#include "imagecodecs/ImageRefusal.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kLogGroup = "ImageCodec";
// The stream callbacks count in signed 32 bits; larger transfers go in pieces.
constexpr size_t kStreamPiece = size_t(1) << 30;

}  // namespace

bool CodecRefuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ImageRefuseV(kLogGroup, format, args);
    va_end(args);
    return false;
}

bool StreamReadAll(cIKRFile* stream, void* buffer, size_t count) {
    auto* at = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const size_t piece = count < kStreamPiece ? count : kStreamPiece;
        // A request of 2.5 GiB goes as 1, 1 and 0.5 GiB, so the casts below cannot overflow.
        if (StreamRead(stream, at, int32_t(piece)) != int32_t(piece)) return false;
        at += piece;
        count -= piece;
    }
    return true;
}

bool StreamWriteAll(cIKRFile* stream, const void* buffer, size_t count) {
    auto* at = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const size_t piece = count < kStreamPiece ? count : kStreamPiece;
        // Pieces written before a failure stay in the stream; nothing is rolled back.
        if (StreamWrite(stream, at, int32_t(piece)) != int32_t(piece)) return false;
        at += piece;
        count -= piece;
    }
    return true;
}

bool CodecSizeAcceptable(const char* codec, int64_t width, int64_t height, uint32_t bitsPerPixel) {
    if (width < 1 || height < 1)
        return CodecRefuse("%s image of %lld x %lld pixels: both sides must be at least 1", codec,
                           static_cast<long long>(width), static_cast<long long>(height));
    const uint64_t pixels = uint64_t(width) * uint64_t(height);  // each side below 2^32: no wrap
    // The pixel test comes first to bound the product after it. At 64 bits a pixel takes 8 bytes,
    // so only half the pixel limit passes.
    if (pixels > kImageMaxPixels || pixels * bitsPerPixel / 8 > kImageMaxPixels * 4)
        return CodecRefuse("%s image of %lld x %lld pixels at %u bits is above the limit of %llu pixels", codec,
                           static_cast<long long>(width), static_cast<long long>(height), bitsPerPixel,
                           static_cast<unsigned long long>(kImageMaxPixels));
    return true;
}

uint64_t StreamBytesFrom(cIKRFile* stream, uint64_t offset) {
    const int64_t length = StreamLength(stream);
    // Comparing before subtracting keeps the unsigned difference from wrapping; a negative length
    // counts as empty.
    return length > 0 && uint64_t(length) > offset ? uint64_t(length) - offset : 0;
}

bool CodecDataAcceptable(const char* codec, const char* data, int64_t width, int64_t height, uint64_t needed,
                         uint64_t available) {
    if (needed <= available) return true;
    return CodecRefuse("%s image of %lld x %lld pixels needs at least %llu bytes of %s; the file holds %llu", codec,
                       static_cast<long long>(width), static_cast<long long>(height),
                       static_cast<unsigned long long>(needed), data, static_cast<unsigned long long>(available));
}

// Overwrites the buffer, so call it only once mAt has reached mEnd. A failed read leaves both at
// 0, and the next request tries the stream again.
bool cCodecByteReader::Refill() {
    const int32_t got = StreamRead(mStream, mBuffer, int32_t(sizeof mBuffer));
    mAt = 0;
    mEnd = got > 0 ? size_t(got) : 0;
    return mEnd > 0;
}

bool cCodecByteReader::Read(uint8_t* out, size_t count) {
    while (count > 0) {
        // A request may span blocks: 5000 bytes from an empty buffer can take 4096, then 904. On
        // failure, bytes already copied stay consumed.
        if (mAt == mEnd && !Refill()) return false;
        const size_t take = std::min(count, mEnd - mAt);
        std::memcpy(out, mBuffer + mAt, take);
        mAt += take;
        out += take;
        count -= take;
    }
    return true;
}

CodecHandle* NewCodecHandle(uint32_t code, cIKRFile* stream) {
    // Fields not set below stay zero, codecPrivate included.
    auto* handle = CodecAllocCleared<CodecHandle>();
    if (!handle) return nullptr;
    handle->code = code;
    handle->recordSize = kCodecHandleSize;
    handle->imageCount = 1;
    handle->stream = stream;
    return handle;
}

ImageInfo* NewImageInfo(uint32_t code) {
    auto* info = CodecAllocCleared<ImageInfo>();
    if (!info) return nullptr;
    info->code = code;
    info->recordSize = kImageInfoSize;
    info->version = kCodecInterfaceVersion;
    return info;
}
