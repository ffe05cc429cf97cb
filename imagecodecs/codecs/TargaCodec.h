#pragma once
#include "imagecodecs/ImageCodec.h"

// The Targa row of the codec table: colour-mapped, true-colour and grey pictures, plain
// or run-length coded.
const ImageCodec& TargaCodecRow();
