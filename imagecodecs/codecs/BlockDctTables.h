#pragma once
#include <cstdint>

// The fixed tables of the block-DCT coder: the intra quantiser matrix and zig-zag scan, the
// DC size codes, the run/level codes of the coefficients after the first, and the
// macroblock address increment codes, as the MPEG-1 and MPEG-2 video standards define them.

constexpr int kBlockDctCoefficients = 64;
constexpr int kBlockDctMaxDcSize = 11;
constexpr int kBlockDctMaxRun = 31;    // the highest run with a code of its own
constexpr int kBlockDctMaxLevel = 40;  // the highest level with a code of its own

// A variable-length code: its bits, right-aligned, and how many there are (0: none).
struct sBlockDctCode {
    uint16_t bits;
    uint8_t length;
};

// The default intra quantiser matrix, raster order.
extern const uint8_t kBlockDctIntraMatrix[kBlockDctCoefficients];
// Scan position -> raster index.
extern const uint8_t kBlockDctZigZag[kBlockDctCoefficients];

// DC size category codes, sizes 0..11.
extern const sBlockDctCode kBlockDctLumaDcSize[kBlockDctMaxDcSize + 1];
extern const sBlockDctCode kBlockDctChromaDcSize[kBlockDctMaxDcSize + 1];

constexpr sBlockDctCode kBlockDctEndOfBlock = {0x2, 2};   // 10
constexpr sBlockDctCode kBlockDctEscape = {0x1, 6};       // 000001
constexpr sBlockDctCode kBlockDctAddressStuffing = {0x0F, 11};
constexpr sBlockDctCode kBlockDctAddressEscape = {0x08, 11};
constexpr int kBlockDctAddressIncrements = 33;
// Address increments 1..33 (entry 0 is increment 1).
extern const sBlockDctCode kBlockDctAddressIncrement[kBlockDctAddressIncrements];

// The code of a run of zeros and a level magnitude, without its sign bit; length 0 when
// the pair must take the escape.
sBlockDctCode BlockDctCoefficientCode(int run, int level);

// What 16 bits of lookahead hold at the start of a coefficient code.
struct sBlockDctCoefficientEntry {
    enum Kind : uint8_t { kInvalid, kPair, kEndOfBlock, kEscape } kind;
    uint8_t length;  // bits of the code, the sign bit not counted
    uint8_t run;
    uint8_t level;
};
sBlockDctCoefficientEntry BlockDctLookupCoefficient(uint32_t lookahead16);
