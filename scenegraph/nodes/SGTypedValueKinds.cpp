/*
 * Holds the table of the scene graph's own typed-value kinds with their data sizes, and enters
 * each row in the framework's kind table. Sizes are in bytes: 16 for the rotation and 28 for the
 * rigid transform.
 */
#include "scenegraph/nodes/SGTypedValueKinds.h"

#include "framework/com/KRTypedValue.h"
#include "scenegraph/nodes/SGNodeTypes.h"

#include <iterator>

namespace {

constexpr uint32_t kFloat = sizeof(float);
constexpr uint32_t kKindWord = sizeof(uint32_t);

constexpr sSGTypedValueKind kKinds[] = {
    {kSGTypedRotation, 4 * kFloat},
    {kSGTypedRigidTransform, 7 * kFloat},
};

// The tree messages' records are copied by the framework's built-in kinds.
static_assert(sizeof(sSGGraphConnChanged) == sizeof(sKRGraphConnectionLayout));
// These records have no row in the table, so a size change must fail the build here rather than
// upset the built-in copy.
static_assert(sizeof(sSGSubordinateListChanged) == 3 * kKindWord);

}  // namespace

const sSGTypedValueKind* SGTypedValueKinds(uint32_t* count) {
    *count = uint32_t(std::size(kKinds));
    return kKinds;
}

void SGRegisterTypedValueKinds() {
    for (const sSGTypedValueKind& entry : kKinds) KRRegisterTypedValueKind(entry.kind, entry.dataSize);
}
