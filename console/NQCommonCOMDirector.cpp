/*
 * Registers the module's classes under their ids and, when the director starts, creates a fixed
 * list of services and adds them to the framework. The constructor only pairs ids with create
 * functions; objects come into being later, through the COM object's CreateInstance. The start
 * helper is a free function, so it works for a class that any module has registered.
 */
#include "console/NQCommonCOMDirector.h"

#include "console/NQAppInfo.h"
#include "console/NQCheatSystem.h"
#include "console/NQConfigurationManager.h"
#include "console/NQDebugConsole.h"
#include "console/NQGameSetupService.h"
#include "console/NQResourceFixupPass.h"
#include "content/INQPackageMetadata.h"
#include "content/NQPackageMetadata.h"
#include "content/NQPackFileReader.h"
#include "content/NQPackFileWriter.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"

namespace {

// The services the director's start creates, in order. Classes another module has not
// registered are simply not created.
constexpr uint32_t kPatternCatalogCLSID = 0x4c8cc5b8;
// The cameras' viewer window factory.
constexpr uint32_t kViewerWindowFactoryCLSID = 0x77aa34e6;
// The constructor below registers three of these five; the pattern catalog and the viewer window
// factory depend on other modules having registered them.
constexpr uint32_t kStartedServices[] = {cNQGameSetupService::kCLSID, cNQCheatSystem::kCLSID, kPatternCatalogCLSID,
                                         kViewerWindowFactoryCLSID, kNQPackageMetadataCLSID};

}  // namespace

// A null com yields a null framework, and the && chain then stops before com is used. Each later
// step runs only if the one before it succeeded, so the object is valid when it is queried.
bool NQStartServiceClass(cIKRCOM* com, uint32_t classId, uint32_t iid) {
    cIKRFrameWork* framework = com ? com->GetFrameWork() : nullptr;
    cKRAutoRef<cIKRUnknown> object;
    cKRAutoRef<cIKRSystemService> service;
    return framework && com->CreateInstance(classId, iid, object.ReceiveVoid()) &&
           object->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()) &&
           framework->AddSystemService(service);
}

// A class listed here is available for creation but not started; starting it at launch also needs
// an entry in kStartedServices.
cNQCommonCOMDirector::cNQCommonCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cNQGameSetupService::kCLSID, cNQGameSetupService::Create);
    AddClass(cNQCheatSystem::kCLSID, cNQCheatSystem::Create);
    AddClass(kNQPackageMetadataCLSID, cNQPackageMetadata::Create);
    AddClass(kNQPackFileWriterCLSID, cNQPackFileWriter::Create);
    AddClass(kNQPackFileReaderCLSID, cNQPackFileReader::Create);
    AddClass(cNQResourceFixupPass::kCLSID, cNQResourceFixupPass::Create);
    AddClass(cNQAppInfo::kCLSID, cNQAppInfo::Create);
    AddClass(cNQConfigurationManager::kCLSID, cNQConfigurationManager::Create);
    AddClass(cNQDebugConsole::kCLSID, cNQDebugConsole::Create);
}

bool cNQCommonCOMDirector::OnStart(cIKRCOM* com) {
    // The result is dropped on purpose of the loop: one service that cannot be created must not
    // keep the later ones from starting.
    for (uint32_t classId : kStartedServices) NQStartServiceClass(com, classId, cIKRSystemService::kIID);
    return true;
}

cNQCommonCOMDirector* GetNQCommonCOMDirector() {
    // The static local is built once and lives until the program ends, so callers must not delete
    // the pointer.
    static cNQCommonCOMDirector director;
    return &director;
}
