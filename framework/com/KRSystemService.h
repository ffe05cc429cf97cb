#pragma once
#include "framework/com/KRRefCount.h"
#include "framework/com/KRUnknown.h"

#include <atomic>
#include <cstdint>

// A long-lived object registered with the framework by service id and priority. The
// framework starts services in three priority bands (highest first), ticks those on its
// tick list and stops them in the reverse order.
class cIKRSystemService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x287fb697;

    virtual uint32_t GetServiceID() = 0;
    virtual void SetServiceID(uint32_t id) = 0;
    virtual int32_t GetServicePriority() = 0;
    virtual bool IsServiceRunning() = 0;
    virtual void SetServiceRunning(bool running) = 0;
    // Start and stop; a false Init leaves the service not running (its Shutdown still runs).
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // Called on the main thread by the tick and idle passes; results are ignored.
    virtual bool OnTick(uint32_t tick) = 0;
    virtual bool OnIdle(uint32_t idle) = 0;
    virtual int32_t GetServiceTickPriority() = 0;
};

// Priority bands of start-up (descending) and shutdown (ascending).
constexpr int32_t kKRServiceBand2First = -2000000;  // first priority of band 2 (the application)
constexpr int32_t kKRServiceBand3First = -3000000;  // first priority of band 3

// Base of every system service. Its identity (the answer to interface id 1) is a separate
// sub-object that shares the one thread-safe count, so services may be referenced from any
// thread. A derived class with further interfaces overrides QueryInterface, answers its own
// ids and passes the rest here; it also overrides AddRef and Release with calls to
// cKRSystemService's, so that every interface shares the count.
class cKRSystemService : public cIKRSystemService {
public:
    cKRSystemService(uint32_t serviceId, int32_t priority);
    cKRSystemService(const cKRSystemService&) = delete;
    cKRSystemService& operator=(const cKRSystemService&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // Destroys the whole service when the count is 1 or less (a count never raised counts as 1).
    uint32_t Release() override;
    uint32_t Unref();
    uint32_t GetRefCount() const { return mRefCount.Get(); }

    uint32_t GetServiceID() override { return mServiceId; }
    void SetServiceID(uint32_t id) override { mServiceId = id; }
    int32_t GetServicePriority() override { return mPriority; }
    bool IsServiceRunning() override { return mRunning.load(std::memory_order_relaxed); }
    void SetServiceRunning(bool running) override { mRunning.store(running, std::memory_order_relaxed); }
    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    bool OnTick(uint32_t) override { return true; }
    bool OnIdle(uint32_t) override { return true; }
    int32_t GetServiceTickPriority() override { return mTickPriority; }

    // The identity sub-object (what QueryInterface answers for id 1).
    cIKRUnknown* GetIdentity() { return &mIdentity; }

protected:
    ~cKRSystemService() override = default;
    // Lets a service tick in another place than its start-up priority gives.
    void SetServiceTickPriority(int32_t priority) { mTickPriority = priority; }

private:
    // Answers id 1 for the service; AddRef and Release change the service's count, and
    // its last Release destroys the whole service.
    class cIdentity final : public cIKRUnknown {
    public:
        explicit cIdentity(cKRSystemService* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }

    private:
        cKRSystemService* mOwner;
    };

    cIdentity mIdentity{this};
    cKRAtomicRefCount mRefCount;
    uint32_t mServiceId;
    int32_t mPriority;
    int32_t mTickPriority;
    std::atomic<bool> mRunning{false};
};
