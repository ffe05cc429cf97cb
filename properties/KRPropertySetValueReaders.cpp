/*
 * Supplies the longer reads of the two value sources. The stream source passes calls to its inner
 * reader, while the memory source checks the bytes left before it moves its position, and records
 * a problem when they run short.
 */
#include "properties/KRPropertySetValueReaders.h"

#include <cstring>

bool cKRPropertySetStreamReader::ReadCountedBytes(const char* field, std::string& scratch, std::string_view& out) {
    if (!mReader.ReadCountedBytes(field, scratch)) return false;
    // The view is good only until scratch is next changed.
    out = scratch;
    return true;
}

// The stream value reader's words for a read past the end of a stream that knows its length.
bool cKRPropertySetBytesReader::Fail(const char* field, uint64_t wanted) {
    mProblem.Sprintf("%s: %llu bytes needed, %llu left", field, static_cast<unsigned long long>(wanted),
                     static_cast<unsigned long long>(Left()));
    return false;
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
    // Checked before the view is made, so it never reaches past the data.
    if (count > Left()) return Fail(field, count);
    out = std::string_view(reinterpret_cast<const char*>(mData + mAt), count);
    mAt += count;
    return true;
}

bool cKRPropertySetBytesReader::CheckCount(const char* field, uint64_t count, uint64_t unitBytes) {
    // Dividing avoids an overflowing product: with 10 bytes left and units of 4, a count of 2
    // passes and 3 fails.
    if (unitBytes == 0 || count <= Left() / unitBytes) return true;
    mProblem.Sprintf("%s %llu needs at least %llu bytes each, %llu left", field, static_cast<unsigned long long>(count),
                     static_cast<unsigned long long>(unitBytes), static_cast<unsigned long long>(Left()));
    return false;
}
