#include "framework/com/KRAllocator.h"

#include "framework/com/KRMemory.h"
#include "framework/com/KRServiceRef.h"

#include <atomic>
#include <new>

// ---- the service -----------------------------------------------------------------------

cKRAllocatorService::cKRAllocatorService() : cKRSystemService(kServiceID, kPriority) {}

cIKRUnknown* cKRAllocatorService::Create() { return static_cast<cIKRSystemService*>(new cKRAllocatorService); }

bool cKRAllocatorService::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRAllocatorService::kIID) return KRAnswerInterface<cIKRAllocatorService>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

void* cKRAllocatorService::Allocate(size_t size) { return KRMemoryAllocate(size); }

void cKRAllocatorService::Free(void* pointer) { KRMemoryFree(pointer); }

void* cKRAllocatorService::Reallocate(void* pointer, size_t size) { return KRMemoryReallocate(pointer, size); }

// ---- the plain allocator object --------------------------------------------------------

bool cKRAllocator::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRAllocator::kIID) return KRAnswerInterface<cIKRAllocator>(this, out);
    return cKRUnknownBase::QueryInterface(iid, out);
}

void* cKRAllocator::Allocate(size_t size) { return KRMemoryAllocate(size); }

void cKRAllocator::Free(void* pointer) {
    if (pointer) KRMemoryFree(pointer);
}

void* cKRAllocator::Reallocate(void* pointer, size_t size) { return KRMemoryReallocate(pointer, size); }

// ---- lookup ----------------------------------------------------------------------------

namespace {

// The default service of this module: built in static storage on first use and never
// destroyed, so that static constructors and destructors may use it at any time.
cIKRAllocatorService* FallbackService() {
    static cIKRAllocatorService* service = [] {
        alignas(cKRAllocatorService) static unsigned char storage[sizeof(cKRAllocatorService)];
        auto* made = new (storage) cKRAllocatorService;
        made->AddRef();  // held by the process: a stray last Release must not delete it
        return static_cast<cIKRAllocatorService*>(made);
    }();
    return service;
}

// The registered service last answered. It keeps one reference from us, never given
// back, so that users who cached it can go on after the framework has let it go.
std::atomic<cIKRAllocatorService*> gPinned{nullptr};

}  // namespace

cIKRAllocatorService* KRGetAllocatorService() {
    cKRServiceRef<cIKRAllocatorService> registered(cKRAllocatorService::kServiceID);
    cIKRAllocatorService* service = registered.Get();
    if (!service) return FallbackService();
    if (gPinned.load(std::memory_order_acquire) != service) {
        service->AddRef();
        gPinned.store(service, std::memory_order_release);
    }
    return service;
}
