#pragma once
#include "animation/channels/IAnimNode.h"
#include "animation/ik/IAnimController.h"
#include "animation/nodes/IChoreoEntry.h"
#include "animation/nodes/IChoreoQueue.h"
#include "framework/com/KRAutoRef.h"

// The controller that the first entry of the node's queue answering tEntry keeps for the
// node, held; null when the node has no queue, the queue no such entry, or the entry no
// controller for the node.
template <class tEntry>
cKRAutoRef<cIAnimController> AnimNodeEntryController(cIAnimNode* node) {
    cIChoreoQueue* queue = node->GetQueue();
    cKRAutoRef<tEntry> entry;
    if (!queue || !queue->FindEntryByInterface(tEntry::kIID, entry.ReceiveVoid(), 0) || !entry) return {};
    return cKRAutoRef<cIAnimController>(entry->FindControllerByHost(node));
}
