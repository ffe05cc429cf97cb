#pragma once
#include "buffers2d/TovBufferFormat.h"

// The pixel format of the display's own surface, which buffers of the automatic formats
// take when their rows are made. False while the program has no graphics system service
// (service 0xc416025c) to ask, or while the screen format is itself automatic.
bool TovGetDisplayFormat(cTovBufferFormat* out);
