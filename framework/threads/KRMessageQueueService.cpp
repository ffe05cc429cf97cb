/*
 * Keeps message queues under numeric ids and owns one reference per entry, taken when a queue goes
 * in and given back when it comes out. mLock guards the map. Removal takes the entry out under the
 * lock and calls Release after unlocking, so a queue destroyed by that call is not torn down while
 * other callers wait for the map.
 */
#include "framework/threads/KRMessageQueueService.h"

#include <vector>

#include "framework/threads/KRAutoLock.h"

cKRMessageQueueService::cKRMessageQueueService() : cKRSystemService(kServiceID, kPriority) {}

cIKRUnknown* cKRMessageQueueService::Create() { return static_cast<cIKRSystemService*>(new cKRMessageQueueService); }

cKRMessageQueueService::~cKRMessageQueueService() { RemoveAll(); }

bool cKRMessageQueueService::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRMessageQueueService::kIID) return KRAnswerInterface<cIKRMessageQueueService>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRMessageQueueService::GetQueue(uint32_t id, cIKRMessage2Queue** out) {
    cKRAutoLock lock(mLock);
    auto found = mQueues.find(id);
    if (found == mQueues.end()) {
        *out = nullptr;
        return false;
    }
    // Taken under the lock, so a concurrent removal cannot give up the last reference before the
    // caller has one. The caller must Release it.
    found->second->AddRef();
    *out = found->second;
    return true;
}

bool cKRMessageQueueService::AddQueue(uint32_t id, cIKRMessage2Queue* queue) {
    if (!queue) return false;
    cKRAutoLock lock(mLock);
    // If the id is taken, the map stays as it was and no reference is added.
    if (!mQueues.emplace(id, queue).second) return false;
    queue->AddRef();
    return true;
}

bool cKRMessageQueueService::CreateQueue(uint32_t id) {
    cKRAutoLock lock(mLock);
    // Checked before the queue is made, so a duplicate id creates nothing.
    if (mQueues.count(id)) return false;
    cIKRMessage2Queue* queue = new cKRMessage2Queue;
    queue->AddRef();
    mQueues.emplace(id, queue);
    return true;
}

// Searches by pointer and removes one entry; a queue added under two ids stays registered under
// the other.
bool cKRMessageQueueService::RemoveQueueObject(cIKRMessage2Queue* queue) {
    cIKRMessage2Queue* removed = nullptr;
    {
        cKRAutoLock lock(mLock);
        for (auto at = mQueues.begin(); at != mQueues.end(); ++at) {
            if (at->second == queue) {
                removed = at->second;
                mQueues.erase(at);
                break;
            }
        }
    }
    if (!removed) return false;
    removed->Release();
    return true;
}

bool cKRMessageQueueService::RemoveQueue(uint32_t id) {
    cIKRMessage2Queue* removed = nullptr;
    {
        cKRAutoLock lock(mLock);
        auto found = mQueues.find(id);
        if (found == mQueues.end()) return false;
        removed = found->second;
        mQueues.erase(found);
    }
    removed->Release();
    return true;
}

bool cKRMessageQueueService::RemoveAll() {
    std::vector<cIKRMessage2Queue*> removed;
    {
        cKRAutoLock lock(mLock);
        for (auto& [id, queue] : mQueues) removed.push_back(queue);
        mQueues.clear();
    }
    for (cIKRMessage2Queue* queue : removed) queue->Release();
    // An empty map counts as success too.
    return true;
}

uint32_t cKRMessageQueueService::GetQueueCount() {
    cKRAutoLock lock(mLock);
    return uint32_t(mQueues.size());
}
