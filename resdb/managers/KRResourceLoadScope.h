#pragma once
#include "framework/types/KRResKey.h"

#include <cstdint>

// One load of a resource on this thread, inside the loads that led to it: a graph record
// loads its dependencies, and objects load what they name, while it is read. Nesting is
// bounded, so records that each depend on the next cannot exhaust the stack; and the
// thread's outermost load keeps the keys that failed inside it, so a key that failed is
// not loaded again (with everything below it) until that load returns. A later, separate
// load tries every key afresh.
class cKRResourceLoadScope {
public:
    // Loads nested deeper than this fail. Real graphs nest a few levels (a shape, its
    // geometry, its material, the material's texture).
    static constexpr uint32_t kMaxDepth = 32;

    cKRResourceLoadScope();
    ~cKRResourceLoadScope();
    cKRResourceLoadScope(const cKRResourceLoadScope&) = delete;
    cKRResourceLoadScope& operator=(const cKRResourceLoadScope&) = delete;

    // 1 for a load no other load on this thread is inside.
    uint32_t GetDepth() const { return mDepth; }
    bool IsTooDeep() const { return mDepth > kMaxDepth; }
    // Whether key failed earlier within the outermost load.
    bool HasFailed(const cKRResKey& key) const;
    void SetFailed(const cKRResKey& key);

private:
    uint32_t mDepth;
};
