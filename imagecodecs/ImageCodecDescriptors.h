#pragma once
#include "imagecodecs/ImageCodec.h"

// The descriptor of a table row as its codec's About answers it: a new cleared record
// from CodecAlloc, or null when out of memory. Rows without a codec of their own give the
// Null descriptor.
CodecDescriptor* MakeCodecDescriptor(int32_t row);
