#pragma once
#include "catalogs/parts/INQPartCatalog.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/packagesets/INQPersistSystem.h"

#include <cstdint>

// The services the character builder works with, looked up on each use so that a service
// started or stopped between two calls is seen (each answer carries a reference).

inline constexpr uint32_t kNQCharacterResourceServiceID = 0x056b906e;

template <class Interface>
cKRAutoRef<Interface> NQCharacterService(uint32_t serviceId) {
    cKRAutoRef<Interface> service;
    if (cIKRFrameWork* framework = KRGetFrameWork())
        framework->GetSystemService(serviceId, Interface::kIID, service.ReceiveVoid());
    return service;
}

inline cKRAutoRef<cINQPartCatalog> NQCharacterPartCatalog() {
    return NQCharacterService<cINQPartCatalog>(kNQPartCatalogServiceID);
}

inline cKRAutoRef<cIKRPersistResourceManager> NQCharacterResources() {
    return NQCharacterService<cIKRPersistResourceManager>(kNQCharacterResourceServiceID);
}

// The resource of key as Interface (null when it does not load).
template <class Interface>
cKRAutoRef<Interface> NQLoadCharacterResource(const cKRResKey& key) {
    cKRAutoRef<Interface> resource;
    if (auto manager = NQCharacterResources()) manager->GetResource(key, Interface::kIID, resource.ReceiveVoid(), 0, 0);
    return resource;
}

// Hands key to the resource manager's background loader. The time-out bounds how long an
// unserved request lives; hold keeps the result for the next get.
inline constexpr uint32_t kNQCharacterRequestTimeout = 60000;
inline void NQRequestCharacterResource(const cKRResKey& key, bool hold) {
    auto system = NQCharacterService<cINQPersistSystem>(kNQCharacterResourceServiceID);
    if (system) system->PrefetchResource(key, false, false, 0, kNQCharacterRequestTimeout, hold ? 1 : 0);
}

inline bool NQCharacterResourceExists(const cKRResKey& key) {
    auto manager = NQCharacterResources();
    return manager && manager->HasRecord(key);
}
