#pragma once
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

// The cell's interface pointer (as the interface of that cell), or null. A lookup that
// found nothing is not repeated until the services change (KRServiceGeneration).
void* KRGetCachedService(eKRServiceCell cell);
// Forgets every cached pointer (when the framework that owned them is gone).
void KRResetCachedServices();
// A number that changes whenever the registered services may have changed (a service
// added or removed, the framework set or cleared): a lookup's answer holds until it does.
uint64_t KRServiceGeneration();
void KRNoteServicesChanged();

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
cIKRMessageServer* KRGetMessageServer();
cIKRMessageServer2* KRGetMessageServer2();
cIKRWinDebugDisplayData* KRGetIMEStateService();
nKRGraphic4::cIApp* KRGetGraphicsSystem();
cIKRResourceManager* KRGetResourceService();
cIKRWinMgr* KRGetWinMgr();
cIKRWinRegistry* KRGetWinRegistry();
cIKRFontSystem* KRGetFontSystem();
cIKRDirectories* KRGetDirectories();
cIKRLocaleService* KRGetLocaleService();
cIKRAudioSystem* KRGetAudioSystem();
