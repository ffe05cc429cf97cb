/*
 * Ties class ids to the Create functions of the three catalogs and their item factories, then uses
 * that table at start to make the materials catalog service. OnStart goes through the component
 * system, so the classes must have been added by the constructor first.
 */
#include "catalogs/NQCatalogCOMDirector.h"

#include "catalogs/materials/NQMaterialCatalog.h"
#include "catalogs/materials/NQMaterialItemFactory.h"
#include "catalogs/parts/NQPartCatalog.h"
#include "catalogs/parts/NQPartItemFactory.h"
#include "catalogs/patterns/NQPatternCatalog.h"
#include "catalogs/patterns/NQPatternItemFactory.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"

cNQCatalogCOMDirector::cNQCatalogCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cNQPatternCatalog::kCLSID, cNQPatternCatalog::Create);
    AddClass(cNQPatternItemFactory::kCLSID, cNQPatternItemFactory::Create);
    AddClass(cNQMaterialCatalog::kCLSID, cNQMaterialCatalog::Create);
    AddClass(cNQMaterialItemFactory::kCLSID, cNQMaterialItemFactory::Create);
    AddClass(cNQPartCatalog::kCLSID, cNQPartCatalog::Create);
    AddClass(cNQPartItemFactory::kCLSID, cNQPartItemFactory::Create);
}

bool cNQCatalogCOMDirector::OnStart(cIKRCOM* com) {
    cIKRFrameWork* framework = com ? com->GetFrameWork() : nullptr;
    if (!framework) return true;
    cKRAutoRef<cIKRSystemService> service;
    // Looking the service up by id first keeps a repeated start from adding a second catalog.
    if (framework->GetSystemService(cNQMaterialCatalog::kServiceID, cIKRSystemService::kIID, service.ReceiveVoid()))
        return true;
    // A failed creation just leaves the service out; the start still answers true.
    if (com->CreateInstance(cNQMaterialCatalog::kCLSID, cIKRSystemService::kIID, service.ReceiveVoid()))
        framework->AddSystemService(service);
    return true;
}

cNQCatalogCOMDirector* GetNQCatalogCOMDirector() {
    static cNQCatalogCOMDirector director;
    return &director;
}
