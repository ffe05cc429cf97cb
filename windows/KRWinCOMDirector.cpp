/*
 * Ties class ids to the Create functions of the window library, so that a window or service can be
 * made from its id alone. The window manager and the IME manager sit in a small director of their
 * own, which the library's director takes in as a child. When the framework starts it, OnStart
 * makes four of these classes as system services.
 */
#include "windows/KRWinCOMDirector.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "windows/KRWin.h"
#include "windows/KRWinCtrlMgr.h"
#include "windows/KRWinDebugDisplay.h"
#include "windows/KRWinDebugDisplayData.h"
#include "windows/KRWinDragService.h"
#include "windows/KRWinKeyAccelerator.h"
#include "windows/KRWinMgr.h"
#include "windows/KRWinToolTipMgr.h"
#include "windows/ime/KRWinIMEMgr.h"
#include "windows/ime/KRWinIMEService.h"

cKRWinMgrCOMDirector::cKRWinMgrCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRWinMgr::kCLSID, &cKRWinMgr::Create);
    AddClass(cKRWinIMEMgr::kCLSID, &cKRWinIMEMgr::Create);
}

// The library's classes in registration order; each window class joins with a row here.
cKRWinCOMDirector::cKRWinCOMDirector() : cKRCOMDirector(kDirectorID) {
    // OnStart asks for cKRWinMgr::kCLSID, which is registered only in this child, not in the rows
    // below.
    AddDirector(GetKRWinMgrCOMDirector());
    AddClass(cKRWin::kCLSID, &cKRWin::Create);
    AddClass(cKRWinCtrlMgr::kCLSID, &cKRWinCtrlMgr::Create);
    AddClass(cKRWinToolTipMgr::kCLSID, &cKRWinToolTipMgr::Create);
    AddClass(cKRWinKeyAccelerator::kCLSID, &cKRWinKeyAccelerator::Create);
    AddClass(cKRWinDragService::kCLSID, &cKRWinDragService::Create);
    AddClass(cKRWinDebugDisplayData::kCLSID, &cKRWinDebugDisplayData::Create);
    AddClass(cKRWinDebugDisplay::kCLSID, &cKRWinDebugDisplay::Create);
    AddClass(cKRWinIMEService::kCLSID, &cKRWinIMEService::Create);
}

bool cKRWinCOMDirector::OnStart(cIKRCOM* com) {
    // With no COM object there is nothing to create from, and the start still counts as done.
    if (!com) return true;
    cIKRFrameWork* framework = com->GetFrameWork();
    // The drag service comes after the window manager: its drag window registers there.
    for (uint32_t clsid :
         {cKRWinMgr::kCLSID, cKRWinCtrlMgr::kCLSID, cKRWinDragService::kCLSID, cKRWinDebugDisplayData::kCLSID}) {
        // Declared inside the loop so that each pass ends by dropping its own reference.
        cKRAutoRef<cIKRSystemService> service;
        if (!com->CreateInstance(clsid, cIKRSystemService::kIID, service.ReceiveVoid())) continue;
        if (framework) framework->AddSystemService(service);
    }
    return true;
}

cKRWinCOMDirector* GetKRWinCOMDirector() {
    // The pointer is static but the object is never deleted, so code running during exit can still
    // use it.
    static cKRWinCOMDirector* const sDirector = new cKRWinCOMDirector;
    return sDirector;
}

cKRWinMgrCOMDirector* GetKRWinMgrCOMDirector() {
    static cKRWinMgrCOMDirector* const sDirector = new cKRWinMgrCOMDirector;
    return sDirector;
}
