#pragma once
// Tells which kind of font a stream holds, before the font is opened.
#include "fonts/scaler/ScalerStream.h"

#include <cstdint>

namespace nKRScaler {

enum : int32_t {
    kFontKindUnknown = -1,
    kFontKindType1 = 1,
    kFontKindTrueType = 2,
    kFontKindOpenTypeCff = 7,
    kFontKindBareCff = 22,
};

// 7 (sfnt with a 'CFF ' table), 2 (TrueType), 22 (bare CFF), 1 (Type 1) or -1. An error
// while reading destroys the stream's memory handler and returns the error code. The
// stream is left at position 0.
int32_t DetectFontKind(InputStream* stream);

}  // namespace nKRScaler
