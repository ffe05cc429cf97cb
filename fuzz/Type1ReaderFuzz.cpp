// Opens a Type 1 font made of arbitrary bytes (with .pfb segment headers when it starts
// with one) and renders it through the scaler's public operations.
#include "fonts/scaler/Type1Input.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PostScriptFontFuzz.h"

#include <cstdint>
#include <vector>

using namespace fuzzpostscript;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLength); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> text(data, data + size);
    int64_t length = int64_t(size);
    int32_t error = 0;
    if (size > 0 && data[0] == 0x80 && !nKRScaler::RemovePfbSegments(text.data(), &length, &error)) return 0;
    RenderFont(text.data(), length, nKRScaler::kFormatType1, size > 0 ? data[size - 1] : 11);
    return 0;
}
