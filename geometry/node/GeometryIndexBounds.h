#pragma once
#include "math/KRBoundingBox.h"

#include <cstddef>
#include <cstdint>

// The two passes of a geometry node's build over each drawn group's vertex indices, in
// SSE2 (the order check in AVX2 where the processor has it) so that they keep pace with
// the buffer fill: the indices' smallest, largest and order, and the relative indices with
// the box of the positions they reach.

struct sIndexRange {
    uint16_t smallest = 0;
    uint16_t largest = 0;
    // Every index is at most one past the largest before it, and the first is the
    // smallest: the indices reach every vertex from smallest to largest and meet them
    // first in that order (as a vertex-cache ordered mesh does), so the box grown over
    // those vertices in vertex order is the one grown in index order.
    bool firstUseOrder = false;
};

// The smallest and largest of count indices, and with checkOrder whether they come in
// first-use order (false without); count must not be 0.
sIndexRange FindIndexRange(const uint16_t* indices, size_t count, bool checkOrder = false);

// The SSE2 and AVX2 forms of FindIndexRange(indices, count, true), which takes the second
// where the processor has AVX2 (platform::ProcessorHasWideVectors); apart for tests.
sIndexRange FindIndexRangeAndOrderSSE2(const uint16_t* indices, size_t count);
sIndexRange FindIndexRangeAndOrderAVX2(const uint16_t* indices, size_t count);

// Writes indices[i] - smallest to out[i]; every index must be at or above smallest.
void WriteIndicesFrom(const uint16_t* indices, size_t count, uint32_t smallest, uint16_t* out);

// Writes indices[i] - smallest to out[i] and answers the box grown by the position at
// firstPosition + (indices[i] - smallest) x stride (three floats) for every i: the same
// box, bit for bit, as cKRBoundingBox::ExtendByPoint over them in index order from
// cKRBoundingBox::Empty(). Every index must be at or above smallest. With wideReads each
// position is read as 16 bytes: at least four readable bytes must follow every position.
cKRBoundingBox WriteRelativeIndices(const uint16_t* indices, size_t count, uint32_t smallest, uint16_t* out,
                                    const uint8_t* firstPosition, uint32_t stride, bool wideReads);
