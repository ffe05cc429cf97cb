/*
 * Keeps a queue's outlets sorted by depth and drives them in two passes. Adding an outlet tags it
 * with the queue, and dropping it clears the tag before the entry is erased. The late list holds
 * bare pointers that rely on the references in the main list, so an outlet has to leave the late
 * list first.
 */
#include "animation/choreo/ChoreoQueueOutlets.h"

#include "animation/channels/IChannelUberOutlet.h"
#include "animation/choreo/ChoreoQueueLists.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/IObjectGraphNode.h"

#include <algorithm>

cChoreoQueueOutlets::cChoreoQueueOutlets() = default;

cChoreoQueueOutlets::~cChoreoQueueOutlets() = default;

cIChannelUberOutlet* cChoreoQueueOutlets::GetOutlet(uint32_t index) const { return ChoreoQueueAt(mOutlets, index); }

int32_t cChoreoQueueOutlets::FindOutlet(cIChannelUberOutlet* outlet) const {
    return ChoreoQueueIndexOf(mOutlets, outlet);
}

void cChoreoQueueOutlets::AddOutlet(cIChannelUberOutlet* outlet, cIChoreoQueue* queue) {
    const int32_t depth = outlet->GetDepth();
    // The walk goes back from the end past deeper outlets only, so equal depths keep their order
    // of arrival: adding depth 2 to 1, 2, 5 puts it at index 2. A depth changed later doesn't move
    // the outlet.
    size_t at = mOutlets.size();
    while (at > 0 && mOutlets[at - 1]->GetDepth() > depth) --at;
    mOutlets.emplace(mOutlets.begin() + at, outlet);
    outlet->SetTag(queue);
}

void cChoreoQueueOutlets::DropOutlet(cIChannelUberOutlet* outlet) {
    // The list may hold the last reference; this one keeps the outlet alive until the erase is
    // done.
    cKRAutoRef<cIChannelUberOutlet> keep(outlet);
    outlet->SetTag(nullptr);
    const int32_t at = FindOutlet(outlet);
    if (at >= 0) mOutlets.erase(mOutlets.begin() + at);
}

void cChoreoQueueOutlets::RemoveAllOutlets(bool detach) {
    // Emptied first, so no bare pointer outlives the references dropped below.
    mLateOutlets.clear();
    while (!mOutlets.empty()) {
        cKRAutoRef<cIChannelUberOutlet> outlet = mOutlets.front();
        cIExtension* extension = outlet->GetExtension();
        if (detach && extension)
            if (cIObjectGraphNode* node = extension->GetOwner()) node->RemoveExtension(extension);
        if (ChoreoQueueRefused("RemoveOutlet", 0, mOutlets.size())) continue;
        DropOutlet(mOutlets.front());
    }
}

void cChoreoQueueOutlets::AddLateOutlet(cIChannelUberOutlet* outlet) {
    const int32_t depth = outlet->GetDepth();
    size_t at = mLateOutlets.size();
    while (at > 0 && mLateOutlets[at - 1]->GetDepth() > depth) --at;
    mLateOutlets.insert(mLateOutlets.begin() + at, outlet);
}

bool cChoreoQueueOutlets::RemoveLateOutlet(cIChannelUberOutlet* outlet) {
    auto last = std::find(mLateOutlets.rbegin(), mLateOutlets.rend(), outlet);
    if (last == mLateOutlets.rend()) return false;
    // A reverse iterator's base is one past its element. For a listing at index 2, last.base() is
    // index 3 and std::next(last).base() is index 2, the one to erase.
    mLateOutlets.erase(std::next(last).base());
    return true;
}

void cChoreoQueueOutlets::Apply(int32_t time, int32_t pass) {
    if (pass == 0) {
        // Applying writes into nodes only: no outlet leaves the list during the walk.
        for (size_t i = 0; i < mOutlets.size(); ++i) mOutlets[i]->Apply(time);
        return;
    }
    for (size_t i = 0; i < mLateOutlets.size(); ++i) mLateOutlets[i]->Apply(time);
}
