/*
 * Picks the Direct3D usage and pool for a buffer from the vertex processing it asks for and what
 * the device's capability flags allow.
 */
#include "graphics/resources/KRGraphic4BufferUsage.h"

#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/resources/KRGraphic4IBuffer.h"

namespace nKRGraphic4 {

namespace {

bool CanHardware(cIDeviceCaps* caps) {
    return caps->GetFlag(kFlagHWFixedFunction) || caps->GetFlag(kFlagHWVertexShaders);
}

bool CanSoftware(cIDeviceCaps* caps) {
    return caps->GetFlag(kFlagSWFixedFunction) || caps->GetFlag(kFlagSWVertexShaders);
}

}  // namespace

sBufferUsage GetStaticBufferUsage(uint32_t usageKind, cIDeviceCaps* caps) {
    static constexpr sBufferUsage kByKind[] = {
        {0, D3DPOOL_SYSTEMMEM},
        {0, D3DPOOL_MANAGED},
        {D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_SYSTEMMEM},
        {D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_MANAGED},
    };
    // The mask keeps the table index within 0 to 3. Hardware and software wanted on a device with
    // hardware processing only gives 3, then 1: managed pool, no software flag.
    uint32_t kind = usageKind & kBufferUsageBoth;
    if (!CanHardware(caps)) kind &= ~uint32_t(kBufferUsageHardware);
    if (!CanSoftware(caps)) kind &= ~uint32_t(kBufferUsageSoftware);
    return kByKind[kind];
}

sBufferUsage GetDynamicBufferUsage(uint32_t usageKind, cIDeviceCaps* caps) {
    // Not masked as for static buffers: the fallback compares whole values, so both or none skips
    // it and takes the last return, system memory without the software flag.
    uint32_t kind = usageKind;
    if (kind == kBufferUsageHardware && !CanHardware(caps)) kind = kBufferUsageSoftware;
    else if (kind == kBufferUsageSoftware && !CanSoftware(caps)) kind = kBufferUsageHardware;
    constexpr uint32_t kDynamic = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    if (kind == kBufferUsageHardware) return {kDynamic, D3DPOOL_DEFAULT};
    if (kind == kBufferUsageSoftware) return {kDynamic | D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_SYSTEMMEM};
    return {kDynamic, D3DPOOL_SYSTEMMEM};
}

}  // namespace nKRGraphic4
