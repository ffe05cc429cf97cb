// Opens CFF data made of arbitrary bytes (bare when it starts with major version 1,
// else as an OpenType font) and renders it through the scaler's public operations.
#include "fuzz/FuzzOptions.h"
#include "fuzz/PostScriptFontFuzz.h"

#include <cstdint>

using namespace fuzzpostscript;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLength); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t format = size > 0 && data[0] == 1 ? nKRScaler::kFormatBareCff : nKRScaler::kFormatSfntCff;
    RenderFont(data, int64_t(size), format, size > 0 ? data[size - 1] : 11);
    return 0;
}
