/*
 * Helpers over the parent, first-child and next-sibling links of composition tree nodes: ancestry
 * test, release, child records, cloning and transforms. The walks use loops with their own stacks
 * or queues, so the depth of a tree does not become call depth in this code. Reading and cloning
 * both attach nodes through AddChild and respect its refusal. Only the release queue outlives a
 * call, and each thread has its own.
 */
#include "scenegraph/nodes/SGTreeSupport.h"

#include "framework/log/BQDebugMessage.h"
#include "resdb/persist/ISGResource.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/SGCloneContext.h"
#include "scenegraph/nodes/SGNodeTypes.h"

#include <utility>
#include <vector>

namespace {

// A reference takes at least one byte of a record (a null one is the byte 00).
constexpr uint64_t kSmallestReferenceBytes = 1;
// Clone is asked for the node alone because SGCloneChildren walks the children itself.
constexpr uint32_t kCloneNodeOnly = 0;

void LogTreeDamage(const char* text, uint64_t value) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log("KRPersist", 2, "tree node part: %s (%llu)\n", text, static_cast<unsigned long long>(value));
}

// While draining is set, an outer SGReleaseNode on this thread is at work and will empty pending,
// so nested calls only queue.
struct sReleaseQueue {
    bool draining = false;
    std::vector<cKRAutoRef<cICompositionTreeNode>> pending;
};

sReleaseQueue& ReleaseQueue() {
    static thread_local sReleaseQueue queue;
    return queue;
}

}  // namespace

bool SGIsAncestorOrSelf(cICompositionTreeNode* candidate, cICompositionTreeNode* node) {
    cICompositionTreeNode* up = node;
    std::vector<cICompositionTreeNode*> down{candidate};
    // Each round takes one step up and visits one node below. If candidate is a leaf other than
    // node and not met on the first step, down is empty after one round and the answer is false,
    // however deep node lies.
    while (up || !down.empty()) {
        if (up) {
            if (up == candidate) return true;
            up = up->GetParent();
        }
        if (!down.empty()) {
            cICompositionTreeNode* below = down.back();
            down.pop_back();
            if (below == node) return true;
            for (cICompositionTreeNode* child = below->GetFirstChild(); child; child = child->GetNextSibling())
                down.push_back(child);
        }
        // Either walk ending without a meeting settles it.
        if (!up || down.empty()) return false;
    }
    return false;
}

void SGReleaseNode(cKRAutoRef<cICompositionTreeNode>& node) {
    sReleaseQueue& queue = ReleaseQueue();
    if (queue.draining) {
        queue.pending.push_back(std::move(node));
        return;
    }
    queue.draining = true;
    node.Reset();
    while (!queue.pending.empty()) {
        // The reference leaves the vector before it is reset, because the reset may destroy a node
        // whose own releases push onto pending and move its storage.
        cKRAutoRef<cICompositionTreeNode> next = std::move(queue.pending.back());
        queue.pending.pop_back();
        next.Reset();
    }
    // Cleared only once pending is empty; clearing it earlier would let a nested release start its
    // own drain inside a destructor.
    queue.draining = false;
}

bool SGReadChildren(cIKRPersistInputSerializer* serializer, cICompositionTreeNode* node) {
    const uint32_t count = serializer->ReadUint32();
    // Checked before the loop so that a damaged count cannot drive it: with 10 bytes left, a count
    // of 11 is refused and 10 is allowed.
    if (count > serializer->GetBytesLeft() / kSmallestReferenceBytes) {
        LogTreeDamage("more children than bytes left", count);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        cKRAutoRef<cICompositionTreeNode> child;
        serializer->ReadRef(cICompositionTreeNode::kIID, child.ReceiveVoid());
        if (!child) continue;
        // Children added before a refusal stay on the node, so a false result can leave it partly
        // filled.
        if (!node->AddChild(child)) {
            LogTreeDamage("a child that has a parent or is the node or its ancestor", i);
            return false;
        }
    }
    return true;
}

bool SGWriteChildren(cIKRPersistOutputSerializer* serializer, cICompositionTreeNode* node) {
    uint32_t count = 0;
    // The count precedes the references in the record, so the list is walked once to count and
    // again to write.
    for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) ++count;
    bool ok = serializer->WriteUint32(count);
    for (cICompositionTreeNode* child = node->GetFirstChild(); ok && child; child = child->GetNextSibling())
        ok = serializer->WriteObjectRef(child);
    return ok;
}

void SGCloneChildren(cICompositionTreeNode* source, cICompositionTreeNode* target, cSGCloneContext* context) {
    struct sPair {
        cICompositionTreeNode* source;
        cKRAutoRef<cICompositionTreeNode> target;
    };
    std::vector<sPair> stack;
    stack.push_back({source, cKRAutoRef<cICompositionTreeNode>(target)});
    while (!stack.empty()) {
        // Moved out before the pop because the pushes below may reallocate the stack.
        sPair pair = std::move(stack.back());
        stack.pop_back();
        for (cICompositionTreeNode* child = pair.source->GetFirstChild(); child; child = child->GetNextSibling()) {
            cKRAutoRef<cICompositionTreeNode> clone;
            // A child that cannot be cloned, or whose clone is refused, is not pushed, so its
            // whole subtree is left out while its siblings go on.
            if (!child->Clone(kCloneNodeOnly, cICompositionTreeNode::kIID, clone.ReceiveVoid(), context)) continue;
            if (!pair.target->AddChild(clone)) continue;
            stack.push_back({child, std::move(clone)});
        }
    }
}

cIKRPersistObject* SGIdentityAbove(cICompositionTreeNode* node) {
    // The search starts at the parent, so a node that is itself a resource gets the identity of
    // the nearest resource above it, not its own.
    for (cICompositionTreeNode* up = node->GetParent(); up; up = up->GetParent())
        if (up->IsSupportedInterface(cISGResource::kIID)) return up->GetPersistObject()->GetIdentity();
    return nullptr;
}

cKRRigidTransform SGParentWorld(cICompositionTreeNode* node) {
    cKRRigidTransform world;
    for (cICompositionTreeNode* up = node->GetParent(); up; up = up->GetParent()) {
        cKRRigidTransform step;
        const bool cached = up->TestMaskBit(kBoundedNodeMaskBit) != 0;
        if (cached)
            up->GetWorldRigidTransform(&step);
        else
            up->GetLocalRigidTransform(&step);
        world.Compose(step);
        // A cached world transform already includes everything above it. With an unbounded parent
        // under a bounded grandparent, the result is the parent's local transform composed with
        // the grandparent's world transform.
        if (cached) break;
    }
    return world;
}
