#pragma once
#include "imagecodecs/codecs/BlockDctFastCodes.h"
#include "imagecodecs/codecs/BlockDctTables.h"

#include <algorithm>
#include <cstdint>

// The decoder's dequantisation of the coefficients after the DC one.

constexpr int32_t kBlockDctCoefficientHigh = 2047;

// A level's magnitude at a step (weight x scale code), limited to the coefficient range and
// signed. |level| <= 256 and the step <= 83 x 31: the product fits 32 bits. Negative values
// reach one further than positive ones; they are negated without a branch, as the sign is
// hard to predict.
inline int32_t BlockDctDequantise(int32_t magnitude, int32_t step, uint32_t negative) {
    const int32_t limited = std::min((magnitude * step) >> 3, kBlockDctCoefficientHigh + int32_t(negative));
    const int32_t sign = -int32_t(negative);
    return (limited ^ sign) - sign;
}

// A scale code's steps by scan position, and the short codes' coefficients
// (BlockDctFastCodes.h) worked out ahead from them by scan position, level and sign (0, or
// 1 for negative): nearly every coefficient is then one load.
struct sBlockDctSteps {
    int32_t step[kBlockDctCoefficients] = {};
    int32_t shortValue[kBlockDctCoefficients][kBlockDctFastLevels][2] = {};
};
void BlockDctSetSteps(sBlockDctSteps& steps, uint32_t scaleCode);
