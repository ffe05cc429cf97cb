#pragma once
#include <cstdint>

// Hashes that key the engine's hash tables: two integer mixers and a byte-string hash
// with its mixing step, the published algorithms on 32-bit unsigned words (all arithmetic
// wraps, all shifts are logical). The results only fill tables; nothing stores them.

// Thomas Wang's 32-bit integer mix (the variant that starts key += ~(key << 15)); a
// bijection on 32-bit values.
uint32_t HashUint32(uint32_t key);

// Thomas Wang's 64-bit integer mix of high·2³² + low; the low half of the result. To
// combine two 32-bit values, hash each and pass the first as high, the second as low.
uint32_t HashUint64(uint32_t low, uint32_t high);

// The mix step of Bob Jenkins' lookup2 hash (1996) on (a, b, c); answers the final c.
uint32_t HashMix3(uint32_t a, uint32_t b, uint32_t c);

// Bob Jenkins' lookup2 hash(key, length, initval): 12-byte blocks as three little-endian
// words, then the tail; bytes are unsigned whatever the platform's char.
uint32_t HashBytes(const void* key, uint32_t length, uint32_t initialValue);
