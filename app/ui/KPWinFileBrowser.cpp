#include "app/ui/KPWinFileBrowser.h"

#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinMgr.h"

// The labels that go are the two beside the field and the box; "Look in:" stays with the
// Look-in box it names.
cKPWinFileBrowser::cKPWinFileBrowser() {
    for (uint32_t id : {kElementFileName, kElementFileType, kElementFileNameLabel, kElementFileTypeLabel})
        ShowElement(id, false);
}

cIKRUnknown* cKPWinFileBrowser::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKPWinFileBrowser*>(new cKPWinFileBrowser);
}

bool cKPWinFileBrowser::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKPWinFileBrowser::kIID) {
        *out = static_cast<cIKPWinFileBrowser*>(this);
        AddRef();
        return true;
    }
    return cKRWinFileBrowser::QueryInterface(iid, out);
}
