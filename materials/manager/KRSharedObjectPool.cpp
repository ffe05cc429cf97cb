/*
 * Keeps the pooled objects in a multimap keyed by their hash, so a search compares only objects of
 * equal hash. Share and Unshare both go by GetHash, so a member's hash must not change while it is
 * pooled.
 */
#include "materials/manager/KRSharedObjectPool.h"

cIKRShareableRenderObject* cKRSharedObjectPool::FindEqual(cIKRShareableRenderObject* object) const {
    const auto [first, last] = mMembers.equal_range(object->GetHash());
    for (auto it = first; it != last; ++it)
        if (it->second == object || it->second->IsEqual(object)) return it->second;
    return nullptr;
}

bool cKRSharedObjectPool::Share(cIKRShareableRenderObject* object, uint32_t iid, void** out) {
    *out = nullptr;
    if (object == nullptr) return false;
    cIKRShareableRenderObject* instance = FindEqual(object);
    if (instance == nullptr) {
        instance = object;
        mMembers.emplace(object->GetHash(), object);
        object->SetShared(true);
    }
    return instance->QueryInterface(iid, out);
}

void cKRSharedObjectPool::Unshare(cIKRShareableRenderObject* object) {
    if (object == nullptr) return;
    const auto [first, last] = mMembers.equal_range(object->GetHash());
    for (auto it = first; it != last; ++it) {
        // Compares pointers, not IsEqual: an object whose equal was already pooled was never
        // entered itself, and its going away must leave that other member in place.
        if (it->second == object) {
            mMembers.erase(it);
            return;
        }
    }
}

std::vector<cIKRShareableRenderObject*> cKRSharedObjectPool::Members() const {
    std::vector<cIKRShareableRenderObject*> out;
    out.reserve(mMembers.size());
    for (const auto& [hash, member] : mMembers) out.push_back(member);
    return out;
}
