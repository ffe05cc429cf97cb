#pragma once
#include "imagecodecs/codecs/ShapeFileFormat.h"

#include <cstdint>
#include <vector>

// Writes shape files: one entry per image handed in, then the whole file at the end.

// Builds an entry from the info (the shape record when its size says so) and the caller's
// rows: the image block in the encoding the description chooses (S3TC or block-DCT when
// asked; LZ is applied when the file is composed), palette, attachment, user-data, point
// and comment blocks. False, with the reason logged, when the picture cannot be encoded.
bool ShapeBuildEntry(const ImageInfo* info, const uint8_t* pixels, int32_t pitch, ShapeEntry* entry);

// Lays out the file: mip names merged into their base entry (unless the first entry asks
// not to), cube faces put in face order, LZ applied where it saves bytes, blocks chained and
// entries aligned behind their filler, then header and directory.
bool ShapeComposeFile(std::vector<ShapeEntry>& entries, std::vector<uint8_t>* file);

// True for names of mip levels: "mm" and a digit at the start, or "_mm" and a digit inside.
bool ShapeIsMipName(const std::string& name);
