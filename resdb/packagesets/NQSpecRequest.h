#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

// One spec request (a key to prefetch with its priority, lifetime and flags), copied by
// value between the loader's lists.
struct cNQSpecRequest {
    cKRResKey key;
    // For the last dependency of a parent request: the parent's key; group 0 = none.
    cKRResKey parent;
    uint32_t time = 0;
    uint32_t priority = 0;
    uint32_t lifetime = 0;
    uint32_t hold = 0;
    bool bypass = false;
    bool withDependencies = false;
    // The raw record, opened record or resource produced so far.
    cKRAutoRef<cIKRUnknown> result;
    // Tells a request made current from a later one with the same key.
    uint64_t serial = 0;
};
