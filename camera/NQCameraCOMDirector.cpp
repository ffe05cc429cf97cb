#include "camera/NQCameraCOMDirector.h"

#include "camera/render/NQRenderSettings.h"

cNQCameraCOMDirector::cNQCameraCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cINQRenderSettings::kCLSID, cNQRenderSettings::Create);
}

cNQCameraCOMDirector* GetNQCameraCOMDirector() {
    static cNQCameraCOMDirector director;
    return &director;
}
