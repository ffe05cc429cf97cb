#pragma once
#include <cstddef>
#include <cstdint>

// The 128-bit content checksum of a package: a most-significant-bit-first CRC over a
// 16-byte register (byte 0 the most significant), no reflection, no final XOR.
//
// The generator and the initial value are this program's own constants and never change:
// stored checksums and checksum lists depend on them.
//   Generator  x^128 + x^7 + x^2 + x + 1 (irreducible). Its low part fits in one byte,
//              so x^128 folds back into eight bits and a 16-byte step needs only shifts.
//   Initial    sixteen 0xFF bytes, so leading zero bytes still change the register.
inline constexpr size_t kNQChecksumBytes = 16;
inline constexpr uint8_t kNQChecksumGenerator[kNQChecksumBytes] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                                   0, 0, 0, 0, 0, 0, 0, 0x87};
inline constexpr uint8_t kNQChecksumInitial[kNQChecksumBytes] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The register: R[0] is the most significant byte.
struct sNQChecksumRegister {
    uint8_t bytes[kNQChecksumBytes];
};

// The 256-entry table (entry j = j * x^128 mod the generator), built once per process.
const sNQChecksumRegister* NQChecksumTable();

// Sets the register to the initial value.
void NQChecksumReset(sNQChecksumRegister& reg);

// Feeds bytes: the production path (16 bytes a step where the data allows, with the
// processor's carry-less multiply where it has one).
void NQChecksumUpdate(sNQChecksumRegister& reg, const uint8_t* data, size_t length);

// The same 16-byte steps with shifts only: the production path of processors without a
// carry-less multiply.
void NQChecksumUpdateByShifts(sNQChecksumRegister& reg, const uint8_t* data, size_t length);

// Feeds bytes one at a time through the table: the reference form.
void NQChecksumUpdateBytewise(sNQChecksumRegister& reg, const uint8_t* data, size_t length);

// The four words callers see: w[k] = R[4k..4k+3] read most significant byte first.
void NQChecksumToWords(const sNQChecksumRegister& reg, uint32_t words[4]);

// "%08x%08x%08x%08x" of the words: 32 lower-case hexadecimal digits and a terminator.
void NQChecksumWordsToText(const uint32_t words[4], char text[33]);
