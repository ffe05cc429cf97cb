/*
 * Decodes a length-prefixed string, checking the bytes left before each read.
 */
#include "geometry/builders/RecordString.h"

#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <cstdint>

namespace {

constexpr int kMaxCountBytes = 5;
constexpr uint8_t kMoreBit = 0x80;
constexpr uint8_t kValueBits = 0x7f;
constexpr int kBitsPerGroup = 7;

}  // namespace

bool ReadRecordString(cIKRPersistInputSerializer* serializer, std::string& out) {
    uint64_t count = 0;
    for (int i = 0;; ++i) {
        if (i == kMaxCountBytes || serializer->GetBytesLeft() < 1) return false;
        const uint8_t byte = serializer->ReadUint8();
        // Bytes 0x85 0x01 give 5 | (1 << 7) = 133. Five groups carry 35 bits, hence the 64-bit
        // total.
        count |= uint64_t(byte & kValueBits) << (kBitsPerGroup * i);
        if (!(byte & kMoreBit)) break;
    }
    // Checked before the resize, so the allocation never exceeds the bytes left.
    if (count > serializer->GetBytesLeft()) return false;
    out.resize(size_t(count));
    return count == 0 || serializer->ReadUint8Array(reinterpret_cast<uint8_t*>(out.data()), uint32_t(count));
}
