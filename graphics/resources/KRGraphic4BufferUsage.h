#pragma once
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace nKRGraphic4 {

class cIDeviceCaps;

// The Direct3D usage and pool a buffer is made with.
struct sBufferUsage {
    uint32_t usage;
    D3DPOOL pool;
    bool operator==(const sBufferUsage&) const = default;
};

// Static buffers: the usage kind loses the vertex processing the device cannot do;
// hardware use puts the buffer in D3DPOOL_MANAGED, software use adds
// D3DUSAGE_SOFTWAREPROCESSING.
sBufferUsage GetStaticBufferUsage(uint32_t usageKind, cIDeviceCaps* caps);
// Dynamic buffers: a kind the device cannot do falls back to the other; hardware use
// puts the buffer in D3DPOOL_DEFAULT, everything else in D3DPOOL_SYSTEMMEM.
sBufferUsage GetDynamicBufferUsage(uint32_t usageKind, cIDeviceCaps* caps);

}  // namespace nKRGraphic4
