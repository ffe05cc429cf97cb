#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Cached lookups of well-known services. Each answers the service's interface without
// adding a reference (the framework's own references keep it alive); the first call that
// finds the service caches it, and until then every call asks the framework again.
enum class eKRServiceCell : int32_t {
    MessageServer,    // 0x64063387 / 0xc1085722
    MessageServer2,   // 0x04fa845b / 0x652294c7
    IMEStateService,  // 0x8414a2c2 / 0x6054a2fb: the window library's debug-display data service
    GraphicsSystem,   // 0xc416025c / 0x0073283c
    ResourceService,  // 0x056b906e / 0x656b8efc
    WinMgr,           // 0xa417445e / 0x000005a4
    WinRegistry,      // 0xc2c2eb0f / 0x22c2eb1f
    FontSystem,       // 0x20673960 / 0x00673960
    Directories,      // 0x2073215d / 0xe0203660
    LocaleService,    // 0x441e5070 / 0x0054b7d5
    LocaleService2,   // the same service, a second cell for other callers
    AudioSystem,      // 0x23cecba0 / 0x106077d2: registered by no module of this program
    GameService1,     // 0x8bf5e368 / 0x8bf5e36d: not in this program
    GameService2,     // 0x7a3e667d / 0x7a3e566d: not in this program
    GameService3,     // 0xdae3783f / 0xdae3783e: not in this program
    Graphic4System,   // 0x85522803 / 0xa55227bb: the graphics layer's devices and registries
    Count
};

// The cells behind the lookups: per cell the service found, and 1 + the generation in
// which its lookup found nothing (0: none failed). Read inline by KRGetCachedService, as
// windows ask at every buffer and target update; written by the lookup itself.
namespace nKRServiceCells {
extern std::atomic<void*> gFound[size_t(eKRServiceCell::Count)];
extern std::atomic<uint64_t> gMissed[size_t(eKRServiceCell::Count)];
extern std::atomic<uint64_t> gGeneration;
// Asks the framework for the cell's service and records the answer; generation is the one
// read before the cell was found empty.
void* LookUp(size_t index, uint64_t generation);
}  // namespace nKRServiceCells

// A number that changes whenever the registered services may have changed (a service
// added or removed, the framework set or cleared): a lookup's answer holds until it does.
inline uint64_t KRServiceGeneration() { return nKRServiceCells::gGeneration.load(std::memory_order_acquire); }
void KRNoteServicesChanged();

// The cell's interface pointer (as the interface of that cell), or null. A lookup that
// found nothing is not repeated until the services change (KRServiceGeneration).
inline void* KRGetCachedService(eKRServiceCell cell) {
    const size_t index = size_t(cell);
    if (index >= size_t(eKRServiceCell::Count)) return nullptr;
    if (void* cached = nKRServiceCells::gFound[index].load(std::memory_order_acquire)) return cached;
    // Read before the lookup: a change made during it makes the miss stale at once.
    const uint64_t generation = KRServiceGeneration();
    if (nKRServiceCells::gMissed[index].load(std::memory_order_acquire) == generation + 1) return nullptr;
    return nKRServiceCells::LookUp(index, generation);
}
// Forgets every cached pointer (when the framework that owned them is gone).
void KRResetCachedServices();

// Typed form: KRGetCachedServiceAs<cIKRWinMgr>(eKRServiceCell::WinMgr).
template <class T>
T* KRGetCachedServiceAs(eKRServiceCell cell) {
    return static_cast<T*>(KRGetCachedService(cell));
}

class cIKRMessageServer;
class cIKRMessageServer2;
class cIKRWinDebugDisplayData;
namespace nKRGraphic4 {
class cIApp;
}
class cIKRResourceManager;
class cIKRWinMgr;
class cIKRWinRegistry;
class cIKRFontSystem;
class cIKRDirectories;
class cIKRLocaleService;
class cIKRAudioSystem;

// Null until the service is registered; the audio service is registered by no module of
// this program, so its callers skip their work.
inline cIKRMessageServer* KRGetMessageServer() {
    return KRGetCachedServiceAs<cIKRMessageServer>(eKRServiceCell::MessageServer);
}
inline cIKRMessageServer2* KRGetMessageServer2() {
    return KRGetCachedServiceAs<cIKRMessageServer2>(eKRServiceCell::MessageServer2);
}
inline cIKRWinDebugDisplayData* KRGetIMEStateService() {
    return KRGetCachedServiceAs<cIKRWinDebugDisplayData>(eKRServiceCell::IMEStateService);
}
inline nKRGraphic4::cIApp* KRGetGraphicsSystem() {
    return KRGetCachedServiceAs<nKRGraphic4::cIApp>(eKRServiceCell::GraphicsSystem);
}
inline cIKRResourceManager* KRGetResourceService() {
    return KRGetCachedServiceAs<cIKRResourceManager>(eKRServiceCell::ResourceService);
}
inline cIKRWinMgr* KRGetWinMgr() { return KRGetCachedServiceAs<cIKRWinMgr>(eKRServiceCell::WinMgr); }
inline cIKRWinRegistry* KRGetWinRegistry() {
    return KRGetCachedServiceAs<cIKRWinRegistry>(eKRServiceCell::WinRegistry);
}
inline cIKRFontSystem* KRGetFontSystem() { return KRGetCachedServiceAs<cIKRFontSystem>(eKRServiceCell::FontSystem); }
inline cIKRDirectories* KRGetDirectories() {
    return KRGetCachedServiceAs<cIKRDirectories>(eKRServiceCell::Directories);
}
inline cIKRLocaleService* KRGetLocaleService() {
    return KRGetCachedServiceAs<cIKRLocaleService>(eKRServiceCell::LocaleService);
}
inline cIKRAudioSystem* KRGetAudioSystem() {
    return KRGetCachedServiceAs<cIKRAudioSystem>(eKRServiceCell::AudioSystem);
}
