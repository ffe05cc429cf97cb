// Decodes arbitrary bytes as a chunked HTTP body, once whole and once in pieces of the
// sizes a socket might deliver: both must end the same way with the same body, and the
// body can never be longer than the bytes that carried it.
//
// Input: the first byte sets the piece size (1 to 256), the rest is the message.
#include "content/net/BQHTTPChunkDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int64_t kLimit = 1 << 20;

struct sDecoded {
    cBQHTTPChunkDecoder::eStatus status;
    std::string body;
};

sDecoded Decode(std::string_view message, size_t piece) {
    cBQHTTPChunkDecoder decoder(kLimit);
    std::string body;
    const auto sink = [&body](const char* data, size_t size) {
        body.append(data, size);
        return true;
    };
    for (size_t at = 0; at < message.size() && decoder.Status() == cBQHTTPChunkDecoder::eStatus::kNeedMore;
         at += piece)
        decoder.Feed(message.substr(at, piece), sink);
    if (decoder.BodyBytes() != int64_t(body.size())) std::abort();
    return {decoder.Status(), body};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = size_t(data[0]) + 1;
    const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);
    const sDecoded whole = Decode(message, message.size() + 1);
    const sDecoded pieces = Decode(message, piece);
    if (whole.body.size() > message.size()) std::abort();
    if (whole.status != pieces.status) std::abort();
    if (whole.status == cBQHTTPChunkDecoder::eStatus::kDone && whole.body != pieces.body) std::abort();
    return 0;
}
