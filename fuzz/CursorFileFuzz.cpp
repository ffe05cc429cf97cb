// Reads arbitrary bytes as a cursor or icon file. Parsing must fail with a reason or give a
// picture whose colour and mask planes hold exactly width x height pixels.
#include "FuzzOptions.h"
#include "platform/CursorFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// A cursor file holds a few images of at most a few kilobytes each.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 16384); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::CursorImage image;
    std::string error;
    if (platform::ParseCursorFile(data, size, &image, &error)) {
        const uint64_t pixels = uint64_t(image.width) * uint64_t(image.height);
        if (image.width <= 0 || image.height <= 0 || image.color.size() != pixels || image.mask.size() != pixels)
            std::abort();
        if (platform::CursorImageToArgb(image).size() != pixels) std::abort();
    } else if (error.empty()) {
        std::abort();  // every refusal names its reason
    }
    return 0;
}
