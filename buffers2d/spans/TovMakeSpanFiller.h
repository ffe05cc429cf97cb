#pragma once
#include "buffers2d/spans/TovSpanFiller.h"

#include <cstdint>
#include <memory>

// The span filler that writes pixels of a buffer format code (8-bit alpha, the 1-5-5-5
// formats, 5-6-5, 4-4-4-4 and the 32-bit formats); null for a code no filler writes.
std::unique_ptr<cTovSpanFiller> TovMakeSpanFiller(uint32_t formatCode);
