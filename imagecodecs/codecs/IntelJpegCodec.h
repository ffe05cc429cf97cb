#pragma once
#include "imagecodecs/ImageCodec.h"

// The Intel JPEG row of the codec table. Its library is a Windows library that is loaded
// only when present; no build of it exists here, so the row always takes its "library
// missing" path: no capability bits, no score, no reading, and writing through the JPEG
// row.
const ImageCodec& IntelJpegCodecRow();

// 1 when the library is loaded (it never is here), else 0; and its counterpart.
int32_t LoadIntelJpegLibrary();
void UnloadIntelJpegLibrary();
