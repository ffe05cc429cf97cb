// Feeds arbitrary bytes to the LZ decoder as a compressed record, and round-trips them
// through the compressor in both modes. Decoding must fail cleanly or produce exactly the
// header's size; a round trip must give the input back.
#include "FuzzOptions.h"
#include "framework/files/KRLZ.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Keeps one run's output buffer small enough for the fuzzer's memory limit.
constexpr uint32_t kMaxCapacity = 1u << 20;

void DecodeAsRecord(const uint8_t* data, size_t size) {
    cKRLZCodec codec;
    const uint32_t length = uint32_t(size);
    uint32_t capacity = codec.GetUncompressedSize(data, length);
    if (capacity > kMaxCapacity) capacity = kMaxCapacity;
    std::vector<uint8_t> out(capacity);
    uint32_t produced = 0;
    if (codec.Decompress(data, length, out.data(), capacity, produced)) {
        if (produced != codec.GetUncompressedSize(data, length)) std::abort();
    }
}

void DecodeAsPackedStream(const uint8_t* data, size_t size) {
    // A capacity a little short of and a little past the header's size.
    if (size < 1) return;
    const size_t sizeField = (data[0] & 1) ? 5 : 2;
    const uint32_t header = size >= sizeField + 3 ? KRReadBigEndian(data + sizeField, 3) : 0;
    for (uint32_t capacity : {header > 0 ? header - 1 : 0u, header + 7}) {
        if (capacity > kMaxCapacity) continue;
        std::vector<uint8_t> out(capacity);
        uint32_t consumed = 0;
        const int32_t result = KRLZUnpack(data, uint32_t(size), &consumed, out.data(), capacity);
        if (result >= 0 && (uint32_t(result) > capacity || consumed > size)) std::abort();
    }
}

// The long header forms of image files: the size field is 3 or 4 bytes wide.
void DecodeAsLongStream(const uint8_t* data, size_t size) {
    uint32_t header = 0;
    uint32_t stated = 0;
    if (!KRLZReadLongHeader(data, uint32_t(size), &header, &stated) || stated > kMaxCapacity) return;
    std::vector<uint8_t> out(stated);
    uint32_t consumed = 0;
    const int32_t result = KRLZUnpackLong(data, uint32_t(size), &consumed, out.data(), stated);
    if (result >= 0 && (uint32_t(result) != stated || consumed > size)) std::abort();
}

void RoundTrip(const uint8_t* data, size_t size) {
    if (size > kKRLZMaxUncompressedSize) return;
    for (bool fast : {false, true}) {
        cKRLZCodec codec;
        codec.SetFastMode(fast);
        std::vector<uint8_t> record(codec.GetMaxCompressedSize(uint32_t(size)));
        uint32_t length = 0;
        if (!codec.Compress(data, uint32_t(size), record.data(), length)) std::abort();
        std::vector<uint8_t> back(size);
        uint32_t produced = 0;
        if (!codec.Decompress(record.data(), length, back.data(), uint32_t(size), produced)) std::abort();
        if (produced != size || (size > 0 && std::memcmp(back.data(), data, size) != 0)) std::abort();
    }
}

}  // namespace

// Records of up to 128 KiB: long enough for every match form and window distance.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 17); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    DecodeAsRecord(data, size);
    DecodeAsPackedStream(data, size);
    DecodeAsLongStream(data, size);
    RoundTrip(data, size);
    return 0;
}
