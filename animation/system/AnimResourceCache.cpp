/*
 * Keeps loaded animation resources alive on two intrusive lists, one budgeted and one pinned, with
 * a map from key to resource beside them. Pin and Touch put a resource on a list with one
 * reference taken for the cache, and Remove undoes all of it: links, marks, map entry and
 * reference. Going over budget, clearing a list and destroying the cache all end in Remove, so the
 * lists, totals and map change together.
 */
#include "animation/system/AnimResourceCache.h"

#include "scenegraph/persist/SGAsciiCase.h"

namespace {

constexpr size_t kInitialCapacity = 100;

sAnimResourceKey KeyOf(const cIAnimResource* resource) {
    sAnimResourceKey key;
    resource->GetInstanceId(key);
    return key;
}

}  // namespace

cAnimResourceCache::cAnimResourceCache() { mResources.reserve(kInitialCapacity); }

cAnimResourceCache::~cAnimResourceCache() {
    RemoveAll(mBudgeted);
    RemoveAll(mPinned);
}

// The reference is taken before anything is removed, because Remove gives back the cache's old
// one, which may be the last. The resource found under the same key can be this very one; its
// marks are then cleared and the budgeted check below does not remove it twice.
void cAnimResourceCache::Pin(cIAnimResource* resource) {
    if (!resource || resource->IsPinned()) return;
    resource->AddRef();
    cKRAutoRef<cIAnimResource> same;
    if (Find(KeyOf(resource), resource->GetLabel(), same.Receive()) && same) Remove(same);
    if (resource->IsBudgeted()) Remove(resource);
    LinkAtHead(mPinned, resource);
    resource->SetCacheMarks(true, true);
    Enter(resource);
}

void cAnimResourceCache::Touch(cIAnimResource* resource) {
    if (!resource || resource->IsPinned()) return;
    if (resource->IsBudgeted()) {
        // Relinking needs no reference change: the one the cache already holds keeps the resource
        // alive between the two calls.
        Unlink(mBudgeted, resource);
        LinkAtHead(mBudgeted, resource);
        return;
    }
    resource->AddRef();
    LinkAtHead(mBudgeted, resource);
    resource->SetCacheMarks(true, false);
    Enter(resource);
    // With a budget of 6144, touching a resource of 3000 after one of 4000 makes 7000, so the
    // older one goes. A resource larger than the whole budget is itself dropped here.
    DropOverBudget();
}

void cAnimResourceCache::Remove(cIAnimResource* resource) {
    // A resource on no list holds no reference of the cache's to give back.
    if (!resource || !resource->IsCached()) return;
    Unlink(resource->IsPinned() ? mPinned : mBudgeted, resource);
    resource->SetCacheMarks(false, false);
    mResources.erase(KeyOf(resource));
    // Released last, since this may destroy the resource and the steps above still read its links,
    // size and key.
    resource->Release();
}

bool cAnimResourceCache::Find(const sAnimResourceKey& key, const char* name, cIAnimResource** out) {
    if (out) *out = nullptr;
    auto it = mResources.find(key);
    if (it == mResources.end()) return false;
    cIAnimResource* resource = it->second.Get();
    if (!resource || (name && !SGEqualsNoCase(name, resource->GetLabel()))) return true;
    if (out) {
        resource->AddRef();
        *out = resource;
    }
    return true;
}

void cAnimResourceCache::SetBudget(uint32_t budget) {
    mBudget = budget;
    DropOverBudget();
}

// Expects a resource that is on neither list. Its size is added here and read again in Unlink, so
// the total stays right only if the size does not change while it is listed.
void cAnimResourceCache::LinkAtHead(sList& list, cIAnimResource* resource) {
    resource->SetCachePrevious(nullptr);
    resource->SetCacheNext(list.head);
    if (list.head) list.head->SetCachePrevious(resource);
    list.head = resource;
    if (!list.tail) list.tail = resource;
    list.total += resource->GetMemoryKB();
    ++list.count;
}

void cAnimResourceCache::Unlink(sList& list, cIAnimResource* resource) {
    // The resource holds its next one: keep it alive while the links change.
    cKRAutoRef<cIAnimResource> next(resource->GetCacheNext());
    cIAnimResource* previous = resource->GetCachePrevious();
    if (previous)
        previous->SetCacheNext(next);
    else
        list.head = next;
    if (next)
        next->SetCachePrevious(previous);
    else
        list.tail = previous;
    resource->SetCacheNext(nullptr);
    resource->SetCachePrevious(nullptr);
    list.total -= resource->GetMemoryKB();
    --list.count;
}

void cAnimResourceCache::Enter(cIAnimResource* resource) { mResources.try_emplace(KeyOf(resource), resource); }

void cAnimResourceCache::DropOverBudget() {
    while (mBudgeted.total > mBudget && mBudgeted.tail) Remove(mBudgeted.tail);
}

void cAnimResourceCache::RemoveAll(sList& list) {
    while (list.tail) Remove(list.tail);
}
