#pragma once
#include "buffers2d/TovSurfaceDesc.h"

#include <cstdint>

// A rectangle routine of the format-pair table: walks height rows of width pixels, left to
// right, advancing both start addresses by their pitches. Reads only the sizes, the start
// addresses, the pitches and (keyed routines) the key.
using tKRBlitRoutine = void (*)(uint32_t width, uint32_t height, const TovSurfaceDesc* dest,
                                const TovSurfaceDesc* source, const TovTextureParams* params);

// Copies a rectangle between two pixel formats (codes 4 to 9). With a key, source pixels
// whose colour bits equal the key's leave the destination pixel alone. Overlapping source
// and destination (one buffer) copy correctly in every direction. False, copying nothing,
// when either format has no blit layout (codes 1, 2, 3, or outside 1 to 9).
//
// Conversion: narrowing keeps a channel's top bits, widening repeats them into the new low
// bits; a destination without alpha gets its ignored bits set, one with alpha takes the
// source alpha, or full alpha when the source has none.
bool KRBlitRect(void* dest, int32_t destPitch, uint32_t destFormat, const void* source, int32_t sourcePitch,
                uint32_t sourceFormat, uint32_t width, uint32_t height, const uint32_t* colorKey);

// The plain and the keyed routine of a (destination, source) pair; formats without a
// layout map to the row of format 4, as the table does.
tKRBlitRoutine KRSelectBlit(uint32_t destFormat, uint32_t sourceFormat);
tKRBlitRoutine KRSelectKeyedBlit(uint32_t destFormat, uint32_t sourceFormat);
