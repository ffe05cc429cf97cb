/*
 * Hands render contexts to nested display-list views from a pool. The depth of mStack is also the
 * index of the next free context, so views must end in the reverse of their opening order.
 * CloseRefused has to be asked before Pop, because refused views lie inside the opened ones and
 * hold no stack entry.
 */
#include "materials/displaylist/KRDisplayListViewStack.h"

#include "framework/log/BQDebugMessage.h"
#include "scenegraph/api/IGeometryParts.h"

namespace {

constexpr char kDisplayListStackLog[] = "KRDisplayList";
constexpr int32_t kDisplayListStackLogError = 2;

}  // namespace

cKRDisplayListViewStack::cKRDisplayListViewStack() = default;

cKRDisplayListViewStack::~cKRDisplayListViewStack() = default;

void cKRDisplayListViewStack::SetPoolSize(uint32_t count) {
    // The stack holds raw pointers into the pool, so the size is raised to the open depth: asking
    // for 1 with 3 views open keeps 3.
    if (count < mStack.size()) count = uint32_t(mStack.size());
    if (count < mContexts.size()) mContexts.resize(count);
    while (mContexts.size() < count) mContexts.push_back(std::make_unique<cKRRenderContext>());
    for (size_t i = 0; i < mContexts.size(); ++i) mContexts[i]->parent = i == 0 ? nullptr : mContexts[i - 1].get();
}

cKRRenderContext* cKRDisplayListViewStack::Open() {
    if (mStack.size() >= mContexts.size() || mRefusedViews != 0) {
        // Its EndView is answered by nothing: refused views are the innermost ones.
        ++mRefusedViews;
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kDisplayListStackLog, kDisplayListStackLogError,
                 "display list: view not opened, all %u render contexts are in use\n", unsigned(mContexts.size()));
        return nullptr;
    }
    cKRRenderContext* context = mContexts[mStack.size()].get();
    mStack.push_back(context);
    return context;
}

bool cKRDisplayListViewStack::CloseRefused() {
    if (mRefusedViews == 0) return false;
    --mRefusedViews;
    return true;
}

void cKRDisplayListViewStack::Clear() {
    mStack.clear();
    mRefusedViews = 0;
}
