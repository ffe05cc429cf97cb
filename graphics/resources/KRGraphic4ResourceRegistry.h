#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "graphics/resources/KRGraphic4IResourceRegistry.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace nKRGraphic4 {

class cIManagedTexture;

// One device's resource registry. The device creates it with its other per-device
// objects, calls the release passes around its resets and losses, and measures the
// texture memory after every creation or reset. Main thread only.
class cResourceRegistry final : public cKRUnknownOf<cIResourceRegistry> {
public:
    // The memory change when it is not counted: the next balance runs whatever happens.
    static constexpr int64_t kMemoryNotCounted = std::numeric_limits<int64_t>::max();

    explicit cResourceRegistry(cIDevice* device);

    bool QueryInterface(uint32_t iid, void** out) override;

    cIDevice* GetDevice() override { return mDevice; }
    cIDevice* GetDeviceDX() override { return mDevice; }
    void Register(cIDeviceObject* object) override;
    void RegisterWithMemory(cIResource* resource) override;
    uint32_t Unregister(cIDeviceObject* object) override;
    void UnregisterWithMemory(cIResource* resource) override;
    tRegisteredObjects EnumerateResources() override;
    void SetBalanceSettings(bool enabled, float percent, uint32_t threshold) override;
    void ResetMemoryCounters() override;
    void BalanceTextureMemory() override;
    void RefreshAvailableMemory() override;
    uint64_t AddTextureMemoryChange(int64_t bytes) override;
    void GetBalanceSettings(sBalanceSettings* out) override { *out = mSettings; }
    uint64_t GetFreeTextureMemory() override;
    float GetBalancePercent() override { return mSettings.percent; }

    // Before a reset: resets the counters and drops every object that does not survive one.
    void ReleaseBeforeReset();
    // After a creation or reset: drops every object that no longer fits the device.
    void ReleaseMismatched();
    // When the device is lost or destroyed: drops every object.
    void ReleaseAll();
    // Measures the reserve: the part of the reported texture memory that 256 x 256
    // probe allocations show the device cannot really use. Failures of the device's
    // queries throw nBQGraphic4::cD3DException; failed probe allocations end a probe.
    void MeasureTextureMemory(uint32_t adapter, IDirect3DDevice9* device, D3DDEVTYPE type);

    // A change counter has moved past the threshold: the next draw balances.
    bool IsBalanceDue() const;
    uint64_t GetReserve() const { return mReserve; }
    // The last available-memory figure; 0 when not yet read.
    uint64_t GetAvailable() const { return mAvailable; }
    int64_t GetMemoryChange() const { return mMemoryChange; }
    uint64_t GetWeightChange() const { return mWeightChange; }
    size_t GetRegisteredCount() const { return mResources.size(); }

private:
    // One managed texture in a balance pass; its priority is bytes x inverse weight.
    struct sBalanceEntry {
        cIManagedTexture* texture;
        uint32_t level;
        uint64_t bytes;
        float inverseWeight;
        double Priority() const { return double(bytes) * inverseWeight; }
    };

    ~cResourceRegistry() override = default;

    // Calls ReleaseDeviceObject on every object of a snapshot of the set that is still
    // registered when its turn comes and that the test selects; objects leaving or
    // joining the set meanwhile cannot derail the walk. Answers how many stayed.
    template <class tSelect>
    size_t ReleaseWhere(tSelect select);
    // Flush, evict the managed resources, read the available memory.
    void ReadAvailableMemory(IDirect3DDevice9* device);
    // Steps of the balance pass.
    uint64_t CollectManagedTextures();
    uint64_t BalanceBudget() const;
    void LowerDetail(uint64_t total, uint64_t budget);

    cIDevice* mDevice;  // the owner; not counted
    int64_t mMemoryChange = 0;
    uint64_t mWeightChange = 0;
    sBalanceSettings mSettings;
    uint64_t mReserve = 0;
    uint64_t mAvailable = 0;
    std::vector<sBalanceEntry> mBalanceList;
    std::set<cIDeviceObject*> mResources;
};

}  // namespace nKRGraphic4
