#include "imagecodecs/codecs/BlockDctForwardQuantise.h"

#include "imagecodecs/codecs/BlockDctForwardAvx2.h"
#include "imagecodecs/codecs/BlockDctQuantiseAvx2.h"

__attribute__((target("avx2"))) uint64_t BlockDctForwardQuantiseBytesAvx2(const int8_t* rows, ptrdiff_t stride,
                                                                          const sBlockDctQuantiser& quantiser,
                                                                          int16_t levels[64]) {
    __m256 m[8];
    BlockDctWidenBytesAvx2(rows, stride, m);
    __m256i rounded[8];
    BlockDctForwardRowsAvx2(m, rounded);
    return BlockDctQuantiseRowsAvx2(quantiser, rounded, levels);
}

__attribute__((target("avx2"))) uint64_t BlockDctForwardQuantiseQuarterSumsAvx2(const int16_t* rows, ptrdiff_t stride,
                                                                                const sBlockDctQuantiser& quantiser,
                                                                                int16_t levels[64]) {
    __m256 m[8];
    BlockDctWidenQuarterSumsAvx2(rows, stride, m);
    __m256i rounded[8];
    BlockDctForwardRowsAvx2(m, rounded);
    return BlockDctQuantiseRowsAvx2(quantiser, rounded, levels);
}
