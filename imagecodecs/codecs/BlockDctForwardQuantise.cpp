/*
 * Takes eight rows of eight samples to quantised levels: each entry point widens its own sample
 * type to floats, then both go through one helper that transforms, rounds and quantises, and
 * return its result.
 */
#include "imagecodecs/codecs/BlockDctForwardQuantise.h"

#include "imagecodecs/codecs/BlockDctForwardAvx2.h"
#include "imagecodecs/codecs/BlockDctQuantiseAvx2.h"

namespace {

// The widened samples' levels: the rounded coefficients stay in registers between the two.
__attribute__((target("avx2"), always_inline)) inline uint64_t BlockDctLevelsOfSamplesAvx2(
    __m256 samples[8], const sBlockDctQuantiser& quantiser, int16_t levels[64]) {
    __m256i rounded[8];
    // The transform works in place, so samples no longer holds the samples after this call; only
    // rounded goes on to the quantiser.
    BlockDctForwardRowsAvx2(samples, rounded);
    return BlockDctQuantiseRowsAvx2(quantiser, rounded, levels);
}

}  // namespace

__attribute__((target("avx2"))) uint64_t BlockDctForwardQuantiseBytesAvx2(const int8_t* rows, ptrdiff_t stride,
                                                                          const sBlockDctQuantiser& quantiser,
                                                                          int16_t levels[64]) {
    __m256 samples[8];
    BlockDctWidenBytesAvx2(rows, stride, samples);
    return BlockDctLevelsOfSamplesAvx2(samples, quantiser, levels);
}

__attribute__((target("avx2"))) uint64_t BlockDctForwardQuantiseQuarterSumsAvx2(const int16_t* rows, ptrdiff_t stride,
                                                                                const sBlockDctQuantiser& quantiser,
                                                                                int16_t levels[64]) {
    __m256 samples[8];
    // A quarter of a 2 x 2 sum is its mean with the fraction kept: a sum of -7 enters the
    // transform as -1.75. The stride counts 16-bit elements, not bytes.
    BlockDctWidenQuarterSumsAvx2(rows, stride, samples);
    return BlockDctLevelsOfSamplesAvx2(samples, quantiser, levels);
}
