#pragma once
#include "imagecodecs/ImageCodec.h"

// The PNG row of the codec table, over libpng.
const ImageCodec& PngCodecRow();
