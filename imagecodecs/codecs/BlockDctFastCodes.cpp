/*
 * Fills the short-code table by running the full coefficient look-up on each 10-bit prefix and
 * keeping only the answers those bits settle completely, sign included.
 */
#include "imagecodecs/codecs/BlockDctFastCodes.h"

#include "imagecodecs/codecs/BlockDctTables.h"

namespace {

sBlockDctFastCodes BlockDctMakeFastCodes() {
    sBlockDctFastCodes table{};
    for (uint32_t prefix = 0; prefix < (1u << kBlockDctFastCodeBits); ++prefix) {
        // The bits below the prefix are zero; a pair code that needs them comes back too long and
        // is dropped below, leaving length 0.
        const uint32_t lookahead = prefix << (kBlockDctCoefficientLookaheadBits - kBlockDctFastCodeBits);
        if (lookahead < kBlockDctShortestCoefficientLookahead) continue;
        const sBlockDctCoefficientEntry entry = BlockDctLookupCoefficient(lookahead);
        if (entry.kind == sBlockDctCoefficientEntry::kEndOfBlock) {
            table.codes[prefix] = {entry.length, kBlockDctFastEndRun, 0, kBlockDctFastEndOfBlock};
        } else if (entry.kind == sBlockDctCoefficientEntry::kPair && entry.length + 1u <= kBlockDctFastCodeBits &&
                   entry.level < kBlockDctFastLevels) {
            // The sign bit follows the code: for length 4 the shift is 10 - 4 - 1 = 5, which
            // brings down the fifth bit from the top.
            const uint8_t negative = uint8_t((prefix >> (kBlockDctFastCodeBits - entry.length - 1)) & 1);
            table.codes[prefix] = {uint8_t(entry.length + 1), entry.run, entry.level, negative};
        }
    }
    return table;
}

}  // namespace

// The coefficient tables are constant-initialised, so they are ready when this runs.
const sBlockDctFastCodes kBlockDctFastCodes = BlockDctMakeFastCodes();
