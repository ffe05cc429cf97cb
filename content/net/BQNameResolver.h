#pragma once
#include "framework/com/KRRefCounted.h"
#include "framework/threads/KRMessageServer2.h"

#include <atomic>
#include <cstdint>

// Resolves host names to IPv4 addresses: at once for dotted addresses and cached names,
// synchronously on the caller's thread without a listener, or queued for up to three
// resolver threads that call the listener when done. The cache, queue and threads are
// shared by every resolver of the process and live as long as it.
class cBQNameResolver : public cKRRefCountedMT {
public:
    // To the listener: data word 1 = the lookup id, data word 2 = the address (network
    // byte order), 0 when the lookup failed; the host text is object 1 (a string; the data
    // words are 32-bit).
    static constexpr uint32_t kMessageResolved = 0x43544312;
    static constexpr int32_t kDefaultLifetimeSeconds = 1800;
    static constexpr int32_t kThreadSlots = 3;

    enum eResult : int32_t { kFailed = 0, kResolved = 1, kQueued = 2 };

    struct CacheEntry {
        uint32_t address = 0;  // network byte order
        int32_t lifetimeSeconds = 0;
        int64_t storedSeconds = 0;  // seconds since 1970
    };

    // The platform's lookup (first IPv4 address) and the clock in seconds since 1970;
    // tests put their own in place (null restores the platform's).
    using tLookupFunction = bool (*)(const char* host, uint32_t* address);
    using tClockFunction = int64_t (*)();
    static void SetLookupFunction(tLookupFunction lookup);
    static void SetClockFunction(tClockFunction clock);
    // The first IPv4 address of a host through the lookup in place, without the cache.
    static bool LookupFirstAddress(const char* host, uint32_t* address);

    cBQNameResolver() = default;
    cBQNameResolver(const cBQNameResolver&) = delete;
    cBQNameResolver& operator=(const cBQNameResolver&) = delete;

    virtual bool Init();
    virtual bool Shutdown();

    // kFailed, kResolved (address stored) or kQueued (the listener hears later).
    int32_t ResolveHost(const char* host, int32_t* id, cIKRMessageTarget2* listener, uint32_t* address);
    // Removes a lookup that is still queued.
    bool Cancel(int32_t id);

    // An entry is a hit while stored + lifetime is later than now; an expired one is
    // erased. Host names compare without case.
    static bool CacheLookup(const char* host, CacheEntry* out);
    // 0 as lifetime means the default.
    static void CacheStore(const char* host, uint32_t address, int32_t lifetimeSeconds);
    static void ClearCache();
    // Stops the resolver threads, waiting up to waitSeconds (-1: one pass); answers how
    // many ended.
    static int32_t StopAllThreads(int32_t waitSeconds);
    // Resolver threads that exist now.
    static int32_t ThreadCount();

    bool IsInitialised() const { return mInitialised; }

protected:
    virtual ~cBQNameResolver() = default;

private:
    bool mInitialised = false;
};
