#pragma once
#include "imagecodecs/codecs/BlockDctQuantise.h"

#include <cstddef>
#include <cstdint>

// The encoder's eight-lane step from samples to levels: BlockDctForwardBytesAvx2 or
// BlockDctForwardQuarterSumsAvx2 followed by BlockDctQuantiseAvx2, the same levels and
// nonzero positions, with the rounded coefficients handed over in registers instead of
// stored and loaded again. Only where the processor has AVX2.
uint64_t BlockDctForwardQuantiseBytesAvx2(const int8_t* rows, ptrdiff_t stride, const sBlockDctQuantiser& quantiser,
                                          int16_t levels[64]);
uint64_t BlockDctForwardQuantiseQuarterSumsAvx2(const int16_t* rows, ptrdiff_t stride,
                                                const sBlockDctQuantiser& quantiser, int16_t levels[64]);
