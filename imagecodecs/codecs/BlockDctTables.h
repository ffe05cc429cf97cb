#pragma once
#include <array>
#include <bit>
#include <cstddef>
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
inline constexpr uint8_t kBlockDctZigZag[kBlockDctCoefficients] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,  //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,  //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Raster index -> scan position.
inline constexpr std::array<uint8_t, kBlockDctCoefficients> kBlockDctScanOfRaster = [] {
    std::array<uint8_t, kBlockDctCoefficients> scan{};
    for (int position = 0; position < kBlockDctCoefficients; ++position)
        scan[kBlockDctZigZag[position]] = uint8_t(position);
    return scan;
}();

// The scan positions (bit p for position p) of the raster indices in raster (bit i for
// index i), the DC one left out: one step per set bit, cheap for the few nonzero levels
// most blocks have.
inline uint64_t BlockDctScanFromRaster(uint64_t raster) {
    uint64_t scan = 0;
    for (raster &= ~uint64_t(1); raster != 0; raster &= raster - 1)
        scan |= uint64_t(1) << kBlockDctScanOfRaster[size_t(std::countr_zero(raster))];
    return scan;
}

// DC size category codes, sizes 0..11.
inline constexpr sBlockDctCode kBlockDctLumaDcSize[kBlockDctMaxDcSize + 1] = {
    {0x4, 3},  {0x0, 2},  {0x1, 2},  {0x5, 3},  {0x6, 3},   {0xE, 4},
    {0x1E, 5}, {0x3E, 6}, {0x7E, 7}, {0xFE, 8}, {0x1FE, 9}, {0x1FF, 9}};
inline constexpr sBlockDctCode kBlockDctChromaDcSize[kBlockDctMaxDcSize + 1] = {
    {0x0, 2},  {0x1, 2},  {0x2, 2},  {0x6, 3},   {0xE, 4},    {0x1E, 5},
    {0x3E, 6}, {0x7E, 7}, {0xFE, 8}, {0x1FE, 9}, {0x3FE, 10}, {0x3FF, 10}};

constexpr sBlockDctCode kBlockDctEndOfBlock = {0x2, 2};   // 10
constexpr sBlockDctCode kBlockDctEscape = {0x1, 6};       // 000001
constexpr sBlockDctCode kBlockDctAddressStuffing = {0x0F, 11};
constexpr sBlockDctCode kBlockDctAddressEscape = {0x08, 11};
constexpr int kBlockDctAddressIncrements = 33;
// Address increments 1..33 (entry 0 is increment 1).
extern const sBlockDctCode kBlockDctAddressIncrement[kBlockDctAddressIncrements];

// The codes of runs of zeros 0..kBlockDctMaxRun and level magnitudes 0..kBlockDctMaxLevel,
// without their sign bits; length 0 where the pair must take the escape.
struct sBlockDctPairGrid {
    sBlockDctCode codes[kBlockDctMaxRun + 1][kBlockDctMaxLevel + 1];
};
extern const sBlockDctPairGrid kBlockDctPairCodeGrid;

// The code of a run of zeros and a level magnitude, without its sign bit; length 0 when
// the pair must take the escape.
inline sBlockDctCode BlockDctCoefficientCode(int run, int level) {
    if (run < 0 || run > kBlockDctMaxRun || level < 1 || level > kBlockDctMaxLevel) return {0, 0};
    return kBlockDctPairCodeGrid.codes[run][level];
}

// A coefficient code is looked up by the 16 bits it starts with; below the shortest valid
// lookahead, twelve zero bits lead and no code starts.
constexpr uint32_t kBlockDctCoefficientLookaheadBits = 16;
constexpr uint32_t kBlockDctShortestCoefficientLookahead = 16;

// What 16 bits of lookahead hold at the start of a coefficient code.
struct sBlockDctCoefficientEntry {
    enum Kind : uint8_t { kInvalid, kPair, kEndOfBlock, kEscape } kind;
    uint8_t length;  // bits of the code, the sign bit not counted
    uint8_t run;
    uint8_t level;
};
// Codes of up to 9 bits never start with six zeros and longer ones always do: the short
// table answers lookaheads from kBlockDctLongCodeLimit on by their top 9 bits, the long
// table the rest by all 16.
constexpr uint32_t kBlockDctLongCodeLimit = 0x400;
constexpr uint32_t kBlockDctShortCodeShift = 7;
struct sBlockDctCoefficientTables {
    sBlockDctCoefficientEntry shortCodes[(1u << kBlockDctCoefficientLookaheadBits) >> kBlockDctShortCodeShift];
    sBlockDctCoefficientEntry longCodes[kBlockDctLongCodeLimit];
};
extern const sBlockDctCoefficientTables kBlockDctCoefficientTables;

inline sBlockDctCoefficientEntry BlockDctLookupCoefficient(uint32_t lookahead16) {
    lookahead16 &= 0xFFFF;
    return lookahead16 >= kBlockDctLongCodeLimit ? kBlockDctCoefficientTables.shortCodes[lookahead16 >> kBlockDctShortCodeShift]
                                                 : kBlockDctCoefficientTables.longCodes[lookahead16];
}
