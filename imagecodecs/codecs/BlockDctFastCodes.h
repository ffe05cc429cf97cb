#pragma once
#include <cstdint>

// The decoder's table of the short coefficient codes with their sign bit, by the
// kBlockDctFastCodeBits they start with: the run, the level's magnitude and sign and the
// bits taken, or the end of the block; length 0 where the code (or its sign) runs past
// these bits or none starts, which the full look-up (BlockDctLookupCoefficient) reads.
// Most codes are this short, so most take one look-up and no branch on their kind.

constexpr uint32_t kBlockDctFastCodeBits = 10;
constexpr uint8_t kBlockDctFastEndOfBlock = 2;
// Every short code's level lies below this (the longest in the table take 9 bits).
constexpr int32_t kBlockDctFastLevels = 8;
// The end of the block's run: past any position a block's codes can reach.
constexpr uint8_t kBlockDctFastEndRun = 64;

struct sBlockDctFastCode {
    uint8_t length;  // the code and its sign bit; 0: not in the table
    uint8_t run;  // kBlockDctFastEndRun at the end of the block
    uint8_t level;
    uint8_t negativeOrEnd;  // 1: negative level; kBlockDctFastEndOfBlock: the end of the block
};
struct sBlockDctFastCodes {
    sBlockDctFastCode codes[1u << kBlockDctFastCodeBits];
};

// Built from the constant coefficient tables before anything runs.
extern const sBlockDctFastCodes kBlockDctFastCodes;
