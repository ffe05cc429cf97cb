#pragma once
#include "framework/com/KRAutoRef.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <cstdint>
#include <vector>

// The positions of a container's elements or groups that match some criteria, in table
// order; holds a reference to the container.
class cSGGeometrySelection {
public:
    // Criteria that match anything.
    static constexpr uint32_t kAnyId = 0xbc530258;
    static constexpr uint32_t kAny = 0x7fffffff;

    // Elements whose id (kAnyId: any), format, class kind and usage index (each kAny: any)
    // match.
    void SelectElements(cIGeometryDataContainer* container, uint32_t id, uint32_t format, uint32_t classKind,
                        uint32_t usageIndex);
    // Groups whose element list (kAny: any), name without regard to case (null: any) and
    // primitive type (kAny: any) match.
    void SelectGroups(cIGeometryDataContainer* container, uint32_t elementList, const char* name,
                      uint32_t primitiveType);

    uint32_t GetCount() const { return uint32_t(mIndices.size()); }
    // The i-th selected record (a zero record past the selection).
    sGeometryElementInfo GetElement(uint32_t i) const;
    sGeometryGroupInfo GetGroup(uint32_t i) const;

private:
    cKRAutoRef<cIGeometryDataContainer> mContainer;
    std::vector<int32_t> mIndices;
};
