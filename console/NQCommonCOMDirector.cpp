#include "console/NQCommonCOMDirector.h"

#include "console/NQCheatSystem.h"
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
// registered yet are simply not created.
constexpr uint32_t kGameSetupServiceCLSID = 0x4af76d96;
constexpr uint32_t kCheatSystemCLSID = 0x2a490dda;
constexpr uint32_t kPatternCatalogCLSID = 0x4c8cc5b8;
constexpr uint32_t kStartedServices[] = {kGameSetupServiceCLSID, kCheatSystemCLSID, kPatternCatalogCLSID,
                                         kNQPackageMetadataCLSID};

}  // namespace

cNQCommonCOMDirector::cNQCommonCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cNQCheatSystem::kCLSID, cNQCheatSystem::Create);
    AddClass(kNQPackageMetadataCLSID, cNQPackageMetadata::Create);
    AddClass(kNQPackFileWriterCLSID, cNQPackFileWriter::Create);
    AddClass(kNQPackFileReaderCLSID, cNQPackFileReader::Create);
}

bool cNQCommonCOMDirector::OnStart(cIKRCOM* com) {
    if (!com) return true;
    cIKRFrameWork* framework = com->GetFrameWork();
    for (uint32_t classId : kStartedServices) {
        cKRAutoRef<cIKRSystemService> service;
        if (framework && com->CreateInstance(classId, cIKRSystemService::kIID, service.ReceiveVoid()))
            framework->AddSystemService(service);
    }
    return true;
}

cNQCommonCOMDirector* GetNQCommonCOMDirector() {
    static cNQCommonCOMDirector director;
    return &director;
}
