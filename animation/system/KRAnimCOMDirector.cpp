/*
 * Connects the animation classes to the COM framework. Building the director registers the
 * factories and the classes that records may name; OnStart then creates the prediction service by
 * class id and passes it to the framework. The constructor has to run first, because that creation
 * looks the class up by its id.
 */
#include "animation/system/KRAnimCOMDirector.h"

#include "animation/common/AnimLog.h"
#include "animation/system/AnimClassTable.h"
#include "animation/system/SceneDBAnimSystem_PredictiveMap.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "framework/log/BQDebugMessage.h"
#include "resdb/persist/KRPersistableClasses.h"

cKRAnimCOMDirector::cKRAnimCOMDirector() : cKRCOMDirector(kDirectorID) {
    for (const sAnimClassRow& row : AnimClassTable())
        if (row.factory) AddClass(row.classId, row.factory);
    // Records may name these classes: the input serializer creates no others.
    for (uint32_t classId : AnimPersistableClasses()) KRAddPersistableClass(classId);
}

// A missing framework or a failed creation is logged and still answered with true, so the module
// starts without its service.
bool cKRAnimCOMDirector::OnStart(cIKRCOM*) {
    cIKRCOM* com = GetCOM();
    cIKRFrameWork* framework = com ? com->GetFrameWork() : nullptr;
    cKRAutoRef<cIKRSystemService> service;
    if (!framework ||
        !com->CreateInstance(cSceneDBAnimSystem_PredictiveMap::kCLSID, cIKRSystemService::kIID, service.ReceiveVoid())) {
        cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
            .Log(kAnimLogGroup, kAnimLogLevelError, "animation service (class 0x%08x) cannot be created\n",
                 cSceneDBAnimSystem_PredictiveMap::kCLSID);
        return true;
    }
    framework->AddSystemService(service);
    return true;
}

// The function-local static is built once, on the first call, and that call also performs all
// class registrations.
cKRAnimCOMDirector* GetKRAnimCOMDirector() {
    static cKRAnimCOMDirector director;
    return &director;
}
