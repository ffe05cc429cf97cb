/*
 * Answers questions about game folders by asking the application for its directory manager on each
 * call; nothing is kept in between, and without an application or a manager the answer is false.
 */
#include "resdb/packagesets/NQGameFolders.h"

#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"

namespace {

cKRAutoRef<cINQDirectoryManager> Directories() {
    cKRAutoRef<cINQDirectoryManager> directories;
    if (cIKRApp* app = KRGetApp()) app->QueryInterface(cINQDirectoryManager::kIID, directories.ReceiveVoid());
    return directories;
}

}  // namespace

bool NQFolderList(uint32_t id, tNQPathList& out, bool generalOnly, uint32_t productMask) {
    // Cleared before the lookup, so a failed one cannot leave the caller an earlier list.
    out.clear();
    auto directories = Directories();
    return directories && directories->GetDirectoryPathList(id, &out, true, generalOnly, productMask);
}

bool NQFolderPath(uint32_t id, cKRString& out) {
    out.Clear();
    auto directories = Directories();
    return directories && directories->GetDirectoryPath(id, &out, true, false, kNQAllProducts);
}

bool NQFolderHasOverride(uint32_t id) {
    auto directories = Directories();
    return directories && directories->HasOverride(id);
}
