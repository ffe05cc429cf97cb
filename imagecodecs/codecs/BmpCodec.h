#pragma once
#include "imagecodecs/ImageCodec.h"

// The BMP row of the codec table: palette, 16-, 24- and 32-bit bitmaps, plain, with colour
// masks or run-length coded, under the 12-byte, 40-byte and longer headers.
const ImageCodec& BmpCodecRow();
