#pragma once
#include "imagecodecs/codecs/S3TCBlock.h"
#include "imagecodecs/codecs/S3TCImage.h"

#include <cstddef>
#include <cstdint>

// The writer's two S3TC encoders. The full one fits end points by least squares over the
// block's colours; the fast one picks its end points among the block's own colours. Both
// cut the picture into 4 x 4 tiles in row order, completing edge tiles with zero pixels,
// and choose the variant from the picture's alpha bits.

enum class S3TCEncoderKind : uint8_t { kFull, kFast };

// DXT3 for 4 or more alpha bits, DXT5 for 2 or 3, DXT1 for 0 or 1.
S3TCVariant S3TCVariantForAlphaBits(uint32_t alphaBits);

// One block's pixels (blue, green, red, alpha) into an 8-byte colour block. With
// transparency (DXT1 with one alpha bit) pixels at or below the cut take no part in the
// fit and get index 3 of the three-colour mode.
void S3TCEncodeColourFull(const uint8_t pixels[kS3TCBlockPixels * 4], bool transparency, uint8_t block[8]);

// The full encoder's fit rates its splits eight at a time where the processor has wide
// vectors (kDetect) or four at a time (kFour, the path every x86-64 processor can run);
// both give the same blocks.
enum class S3TCFitLanes : uint8_t { kDetect, kFour };
void S3TCEncodeColourFullWith(const uint8_t pixels[kS3TCBlockPixels * 4], bool transparency, uint8_t block[8],
                              S3TCFitLanes fitLanes);
void S3TCEncodeColourFast(const uint8_t pixels[kS3TCBlockPixels * 4], bool transparency, uint8_t block[8]);

// One block's alpha into an 8-byte DXT3 or DXT5 alpha block.
void S3TCEncodeAlphaDXT3(const uint8_t pixels[kS3TCBlockPixels * 4], uint8_t block[8]);
void S3TCEncodeAlphaDXT5(const uint8_t pixels[kS3TCBlockPixels * 4], uint8_t block[8]);

// Bytes of the wrapper and blocks for a picture; 0 when the picture is empty or too large.
uint64_t S3TCEncodedBytes(int32_t width, int32_t height, uint32_t alphaBits);

// Encodes a picture of 32-bit pixels (blue, green, red, alpha) at the pitch into the
// wrapper and its blocks, as the encoder leaves them (see S3TCFinishWrapper). Answers the
// bytes written, or 0 (with the reason logged) when the picture is empty or too large or
// the output's capacity is short.
size_t S3TCEncodeImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t alphaBits,
                       S3TCEncoderKind kind, uint8_t* out, size_t capacity);
