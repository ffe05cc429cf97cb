/*
 * Filters a container's element or group table by several criteria at once and keeps the matching
 * table numbers. The records themselves are not kept: the getters fetch them from the container on
 * each call. Both kinds of selection share one index array, so use the getter that fits the last
 * Select call.
 */
#include "geometry/access/SGGeometrySelection.h"

#include "scenegraph/persist/SGAsciiCase.h"

namespace {

bool Matches(uint32_t wanted, uint32_t value, uint32_t any) { return wanted == any || wanted == value; }

}  // namespace

void cSGGeometrySelection::SelectElements(cIGeometryDataContainer* container, uint32_t id, uint32_t format,
                                          uint32_t classKind, uint32_t usageIndex) {
    // Stored even when null, which drops the previous container and makes the getters return
    // default records.
    mContainer = container;
    mIndices.clear();
    if (!container) return;
    for (uint32_t i = 0; i < container->GetVertexElementCount(); ++i) {
        sGeometryElementInfo e;
        container->GetVertexElement(&e, i);
        if (Matches(id, e.id, kAnyId) && Matches(format, e.format, kAny) && Matches(classKind, e.classKind, kAny) &&
            Matches(usageIndex, e.usageIndex, kAny))
            mIndices.push_back(int32_t(i));
    }
}

void cSGGeometrySelection::SelectGroups(cIGeometryDataContainer* container, uint32_t elementList, const char* name,
                                        uint32_t primitiveType) {
    mContainer = container;
    mIndices.clear();
    if (!container) return;
    for (uint32_t i = 0; i < container->GetGroupCount(); ++i) {
        sGeometryGroupInfo g;
        container->GetGroup(&g, i);
        // A null name is tested first, so it never reaches the string comparison.
        if (Matches(elementList, g.elementList, kAny) && (!name || SGEqualsNoCase(name, g.name)) &&
            Matches(primitiveType, g.primitiveType, kAny))
            mIndices.push_back(int32_t(i));
    }
}

sGeometryElementInfo cSGGeometrySelection::GetElement(uint32_t i) const {
    sGeometryElementInfo info;
    // Turns a place in the selection into a table number: with selected numbers {2, 5},
    // GetElement(1) reads element 5.
    if (mContainer && i < mIndices.size()) mContainer->GetVertexElement(&info, uint32_t(mIndices[i]));
    return info;
}

sGeometryGroupInfo cSGGeometrySelection::GetGroup(uint32_t i) const {
    sGeometryGroupInfo info;
    if (mContainer && i < mIndices.size()) mContainer->GetGroup(&info, uint32_t(mIndices[i]));
    return info;
}
