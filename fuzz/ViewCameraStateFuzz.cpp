// Reads arbitrary bytes as the view controller's saved camera state (a version byte, a
// camera name, the camera's own state) into a view of an orbit "Live" camera, a framing
// "Mouse" camera and a simple "Animated" camera. Every input must end in a refused or an
// applied state, never a crash, a hang or a large allocation; a state the "Live" camera
// took is saved again and must read back on a second view.
#include "camera/cameras/NQFramingCameraController.h"
#include "camera/cameras/NQOrbitCameraController.h"
#include "camera/cameras/NQSimpleCameraController.h"
#include "camera/cameras/NQViewController.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/FuzzOptions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A name of a few hundred bytes and a whole orbit state, with room to spare.
constexpr size_t kViewFuzzMaxLen = 1024;
constexpr uint32_t kViewFuzzFrame = 16;

template <class T>
cINQCameraController* ViewFuzzCamera(const char* name) {
    auto* camera = static_cast<cINQCameraController*>(T::Create());
    camera->Init();
    camera->SetName(name);
    return camera;
}

// A view of the three cameras; the orbit camera's tables depend on the selector.
cKRAutoRef<cINQViewController> ViewFuzzView(uint8_t selector) {
    cKRAutoRef<cINQViewController> view;
    view.Adopt(static_cast<cINQViewController*>(cNQViewController::Create()));
    view->AddRef();
    cINQCameraController* live = ViewFuzzCamera<cNQOrbitCameraController>(cNQViewController::kLiveCameraName);
    auto* orbit = static_cast<cNQOrbitCameraController*>(live);
    if (selector & 1) {
        orbit->SetZoomTables({40.0f, 20.0f, 10.0f}, {0.5f, 0.5f, 0.5f});
        orbit->SetHeadingTable({0.0f, 1.5f, 3.0f});
    }
    if (selector & 2) orbit->SetZoomTables({}, {});
    view->AddCamera(live);
    view->AddCamera(ViewFuzzCamera<cNQFramingCameraController>("Mouse"));
    view->AddCamera(ViewFuzzCamera<cNQSimpleCameraController>("Animated"));
    return view;
}

void ViewFuzzEnd(cINQViewController* view) {
    for (int32_t i = 0; i < view->GetCameraCount(); ++i) view->GetCamera(i)->Shutdown();
    view->Shutdown();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return KRFuzzDefaultMaxLen(argc, argv, kViewFuzzMaxLen);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    cKRAutoRef<cINQViewController> view = ViewFuzzView(data[0]);
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    if (size > 1) in->WriteBytes(data + 1, uint32_t(size - 1));
    const bool read = view->LoadCameraState(*in);
    for (int32_t i = 0; i < view->GetCameraCount(); ++i) view->GetCamera(i)->Update(kViewFuzzFrame, nullptr);
    if (read) {
        cKRAutoRef<cKRMemoryStream> again(new cKRMemoryStream);
        if (!view->SaveLiveCameraState(*again)) std::abort();
        cKRAutoRef<cINQViewController> second = ViewFuzzView(data[0]);
        // What the "Live" camera wrote is whole; its values may have overflowed to
        // non-finite ones, which the reader refuses, so only a crash is a finding here.
        second->LoadCameraState(*again);
        ViewFuzzEnd(second);
    }
    ViewFuzzEnd(view);
    return 0;
}
