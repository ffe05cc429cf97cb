/*
 * Answers the controller's login-service interface and holds a reference to the window last handed
 * over, until another replaces it or shutdown drops it.
 */
#include "app/ui/KRUILoginService.h"

#include "windows/IKRWin.h"

cKRUILoginService::cKRUILoginService() : cKRSystemService(kServiceID, kPriority) {}

cIKRUnknown* cKRUILoginService::Create() { return static_cast<cIKRSystemService*>(new cKRUILoginService); }

bool cKRUILoginService::QueryInterface(uint32_t iid, void** out) {
    // Ids other than this one are left to the base class.
    if (iid == cIKRUILoginService::kIID) return out && KRAnswerInterface<cIKRUILoginService>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRUILoginService::Shutdown() {
    mWindow.Reset();
    return true;
}

bool cKRUILoginService::AcceptWindow(cIKRWin* window) {
    mWindow = window;
    return true;
}
