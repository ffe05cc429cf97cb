/*
 * Finds a rendering property's table entry by its id, and refuses and logs values above a limit.
 */
#include "camera/render/NQRenderProperties.h"

#include "framework/log/BQDebugMessage.h"

namespace {
constexpr const char* kLogGroup = "RenderSettings";
constexpr int32_t kLogLevelError = 2;
}  // namespace

const sNQRenderProperty* NQFindRenderProperty(uint32_t id) {
    for (const sNQRenderProperty& property : kNQRenderProperties)
        if (property.id == id) return &property;
    return nullptr;
}

// The limit itself passes: with limit 16, 16 is accepted and 17 is logged.
bool NQCheckRenderPropertyLimit(const char* name, uint32_t value, uint32_t limit) {
    if (value <= limit) return true;
    cBQDebugMessage(8, "NQRenderSettings", __LINE__)
        .Log(kLogGroup, kLogLevelError, "Property %s: value %u is above its limit %u; ignored\n", name, value, limit);
    return false;
}
