/*
 * Takes extensions off by interface id, from one node or a whole subtree. The subtree form asks
 * the node for a begin and an end iterator and applies the single-node form at each position until
 * the two are equal.
 */
#include "scenegraph/nodes/SGExtensionRemoval.h"

#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/SGTreeIterator.h"

void RemoveExtensionsSupporting(uint32_t iid, cIObjectGraphNode* node) {
    if (!node) return;
    for (cIExtension* extension = node->GetFirstExtension(); extension;) {
        // Removing the extension clears its next link (and may end it): step first.
        cIExtension* next = extension->GetNext();
        if (extension->IsSupportedInterface(iid)) node->RemoveExtension(extension);
        extension = next;
    }
}

void RemoveExtensionsInSubtree(uint32_t iid, cICompositionTreeNode* node) {
    if (!node) return;
    sSGSubtreeRange range;
    node->GetSubtreeRange(&range, false, nullptr);
    // Both iterators are needed to compare and advance.
    if (!range.begin || !range.end) return;
    for (; !range.begin->Equals(*range.end); range.begin->Advance())
        RemoveExtensionsSupporting(iid, range.begin->Get());
}
