#pragma once
#include <cstdint>

// Raw pixel values of the buffer formats to and from red, green, blue and alpha bytes.
// Arguments are cut to their low 8 bits. Codes without a layout (1, 2, 3 and codes
// outside 1 to 9) pack to 0 and do not unpack.
//
// Packing keeps the top bits of each byte; unpacking widens each field back to a byte
// (5 bits: c x 33 >> 2, 6 bits: c x 65 >> 4, 4 bits: c x 17). Formats without alpha pack
// opaque (bit 15 or bits 31-24 set); 5-6-5 unpacks as opaque.
uint32_t TovPackRGB(uint32_t format, uint32_t red, uint32_t green, uint32_t blue);
uint32_t TovPackRGBA(uint32_t format, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
bool TovUnpackRGB(uint32_t format, uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue);
// A 4-bit alpha n unpacks to n x 16, except 15, which is 255.
bool TovUnpackRGBA(uint32_t format, uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue,
                   uint8_t* alpha);
