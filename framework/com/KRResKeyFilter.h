#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

// Answers whether a resource key belongs to the set a caller wants. Listings of segments,
// of the resource manager and of resource caches keep exactly the keys for which it
// answers true, asking once per candidate key in their own order. A null filter stands
// for the all-keys filter and is never called.
//
// Counting: a creator constructs the filter (count 0), adds one reference, passes the
// plain pointer to listings and releases it when done. An owner that keeps a filter
// references the new one before releasing the one it held. Counts are not atomic: a
// filter is used by one thread at a time.
class cIKRResKeyFilter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8865cd89;

    // The key is valid only during the call.
    virtual bool IsAccepted(const cKRResKey* key) = 0;
};

// The base of the framework's filters, and itself the filter that accepts every key.
// Exposes exactly one interface: ids 1 and 0x8865cd89 both give the object itself.
class cKRResKeyFilter : public cKRUnknownOf<cIKRResKeyFilter> {
public:
    cKRResKeyFilter() = default;
    ~cKRResKeyFilter() override = default;
    cKRResKeyFilter(const cKRResKeyFilter&) = delete;
    cKRResKeyFilter& operator=(const cKRResKeyFilter&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool IsAccepted(const cKRResKey* key) override { return true; }
};
