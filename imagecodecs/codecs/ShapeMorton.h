#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Swizzled (Morton) pixel order: the k-th stored pixel belongs at the column and row made
// by dealing out k's bits from the least significant upwards, one to x then one to y, each
// side taking bits only while 2 to the bit's position is below its length; the side with
// all its bits leaves the rest to the other.

// For each column, the bits of k it contributes; likewise for each row. The stored index
// of (x, y) is the sum of the two.
struct ShapeMortonTables {
    std::vector<uint64_t> column;
    std::vector<uint64_t> row;
};
ShapeMortonTables ShapeMortonMake(int32_t width, int32_t height);

// The layout the order moves: pixels of bitsPerPixel (1, 4, 8, 16, 24 or 32) in rows of
// rowBytes; sub-byte pixels keep their bit position within the byte (the 4-bit order
// names which nibble an even column takes).
struct ShapeMortonLayout {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bitsPerPixel = 8;
    uint64_t rowBytes = 0;
    bool evenColumnLowNibble = true;
};

// Brings swizzled data into row order. Both buffers hold rowBytes x height bytes. A pixel
// whose stored index lies past the picture (sides that are not powers of two) is left zero.
void ShapeUnswizzle(const ShapeMortonLayout& layout, const uint8_t* stored, uint8_t* rows);
// Stores rows in swizzled order; the writer only asks for it with power-of-two sides.
void ShapeSwizzle(const ShapeMortonLayout& layout, const uint8_t* rows, uint8_t* stored);

bool ShapeIsPowerOfTwo(int64_t value);
