#include "app/KPCOMDirector.h"

#include "animation/system/KRAnimCOMDirector.h"
#include "materials/KRMaterialsLibrary.h"
#include "properties/NQPropertySetResourceFactory.h"
#include "app/ui/KPUIMainMenu.h"
#include "app/ui/KPWinFileBrowser.h"
#include "app/ui/KPWinListBox.h"
#include "app/ui/KRUIControllerCOMDirector.h"
#include "app/ui/NQWinTextBubble.h"
#include "camera/NQCameraCOMDirector.h"
#include "catalogs/NQCatalogCOMDirector.h"
#include "characters/NQCharactersCOMDirector.h"
#include "console/NQCharacterCOMDirector.h"
#include "console/NQCommonCOMDirector.h"
#include "controls/KRCtrlCOMDirector.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRFile.h"
#include "framework/readers/KRLocaleService.h"
#include "framework/readers/KRMarkupReader.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRMessageServer2Director.h"
#include "graphics/base/KRGraphic4COMDirector.h"
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "math/KRIntersectionCOMDirector.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "geometry/GeometryClasses.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "windows/KRWinCOMDirector.h"
#include "inspector/KRSpyCOMDirector.h"
#include "windows/layout/KRWinScriptCOMDirector.h"

cKPCOMDirector::cKPCOMDirector() : cKRCOMDirector(kDirectorID) {
    Link(GetKRIntersectionCOMDirector());
    Link(GetKRGraphic4DXCOMDirector());
    Link(GetKRGraphic4COMDirector());
    // The math module holds the gradient noise.
    Link(GetKRMathCOMDirector());
    // The materials library adds its classes to the scene-graph module before it is linked.
    KRLinkMaterialsLibrary();
    Link(GetKRSceneGraphCOMDirector());
    // The geometry classes (containers and builders) live in the scene-graph module.
    GeometryAddClasses();
    // The game-side geometry classes are made by class id through the game-component directors.
    GeometryAddGameClasses(GetNQCommonCOMDirector(), GetNQCharacterCOMDirector());
    Link(GetKRAnimCOMDirector());
    Link(GetNQCommonCOMDirector());
    Link(GetNQCharacterCOMDirector());
    Link(GetKRPersistCOMDirector());
    Link(KRGetXMLReaderCOMDirector());
    Link(KRGetMarkupReaderCOMDirector());
    Link(KRGetConnectionCOMDirector());
    // Modules of this program that the tool's table does not name: image codecs for the
    // image factory, the catalogs for the item descriptions, the cameras for the render
    // settings, the characters for the face system the character director starts.
    Link(GetKRImageCOMDirector());
    Link(GetNQCatalogCOMDirector());
    Link(GetNQCharactersCOMDirector());
    Link(GetNQCameraCOMDirector());
    // The window library and its controls, made by class id; the window library's start
    // creates the window manager and the control manager.
    Link(GetKRWinCOMDirector());
    Link(GetKRCtrlCOMDirector());
    Link(GetKRWinScriptCOMDirector());

    AddClass(cKRLocaleService::kCLSID, cKRLocaleService::Create);
    AddClass(cKRMessageServer::kCLSID, cKRMessageServer::Create);
    AddClass(cKRFile::kCLSID, cKRFile::Create);
    AddClass(cNQPropertySetResourceFactory::kCLSID, cNQPropertySetResourceFactory::Create);
    AddClass(cKPWinListBox::kCLSID, cKPWinListBox::Create);
    AddClass(kKPUIMainMenuCLSID, cKPUIMainMenu::Create);
    Link(KRGetCoreCOMDirector());
    AddClass(cKPWinFileBrowser::kCLSID, cKPWinFileBrowser::Create);
    AddClass(cNQWinTextBubble::kCLSID, cNQWinTextBubble::Create);
    // The UI controller's module: linked so that its class can be made, not started.
    Link(GetKRUIControllerCOMDirector());
    Link(GetKRSpyCOMDirector());
}

void cKPCOMDirector::Link(cKRCOMDirector* module) {
    if (module) AddDirector(module);
}

void cKPCOMDirector::AddService(cIKRCOM* com, uint32_t classId) {
    cIKRFrameWork* framework = com->GetFrameWork();
    cKRAutoRef<cIKRSystemService> service;
    if (framework && com->CreateInstance(classId, cIKRSystemService::kIID, service.ReceiveVoid()))
        framework->AddSystemService(service);
}

bool cKPCOMDirector::OnStart(cIKRCOM* com) {
    if (!com) return false;
    KRGetCoreCOMDirector()->OnStart(com);
    AddService(com, cKRLocaleService::kCLSID);
    AddService(com, cKRMessageServer::kCLSID);
    // The intersection library and the gradient noise are linked so that their classes can
    // be made, but not started.
    cKRCOMDirector* const started[] = {
        KRGetConnectionCOMDirector(), GetKRPersistCOMDirector(),    GetKRGraphic4DXCOMDirector(),
        GetKRGraphic4COMDirector(),   GetKRSceneGraphCOMDirector(), GetKRAnimCOMDirector(),
        KRGetXMLReaderCOMDirector(),  GetNQCharacterCOMDirector(),  GetNQCommonCOMDirector(),
        KRGetMarkupReaderCOMDirector(), GetKRImageCOMDirector(),    GetNQCatalogCOMDirector(),
        GetKRWinCOMDirector(),          GetKRCtrlCOMDirector(),         GetKRWinScriptCOMDirector(),
    };
    for (cKRCOMDirector* module : started) module->OnStart(com);
    // The window inspector does nothing at start unless its switch is on the command line;
    // then it hooks the keys of the window manager started above.
    GetKRSpyCOMDirector()->OnStart(com);
    return true;
}

cKPCOMDirector* GetKPCOMDirector() {
    static cKPCOMDirector director;
    return &director;
}
