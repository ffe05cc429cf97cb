/*
 * Looks up content directories by id through the directory manager that the running application
 * offers, fetching the manager anew on each call.
 */
#include "content/NQGameDirectories.h"

#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"

namespace {

// Gives an empty reference when the framework, the application or the interface is absent, which
// both callers test before use.
cKRAutoRef<cINQDirectoryManager> Manager() {
    cKRAutoRef<cINQDirectoryManager> manager;
    cIKRFrameWork* framework = KRGetFrameWork();
    cIKRApp* app = framework ? framework->GetApp() : nullptr;
    if (app) app->QueryInterface(cINQDirectoryManager::kIID, manager.ReceiveVoid());
    return manager;
}

}  // namespace

bool NQContentDirectoryPath(uint32_t id, cKRString& out, uint32_t productMask) {
    // Cleared first so that no earlier path survives a failed lookup.
    out.Clear();
    cKRAutoRef<cINQDirectoryManager> manager = Manager();
    return manager && manager->GetDirectoryPath(id, &out, true, false, productMask) && !out.IsEmpty();
}

bool NQContentDirectoryPathList(uint32_t id, tNQPathList& out) {
    out.clear();
    cKRAutoRef<cINQDirectoryManager> manager = Manager();
    return manager && manager->GetDirectoryPathList(id, &out, true, false, kNQAllProducts);
}
