#include "scenegraph/nodes/SGTypedValueKinds.h"

#include "framework/com/KRTypedValue.h"
#include "scenegraph/nodes/SGNodeTypes.h"

#include <iterator>

namespace {

constexpr uint32_t kFloat = sizeof(float);
constexpr uint32_t kKindWord = sizeof(uint32_t);

constexpr sSGTypedValueKind kKinds[] = {
    {kSGTypedFloat1, 1 * kFloat},
    {kSGTypedFloat2, 2 * kFloat},
    {kSGTypedFloat3, 3 * kFloat},
    {kSGTypedFloat4, 4 * kFloat},
    {kSGTypedInt32, sizeof(int32_t)},
    {kSGTypedRotation, 4 * kFloat},
    {kSGTypedRigidTransform, 7 * kFloat},
    {kSGTypeGraphConnChanged, sizeof(sSGGraphConnChanged) - kKindWord},
    {kSGTypeSubordinateListChanged, sizeof(sSGSubordinateListChanged) - kKindWord},
};

}  // namespace

const sSGTypedValueKind* SGTypedValueKinds(uint32_t* count) {
    *count = uint32_t(std::size(kKinds));
    return kKinds;
}

void SGRegisterTypedValueKinds() {
    for (const sSGTypedValueKind& entry : kKinds) KRRegisterTypedValueKind(entry.kind, entry.dataSize);
}
