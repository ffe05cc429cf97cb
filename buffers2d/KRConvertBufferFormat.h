#pragma once
#include <cstdint>

class cITovBuffer;

// Changes a buffer's format in place: its pixels are converted (as by KRBlitRect) and its
// colour key is re-packed from the same red, green and blue in the new format. On failure
// the buffer keeps its pixels, format and key. True at once when the format already is
// the buffer's native format. Buffers are made through the component system, so the
// library's director must be linked.
bool KRConvertBufferFormat(cITovBuffer* buffer, uint32_t format);
