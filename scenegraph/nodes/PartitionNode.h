#pragma once
#include "scenegraph/nodes/BoundedNode.h"
#include "scenegraph/nodes/IPartitionNode.h"
#include "scenegraph/nodes/ISGSpatialScene.h"

#include <vector>

// What the spatial upkeep of the tree asks of a partition, passed on to the partition's
// own operations (members that are no partition or no bounded node are not held).
class cSGPartitionMembersOf final : public cISGPartitionMembers {
public:
    explicit cSGPartitionMembersOf(cIPartitionNode* owner) : mOwner(owner) {}
    void RemoveAll() override { mOwner->RemoveAll(); }
    void RemovePartition(cICompositionTreeNode* partition) override {
        if (auto* member = dynamic_cast<cIPartitionNode*>(partition)) mOwner->RemovePartition(member);
    }
    void RemoveObject(cICompositionTreeNode* node) override {
        if (auto* member = dynamic_cast<cIBoundedNode*>(node)) mOwner->RemoveObject(member);
    }

private:
    cIPartitionNode* mOwner;
};

// The partition level (scenes and loose octrees) over the node interface the class
// implements (cIPartitionNode or one that extends it). Partition classes set mask bit 6
// themselves. Persisted part "cPartitionNode" version 3: the bounded part.
template <class tInterface>
class cPartitionNodeT : public cBoundedNodeT<tInterface> {
    using Base = cBoundedNodeT<tInterface>;

public:
    static constexpr char kPartitionClassName[] = "cPartitionNode";
    static constexpr uint32_t kPartitionVersion = 3;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        if (iid == cIPartitionNode::kIID) return KRAnswerInterface<cIPartitionNode>(this, out);
        // The upkeep calls through it for one operation: no reference.
        if (iid == cISGPartitionMembers::kIID) {
            *out = static_cast<cISGPartitionMembers*>(&mMembers);
            return true;
        }
        return Base::QueryInterface(iid, out);
    }
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == cIPartitionNode::kIID || Base::IsSupportedInterface(iid);
    }
    bool Accept(cISGNodeVisitor* visitor) override { return visitor && visitor->VisitPartitionNode(this); }

    bool Read(cIKRPersistInputSerializer* serializer) override { return ReadPartitionPart(serializer); }
    bool Write(cIKRPersistOutputSerializer* serializer) override { return WritePartitionPart(serializer); }

protected:
    cPartitionNodeT() : mMembers(this) {}
    ~cPartitionNodeT() override = default;

    bool ReadPartitionPart(cIKRPersistInputSerializer* serializer) {
        cKRSerialClassInfo header;
        return serializer->ReadClassHeader(&header) && this->ReadBoundedPart(serializer);
    }
    bool WritePartitionPart(cIKRPersistOutputSerializer* serializer) {
        cKRSerialClassInfo header;
        header.mName = kPartitionClassName;
        header.mTag = 0;
        header.mVersion = kPartitionVersion;
        return serializer->WriteClassHeader(header) && this->WriteBoundedPart(serializer);
    }

    // Slot reuse of the partitions' member arrays: the last freed index first, else a new
    // one at the end.
    template <class T>
    static uint32_t PutInSlot(std::vector<T*>& members, std::vector<uint32_t>& freeSlots, T* member) {
        if (freeSlots.empty()) {
            members.push_back(member);
            return uint32_t(members.size() - 1);
        }
        const uint32_t slot = freeSlots.back();
        freeSlots.pop_back();
        members[slot] = member;
        return slot;
    }
    // Empties a member slot (its index joins the free list).
    template <class T>
    static void FreeSlot(std::vector<T*>& members, std::vector<uint32_t>& freeSlots, uint32_t slot) {
        members[slot] = nullptr;
        freeSlots.push_back(slot);
    }

private:
    cSGPartitionMembersOf mMembers;
};
