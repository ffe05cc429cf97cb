#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <vector>

namespace nKRGraphic4 {

class cIDevice;
class cIDeviceObject;
class cIResource;

// How the managed textures' memory is balanced.
struct sBalanceSettings {
    bool enabled = true;
    // Share of the usable video memory that managed textures may fill.
    float percent = 95.0f;
    // A balance runs only when a change counter exceeds it (bytes).
    uint32_t threshold = 0x200000;
};

// The registered objects in address order; no references held.
using tRegisteredObjects = std::vector<cIDeviceObject*>;

// Every object that holds a Direct3D object of a device registers with the device's
// registry, which drops those objects around resets and losses, keeps track of video
// memory and balances the managed textures' memory. An object registers and unregisters
// through the same interface pointer.
class cIResourceRegistry : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xbae8fd06;

    // The owning device; no reference added.
    virtual cIDevice* GetDevice() = 0;
    virtual cIDevice* GetDeviceDX() = 0;
    // Without memory accounting: declarations, shader programs, state blocks.
    virtual void Register(cIDeviceObject* object) = 0;
    // Counts the resource's video memory; a D3DPOOL_DEFAULT resource makes the available
    // memory be read again.
    virtual void RegisterWithMemory(cIResource* resource) = 0;
    // The number removed: 0 or 1.
    virtual uint32_t Unregister(cIDeviceObject* object) = 0;
    // Asked while the resource still holds its Direct3D object.
    virtual void UnregisterWithMemory(cIResource* resource) = 0;
    virtual tRegisteredObjects EnumerateResources() = 0;
    // Stores them and resets the memory counters, so the next balance runs.
    virtual void SetBalanceSettings(bool enabled, float percent, uint32_t threshold) = 0;
    // The next balance runs, and reads the available memory again.
    virtual void ResetMemoryCounters() = 0;
    // Lowers the detail of managed textures until they fit the budget (when a counter
    // has moved past the threshold).
    virtual void BalanceTextureMemory() = 0;
    // Evicts the managed resources and reads the available memory (0 when the device is
    // not usable). A failed eviction throws nBQGraphic4::cD3DException.
    virtual void RefreshAvailableMemory() = 0;
    // A texture's balance weight changed its memory by bytes; answers the absolute value.
    virtual uint64_t AddTextureMemoryChange(int64_t bytes) = 0;
    virtual void GetBalanceSettings(sBalanceSettings* out) = 0;
    // The available texture memory less the reserve the device cannot really use.
    virtual uint64_t GetFreeTextureMemory() = 0;
    virtual float GetBalancePercent() = 0;

protected:
    ~cIResourceRegistry() override = default;
};

}  // namespace nKRGraphic4
