/*
 * Reduces integers and byte strings to 32-bit hashes with wrapping adds, shifts and xors.
 * HashBytes feeds its input twelve bytes at a time into a three-word state and stirs it with Mix,
 * which HashMix3 applies once to three given words. The two integer mixers work alone, and nothing
 * is kept between calls.
 */
#include "math/KRHash.h"

namespace {

// Golden-ratio constant: an arbitrary start for a and b.
constexpr uint32_t kGoldenRatio = 0x9e3779b9u;

struct sMixState {
    uint32_t a, b, c;
};

// Each step uses words the previous steps have just changed, so neither the order nor the shifts
// can be altered without changing every hash built on it. Every step can be undone, so distinct
// states stay distinct.
inline void Mix(sMixState& s) {
    uint32_t& a = s.a;
    uint32_t& b = s.b;
    uint32_t& c = s.c;
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

// Byte i of k as an unsigned word shifted into place.
inline uint32_t ByteAt(const uint8_t* k, int i, int shift) { return static_cast<uint32_t>(k[i]) << shift; }

// Assembling from single bytes needs no alignment and gives the same word on any byte order: 01 02
// 03 04 becomes 0x04030201.
inline uint32_t LittleEndianWord(const uint8_t* k) {
    return ByteAt(k, 0, 0) | ByteAt(k, 1, 8) | ByteAt(k, 2, 16) | ByteAt(k, 3, 24);
}

}  // namespace

uint32_t HashUint32(uint32_t key) {
    key += ~(key << 15);
    key ^= (key >> 10);
    key += (key << 3);
    key ^= (key >> 6);
    key += ~(key << 11);
    key ^= (key >> 16);
    return key;
}

// Mixes in 64 bits and drops the high half only at the end, so different pairs can share a result.
uint32_t HashUint64(uint32_t low, uint32_t high) {
    uint64_t key = (static_cast<uint64_t>(high) << 32) | low;
    key += ~(key << 32);
    key ^= (key >> 22);
    key += ~(key << 13);
    key ^= (key >> 8);
    key += (key << 3);
    key ^= (key >> 15);
    key += ~(key << 27);
    key ^= (key >> 31);
    return static_cast<uint32_t>(key);
}

uint32_t HashMix3(uint32_t a, uint32_t b, uint32_t c) {
    sMixState s{a, b, c};
    Mix(s);
    return s.c;
}

// With length 0 the key is never read, yet the final Mix still runs, so the result depends on
// initialValue.
uint32_t HashBytes(const void* key, uint32_t length, uint32_t initialValue) {
    const uint8_t* k = static_cast<const uint8_t*>(key);
    sMixState s{kGoldenRatio, kGoldenRatio, initialValue};
    uint32_t left = length;
    // Leaves 0 to 11 bytes: a length of 29 takes two blocks and leaves 5, with k at byte 24.
    for (; left >= 12; left -= 12, k += 12) {
        s.a += LittleEndianWord(k);
        s.b += LittleEndianWord(k + 4);
        s.c += LittleEndianWord(k + 8);
        Mix(s);
    }
    // The tail: bytes 0-7 into a and b from bit 0 up, bytes 8-10 into c from bit 8 up
    // (c's low byte holds the length).
    s.c += length;
    // Cases fall through on purpose: 5 left adds byte 4 to b, then bytes 3 down to 0 to a.
    switch (left) {
        case 11: s.c += ByteAt(k, 10, 24); [[fallthrough]];
        case 10: s.c += ByteAt(k, 9, 16); [[fallthrough]];
        case 9: s.c += ByteAt(k, 8, 8); [[fallthrough]];
        case 8: s.b += ByteAt(k, 7, 24); [[fallthrough]];
        case 7: s.b += ByteAt(k, 6, 16); [[fallthrough]];
        case 6: s.b += ByteAt(k, 5, 8); [[fallthrough]];
        case 5: s.b += ByteAt(k, 4, 0); [[fallthrough]];
        case 4: s.a += ByteAt(k, 3, 24); [[fallthrough]];
        case 3: s.a += ByteAt(k, 2, 16); [[fallthrough]];
        case 2: s.a += ByteAt(k, 1, 8); [[fallthrough]];
        case 1: s.a += ByteAt(k, 0, 0); break;
        default: break;
    }
    Mix(s);
    return s.c;
}
