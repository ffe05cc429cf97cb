/*
 * Registers the factories of the controller and its login service and, at start, sees that the
 * framework has a login service: one found under the service id is kept, otherwise a new one is
 * created and added.
 */
#include "app/ui/KRUIControllerCOMDirector.h"

#include "app/ui/KRUIController.h"
#include "app/ui/KRUILoginService.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"

cKRUIControllerCOMDirector::cKRUIControllerCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRUIController::kCLSID, cKRUIController::Create);
    AddClass(cKRUILoginService::kCLSID, cKRUILoginService::Create);
}

bool cKRUIControllerCOMDirector::OnStart(cIKRCOM* com) {
    cIKRFrameWork* framework = com ? com->GetFrameWork() : nullptr;
    // Without a framework there is nowhere to look for or add the service, so the start fails.
    if (!framework) return false;
    cKRAutoRef<cIKRSystemService> service;
    if (framework->GetSystemService(cIKRUILoginService::kServiceID, cIKRSystemService::kIID, service.ReceiveVoid()))
        return true;
    if (!com->CreateInstance(cKRUILoginService::kCLSID, cIKRSystemService::kIID, service.ReceiveVoid())) return false;
    return framework->AddSystemService(service);
}

cKRUIControllerCOMDirector* GetKRUIControllerCOMDirector() {
    static cKRUIControllerCOMDirector director;
    return &director;
}
