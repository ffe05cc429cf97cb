/*
 * Formats a refusal into a fixed 512-byte buffer, cutting longer text short, and logs it;
 * ImageRefuse only collects its arguments for ImageRefuseV, and both return false.
 */
#include "imagecodecs/ImageRefusal.h"

#include "framework/log/BQDebugMessage.h"

#include <cstdio>

namespace {
constexpr size_t kRefusalTextMax = 512;
}  // namespace

bool ImageRefuseV(const char* group, const char* format, va_list args) {
    char text[kRefusalTextMax];
    std::vsnprintf(text, sizeof text, format, args);
    cBQDebugMessage(8, __FILE__, __LINE__).Log(group, 2, "%s\n", text);
    return false;
}

bool ImageRefuse(const char* group, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ImageRefuseV(group, format, args);
    va_end(args);
    return false;
}
