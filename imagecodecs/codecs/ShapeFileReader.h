#pragma once
#include "imagecodecs/codecs/ShapeFileFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads a whole shape file (or a font-shape container) into entries: each directory
// record's block chain copied, LZ data expanded, index ramps generated for entries without
// an image, cube faces brought into level order, and mip levels split into entries of
// their own. A file of n bytes yields copies of at most n bytes (LZ data at most what its
// stream expands to, within the pixel limit). False, with the reason logged, when the
// file yields no entry.
bool ShapeReadFile(const uint8_t* file, size_t size, std::vector<ShapeEntry>* entries);

// The levels, faces and sides of an entry's image block.
struct ShapeImageGeometry {
    uint32_t typeByte = 0;
    uint32_t blockFlags = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t levels = 1;
    uint32_t faces = 1;
    int64_t faceHeight = 0;
};
// False for a block shorter than its header.
bool ShapeImageGeometryOf(const std::vector<uint8_t>& image, ShapeImageGeometry* geometry);

// Bytes of level j's data (all faces of it): level sizes of the code, wrapped S3TC by the
// wrapper's layout.
uint64_t ShapeLevelBytesOf(const ShapeImageGeometry& g, uint32_t level, uint32_t compression,
                           const uint8_t* wrapper);

// Reorders cube data between face-major (each face with all its levels) and level-major
// (all six faces of each level) order; faceMajorToLevelMajor picks the direction. False
// when the data is shorter than the levels need (nothing is moved then).
bool ShapeReorderCube(std::vector<uint8_t>& data, const uint64_t* faceLevelBytes, uint32_t levels,
                      bool faceMajorToLevelMajor);
