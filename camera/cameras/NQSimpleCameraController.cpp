/*
 * Turns activation of the simple camera into a write of one boolean property, looking the property
 * service up afresh on each call.
 */
#include "camera/cameras/NQSimpleCameraController.h"

#include "framework/com/KRServiceRef.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRPropertySet.h"
#include "properties/KPPropertyService.h"

cIKRUnknown* cNQSimpleCameraController::Create() {
    // The cast chooses one of the two inherited paths to cIKRUnknown; a direct conversion would be
    // ambiguous.
    return static_cast<cINQCameraController*>(new cNQSimpleCameraController);
}

bool cNQSimpleCameraController::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQSimpleCameraController::kIID) return KRAnswerInterface<cINQSimpleCameraController>(this, out);
    return cNQCameraController::QueryInterface(iid, out);
}

void cNQSimpleCameraController::SetActive(bool active, cIKRUnknown*) {
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    if (!properties) return;
    properties->SetProperty(kPostProcessingProperty, AnyBoolean(active));
}
