#include "framework/com/KRServiceLookups.h"

#include "framework/com/KRServiceRef.h"

#include <atomic>

namespace {

struct sLookup {
    uint32_t serviceId;
    uint32_t iid;
};

constexpr sLookup kLookups[] = {
    {0x64063387, 0xc1085722}, {0x04fa845b, 0x652294c7}, {0x8414a2c2, 0x6054a2fb}, {0xc416025c, 0x0073283c},
    {0x056b906e, 0x656b8efc}, {0xa417445e, 0x000005a4}, {0xc2c2eb0f, 0x22c2eb1f}, {0x20673960, 0x00673960},
    {0x2073215d, 0xe0203660}, {0x441e5070, 0x0054b7d5}, {0x441e5070, 0x0054b7d5}, {0x23cecba0, 0x106077d2},
    {0x8bf5e368, 0x8bf5e36d}, {0x7a3e667d, 0x7a3e566d}, {0xdae3783f, 0xdae3783e}, {0x85522803, 0xa55227bb},
};
static_assert(sizeof kLookups / sizeof kLookups[0] == size_t(eKRServiceCell::Count));

std::atomic<void*> gCells[size_t(eKRServiceCell::Count)];
// Per cell, 1 + the generation in which its lookup found nothing (0: none failed). A
// missing service is asked for on every use (a window without a graphics front asks for
// its screen buffer at each update), and the framework's lookup takes its lock.
std::atomic<uint64_t> gMisses[size_t(eKRServiceCell::Count)];
std::atomic<uint64_t> gGeneration{0};

}  // namespace

uint64_t KRServiceGeneration() { return gGeneration.load(std::memory_order_acquire); }

void KRNoteServicesChanged() { gGeneration.fetch_add(1, std::memory_order_acq_rel); }

void* KRGetCachedService(eKRServiceCell cell) {
    size_t index = size_t(cell);
    if (index >= size_t(eKRServiceCell::Count)) return nullptr;
    if (void* cached = gCells[index].load(std::memory_order_acquire)) return cached;
    // Read before the lookup: a change made during it makes the miss stale at once.
    const uint64_t generation = KRServiceGeneration();
    if (gMisses[index].load(std::memory_order_acquire) == generation + 1) return nullptr;
    // Every interface starts with the cIKRUnknown operations, so the holder may release
    // the interface pointer as its base. Racing first callers store the same pointer.
    cKRServiceRef<cIKRUnknown> holder(kLookups[index].serviceId, kLookups[index].iid);
    void* found = holder.Get();
    if (found)
        gCells[index].store(found, std::memory_order_release);
    else
        gMisses[index].store(generation + 1, std::memory_order_release);
    return found;
}

void KRResetCachedServices() {
    KRNoteServicesChanged();
    for (auto& cell : gCells) cell.store(nullptr, std::memory_order_release);
}

cIKRMessageServer* KRGetMessageServer() { return KRGetCachedServiceAs<cIKRMessageServer>(eKRServiceCell::MessageServer); }
cIKRMessageServer2* KRGetMessageServer2() {
    return KRGetCachedServiceAs<cIKRMessageServer2>(eKRServiceCell::MessageServer2);
}
cIKRWinDebugDisplayData* KRGetIMEStateService() {
    return KRGetCachedServiceAs<cIKRWinDebugDisplayData>(eKRServiceCell::IMEStateService);
}
nKRGraphic4::cIApp* KRGetGraphicsSystem() {
    return KRGetCachedServiceAs<nKRGraphic4::cIApp>(eKRServiceCell::GraphicsSystem);
}
cIKRResourceManager* KRGetResourceService() {
    return KRGetCachedServiceAs<cIKRResourceManager>(eKRServiceCell::ResourceService);
}
cIKRWinRegistry* KRGetWinRegistry() { return KRGetCachedServiceAs<cIKRWinRegistry>(eKRServiceCell::WinRegistry); }
cIKRFontSystem* KRGetFontSystem() { return KRGetCachedServiceAs<cIKRFontSystem>(eKRServiceCell::FontSystem); }
cIKRAudioSystem* KRGetAudioSystem() { return KRGetCachedServiceAs<cIKRAudioSystem>(eKRServiceCell::AudioSystem); }
cIKRDirectories* KRGetDirectories() { return KRGetCachedServiceAs<cIKRDirectories>(eKRServiceCell::Directories); }
cIKRLocaleService* KRGetLocaleService() {
    return KRGetCachedServiceAs<cIKRLocaleService>(eKRServiceCell::LocaleService);
}
cIKRWinMgr* KRGetWinMgr() { return KRGetCachedServiceAs<cIKRWinMgr>(eKRServiceCell::WinMgr); }
