#include "scenegraph/nodes/SGNodeMessageTables.h"

#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGTypedValueKinds.h"

namespace {

constexpr uint32_t kEventKind = 2;
constexpr uint32_t kAttributeKind = 3;
constexpr uint32_t kEntrySize = 12;

void Put(cKREventTypeTable& table, const sKREventType& entry) { table[entry.id] = entry; }

cKREventTypeTable MakeCompositionTable() {
    cKREventTypeTable table;
    Put(table, kKREventConnectionChanged);
    Put(table, kKREventAttributeInfosUpdated);
    Put(table, {kSGMsgGraphConnChanged, "GraphConnChanged", 1, kSGTypeGraphConnChanged, kEventKind,
                uint32_t(sizeof(sSGGraphConnChanged))});
    Put(table, {kSGMsgSubordinateListChanged, "SubordinateListChanged", 1, kSGTypeSubordinateListChanged, kEventKind,
                uint32_t(sizeof(sSGSubordinateListChanged))});
    return table;
}

}  // namespace

const cKREventTypeTable& SGCompositionMessageTable() {
    static const cKREventTypeTable table = MakeCompositionTable();
    return table;
}

const cKREventTypeTable& SGTransformMessageTable() {
    static const cKREventTypeTable table = [] {
        cKREventTypeTable made = MakeCompositionTable();
        Put(made, {kSGMsgPartitioningUpdateReqStateChanged, "PartitioningUpdateReqStateChanged", 1, kKRTypedNone,
                   kEventKind, kEntrySize});
        Put(made, {kSGMsgIncludeInPartitionStateChanged, "IncludeInPartitionStateChanged", 1, kKRTypedNone, kEventKind,
                   kEntrySize});
        Put(made, {kSGAttrBoneID, "BoneID", 1, kSGTypedInt32, kAttributeKind, kEntrySize});
        Put(made, {kSGAttrBoneTranslation, "BoneTranslation", 1, kSGTypedFloat3, kAttributeKind, kEntrySize});
        Put(made, {kSGAttrBoneOrientation, "BoneOrientation", 1, kSGTypedRotation, kAttributeKind, kEntrySize});
        Put(made, {kSGAttrBoneTransform, "BoneTransform", 1, kSGTypedRigidTransform, kAttributeKind, kEntrySize});
        return made;
    }();
    return table;
}
