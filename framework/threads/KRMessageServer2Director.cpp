/*
 * Ties class ids to factory functions and starts the message server. The constructor fills the
 * table, and OnStart then has the COM object create the server by its id and passes it to the
 * framework.
 */
#include "framework/threads/KRMessageServer2Director.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRFile.h"
#include "framework/text/KRMessage2Ext.h"
#include "framework/threads/KRMessageQueueService.h"
#include "framework/threads/KRMessageServer2.h"

cKRCoreCOMDirector::cKRCoreCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRMessageServer2::kCLSID, cKRMessageServer2::Create);
    AddClass(cKRMessageQueueService::kCLSID, cKRMessageQueueService::Create);
    AddClass(cKRMessage2::kCLSID, cKRMessage2::Create);
    AddClass(cKRMessage2Ext::kCLSID, cKRMessage2Ext::Create);
    // The framework's own file object, for modules that make one by class id.
    AddClass(cKRFile::kCLSID, cKRFile::Create);
}

bool cKRCoreCOMDirector::OnStart(cIKRCOM* com) {
    if (!com) return true;
    cKRAutoRef<cIKRSystemService> server;
    // A failed creation still answers true, and the framework is then not touched.
    if (!com->CreateInstance(cKRMessageServer2::kCLSID, cIKRSystemService::kIID, server.ReceiveVoid())) return true;
    if (cIKRFrameWork* framework = com->GetFrameWork()) framework->AddSystemService(server);
    return true;
}

cKRCoreCOMDirector* KRGetCoreCOMDirector() {
    // Never deleted, so no destructor runs at exit. The language builds a local static once, even
    // when threads call together.
    static cKRCoreCOMDirector* const sDirector = new cKRCoreCOMDirector;
    return sDirector;
}
