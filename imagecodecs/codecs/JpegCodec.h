#pragma once
#include "imagecodecs/ImageCodec.h"

// The JPEG row of the codec table, over libjpeg, with the four-component alpha
// convention: alpha, red, green and blue components marked by an APP13 segment.
const ImageCodec& JpegCodecRow();

// The row's Write, which the Intel JPEG row writes through when its library is missing.
int32_t JpegCodecWrite(CodecHandle* handle, ImageInfo* info, const uint8_t* pixels, int32_t pitch);
