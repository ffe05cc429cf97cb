#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Decodes a chunked HTTP body as its bytes arrive: bytes in, body bytes and a state out,
// no socket, so that what a hostile server can send is checked in one place (and fuzzed on
// its own). Chunk sizes are hexadecimal, an extension after the size is ignored, each
// chunk ends with CR LF, and the body ends with a zero-size chunk and the trailer's empty
// line. Size lines, trailers and the whole body each have a limit.
class cBQHTTPChunkDecoder {
public:
    enum class eStatus { kNeedMore, kDone, kFault };
    // Receives body bytes in order; false stops the decoding (a sink that cannot take them).
    using tSink = std::function<bool(const char* data, size_t size)>;

    static constexpr size_t kMaxSizeLineBytes = 1024;
    static constexpr size_t kMaxTrailerBytes = 64 * 1024;

    // maxBodyBytes: the most body bytes the whole message may carry.
    explicit cBQHTTPChunkDecoder(int64_t maxBodyBytes) : mMaxBodyBytes(maxBodyBytes) {}

    // Takes the next bytes of the message. kDone once the trailer ended (later bytes are
    // not body and are left alone); kFault with Fault() set on a protocol fault or when the
    // sink refused; kNeedMore otherwise.
    eStatus Feed(std::string_view bytes, const tSink& sink);

    eStatus Status() const { return mStatus; }
    int64_t BodyBytes() const { return mBodyBytes; }
    // How many bytes to ask the socket for next: the rest of the chunk and its CR LF, at
    // most `most`.
    size_t Wanted(size_t most) const;
    // The fault: field, value and limit, as the log shows them.
    struct sFault {
        std::string field, value, limit;
    };
    const sFault& Fault() const { return mFault; }
    // The fault is the sink's (the body could not be stored), not the server's.
    bool SinkRefused() const { return mSinkRefused; }
    // The fault is a chunk that would take the body past its limit.
    bool OverLimit() const { return mOverLimit; }

private:
    enum class ePart { kSizeLine, kData, kDataEnd, kTrailer };

    // Each consumes from the pending bytes and answers false when it needs more.
    bool SizeLine();
    bool Data(const tSink& sink);
    bool DataEnd();
    bool Trailer();
    void Fail(const char* field, std::string_view value, const char* limit);

    int64_t mMaxBodyBytes;
    int64_t mBodyBytes = 0;
    int64_t mChunkLeft = 0;
    ePart mPart = ePart::kSizeLine;
    eStatus mStatus = eStatus::kNeedMore;
    // Bytes of a size line, a chunk end or the trailer not complete yet, and the chunk data
    // of the current Feed not yet handed on.
    std::string mPending;
    sFault mFault;
    bool mSinkRefused = false;
    bool mOverLimit = false;
};
