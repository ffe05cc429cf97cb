#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <vector>

class cIKRPersistResource;

// The game set-up service, as the resource database sees it: which other resources a
// loaded resource refers to, so that they can be prefetched with it.
class cINQGameSetupService : public cIKRUnknown {
public:
    static constexpr uint32_t kServiceID = 0x8af76dc8;
    static constexpr uint32_t kIID = 0x4af76d8c;

    // Appends the keys resource refers to; false when it cannot tell.
    virtual bool GetResourceDependencies(cIKRPersistResource* resource, std::vector<cKRResKey>* keys) = 0;
};
