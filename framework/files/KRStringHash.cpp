/*
 * Computes the 32-bit and 24-bit CRCs and the multiply-by-33 hash of names. The tables are
 * constants made by the compiler: a byte table per polynomial, then slices derived from it that
 * let several bytes be folded at once. The string functions measure the text and pass it to the
 * counted ones, which pick the exact or the lower-casing path. Slices and byte-wise loops must
 * agree, because a run's tail goes through the byte-wise loop.
 */
#include "framework/files/KRStringHash.h"
#include "platform/AsciiCase.h"

#include <array>
#include <cstring>

namespace {

// Built at compile time, so no thread ever sees them half made.
constexpr std::array<uint32_t, 256> MakeTable32() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i << 24;
        // Entry 1 shows the step: 0x01000000 reaches 0x80000000 after seven shifts, and the eighth
        // pushes the bit out and leaves 0x04C11DB7.
        for (int bit = 0; bit < 8; ++bit) value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> MakeTable24() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i << 16;
        for (int bit = 0; bit < 8; ++bit) {
            value <<= 1;
            // The constant includes bit 24, so the XOR also clears the bit just shifted out and
            // the value stays within 24 bits. Entry 1 becomes 0x864CFB.
            if (value & 0x1000000u) value ^= 0x1864CFBu;
        }
        table[i] = value;
    }
    return table;
}

// Slice tables of a CRC whose register is that many bits wide: entry [k][b] is the
// contribution of byte b followed by k zero bytes, so that N bytes fold in one step.
template <size_t N>
constexpr std::array<std::array<uint32_t, 256>, N> MakeSlices(const std::array<uint32_t, 256>& table, int bits) {
    // Shifting a 32-bit one by 32 is undefined, so the full width gets its mask directly.
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    std::array<std::array<uint32_t, 256>, N> slices{};
    slices[0] = table;
    for (size_t k = 1; k < N; ++k)
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t previous = slices[k - 1][b];
            // Runs one more zero byte through the register, so row k needs row k - 1 finished
            // first.
            slices[k][b] = ((previous << 8) & mask) ^ table[previous >> (bits - 8)];
        }
    return slices;
}

// Sixteen bytes a step for the 32-bit CRC; three (its register's width) for the 24-bit one.
constexpr auto kSlices32 = MakeSlices<16>(MakeTable32(), 32);
constexpr auto kSlices24 = MakeSlices<3>(MakeTable24(), 24);

constexpr uint8_t LowerCase(uint8_t byte) { return platform::FoldAscii(byte); }

inline uint32_t Load32BigEndian(const uint8_t* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

uint32_t Crc32Exact(const uint8_t* bytes, size_t length) {
    const auto& t = kSlices32;
    uint32_t crc = 0xFFFFFFFFu;
    while (length >= 16) {
        // The old register meets just the first four bytes. The first byte has fifteen more behind
        // it in the step, hence t[15], and the last has none, hence t[0].
        uint32_t w0 = crc ^ Load32BigEndian(bytes);
        uint32_t w1 = Load32BigEndian(bytes + 4);
        uint32_t w2 = Load32BigEndian(bytes + 8);
        uint32_t w3 = Load32BigEndian(bytes + 12);
        crc = t[15][w0 >> 24] ^ t[14][(w0 >> 16) & 0xFF] ^ t[13][(w0 >> 8) & 0xFF] ^ t[12][w0 & 0xFF] ^
              t[11][w1 >> 24] ^ t[10][(w1 >> 16) & 0xFF] ^ t[9][(w1 >> 8) & 0xFF] ^ t[8][w1 & 0xFF] ^
              t[7][w2 >> 24] ^ t[6][(w2 >> 16) & 0xFF] ^ t[5][(w2 >> 8) & 0xFF] ^ t[4][w2 & 0xFF] ^
              t[3][w3 >> 24] ^ t[2][(w3 >> 16) & 0xFF] ^ t[1][(w3 >> 8) & 0xFF] ^ t[0][w3 & 0xFF];
        bytes += 16;
        length -= 16;
    }
    // The remaining 0 to 15 bytes go singly: 20 bytes are one step of sixteen and four passes
    // here. An empty run returns the initial value.
    for (; length; --length) crc = (crc << 8) ^ t[0][((crc >> 24) ^ *bytes++) & 0xFF];
    return crc;
}

}  // namespace

uint32_t KRHashBytes32(const void* data, size_t length, bool lowerCase) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!lowerCase) return Crc32Exact(bytes, length);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ kSlices32[0][((crc >> 24) ^ LowerCase(bytes[i])) & 0xFF];
    return crc;
}

namespace {

template <bool kLowerCase>
uint32_t Crc24(const uint8_t* bytes, size_t length) {
    const auto& t = kSlices24;
    auto at = [bytes](size_t i) -> uint32_t { return kLowerCase ? LowerCase(bytes[i]) : bytes[i]; };
    uint32_t crc = 0xB704CEu;
    size_t i = 0;
    // Three bytes use up the whole 24-bit register, so nothing of the old value is carried over.
    // Eight bytes make two such steps and two single ones.
    for (; i + 3 <= length; i += 3)
        crc = t[2][(crc >> 16) ^ at(i)] ^ t[1][((crc >> 8) & 0xFF) ^ at(i + 1)] ^ t[0][(crc & 0xFF) ^ at(i + 2)];
    // The mask keeps the register below 2^24; without it, crc >> 16 could index past the 256
    // entries.
    for (; i < length; ++i) crc = ((crc << 8) & 0xFFFFFFu) ^ t[0][(crc >> 16) ^ at(i)];
    return crc;
}

}  // namespace

uint32_t KRHashBytes24(const void* data, size_t length, bool lowerCase) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return lowerCase ? Crc24<true>(bytes, length) : Crc24<false>(bytes, length);
}

// A null text hashes like an empty one, giving 0xFFFFFFFF.
uint32_t KRHashString32(const char* text, bool lowerCase) {
    return KRHashBytes32(text, text ? std::strlen(text) : 0, lowerCase);
}

uint32_t KRHashString24(const char* text, bool lowerCase) {
    return KRHashBytes24(text, text ? std::strlen(text) : 0, lowerCase);
}

uint32_t KRHashString(const char* text) {
    uint32_t hash = 0;
    if (!text) return hash;
    // The casts fix the sign whatever plain char is on the platform: byte 0xE9 adds -23. The sum
    // wraps modulo 2^32, and "ab" gives 97 * 33 + 98 = 3299.
    for (; *text; ++text) hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*text)));
    return hash;
}
