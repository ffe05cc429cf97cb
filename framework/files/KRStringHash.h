#pragma once
#include <cstddef>
#include <cstdint>

// Hashes of names. KRHashString32 and KRHashString24 give the ids stored in files and
// resource keys, so they never change: CRC-32/MPEG-2 (polynomial 0x04C11DB7, MSB first,
// initial 0xFFFFFFFF, no final XOR) and the OpenPGP CRC-24 (polynomial 0x1864CFB, initial
// 0xB704CE). With lowerCase, 'A'-'Z' hash as 'a'-'z'. Texts end at their first zero byte.
uint32_t KRHashString32(const char* text, bool lowerCase);
uint32_t KRHashString24(const char* text, bool lowerCase);
// The fast table hash: h = h * 33 + b over the bytes taken as signed 8-bit values.
uint32_t KRHashString(const char* text);

// The same CRCs over a counted run of bytes (zero bytes included).
uint32_t KRHashBytes32(const void* bytes, size_t length, bool lowerCase);
uint32_t KRHashBytes24(const void* bytes, size_t length, bool lowerCase);
