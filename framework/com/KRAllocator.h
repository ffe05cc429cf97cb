#pragma once
#include "framework/com/KRSystemService.h"
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownBase.h"

#include <cstddef>
#include <cstdint>

// The memory-allocator service: the framework heap as a component. Standard containers
// reach it through cKRSTLAllocator.
class cIKRAllocatorService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3ae4beab;

    virtual void* Allocate(size_t size) = 0;          // null when no memory can be had
    virtual void Free(void* pointer) = 0;             // null does nothing
    virtual void* Reallocate(void* pointer, size_t size) = 0;  // null allocates
};

// A plain allocator object, kept by growable buffers that carry their own allocator.
class cIKRAllocator : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3ae4beaa;

    virtual void* Allocate(size_t size) = 0;
    virtual void Free(void* pointer) = 0;  // null is ignored
    virtual void* Reallocate(void* pointer, size_t size) = 0;
};

// The default allocator service over KRMemoryAllocate, KRMemoryFree and KRMemoryReallocate.
// The application adds one to the framework as its very first early service.
class cKRAllocatorService final : public cKRSystemService, public cIKRAllocatorService {
public:
    static constexpr uint32_t kServiceID = 0x3ae4bea3;
    static constexpr int32_t kPriority = 9000000;

    cKRAllocatorService();
    // A new service's system-service part, count 0.
    static cIKRUnknown* Create();

    // Answers cIKRAllocatorService, cIKRSystemService and id 1.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    void* Allocate(size_t size) override;
    void Free(void* pointer) override;
    void* Reallocate(void* pointer, size_t size) override;

private:
    ~cKRAllocatorService() override = default;
};

// The plain allocator object (count starts at 0).
class cKRAllocator final : public cKRUnknownBase, public cIKRAllocator {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }

    void* Allocate(size_t size) override;
    void Free(void* pointer) override;
    void* Reallocate(void* pointer, size_t size) override;
};

// The framework's allocator service (service 0x3ae4bea3), or, while there is no framework
// or no such service, a default one of this module's own. No reference is added for the
// caller: every object answered here stays usable until the process ends, also after the
// framework has released its services, because users cache it.
cIKRAllocatorService* KRGetAllocatorService();
