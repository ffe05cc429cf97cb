#pragma once
#include "imagecodecs/ImageCodec.h"

// The shape file row of the codec table: every entry and mip level of a ".fsh" file is one
// image; writing collects the images handed in and writes the file when writing closes.
const ImageCodec& ShapeCodecRow();
