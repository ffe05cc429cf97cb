#include "imagecodecs/codecs/ShapeMorton.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>  // SSE2, the x86-64 baseline

namespace {

// Bits a side of the given length takes: positions p with 2^p below the length.
uint32_t SideBits(int32_t length) {
    uint32_t bits = 0;
    while (bits < 31 && (int64_t(1) << bits) < length) ++bits;
    return bits;
}

// Spreads a coordinate's bits to the stored-index positions dealt to its side.
std::vector<uint64_t> Spread(int32_t length, const std::vector<uint32_t>& positions) {
    std::vector<uint64_t> out(size_t(length > 0 ? length : 0));
    for (size_t v = 0; v < out.size(); ++v) {
        uint64_t k = 0;
        for (size_t bit = 0; bit < positions.size(); ++bit)
            if ((v >> bit) & 1) k |= uint64_t(1) << positions[bit];
        out[v] = k;
    }
    return out;
}

uint32_t GetSubByte(const uint8_t* row, uint64_t x, const ShapeMortonLayout& l) {
    if (l.bitsPerPixel == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    const bool low = (x % 2 == 0) == l.evenColumnLowNibble;
    return low ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
}

void SetSubByte(uint8_t* row, uint64_t x, uint32_t value, const ShapeMortonLayout& l) {
    if (l.bitsPerPixel == 1) {
        const uint8_t mask = uint8_t(0x80 >> (x % 8));
        row[x / 8] = uint8_t(value ? (row[x / 8] | mask) : (row[x / 8] & ~mask));
        return;
    }
    const bool low = (x % 2 == 0) == l.evenColumnLowNibble;
    uint8_t& b = row[x / 2];
    b = low ? uint8_t((b & 0xF0) | (value & 0x0F)) : uint8_t((b & 0x0F) | (value << 4));
}

// Power-of-two sides with whole-byte pixels: the stored row and column of index k are its
// high and low bits, and a fixed pixel size lets each copy become one move.
template <size_t bytes>
void MoveRow(uint8_t* stored, uint64_t rowBytes, uint32_t widthShift, uint64_t width, const uint64_t* column,
             uint64_t rowPart, uint8_t* row, bool toRows) {
    const uint64_t mask = width - 1;
    for (uint64_t x = 0; x < width; ++x) {
        const uint64_t k = column[x] + rowPart;
        uint8_t* at = stored + (k >> widthShift) * rowBytes + (k & mask) * bytes;
        if (toRows)
            std::memcpy(row + x * bytes, at, bytes);
        else
            std::memcpy(at, row + x * bytes, bytes);
    }
}

uint32_t Log2(uint64_t power) {
    uint32_t shift = 0;
    while ((uint64_t(1) << shift) < power) ++shift;
    return shift;
}

// Walks every pixel of the picture whose stored index lies inside it, in row order.
void Walk(const ShapeMortonLayout& l, const uint8_t* storedIn, uint8_t* storedOut, const uint8_t* rowsIn,
          uint8_t* rowsOut) {
    const ShapeMortonTables t = ShapeMortonMake(l.width, l.height);
    const uint64_t width = uint64_t(l.width);
    const uint64_t total = width * uint64_t(l.height);
    const bool toRows = rowsOut != nullptr;
    const bool powers = ShapeIsPowerOfTwo(l.width) && ShapeIsPowerOfTwo(l.height);
    for (int32_t y = 0; y < l.height; ++y) {
        const uint64_t rowPart = t.row[size_t(y)];
        const uint64_t rowOffset = uint64_t(y) * l.rowBytes;
        if (powers && l.bitsPerPixel >= 8 && l.bitsPerPixel % 8 == 0) {
            // Only the direction's own buffers are written; the other side is read.
            uint8_t* stored = toRows ? const_cast<uint8_t*>(storedIn) : storedOut;
            uint8_t* row = toRows ? rowsOut + rowOffset : const_cast<uint8_t*>(rowsIn + rowOffset);
            const uint32_t shift = Log2(width);
            const uint64_t* column = t.column.data();
            switch (l.bitsPerPixel) {
                case 8: MoveRow<1>(stored, l.rowBytes, shift, width, column, rowPart, row, toRows); break;
                case 16: MoveRow<2>(stored, l.rowBytes, shift, width, column, rowPart, row, toRows); break;
                case 24: MoveRow<3>(stored, l.rowBytes, shift, width, column, rowPart, row, toRows); break;
                default: MoveRow<4>(stored, l.rowBytes, shift, width, column, rowPart, row, toRows); break;
            }
            continue;
        }
        const uint64_t bytes = l.bitsPerPixel / 8;
        for (uint64_t x = 0; x < width; ++x) {
            const uint64_t k = t.column[size_t(x)] + rowPart;
            if (k >= total) continue;
            const uint64_t sy = k / width, sx = k % width;
            const uint64_t storedOffset = sy * l.rowBytes;
            if (l.bitsPerPixel < 8) {
                if (toRows)
                    SetSubByte(rowsOut + rowOffset, x, GetSubByte(storedIn + storedOffset, sx, l), l);
                else
                    SetSubByte(storedOut + storedOffset, sx, GetSubByte(rowsIn + rowOffset, x, l), l);
            } else if (toRows) {
                std::memcpy(rowsOut + rowOffset + x * bytes, storedIn + storedOffset + sx * bytes, bytes);
            } else {
                std::memcpy(storedOut + storedOffset + sx * bytes, rowsIn + rowOffset + x * bytes, bytes);
            }
        }
    }
}

// Power-of-two sides of at least 16 x 4 with 32-bit pixels: the low four bits of a stored
// index go to x, y, x, y, so each run of 16 stored pixels is a 4 x 4 tile whose rows are
// two pairs of neighbours, and a run never crosses a stored row. A tile's 64 bytes are
// read together and written as four 16-byte pieces of four rows. False for other layouts.
constexpr int32_t kTileSide = 4;
constexpr int32_t kTileMinWidth = 16;
constexpr uint32_t kTilePixelBits = 32;

// One tile: stored pixels k .. k + 15 to the four rows from out.
void MoveTile(const uint8_t* tile, uint8_t* out, uint64_t rowBytes) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + rowBytes), _mm_unpackhi_epi64(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * rowBytes), _mm_unpacklo_epi64(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * rowBytes), _mm_unpackhi_epi64(c, d));
}

// Tiles go block by block: a square block of a power-of-two side is one stretch of the
// stored data, so the reads run forward and the writes stay within the block's rows.
constexpr int32_t kBlockSide = 64;

bool UnswizzleTiles(const ShapeMortonLayout& l, const uint8_t* stored, uint8_t* rows) {
    if (l.bitsPerPixel != kTilePixelBits || !ShapeIsPowerOfTwo(l.width) || !ShapeIsPowerOfTwo(l.height) ||
        l.width < kTileMinWidth || l.height < kTileSide)
        return false;
    const ShapeMortonTables t = ShapeMortonMake(l.width, l.height);
    const uint64_t width = uint64_t(l.width);
    const uint32_t shift = Log2(width);
    const uint64_t mask = width - 1;
    const int32_t block = std::min({kBlockSide, l.width, l.height});
    for (int32_t by = 0; by < l.height; by += block) {
        for (int32_t bx = 0; bx < l.width; bx += block) {
            for (int32_t y = by; y < by + block; y += kTileSide) {
                const uint64_t rowPart = t.row[size_t(y)];
                uint8_t* out = rows + uint64_t(y) * l.rowBytes;
                for (int32_t x = bx; x < bx + block; x += kTileSide) {
                    const uint64_t k = t.column[size_t(x)] + rowPart;
                    MoveTile(stored + (k >> shift) * l.rowBytes + (k & mask) * 4, out + uint64_t(x) * 4, l.rowBytes);
                }
            }
        }
    }
    // Bytes past a row's pixels are zero, as the plain walk leaves them.
    const uint64_t pixelBytes = width * 4;
    for (int32_t y = 0; y < l.height && l.rowBytes > pixelBytes; ++y)
        std::memset(rows + uint64_t(y) * l.rowBytes + pixelBytes, 0, size_t(l.rowBytes - pixelBytes));
    return true;
}

}  // namespace

bool ShapeIsPowerOfTwo(int64_t value) { return value > 0 && (value & (value - 1)) == 0; }

ShapeMortonTables ShapeMortonMake(int32_t width, int32_t height) {
    const uint32_t xBits = SideBits(width), yBits = SideBits(height);
    std::vector<uint32_t> xPositions, yPositions;
    uint32_t position = 0;
    while (xPositions.size() < xBits || yPositions.size() < yBits) {
        if (xPositions.size() < xBits) xPositions.push_back(position++);
        if (yPositions.size() < yBits) yPositions.push_back(position++);
    }
    return {Spread(width, xPositions), Spread(height, yPositions)};
}

void ShapeUnswizzle(const ShapeMortonLayout& layout, const uint8_t* stored, uint8_t* rows) {
    if (UnswizzleTiles(layout, stored, rows)) return;
    std::memset(rows, 0, size_t(layout.rowBytes * uint64_t(layout.height)));
    Walk(layout, stored, nullptr, nullptr, rows);
}

void ShapeSwizzle(const ShapeMortonLayout& layout, const uint8_t* rows, uint8_t* stored) {
    std::memset(stored, 0, size_t(layout.rowBytes * uint64_t(layout.height)));
    Walk(layout, nullptr, stored, rows, nullptr);
}
