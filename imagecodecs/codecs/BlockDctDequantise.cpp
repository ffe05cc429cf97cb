/*
 * Fills a scale code's steps in scan order, and the short levels' coefficients by calling
 * BlockDctDequantise itself, so that a look-up and a direct calculation agree.
 */
#include "imagecodecs/codecs/BlockDctDequantise.h"

void BlockDctSetSteps(sBlockDctSteps& steps, uint32_t scaleCode) {
    for (int position = 0; position < kBlockDctCoefficients; ++position) {
        const int32_t step = int32_t(kBlockDctIntraMatrix[kBlockDctZigZag[position]] * scaleCode);
        steps.step[position] = step;
        for (int32_t level = 0; level < kBlockDctFastLevels; ++level)
            for (uint32_t negative = 0; negative < 2; ++negative)
                steps.shortValue[position][level][negative] = BlockDctDequantise(level, step, negative);
    }
}
