/*
 * Turns a chunked body into plain bytes with a small state machine. Feed appends the new bytes to
 * mPending and runs the step for the current part until a step cannot go on or the status changes.
 * The parts cycle through size line, data and chunk end, until a size of zero leads to the
 * trailer. Steps that move on erase what they used from the front of mPending, so the next one
 * starts at index 0. Done and fault are final.
 */
#include "content/net/BQHTTPChunkDecoder.h"

#include <algorithm>

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTrailerEnd = "\r\n\r\n";
constexpr size_t kShownValueBytes = 40;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character IsHexDigit has accepted; whatever passes both tests is taken as A to F.
int64_t HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// How long the text before the terminator is, or at least will be when the terminator is
// not there yet: the pending bytes may end with the terminator's first bytes. The limits
// then hold wherever the socket cut the bytes.
size_t LengthBefore(const std::string& pending, std::string_view terminator, size_t found) {
    if (found != std::string::npos) return found;
    // With the 1024-byte limit, 1025 pending bytes without a line end count as 1024, since the
    // last may be the CR. At 1026 the line is surely too long.
    const size_t partial = terminator.size() - 1;
    return pending.size() > partial ? pending.size() - partial : 0;
}

}  // namespace

cBQHTTPChunkDecoder::eStatus cBQHTTPChunkDecoder::Feed(std::string_view bytes, const tSink& sink) {
    // Bytes fed after the end or a fault are dropped, not stored.
    if (mStatus != eStatus::kNeedMore) return mStatus;
    mPending.append(bytes);
    for (;;) {
        bool progressed = false;
        switch (mPart) {
            case ePart::kSizeLine: progressed = SizeLine(); break;
            case ePart::kData: progressed = Data(sink); break;
            case ePart::kDataEnd: progressed = DataEnd(); break;
            case ePart::kTrailer: progressed = Trailer(); break;
        }
        if (mStatus != eStatus::kNeedMore || !progressed) return mStatus;
    }
}

size_t cBQHTTPChunkDecoder::Wanted(size_t most) const {
    if (mPart != ePart::kData) return most;
    // With 10 bytes left in the chunk this asks for 12, so the read stops at the chunk's end.
    return size_t(std::min<int64_t>(mChunkLeft + int64_t(kLineEnd.size()), int64_t(most)));
}

bool cBQHTTPChunkDecoder::SizeLine() {
    const size_t lineEnd = mPending.find(kLineEnd);
    if (LengthBefore(mPending, kLineEnd, lineEnd) > kMaxSizeLineBytes) {
        Fail("chunk size line", mPending, "longer than 1024 bytes");
        return false;
    }
    if (lineEnd == std::string::npos) return false;
    if (lineEnd == 0 || !IsHexDigit(mPending[0])) {
        Fail("chunk size", std::string_view(mPending).substr(0, lineEnd), "must start with a hexadecimal digit");
        return false;
    }
    int64_t size = 0;
    // Stops at the first other character: "1A;x=y" gives 1 * 16 + 10 = 26.
    for (size_t i = 0; i < lineEnd && IsHexDigit(mPending[i]); ++i) {
        size = size * 16 + HexValue(mPending[i]);
        // Tested after each digit, so a long run of digits is cut off early. With a limit of 100
        // and 90 bytes delivered, "B" (11) is refused.
        if (size > mMaxBodyBytes - mBodyBytes) {
            mOverLimit = true;
            Fail("chunk size", std::string_view(mPending).substr(0, lineEnd),
                 ("at most " + std::to_string(mMaxBodyBytes) + " bytes in all").c_str());
            return false;
        }
    }
    if (size == 0) {
        // The last chunk: its line end is the trailer's first, so an empty trailer is the
        // CR LF CR LF the trailer part looks for.
        mPending.erase(0, lineEnd);
        mPart = ePart::kTrailer;
    } else {
        mPending.erase(0, lineEnd + kLineEnd.size());
        mChunkLeft = size;
        mPart = ePart::kData;
    }
    return true;
}

bool cBQHTTPChunkDecoder::Data(const tSink& sink) {
    if (mPending.empty()) return false;
    // Pending bytes may reach past this chunk. If 6 of 10 have arrived, 6 are handed on and
    // mChunkLeft becomes 4.
    const size_t take = size_t(std::min<int64_t>(mChunkLeft, int64_t(mPending.size())));
    // The sink runs before the counters move, so refused bytes are not counted in BodyBytes.
    if (!sink(mPending.data(), take)) {
        mSinkRefused = true;
        Fail("chunk data", "", "the body could not be stored");
        return false;
    }
    mPending.erase(0, take);
    mBodyBytes += int64_t(take);
    mChunkLeft -= int64_t(take);
    if (mChunkLeft == 0) mPart = ePart::kDataEnd;
    return true;
}

bool cBQHTTPChunkDecoder::DataEnd() {
    // A lone CR waits for the next Feed.
    if (mPending.size() < kLineEnd.size()) return false;
    if (mPending.compare(0, kLineEnd.size(), kLineEnd) != 0) {
        Fail("chunk end", std::string_view(mPending).substr(0, kLineEnd.size()), "must be CR LF");
        return false;
    }
    mPending.erase(0, kLineEnd.size());
    mPart = ePart::kSizeLine;
    return true;
}

bool cBQHTTPChunkDecoder::Trailer() {
    // The line end kept by SizeLine makes an empty trailer match at index 0. Trailer lines are
    // skipped unread.
    const size_t end = mPending.find(kTrailerEnd);
    if (LengthBefore(mPending, kTrailerEnd, end) > kMaxTrailerBytes)
        Fail("chunk trailer", mPending, "longer than 65536 bytes");
    else if (end != std::string::npos)
        mStatus = eStatus::kDone;
    // No part follows, so Feed's loop ends here either way; the status tells done from waiting.
    return false;
}

void cBQHTTPChunkDecoder::Fail(const char* field, std::string_view value, const char* limit) {
    // Copies at most 40 bytes, which keeps the fault text short however long the input was.
    mFault = {field, std::string(value.substr(0, kShownValueBytes)), limit};
    mStatus = eStatus::kFault;
}
