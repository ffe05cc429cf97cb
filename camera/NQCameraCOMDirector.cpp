#include "camera/NQCameraCOMDirector.h"

#include "camera/cameras/NQCameraRegistry.h"
#include "camera/cameras/NQOrbitCameraController.h"
#include "camera/cameras/NQSimpleCameraController.h"
#include "camera/render/NQRenderSettings.h"
#include "camera/viewers/NQSceneStatsVisitor.h"
#include "camera/viewers/NQViewerWindowFactory.h"

cNQCameraCOMDirector::cNQCameraCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cINQRenderSettings::kCLSID, cNQRenderSettings::Create);
    AddClass(cINQCameraRegistry::kCLSID, cNQCameraRegistry::Create);
    AddClass(cINQSimpleCameraController::kCLSID, cNQSimpleCameraController::Create);
    AddClass(cINQOrbitCameraController::kCLSID, cNQOrbitCameraController::Create);
    AddClass(cINQViewerWindowFactory::kCLSID, cNQViewerWindowFactory::Create);
    AddClass(cINQSceneStatsVisitor::kCLSID, cNQSceneStatsVisitor::Create);
}

cNQCameraCOMDirector* GetNQCameraCOMDirector() {
    static cNQCameraCOMDirector director;
    return &director;
}
