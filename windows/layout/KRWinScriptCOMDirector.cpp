/*
 * Makes the layout-script classes creatable by class id and, on start, hands one reader to the
 * framework as a system service.
 */
#include "windows/layout/KRWinScriptCOMDirector.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "windows/layout/KRWinCustom.h"
#include "windows/layout/KRWinLegacyHandler.h"
#include "windows/layout/KRWinScriptReader.h"
#include "windows/layout/KRWinScriptResult.h"

cKRWinScriptCOMDirector::cKRWinScriptCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRWinScriptReader::kCLSID, &cKRWinScriptReader::Create);
    AddClass(cKRWinScriptResult::kCLSID, &cKRWinScriptResult::Create);
    AddClass(cKRWinLegacyHandler::kCLSID, &cKRWinLegacyHandler::Create);
    AddClass(cKRWinCustom::kCLSID, &cKRWinCustom::Create);
}

// A null com or an absent framework also leaves the service out without reporting a failure. The
// local reference to the reader ends with this method, so a reader that was not added is not kept
// here.
bool cKRWinScriptCOMDirector::OnStart(cIKRCOM* com) {
    if (!com) return true;
    cKRAutoRef<cIKRSystemService> reader;
    if (!com->CreateInstance(cKRWinScriptReader::kCLSID, cIKRSystemService::kIID, reader.ReceiveVoid())) return true;
    if (cIKRFrameWork* framework = com->GetFrameWork()) framework->AddSystemService(reader);
    return true;
}

cKRWinScriptCOMDirector* GetKRWinScriptCOMDirector() {
    static cKRWinScriptCOMDirector* const sDirector = new cKRWinScriptCOMDirector;
    return sDirector;
}
