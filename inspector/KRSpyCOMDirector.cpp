#include "inspector/KRSpyCOMDirector.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/text/KRCommandLine.h"
#include "windows/IKRWinMgr.h"
#include "inspector/KRSpyKeyHook.h"
#include "inspector/KRSpyWin.h"

cKRSpyCOMDirector::cKRSpyCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRSpyWin::kCLSID, &cKRSpyWin::Create);
}

bool cKRSpyCOMDirector::OnStart(cIKRCOM* com) {
    cIKRFrameWork* framework = com ? com->GetFrameWork() : nullptr;
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    if (!line || !line->HasSwitch(kKRSpySwitch)) return true;
    cKRAutoRef<cIKRWinMgr> manager;
    if (framework->GetSystemService(cIKRWinMgr::kServiceID, cIKRWinMgr::kIID, manager.ReceiveVoid()))
        Install(manager.Get());
    return true;
}

bool cKRSpyCOMDirector::Install(cIKRWinMgr* manager) {
    if (!manager) return false;
    if (!mHook) mHook = new cKRSpyKeyHook;
    // The manager refuses a hook it holds already: installing twice leaves one.
    manager->AddGlobalHook(mHook.Get());
    return true;
}

cKRSpyCOMDirector* GetKRSpyCOMDirector() {
    static cKRSpyCOMDirector* const sDirector = new cKRSpyCOMDirector;
    return sDirector;
}
