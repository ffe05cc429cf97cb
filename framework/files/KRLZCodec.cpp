/*
 * Wraps the free KRLZ functions as a codec object working on whole records: a 4-byte little-endian
 * total size, then the packed stream. Compress packs behind the space kept for that prefix and
 * fills it in last; Decompress skips the prefix and unpacks the rest. The size queries and
 * IsCompressed read only header bytes, so they can run before a buffer is allocated. The fast flag
 * is the only state, and it affects packing alone.
 */
#include "framework/files/KRLZ.h"
#include "framework/files/KRByteOrder.h"

#include "framework/text/KRString.h"

namespace {

// Offset of the uncompressed size inside a packed stream, by its magic.
uint32_t SizeFieldOffset(const uint8_t* packed) { return (packed[0] & 1) ? 5 : 2; }

}  // namespace

bool cKRLZCodec::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRLZCodec::kIID && iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRLZCodec>(this, out);
}

bool cKRLZCodec::Compress(const void* source, uint32_t sourceLength, void* destination,
                          uint32_t& destinationLength) {
    destinationLength = 0;
    if (!destination || (!source && sourceLength != 0)) return false;
    // A record's 3-byte size field cannot describe more; refuse rather than write a
    // record that would decode to something else.
    if (sourceLength > kKRLZMaxUncompressedSize) return false;
    static const uint8_t kEmpty = 0;
    // An empty input may come with a null source; it still makes a full record of 10 bytes: prefix
    // 4, header 5, end command 1.
    const uint8_t* input = source ? static_cast<const uint8_t*>(source) : &kEmpty;
    uint8_t* record = static_cast<uint8_t*>(destination);
    const int32_t packed = KRLZPack(input, sourceLength, record + kKRLZRecordPrefixSize, mFastMode);
    if (packed < 0) return false;
    const uint32_t total = uint32_t(packed) + kKRLZRecordPrefixSize;
    // The total counts its own 4 bytes and is known only after packing; 300 is stored as 2C 01 00
    // 00.
    for (int i = 0; i < 4; ++i) record[i] = uint8_t(total >> (8 * i));
    destinationLength = total;
    return true;
}

bool cKRLZCodec::Decompress(const void* record, uint32_t recordLength, void* destination,
                            uint32_t capacity, uint32_t& size) {
    // The bound is recordLength, not the stored total. On failure size keeps its old value, though
    // destination may be partly written.
    if (!record || recordLength < kKRLZRecordPrefixSize + kKRLZPackedHeaderSize) return false;
    if (!destination && capacity != 0) return false;
    static uint8_t emptyOutput;
    uint8_t* out = destination ? static_cast<uint8_t*>(destination) : &emptyOutput;
    const int32_t result = KRLZUnpack(static_cast<const uint8_t*>(record) + kKRLZRecordPrefixSize,
                                      recordLength - kKRLZRecordPrefixSize, nullptr, out, capacity);
    if (result < 0) return false;
    size = uint32_t(result);
    return true;
}

// The product wraps for lengths above 286,331,153, far beyond what Compress accepts.
uint32_t cKRLZCodec::GetMaxCompressedSize(uint32_t length) { return length * 15 / 10 + 1024; }

uint32_t cKRLZCodec::GetCompressedSize(const void* record, uint32_t recordLength) {
    if (!record || recordLength < 4) return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    return KRReadLE32(bytes);
}

uint32_t cKRLZCodec::GetUncompressedSize(const void* record, uint32_t recordLength) {
    // The first magic byte must be present before it can pick the field's offset.
    if (!record || recordLength < kKRLZRecordPrefixSize + 1) return 0;
    const uint8_t* packed = static_cast<const uint8_t*>(record) + kKRLZRecordPrefixSize;
    const uint32_t field = kKRLZRecordPrefixSize + SizeFieldOffset(packed);
    // 10 FB needs 4 + 2 + 3 = 9 bytes, 11 FB needs 12.
    if (uint64_t(field) + 3 > recordLength) return 0;
    return KRReadBigEndian(packed + SizeFieldOffset(packed), 3);
}

void cKRLZCodec::GetVersion(cKRString& version) { version = "0.90"; }

bool cKRLZCodec::IsCompressed(const void* record, uint32_t recordLength) {
    if (!record || recordLength < 7) return false;
    const uint8_t* packed = static_cast<const uint8_t*>(record) + kKRLZRecordPrefixSize;
    if ((packed[0] != 0x10 && packed[0] != 0x11) || packed[1] != 0xFB) return false;
    constexpr uint32_t kLimit = 16777216;
    return GetCompressedSize(record, recordLength) <= kLimit &&
           GetUncompressedSize(record, recordLength) <= kLimit;
}
