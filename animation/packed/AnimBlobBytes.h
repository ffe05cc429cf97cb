#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

// Little-endian fields of the packed animation blob. Its records are packed (43- and
// 70-byte records, floats at odd offsets), so every field is read and written through
// memcpy of bytes rather than through a typed pointer.
inline uint16_t LoadBlobU16(const uint8_t* at) { return uint16_t(at[0] | (uint32_t(at[1]) << 8)); }

inline uint32_t LoadBlobU32(const uint8_t* at) {
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

inline float LoadBlobF32(const uint8_t* at) {
    const uint32_t bits = LoadBlobU32(at);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline void StoreBlobU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// The same fields appended to a blob being built.
inline void AppendBlobU8(std::vector<uint8_t>& out, uint32_t value) { out.push_back(uint8_t(value)); }

inline void AppendBlobU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void AppendBlobU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

inline void AppendBlobF32(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    AppendBlobU32(out, bits);
}
