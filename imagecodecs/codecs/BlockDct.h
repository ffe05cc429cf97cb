#pragma once
#include <cstddef>
#include <cstdint>

// The shape format's lossy coder for 32-bit pictures: "GM" streams of MPEG-1-style intra
// macroblocks (16 x 16 pixels, four luma and two chroma 8 x 8 blocks), coded column by
// column, with an optional uncompressed alpha plane. Every call starts afresh (scale code
// 6, zero DC predictors): no state is kept between pictures.

constexpr size_t kBlockDctHeaderBytes = 8;
constexpr int32_t kBlockDctMacroblock = 16;
// The header counts macroblocks in one byte each and the length in 20 bits.
constexpr int32_t kBlockDctMaxSide = 255 * kBlockDctMacroblock;
constexpr uint32_t kBlockDctMaxStreamBytes = (1u << 20) - 1;
constexpr uint32_t kBlockDctInitialScaleCode = 6;
constexpr uint32_t kBlockDctMinScaleCode = 1;
constexpr uint32_t kBlockDctMaxScaleCode = 17;

enum class BlockDctAlpha : uint8_t { kNone, kFourBit, kEightBit };

// The scale code for a quality of 0..100: (100 - q) x 0.16 + 1.5 cut toward zero, within
// 1..17 (100 -> 1, 75 -> 5, 0 -> 17).
uint32_t BlockDctScaleCode(int32_t quality);
// The alpha plane for a picture's alpha bits: none, 4-bit for 1 to 4 bits, else 8-bit.
BlockDctAlpha BlockDctAlphaForBits(uint32_t alphaBits);

// Width or height rounded up to whole macroblocks: the decoder writes this many pixels.
inline int64_t BlockDctPaddedSide(int64_t side) {
    return (side + kBlockDctMacroblock - 1) / kBlockDctMacroblock * kBlockDctMacroblock;
}

// Encodes 32-bit pixels (blue, green, red, alpha) at the pitch; pixels past the right and
// bottom edges repeat the edge pixels. Answers the stream's length, or 0 (the reason
// logged) when a side is 0 or above kBlockDctMaxSide, the scale code is outside 1..31, the
// stream would reach 1 MiB, or the output's capacity is short.
size_t BlockDctEncode(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t scaleCode,
                      BlockDctAlpha alpha, uint8_t* output, size_t capacity);

// The vector code the coder runs: kDetect takes the eight-lane AVX2 forms where the
// processor has them, kFour the four-lane forms every x86-64 processor runs. Both give the
// same streams and pictures bit for bit; the choice is open for comparing them.
enum class BlockDctLanes : uint8_t { kDetect, kFour };
size_t BlockDctEncodeWith(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t scaleCode,
                          BlockDctAlpha alpha, uint8_t* output, size_t capacity, BlockDctLanes lanes);

// Decodes a stream into the padded picture (BlockDctPaddedSide of both sides) at the
// destination pitch; alpha comes from the alpha plane when the stream has one, else 255.
// False (the reason logged) when the header is missing or its macroblock counts do not
// match the width and height, its length passes the data, or the macroblocks run past it.
bool BlockDctDecode(uint8_t* destination, int32_t pitch, const uint8_t* stream, size_t size, int32_t width,
                    int32_t height);
bool BlockDctDecodeWith(uint8_t* destination, int32_t pitch, const uint8_t* stream, size_t size, int32_t width,
                        int32_t height, BlockDctLanes lanes);
