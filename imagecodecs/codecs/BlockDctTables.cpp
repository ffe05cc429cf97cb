/*
 * Holds the constant data of the block coder and expands one compact list of run/level codes, at
 * compile time, into the two shapes its users need. The encoder's grid is indexed by run and level
 * and gives the code; the decoder's tables are indexed by the next 16 bits of the stream and give
 * the run, level and code length. Because both come from kPairCodes, a change to that list reaches
 * both directions together.
 */
#include "imagecodecs/codecs/BlockDctTables.h"

#include <bit>
#include <cstddef>

// The quantiser divides by these weights, so none may be zero. The first one does not affect the
// DC level, which BlockDctRoundedDcLevel divides by 8 on its own.
const uint8_t kBlockDctIntraMatrix[kBlockDctCoefficients] = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83};

// Leading zeros exist only through the length: 0x7 with length 7 is 0000111 (increment 8), and 0x7
// with length 8 is 00000111 (increment 14).
const sBlockDctCode kBlockDctAddressIncrement[kBlockDctAddressIncrements] = {
    {0x1, 1},  {0x3, 3},  {0x2, 3},  {0x3, 4},  {0x2, 4},  {0x3, 5},  {0x2, 5},  {0x7, 7},  {0x6, 7},
    {0xB, 8},  {0xA, 8},  {0x9, 8},  {0x8, 8},  {0x7, 8},  {0x6, 8},  {0x17, 10}, {0x16, 10}, {0x15, 10},
    {0x14, 10}, {0x13, 10}, {0x12, 10}, {0x23, 11}, {0x22, 11}, {0x21, 11}, {0x20, 11}, {0x1F, 11}, {0x1E, 11},
    {0x1D, 11}, {0x1C, 11}, {0x1B, 11}, {0x1A, 11}, {0x19, 11}, {0x18, 11}};

namespace {

struct sPairCode {
    uint8_t run, level;
    uint16_t bits;
    uint8_t length;
};

// The run/level codes of the coefficients after the first (run 0 level 1 is 11).
constexpr sPairCode kPairCodes[] = {
    {0, 1, 0x3, 2},     {1, 1, 0x3, 3},     {0, 2, 0x4, 4},     {2, 1, 0x5, 4},     {0, 3, 0x5, 5},
    {3, 1, 0x7, 5},     {4, 1, 0x6, 5},     {1, 2, 0x6, 6},     {5, 1, 0x7, 6},     {6, 1, 0x5, 6},
    {7, 1, 0x4, 6},     {0, 4, 0x6, 7},     {2, 2, 0x4, 7},     {8, 1, 0x7, 7},     {9, 1, 0x5, 7},
    {0, 5, 0x26, 8},    {0, 6, 0x21, 8},    {1, 3, 0x25, 8},    {3, 2, 0x24, 8},    {10, 1, 0x27, 8},
    {11, 1, 0x23, 8},   {12, 1, 0x22, 8},   {13, 1, 0x20, 8},   {0, 7, 0xA, 10},    {1, 4, 0xC, 10},
    {2, 3, 0xB, 10},    {4, 2, 0xF, 10},    {5, 2, 0x9, 10},    {14, 1, 0xE, 10},   {15, 1, 0xD, 10},
    {16, 1, 0x8, 10},   {0, 8, 0x1D, 12},   {0, 9, 0x18, 12},   {0, 10, 0x13, 12},  {0, 11, 0x10, 12},
    {1, 5, 0x1B, 12},   {2, 4, 0x14, 12},   {3, 3, 0x1C, 12},   {4, 3, 0x12, 12},   {6, 2, 0x1E, 12},
    {7, 2, 0x15, 12},   {8, 2, 0x11, 12},   {17, 1, 0x1F, 12},  {18, 1, 0x1A, 12},  {19, 1, 0x19, 12},
    {20, 1, 0x17, 12},  {21, 1, 0x16, 12},  {0, 12, 0x1A, 13},  {0, 13, 0x19, 13},  {0, 14, 0x18, 13},
    {0, 15, 0x17, 13},  {1, 6, 0x16, 13},   {1, 7, 0x15, 13},   {2, 5, 0x14, 13},   {3, 4, 0x13, 13},
    {5, 3, 0x12, 13},   {9, 2, 0x11, 13},   {10, 2, 0x10, 13},  {22, 1, 0x1F, 13},  {23, 1, 0x1E, 13},
    {24, 1, 0x1D, 13},  {25, 1, 0x1C, 13},  {26, 1, 0x1B, 13},  {0, 16, 0x1F, 14},  {0, 17, 0x1E, 14},
    {0, 18, 0x1D, 14},  {0, 19, 0x1C, 14},  {0, 20, 0x1B, 14},  {0, 21, 0x1A, 14},  {0, 22, 0x19, 14},
    {0, 23, 0x18, 14},  {0, 24, 0x17, 14},  {0, 25, 0x16, 14},  {0, 26, 0x15, 14},  {0, 27, 0x14, 14},
    {0, 28, 0x13, 14},  {0, 29, 0x12, 14},  {0, 30, 0x11, 14},  {0, 31, 0x10, 14},  {0, 32, 0x18, 15},
    {0, 33, 0x17, 15},  {0, 34, 0x16, 15},  {0, 35, 0x15, 15},  {0, 36, 0x14, 15},  {0, 37, 0x13, 15},
    {0, 38, 0x12, 15},  {0, 39, 0x11, 15},  {0, 40, 0x10, 15},  {1, 8, 0x1F, 15},   {1, 9, 0x1E, 15},
    {1, 10, 0x1D, 15},  {1, 11, 0x1C, 15},  {1, 12, 0x1B, 15},  {1, 13, 0x1A, 15},  {1, 14, 0x19, 15},
    {1, 15, 0x13, 16},  {1, 16, 0x12, 16},  {1, 17, 0x11, 16},  {1, 18, 0x10, 16},  {6, 3, 0x14, 16},
    {11, 2, 0x1A, 16},  {12, 2, 0x19, 16},  {13, 2, 0x18, 16},  {14, 2, 0x17, 16},  {15, 2, 0x16, 16},
    {16, 2, 0x15, 16},  {27, 1, 0x1F, 16},  {28, 1, 0x1E, 16},  {29, 1, 0x1D, 16},  {30, 1, 0x1C, 16},
    {31, 1, 0x1B, 16}};

// Every 16-bit lookahead that starts with the code gets its entry, in whichever table holds
// that lookahead.
constexpr void BlockDctFillCode(sBlockDctCoefficientTables& tables, uint32_t bits, uint32_t length,
                                sBlockDctCoefficientEntry entry) {
    // The code is moved to the top of the lookahead and the loop runs through all values of the
    // bits after it. Run 0 level 1, 11 in two bits, has shift 14 and covers 0xC000 to 0xFFFF.
    const uint32_t shift = kBlockDctCoefficientLookaheadBits - length;
    for (uint32_t low = 0; low < (1u << shift); ++low) {
        const uint32_t lookahead = (bits << shift) | low;
        // In the short table up to 128 neighbouring lookaheads write the same entry, since the 7
        // bits dropped from the index lie after the code. The escape 000001 starts exactly at the
        // limit, 0x400, and so is still a short code; the ten-bit 0xA covers 0x280 to 0x2BF in the
        // long table.
        if (lookahead >= kBlockDctLongCodeLimit)
            tables.shortCodes[lookahead >> kBlockDctShortCodeShift] = entry;
        else
            tables.longCodes[lookahead] = entry;
    }
}

// Value-initialised entries have kind kInvalid, so a lookahead that no code claims reads as
// invalid. No code may be the start of another, or the later fill would overwrite the earlier
// one's entries.
constexpr sBlockDctCoefficientTables BlockDctMakeCoefficientTables() {
    sBlockDctCoefficientTables tables{};
    for (const sPairCode& c : kPairCodes)
        BlockDctFillCode(tables, c.bits, c.length, {sBlockDctCoefficientEntry::kPair, c.length, c.run, c.level});
    BlockDctFillCode(tables, kBlockDctEndOfBlock.bits, kBlockDctEndOfBlock.length,
                     {sBlockDctCoefficientEntry::kEndOfBlock, kBlockDctEndOfBlock.length, 0, 0});
    BlockDctFillCode(tables, kBlockDctEscape.bits, kBlockDctEscape.length,
                     {sBlockDctCoefficientEntry::kEscape, kBlockDctEscape.length, 0, 0});
    return tables;
}

// Pairs missing from the list keep length 0, the mark for taking the escape. A run or level beyond
// the grid's bounds would stop the compilation, as the grid is built in a constant expression.
constexpr sBlockDctPairGrid BlockDctMakePairGrid() {
    sBlockDctPairGrid grid{};
    for (const sPairCode& c : kPairCodes) grid.codes[c.run][c.level] = {c.bits, c.length};
    return grid;
}

}  // namespace

// Filled before any code runs, so the look-ups need no first-use check.
constinit const sBlockDctPairGrid kBlockDctPairCodeGrid = BlockDctMakePairGrid();
constinit const sBlockDctCoefficientTables kBlockDctCoefficientTables = BlockDctMakeCoefficientTables();
