#include "properties/KRPropertySetValueReaders.h"

#include <cstring>

bool cKRPropertySetStreamReader::ReadCountedBytes(const char* field, std::string& scratch, std::string_view& out) {
    if (!mReader.ReadCountedBytes(field, scratch)) return false;
    out = scratch;
    return true;
}

// The stream value reader's words for a read past the end of a stream that knows its length.
bool cKRPropertySetBytesReader::Fail(const char* field, uint64_t wanted) {
    mProblem.Sprintf("%s: %llu bytes needed, %llu left", field, static_cast<unsigned long long>(wanted),
                     static_cast<unsigned long long>(Left()));
    return false;
}

uint64_t cKRPropertySetBytesReader::TakeNumber(uint32_t count, bool littleEndian) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = littleEndian ? i : count - 1 - i;
        value |= uint64_t(mData[mAt + at]) << (8 * i);
    }
    mAt += count;
    return value;
}

bool cKRPropertySetBytesReader::ReadUint8(const char* field, uint8_t& value) {
    if (Left() < 1) return Fail(field, 1);
    value = uint8_t(TakeNumber(1, mLittleEndian));
    return true;
}

bool cKRPropertySetBytesReader::ReadUint16(const char* field, uint16_t& value) {
    if (Left() < 2) return Fail(field, 2);
    value = uint16_t(TakeNumber(2, mLittleEndian));
    return true;
}

bool cKRPropertySetBytesReader::ReadUint32(const char* field, uint32_t& value) {
    if (Left() < 4) return Fail(field, 4);
    value = uint32_t(TakeNumber(4, mLittleEndian));
    return true;
}

bool cKRPropertySetBytesReader::ReadFloat(const char* field, float& value) {
    if (Left() < 4) return Fail(field, 4);
    // Streams read floats little-endian whatever their byte order.
    const auto bits = uint32_t(TakeNumber(4, true));
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool cKRPropertySetBytesReader::ReadCountedBytes(const char* field, std::string&, std::string_view& out) {
    uint32_t count = 0;
    if (!ReadUint32(field, count)) return false;
    if (count > Left()) return Fail(field, count);
    out = std::string_view(reinterpret_cast<const char*>(mData + mAt), count);
    mAt += count;
    return true;
}

bool cKRPropertySetBytesReader::CheckCount(const char* field, uint64_t count, uint64_t unitBytes) {
    if (unitBytes == 0 || count <= Left() / unitBytes) return true;
    mProblem.Sprintf("%s %llu needs at least %llu bytes each, %llu left", field, static_cast<unsigned long long>(count),
                     static_cast<unsigned long long>(unitBytes), static_cast<unsigned long long>(Left()));
    return false;
}
