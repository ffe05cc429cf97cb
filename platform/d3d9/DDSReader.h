#pragma once
#include "platform/d3d9/D3DXPixelRows.h"

#include <cstdint>
#include <string>

// The top level of a DDS file held in memory, read in place. Files come from strangers:
// the header's sizes, counts and offsets are checked against the bytes before any
// pixel is touched.

inline constexpr uint32_t kKRDDSMaxSide = 16384;

// True when the bytes start with the DDS magic (whether or not the rest is sound).
bool KRD3DXIsDDS(const uint8_t* data, uint64_t size);

// image describes the level (its bits point into data); levelCount (when given)
// receives the file's mip level count. False with the reason in error for a short or
// inconsistent header, a zero or oversized side, a pixel layout that names no known
// format (volume textures included), more levels than the sides allow, any declared
// level reaching past the end, or a level beyond the count.
bool KRD3DXReadDDSLevel(const uint8_t* data, uint64_t size, uint32_t level, sKRD3DXImage* image,
                        uint32_t* levelCount, std::string* error);
// Level 0.
bool KRD3DXReadDDS(const uint8_t* data, uint64_t size, sKRD3DXImage* image, std::string* error);
