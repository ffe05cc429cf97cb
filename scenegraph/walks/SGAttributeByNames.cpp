/*
 * Sets one attribute on the nodes of a subtree that have an element with the given group and
 * element names. A collector object first gathers the candidate nodes, then each one's group table
 * is searched for the row, and the row's position serves as the attribute index. Nodes without the
 * row are passed over.
 */
#include "scenegraph/walks/SGAttributeByNames.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/SGNodeCollector.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/persist/SGAsciiCase.h"

namespace {

// A null on either side counts as no match, so a null first or second name finds nothing.
bool RowNameEquals(const char* own, const char* given) { return own && given && SGEqualsNoCase(own, given); }

}  // namespace

int32_t FindAttributeGroupElement(cICompositionTreeNode* node, uint32_t groupId, const char* first,
                                  const char* second) {
    if (!node) return -1;
    sSGAttributeGroupRange range;
    node->GetAttributeGroupRange(&range, groupId);
    const auto* begin = static_cast<const sSGAttributeGroupRow*>(range.begin);
    const auto* end = static_cast<const sSGAttributeGroupRow*>(range.end);
    if (!begin || !end) return -1;
    // The second name is compared with the row's own name and the first with its group. The result
    // is the row's offset from begin, so a match in the third row gives 2.
    for (const sSGAttributeGroupRow* row = begin; row < end; ++row)
        if (RowNameEquals(row->name, second) && RowNameEquals(row->group.c_str(), first)) return int32_t(row - begin);
    return -1;
}

bool SetAttributeByNames(cICompositionTreeNode* root, int32_t pruneBit, uint32_t groupId, const char* first,
                         const char* second, const cKRTypedValue* value) {
    if (!root) return false;
    cKRAutoRef<cISGNodeVisitor> visitor;
    if (!KRCreateInstance(cSGNodeCollector::kCLSID, visitor.Receive())) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("KRSceneGraph", 2, "node collector (class 0x%08x) cannot be created\n", cSGNodeCollector::kCLSID);
        return false;
    }
    auto* collector = static_cast<cSGNodeCollector*>(visitor.Get());
    // The prune bit and the group id steer the collecting, so both must be set before Visit.
    collector->SetPruneBit(pruneBit);
    collector->SetMessageId(groupId);
    collector->Visit(root);
    bool taken = false;
    for (uint32_t i = 0; i < collector->GetCount(); ++i) {
        cICompositionTreeNode* node = collector->GetNode(i);
        // The position is looked up anew for each node, because it counts rows in that node's own
        // table.
        const int32_t position = FindAttributeGroupElement(node, groupId, first, second);
        if (position < 0) continue;
        node->SetAttribute(groupId, uint32_t(position), value);
        taken = true;
    }
    return taken;
}
