#pragma once
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/ObjectGraphNode.h"

#include <algorithm>
#include <vector>

// The base of the resources that reference nodes point to (lights, shapes), over the
// node interface the class implements: a node without tree links, mask bits or transform
// that knows the reference nodes currently using it (without references: a user removes
// itself before it goes) and passes its messages and queries to them before its
// connections. Persisted part "cReferentNode" version 1: the node part.
template <class tInterface>
class cReferentNodeT : public cObjectGraphNodeT<tInterface> {
    using Base = cObjectGraphNodeT<tInterface>;

public:
    static constexpr char kReferentClassName[] = "cReferentNode";
    static constexpr uint32_t kReferentVersion = 1;

    // A node already listed is listed again (each use removes one entry).
    void AddUser(cICompositionTreeNode* node) { mUsers.push_back(node); }
    // Removes the first entry of the node, when there is one.
    void RemoveUser(cICompositionTreeNode* node) {
        auto found = std::find(mUsers.begin(), mUsers.end(), node);
        if (found != mUsers.end()) mUsers.erase(found);
    }
    const std::vector<cICompositionTreeNode*>& GetUsers() const { return mUsers; }

    // The users first (the referent as sender), then the connections.
    void BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) override {
        // A user may remove itself while it handles the message: a copy is walked.
        const std::vector<cICompositionTreeNode*> users = mUsers;
        for (cICompositionTreeNode* user : users) user->HandleMessage(messageId, word, data, static_cast<tInterface*>(this));
        Base::BroadcastMessage(messageId, word, data);
    }
    // Every user is asked, then the connections; true when any answered true.
    bool BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) override {
        const std::vector<cICompositionTreeNode*> users = mUsers;
        bool answered = false;
        for (cICompositionTreeNode* user : users) answered = user->HandleQuery(messageId, word, data) || answered;
        return Base::BroadcastQuery(messageId, word, data) || answered;
    }

protected:
    cReferentNodeT() = default;
    ~cReferentNodeT() override = default;

    bool ReadReferentPart(cIKRPersistInputSerializer* serializer) {
        cKRSerialClassInfo header;
        return serializer->ReadClassHeader(&header) && Base::Read(serializer);
    }
    bool WriteReferentPart(cIKRPersistOutputSerializer* serializer) {
        cKRSerialClassInfo header;
        header.mName = kReferentClassName;
        header.mTag = 0;
        header.mVersion = kReferentVersion;
        return serializer->WriteClassHeader(header) && Base::Write(serializer);
    }

private:
    std::vector<cICompositionTreeNode*> mUsers;
};
