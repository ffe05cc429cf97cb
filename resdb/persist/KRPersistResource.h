#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/types/KRResKey.h"

#include <atomic>
#include <cstdint>

// An object that lives in a record of a DB segment and is known by its resource key:
// what the resource manager loads, caches and saves.
class cIKRPersistResource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x456b8f1d;

    // Copies the whole 16-byte key into out; returns out.
    virtual cKRResKey* GetKey(cKRResKey* out) = 0;
    // Takes all four words, the high instance word included.
    virtual bool SetKey(const cKRResKey& key) = 0;
    virtual uint32_t GetType() = 0;
    virtual uint32_t GetGroup() = 0;
    // The low instance word.
    virtual uint32_t GetInstance() = 0;
    virtual bool SetType(uint32_t type) = 0;
    virtual bool SetGroup(uint32_t group) = 0;
    // The low instance word; the high word is changed only through SetKey.
    virtual bool SetInstance(uint32_t instance) = 0;
    // The current reference count: caches evict what only they hold.
    virtual uint32_t GetRefCount() = 0;
};

// Base of every persistent resource: an atomic reference count (resources are shared
// between threads) and the key, all-zero until a factory or the manager sets it.
// Derived resources add their own interface ids in QueryInterface and pass the rest here.
class cKRPersistResource : public cKRUnknownOfMT<cIKRPersistResource> {
public:
    cKRPersistResource() = default;
    cKRPersistResource(const cKRPersistResource&) = delete;
    cKRPersistResource& operator=(const cKRPersistResource&) = delete;

    // Answers 1 and cIKRPersistResource with the object.
    bool QueryInterface(uint32_t iid, void** out) override;

    cKRResKey* GetKey(cKRResKey* out) override;
    bool SetKey(const cKRResKey& key) override;
    uint32_t GetType() override { return mKey.mType; }
    uint32_t GetGroup() override { return mKey.mGroup; }
    uint32_t GetInstance() override { return mKey.mInstance; }
    bool SetType(uint32_t type) override;
    bool SetGroup(uint32_t group) override;
    bool SetInstance(uint32_t instance) override;
    uint32_t GetRefCount() override { return cKRUnknownOfMT<cIKRPersistResource>::GetRefCount(); }

    // The key itself, for derived classes and the manager's own code.
    const cKRResKey& Key() const { return mKey; }

protected:
    ~cKRPersistResource() override = default;

private:
    cKRResKey mKey;
};
