#pragma once
#include "imagecodecs/ImageCodec.h"

#include <cstdint>
#include <vector>

class cITovBuffer;
struct cKRRect;

// Moves pixels between codec rows (32-bit blue, green, red, alpha, or 8-bit palette
// indices) and 2D pixel buffers.

// Red, green and blue bytes to one 16-bit pixel (palette lookups).
uint16_t PackRGB565(uint8_t red, uint8_t green, uint8_t blue);
uint16_t PackRGB555(uint8_t red, uint8_t green, uint8_t blue);
uint16_t PackRGB4444(uint8_t red, uint8_t green, uint8_t blue);

// 16-bit buffer pixels to 32-bit pixels (encoding). 5- and 6-bit channels scale exactly,
// truncating: c x 255 / 31 and c x 255 / 63; 4-bit channels c x 17.
void Expand1555To8888(uint32_t count, const uint16_t* source, uint32_t* dest);
void Expand565To8888(uint32_t count, const uint16_t* source, uint32_t* dest);
void Expand1555AlphaTo8888(uint32_t count, const uint16_t* source, uint32_t* dest);
void Expand4444To8888(uint32_t count, const uint16_t* source, uint32_t* dest);

// 32-bit pixels to 16-bit buffer pixels (decoding), keeping each channel's top bits.
void Pack8888To1555(uint32_t count, const uint32_t* source, uint16_t* dest);
void Pack8888To565(uint32_t count, const uint32_t* source, uint16_t* dest);
void Pack8888To1555Alpha(uint32_t count, const uint32_t* source, uint16_t* dest);
void Pack8888To4444(uint32_t count, const uint32_t* source, uint16_t* dest);

// What the store routine takes from the image factory: the dither switch, the factory's
// default format code and the error rows it keeps between calls.
struct ImageDitherState {
    bool enabled = true;
    uint32_t defaultFormat = 1;
    std::vector<uint32_t> errorRows;
};

// Error-diffusion dither of packed 32-bit rows into 4-4-4-4 rows, serpentine. errorRows
// is resized to 2 x width + 4 words.
void DitherRowsTo4444(const uint8_t* rows, int32_t width, int32_t height, uint8_t* dest, int32_t pitch,
                      std::vector<uint32_t>& errorRows);

// Writes packed decoded rows into a buffer the caller has initialised with the image's
// size and locked. False (logged) for null arguments, a buffer smaller than the image,
// or a row depth or format without a conversion. Palette rows stored into a 32-bit buffer
// with alpha take their entries' alpha when the info has alpha bits; otherwise they are opaque.
bool StoreImageRows(const ImageInfo* info, const uint8_t* rows, cITovBuffer* buffer, ImageDitherState* dither);

// Converts the part of a buffer at rect's left and top, info width x info height pixels,
// into packed 32-bit rows. False (logged) when the part leaves the buffer or the format
// has no conversion.
bool ReadBufferRect(cITovBuffer* buffer, const cKRRect* rect, const ImageInfo* info, uint8_t* rows);
