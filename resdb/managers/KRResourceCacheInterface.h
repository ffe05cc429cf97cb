#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRPersistResource;
class cIKRResKeyFilter;

// A store of loaded resources by key, so that a second request for a key does not read
// its record again. The cache holds one reference to each resource it keeps. Caches take
// no lock of their own: the resource manager calls them under its cache lock.
class cIKRResourceCache : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6bb923e4;

    virtual void NoOp() = 0;
    // Drops every resource the cache holds.
    virtual void Purge() = 0;
    // The filter deciding which keys the cache takes (null: every key); referenced.
    virtual void SetFilter(cIKRResKeyFilter* filter) = 0;
    // Without adding a reference.
    virtual cIKRResKeyFilter* GetFilter() = 0;
    // The cached resource of key with a new reference; false when absent.
    virtual bool Find(const cKRResKey& key, cIKRPersistResource** out) = 0;
    // Keeps resource under key (giving it the key); false when key is already cached.
    virtual bool Insert(const cKRResKey& key, cIKRPersistResource* resource) = 0;
    virtual bool Remove(const cKRResKey& key) = 0;
    virtual bool Contains(const cKRResKey& key) = 0;
    // Whether the cache takes key: its filter's answer, true without one.
    virtual bool Accepts(const cKRResKey& key) = 0;
    // Counts (and appends to list when given) the resources' own keys that filter accepts.
    virtual uint32_t ListKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) = 0;
    virtual uint32_t ListKeysOfType(cKRResKeyList* list, uint32_t type) = 0;
    // One idle tick of the owner; true.
    virtual bool OnIdle(uint32_t idle) = 0;
    virtual bool IsEnabled() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // Evicts what nobody else holds; true when anything was evicted.
    virtual bool FlushUnused() = 0;
    // Releases every resource and empties the cache.
    virtual void Clear() = 0;
};
