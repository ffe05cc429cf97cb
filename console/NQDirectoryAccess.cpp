#include "resdb/packagesets/INQDirectoryManager.h"

#include "framework/com/KRApp.h"
#include "framework/com/KRFrameWork.h"

namespace {

// The manager of the framework's application object. It is kept without a reference, as
// the application outlives every caller; it is fetched again when the application changes,
// so a manager that is gone is never used.
cINQDirectoryManager* Manager() {
    static cIKRApp* sApp = nullptr;
    static cINQDirectoryManager* sManager = nullptr;
    cIKRFrameWork* framework = KRGetFrameWork();
    cIKRApp* app = framework ? framework->GetApp() : nullptr;
    if (app != sApp) {
        sApp = app;
        sManager = nullptr;
        if (app && app->QueryInterface(cINQDirectoryManager::kIID, reinterpret_cast<void**>(&sManager)))
            sManager->Release();
    }
    return sManager;
}

}  // namespace

void NQRegisterDirectory(uint32_t id, uint32_t parentId, const char* path, bool override, uint32_t productMask) {
    if (cINQDirectoryManager* manager = Manager()) manager->RegisterDirectory(id, parentId, path, override, productMask);
}

bool NQGetDirectoryPath(uint32_t id, cIKRString* out, bool passThrough, bool generalOnly, uint32_t productMask) {
    cINQDirectoryManager* manager = Manager();
    if (!manager) {
        if (out) out->Erase(0);
        return false;
    }
    return manager->GetDirectoryPath(id, out, passThrough, generalOnly, productMask);
}

bool NQGetDirectoryPathList(uint32_t id, tNQPathList* out, bool passThrough, bool generalOnly, uint32_t productMask) {
    cINQDirectoryManager* manager = Manager();
    return manager && manager->GetDirectoryPathList(id, out, passThrough, generalOnly, productMask);
}

bool NQDirectoryExists(uint32_t id) {
    cINQDirectoryManager* manager = Manager();
    return manager && manager->HasOverride(id);
}
