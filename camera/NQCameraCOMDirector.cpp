/*
 * Maps the class ids of the camera module to the static Create functions of their implementations,
 * so that a caller holding only an id can obtain the object. The table is filled in the
 * constructor, which runs on the first call to GetNQCameraCOMDirector; later calls return the same
 * instance. A class added to the module needs its own AddClass line here before this director can
 * make it.
 */
#include "camera/NQCameraCOMDirector.h"

#include "camera/cameras/NQCameraRegistry.h"
#include "camera/cameras/NQFramingCameraController2.h"
#include "camera/cameras/NQOrbitCameraController.h"
#include "camera/cameras/NQSimpleCameraController.h"
#include "camera/cameras/NQViewController.h"
#include "camera/effects/NQEffectsExtension.h"
#include "camera/render/NQRenderSettings.h"
#include "camera/render/NQRenderTargetTextureManager.h"
#include "camera/viewers/NQSceneStatsVisitor.h"
#include "camera/viewers/NQViewerWindowFactory.h"

cNQCameraCOMDirector::cNQCameraCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cINQRenderSettings::kCLSID, cNQRenderSettings::Create);
    AddClass(cINQCameraRegistry::kCLSID, cNQCameraRegistry::Create);
    AddClass(cINQSimpleCameraController::kCLSID, cNQSimpleCameraController::Create);
    AddClass(cINQOrbitCameraController::kCLSID, cNQOrbitCameraController::Create);
    AddClass(cNQFramingCameraController::kCLSID, cNQFramingCameraController::Create);
    AddClass(cNQFramingCameraController2::kCLSID, cNQFramingCameraController2::Create);
    AddClass(cINQViewController::kCLSID, cNQViewController::Create);
    AddClass(cINQRenderTargetTextureManager::kCLSID, cNQRenderTargetTextureManager::Create);
    AddClass(cINQEffectsExtension::kCLSID, cNQEffectsExtension::Create);
    AddClass(cINQViewerWindowFactory::kCLSID, cNQViewerWindowFactory::Create);
    AddClass(cINQSceneStatsVisitor::kCLSID, cNQSceneStatsVisitor::Create);
}

cNQCameraCOMDirector* GetNQCameraCOMDirector() {
    // A function-local static is constructed once even when several threads make the first call;
    // the caller does not own the returned pointer.
    static cNQCameraCOMDirector director;
    return &director;
}
