/*
 * Tracks a device's registered objects for two jobs: releasing them around resets and losses, and
 * keeping managed textures inside a memory budget. Two counters record memory changes; once either
 * passes the threshold, the balance sets the managed textures back to full detail, derives a
 * budget from the available memory less the reserve, and drops top mip levels until the total
 * fits. The available figure is cached, with 0 meaning that it must be read again. Objects are
 * held as plain pointers without references, so each must leave the set before it is destroyed.
 */
#include "graphics/resources/KRGraphic4ResourceRegistry.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4ManagedTexture.h"
#include "graphics/device/KRGraphic4TextureMemoryProbe.h"

#include <algorithm>
#include <cmath>

namespace nKRGraphic4 {

namespace {

constexpr const char* kLogGroup = "Graphics";
// The capability object's option flag that skips the probe, and its option value that
// bounds how small the balance may make a texture.
constexpr int32_t kOptionDisableTexMemEstimateAdjustment = 5;
constexpr int32_t kOptionMinTextureDimensionForBalance = 0;
constexpr const char* kModulateClampedTextureDimKey = "modulateClampedTextureDim";

uint64_t Magnitude(int64_t value) { return value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value); }

// A weight that is not a positive finite number would make the priorities
// unorderable; it counts as the default weight.
float InverseWeight(float weight) { return std::isfinite(weight) && weight > 0.0f ? 1.0f / weight : 1.0f; }

}  // namespace

cResourceRegistry::cResourceRegistry(cIDevice* device) : mDevice(device) {}

bool cResourceRegistry::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != cIResourceRegistry::kIID)) return false;
    return KRAnswerInterface<cIResourceRegistry>(this, out);
}

// ---- the set ----

void cResourceRegistry::Register(cIDeviceObject* object) {
    if (object) mResources.insert(object);
}

void cResourceRegistry::RegisterWithMemory(cIResource* resource) {
    if (!resource) return;
    mResources.insert(resource);
    // The not-counted mark is the largest int64_t: adding to it would overflow, so it is left
    // untouched until a balance clears it.
    if (mMemoryChange != kMemoryNotCounted) mMemoryChange += int64_t(resource->GetVideoMemorySize());
    // A default-pool resource changes how much memory is available, so the cached figure is
    // dropped and the next balance reads it again.
    if (resource->GetPool() == D3DPOOL_DEFAULT) mAvailable = 0;
}

uint32_t cResourceRegistry::Unregister(cIDeviceObject* object) { return uint32_t(mResources.erase(object)); }

// The resource must still hold its Direct3D object here, since its size and pool are read after
// the erase. On an unusable device neither is read, and only the cached figure is dropped.
void cResourceRegistry::UnregisterWithMemory(cIResource* resource) {
    if (!resource) return;
    mResources.erase(resource);
    mDevice->Flush(0);
    if (!mDevice->IsUsable()) {
        mAvailable = 0;
        return;
    }
    if (mMemoryChange != kMemoryNotCounted) mMemoryChange -= int64_t(resource->GetVideoMemorySize());
    if (resource->GetPool() == D3DPOOL_DEFAULT) mAvailable = 0;
}

tRegisteredObjects cResourceRegistry::EnumerateResources() { return {mResources.begin(), mResources.end()}; }

// ---- release passes ----

template <class tSelect>
size_t cResourceRegistry::ReleaseWhere(tSelect select) {
    const tRegisteredObjects snapshot(mResources.begin(), mResources.end());
    size_t stayed = 0;
    for (cIDeviceObject* object : snapshot) {
        // An earlier release may have taken this one with it (and destroyed it).
        if (!mResources.count(object) || !select(object)) continue;
        object->ReleaseDeviceObject();
        if (mResources.count(object)) ++stayed;
    }
    return stayed;
}

void cResourceRegistry::ReleaseBeforeReset() {
    ResetMemoryCounters();
    ReleaseWhere([](cIDeviceObject* object) { return !object->SurvivesReset(); });
}

void cResourceRegistry::ReleaseMismatched() {
    ReleaseWhere([](cIDeviceObject* object) { return !object->MatchesDevice(); });
}

void cResourceRegistry::ReleaseAll() {
    const size_t stayed = ReleaseWhere([](cIDeviceObject*) { return true; });
    if (stayed)
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "resource registry: %zu objects stayed registered after releasing them\n", stayed);
}

// ---- memory ----

void cResourceRegistry::ResetMemoryCounters() {
    // The mark exceeds any 32-bit threshold, so IsBalanceDue answers true until a balance has run.
    // mWeightChange is left alone.
    mMemoryChange = kMemoryNotCounted;
    mAvailable = 0;
}

void cResourceRegistry::SetBalanceSettings(bool enabled, float percent, uint32_t threshold) {
    mSettings = {enabled, percent, threshold};
    ResetMemoryCounters();
}

uint64_t cResourceRegistry::AddTextureMemoryChange(int64_t bytes) {
    const uint64_t magnitude = Magnitude(bytes);
    // Magnitudes add up here, so 10 MB up and 10 MB down count as 20 MB, whereas in mMemoryChange
    // they cancel to 0.
    mWeightChange += magnitude;
    return magnitude;
}

void cResourceRegistry::ReadAvailableMemory(IDirect3DDevice9* device) {
    mDevice->Flush(0);
    // Managed textures are evicted before the read so that the memory they occupy counts as
    // available; the budget is meant to cover all of them.
    nBQGraphic4::ThrowIfFailed(device->EvictManagedResources());
    mAvailable = device->GetAvailableTextureMem();
}

void cResourceRegistry::RefreshAvailableMemory() {
    IDirect3DDevice9* device = mDevice->GetD3DDevice();
    if (!mDevice->IsUsable() || !device) {
        mAvailable = 0;
        return;
    }
    ReadAvailableMemory(device);
}

uint64_t cResourceRegistry::GetFreeTextureMemory() {
    IDirect3DDevice9* device = mDevice->GetD3DDevice();
    if (!mDevice->IsUsable() || !device) return 0;
    const uint64_t available = device->GetAvailableTextureMem();
    return available > mReserve ? available - mReserve : 0;
}

void cResourceRegistry::MeasureTextureMemory(uint32_t adapter, IDirect3DDevice9* device, D3DDEVTYPE type) {
    // This first read serves to flush and evict before the probe. The reset below discards its
    // figure, and the read at the end stores the one that stays.
    ReadAvailableMemory(device);
    ResetMemoryCounters();
    const uint64_t reported = device->GetAvailableTextureMem();
    mReserve = 0;
    const bool adjust = type != D3DDEVTYPE_REF && type != D3DDEVTYPE_SW &&
                        !mDevice->GetCaps()->GetOptionFlag(kOptionDisableTexMemEstimateAdjustment);
    if (adjust) {
        const uint64_t usable = MeasureUsableTextureMemory(adapter, device, type, reported);
        // With 512 MB reported and 480 MB usable the reserve is 32 MB. It stays 0 when the probe
        // is skipped.
        mReserve = reported - usable;
    }
    ReadAvailableMemory(device);
}

// ---- balance ----

bool cResourceRegistry::IsBalanceDue() const {
    return Magnitude(mMemoryChange) > mSettings.threshold || mWeightChange > mSettings.threshold;
}

uint64_t cResourceRegistry::CollectManagedTextures() {
    uint64_t total = 0;
    mBalanceList.clear();
    for (cIDeviceObject* object : mResources) {
        cIManagedTexture* texture = nullptr;
        if (!object->QueryInterface(cIManagedTexture::kIID, reinterpret_cast<void**>(&texture))) continue;
        // The set holds its objects without references; give the query's back.
        texture->Release();
        if (texture->GetPool() != D3DPOOL_MANAGED) continue;
        // Each pass decides afresh from level 0, so textures lowered by an earlier pass can regain
        // detail when the budget allows.
        if (IDirect3DBaseTexture9* d3d = texture->GetD3DBaseTexture()) d3d->SetLOD(0);
        const uint64_t size = texture->GetVideoMemorySize();
        total += size;
        mBalanceList.push_back({texture, 0, size, InverseWeight(texture->GetBalanceWeight())});
    }
    return total;
}

uint64_t cResourceRegistry::BalanceBudget() const {
    // Computed in double because a reserve above the available figure gives a negative value,
    // which ends as a budget of 0. Example: 512 MB available, 32 MB reserve and 50 percent give
    // 240 MB.
    const double usable = double(mAvailable) - double(mReserve);
    const double budget = std::trunc(double(mSettings.percent) * usable * 0.01);
    return budget > 0.0 ? uint64_t(budget) : 0;
}

// Lowers the detail of the texture with the most bytes per unit of weight, one level at
// a time, until the total fits or no texture may shrink further.
void cResourceRegistry::LowerDetail(uint64_t total, uint64_t budget) {
    const bool modulate = mDevice->GetCaps()->GetOptions()->GetBool(kModulateClampedTextureDimKey, true);
    const double minimum = double(mDevice->GetCaps()->GetOptionValue(kOptionMinTextureDimensionForBalance));
    // The heap holds indices into the list. An index is taken out before its entry's bytes change
    // and pushed back afterwards, since changing a priority inside the heap would break its order.
    // 4 MB at weight 2 ranks as 2 MB, below 3 MB at weight 1.
    std::vector<size_t> heap(mBalanceList.size());
    for (size_t i = 0; i < heap.size(); ++i) heap[i] = i;
    auto lower = [this](size_t a, size_t b) { return mBalanceList[a].Priority() < mBalanceList[b].Priority(); };
    std::make_heap(heap.begin(), heap.end(), lower);
    while (total > budget && !heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), lower);
        sBalanceEntry& entry = mBalanceList[heap.back()];
        cIManagedTexture* texture = entry.texture;
        // With modulation, a weight of 2 halves the size that is compared with the minimum: a next
        // level 128 wide counts as 64. Heavier textures thus stop shrinking sooner.
        const double f = modulate ? double(entry.inverseWeight) : 1.0;
        const uint32_t next = entry.level + 1;
        if (next < texture->GetLevelCount() && double(texture->GetLevelWidth(next)) * f >= minimum &&
            double(texture->GetLevelHeight(next)) * f >= minimum) {
            // Going down one level saves the bytes of the level left behind; both subtractions
            // stop at 0 instead of wrapping.
            const uint64_t dropped = texture->GetLevelByteSize(entry.level);
            total = dropped > total ? 0 : total - dropped;
            entry.bytes = dropped > entry.bytes ? 0 : entry.bytes - dropped;
            entry.level = next;
            std::push_heap(heap.begin(), heap.end(), lower);
            continue;
        }
        if (texture->GetLOD() != entry.level) texture->GetD3DBaseTexture()->SetLOD(entry.level);
        heap.pop_back();
    }
}

void cResourceRegistry::BalanceTextureMemory() {
    if (!IsBalanceDue()) return;
    const uint64_t total = CollectManagedTextures();
    if (mAvailable == 0) RefreshAvailableMemory();
    if (mSettings.enabled) LowerDetail(total, BalanceBudget());
    // Applies the levels of textures that were still in the heap when the total came to fit. With
    // balancing off the entries are all at level 0, so full detail stays.
    for (const sBalanceEntry& entry : mBalanceList)
        if (entry.texture->GetLOD() != entry.level) entry.texture->GetD3DBaseTexture()->SetLOD(entry.level);
    mBalanceList.clear();
    // Cleared last: if an earlier step throws, the balance is still due at the next call.
    mMemoryChange = 0;
    mWeightChange = 0;
}

}  // namespace nKRGraphic4
