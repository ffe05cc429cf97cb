#include "windows/KRWinCOMDirector.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "windows/KRWin.h"
#include "windows/KRWinMgr.h"

cKRWinMgrCOMDirector::cKRWinMgrCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRWinMgr::kCLSID, &cKRWinMgr::Create);
}

// The library's classes in registration order; each window class joins with a row here.
cKRWinCOMDirector::cKRWinCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddDirector(GetKRWinMgrCOMDirector());
    AddClass(cKRWin::kCLSID, &cKRWin::Create);
}

bool cKRWinCOMDirector::OnStart(cIKRCOM* com) {
    if (!com) return true;
    cKRAutoRef<cIKRSystemService> manager;
    if (!com->CreateInstance(cKRWinMgr::kCLSID, cIKRSystemService::kIID, manager.ReceiveVoid())) return true;
    if (cIKRFrameWork* framework = com->GetFrameWork()) framework->AddSystemService(manager);
    return true;
}

cKRWinCOMDirector* GetKRWinCOMDirector() {
    static cKRWinCOMDirector* const sDirector = new cKRWinCOMDirector;
    return sDirector;
}

cKRWinMgrCOMDirector* GetKRWinMgrCOMDirector() {
    static cKRWinMgrCOMDirector* const sDirector = new cKRWinMgrCOMDirector;
    return sDirector;
}
