#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct cKRRenderContext;

// The display list's open views: a pool of render contexts (each the parent of the next)
// and the stack of those in use. A view opened when the pool is used up is refused, and
// so is every view opened inside it until it ends.
class cKRDisplayListViewStack {
public:
    cKRDisplayListViewStack();
    ~cKRDisplayListViewStack();
    cKRDisplayListViewStack(const cKRDisplayListViewStack&) = delete;
    cKRDisplayListViewStack& operator=(const cKRDisplayListViewStack&) = delete;

    // Open views keep their contexts: the pool only grows while views are open.
    void SetPoolSize(uint32_t count);
    // The next context, pushed; null (counted and logged) when refused.
    cKRRenderContext* Open();
    // Ends a refused view; false when the innermost view is not a refused one.
    bool CloseRefused();
    void Pop() { mStack.pop_back(); }
    // No view open (a scene begins or ends).
    void Clear();
    cKRRenderContext* Current() const { return mStack.empty() ? nullptr : mStack.back(); }
    bool IsEmpty() const { return mStack.empty(); }
    // Whether a view opened now would still have a context for views nested in it.
    bool HasRoomInside() const { return mStack.size() < mContexts.size(); }

private:
    std::vector<std::unique_ptr<cKRRenderContext>> mContexts;
    std::vector<cKRRenderContext*> mStack;
    uint32_t mRefusedViews = 0;  // views opened beyond the pool, not yet ended
};
