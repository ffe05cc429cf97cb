#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "resdb/managers/KRResourceCacheInterface.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

// The resource manager's default cache: a plain keyed store. It never ages on its own
// until enabled; once enabled, every 129th idle tick evicts whatever nobody else holds.
class cKRBasicResourceCache final : public cKRUnknownOfMT<cIKRResourceCache> {
public:
    static constexpr uint32_t kInitialBuckets = 100;
    // Idle ticks counted before an ageing pass.
    static constexpr uint32_t kIdleTicksPerAge = 128;
    // Most passes of FlushUnused.
    static constexpr int kMaxFlushPasses = 8;

    cKRBasicResourceCache();
    cKRBasicResourceCache(const cKRBasicResourceCache&) = delete;
    cKRBasicResourceCache& operator=(const cKRBasicResourceCache&) = delete;

    // Answers 1 and cIKRResourceCache.
    bool QueryInterface(uint32_t iid, void** out) override;

    void NoOp() override {}
    void Purge() override { Clear(); }
    void SetFilter(cIKRResKeyFilter* filter) override;
    cIKRResKeyFilter* GetFilter() override { return mFilter; }
    bool Find(const cKRResKey& key, cIKRPersistResource** out) override;
    bool Insert(const cKRResKey& key, cIKRPersistResource* resource) override;
    bool Remove(const cKRResKey& key) override;
    bool Contains(const cKRResKey& key) override { return mMap.count(key) != 0; }
    bool Accepts(const cKRResKey& key) override;
    // Keys accepted both by the cache's own filter and by filter.
    uint32_t ListKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override;
    uint32_t ListKeysOfType(cKRResKeyList* list, uint32_t type) override;
    bool OnIdle(uint32_t idle) override;
    bool IsEnabled() override { return mEnabled; }
    void SetEnabled(bool enabled) override { mEnabled = enabled; }
    bool FlushUnused() override;
    void Clear() override;

    // Evicts every entry only the cache holds; true when any went.
    bool Age();
    uint32_t GetEntryCount() const { return uint32_t(mMap.size()); }

private:
    ~cKRBasicResourceCache() override;

    // The bucket is chosen by the instance word; all four words are compared.
    struct sInstanceHash {
        size_t operator()(const cKRResKey& key) const { return key.mInstance; }
    };

    std::unordered_map<cKRResKey, cIKRPersistResource*, sInstanceHash> mMap;
    uint32_t mIdleCount = 0;
    bool mEnabled = false;
    cIKRResKeyFilter* mFilter = nullptr;
};
