/*
 * Keeps the nesting depth and failed keys in thread-local state shared by the thread's scopes, so
 * a scope must end on the thread that began it.
 */
#include "resdb/managers/KRResourceLoadScope.h"

#include <unordered_set>

namespace {

// The loads under way on this thread.
struct sThreadLoads {
    uint32_t depth = 0;
    std::unordered_set<cKRResKey, cKRResKeyHash> failed;
};

thread_local sThreadLoads tLoads;

}  // namespace

cKRResourceLoadScope::cKRResourceLoadScope() : mDepth(++tLoads.depth) {}

cKRResourceLoadScope::~cKRResourceLoadScope() {
    // Swapping with an empty set also gives up the bucket storage, which clear() may keep.
    if (--tLoads.depth == 0) std::unordered_set<cKRResKey, cKRResKeyHash>().swap(tLoads.failed);
}

bool cKRResourceLoadScope::HasFailed(const cKRResKey& key) const { return tLoads.failed.count(key) != 0; }

void cKRResourceLoadScope::SetFailed(const cKRResKey& key) { tLoads.failed.insert(key); }
