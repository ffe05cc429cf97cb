/*
 * Writes a device exception to the debug log as one error line, joining the caller's description
 * with its message and result.
 */
#include "materials/textures/KRTextureDeviceError.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/base/KRGraphic4Error.h"

#include <cstdint>

namespace {

constexpr char kLogGroup[] = "TextureManager";
constexpr int32_t kLogLevelError = 2;
constexpr int32_t kMessageLevel = 8;

}  // namespace

void KRLogTextureDeviceError(const char* what, const nBQGraphic4::cD3DException& error) {
    // The cast gives %08x the unsigned argument it expects.
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kLogLevelError, "%s failed: %s (0x%08x)\n", what, error.GetMessage(),
             uint32_t(error.GetResult()));
}
