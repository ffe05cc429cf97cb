#pragma once
// A scene-graph resource's round trip through a memory segment under a resource manager:
// written under its name, then read back by key through the manager's factories.
#include "framework/com/KRAutoRef.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/tests/MemorySegment.h"
#include "scenegraph/persist/SGResource.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/tests/HexBytes.h"

#include <gtest/gtest.h>

namespace sgtest {

inline cKRResKey ResourceKey(const char* name, uint32_t type) {
    cKRResKey key{};
    SGResourceNameToKey(&key, name, type, nullptr);
    return key;
}

// Writes the resource under its name into the segment; the record's bytes.
inline Bytes SaveToSegment(cKRPersistResourceManager* manager, MemorySegment* segment, cSGResource* resource,
                           const char* name, uint32_t type) {
    EXPECT_TRUE(resource->SetName(name, segment));
    resource->SetModified(true);
    EXPECT_TRUE(resource->FlushModified());
    manager->RemoveResource(ResourceKey(name, type));
    return segment->Get(ResourceKey(name, type));
}

// Reads the record under the name through the manager, asked for Interface; null when the
// read failed. The manager keeps nothing of it.
template <class Resource, class Interface>
cKRAutoRef<Resource> LoadFromSegment(cKRPersistResourceManager* manager, MemorySegment* segment, const char* name,
                                     uint32_t type, const Bytes& record) {
    const cKRResKey key = ResourceKey(name, type);
    segment->Put(key, record);
    cKRAutoRef<Interface> loaded;
    const bool got = manager->GetResource(key, Interface::kIID, loaded.ReceiveVoid(), 0, 0);
    manager->RemoveResource(key);
    if (!got || !loaded) return {};
    return cKRAutoRef<Resource>(static_cast<Resource*>(loaded.Get()));
}

}  // namespace sgtest
