/*
 * Builds two description tables keyed by message id, one for composition nodes and one for
 * transform nodes. The transform table starts from a fresh set of the composition entries and adds
 * six of its own. Each table is a function-local static, built on the first request and returned
 * by reference afterwards.
 */
#include "scenegraph/nodes/SGNodeMessageTables.h"

#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"

namespace {

// Putting an id again would overwrite its earlier description.
void Put(cKREventTypeTable& table, const sKREventType& entry) { table[entry.id] = entry; }

cKREventTypeTable MakeCompositionTable() {
    cKREventTypeTable table;
    Put(table, kKREventConnectionChanged);
    Put(table, kKREventAttributeInfosUpdated);
    Put(table, kSGInfoGraphConnChanged);
    Put(table, kSGInfoSubordinateListChanged);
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
        Put(made, kSGInfoPartitioningUpdateReqStateChanged);
        Put(made, kSGInfoIncludeInPartitionStateChanged);
        Put(made, kSGInfoBoneID);
        Put(made, kSGInfoBoneTranslation);
        Put(made, kSGInfoBoneOrientation);
        Put(made, kSGInfoBoneTransform);
        return made;
    }();
    return table;
}
