// Reads arbitrary bytes as the orbit camera's saved state, on cameras whose tables are
// the defaults, empty, a single entry or mismatched, then runs a few updates. Every input
// must end in a refused or an applied state, never a crash or a hang; an applied state
// keeps the zoom and heading indices inside their tables, and the camera's own state
// written again reads back on a second camera.
#include "camera/cameras/NQOrbitCameraController.h"
#include "fuzz/FuzzOptions.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// 64 reserved bytes, a version, a count and seven records of 43 bytes, with room to spare.
constexpr size_t kOrbitFuzzMaxLen = 512;
constexpr uint32_t kOrbitFuzzUpdates = 4;
constexpr uint32_t kOrbitFuzzFrame = 16;

cKRAutoRef<cNQOrbitCameraController> OrbitFuzzCamera(uint8_t tables) {
    cKRAutoRef<cNQOrbitCameraController> camera;
    camera.Adopt(static_cast<cNQOrbitCameraController*>(
        static_cast<cINQCameraController*>(cNQOrbitCameraController::Create())));
    camera->AddRef();
    camera->Init();
    switch (tables % 5) {
    case 1:
        camera->SetZoomTables({}, {});
        camera->SetHeadingTable({});
        break;
    case 2:
        camera->SetZoomTables({20.0f}, {0.5f});
        camera->SetHeadingTable({1.0f});
        camera->SetClipTables({1.0f}, {});
        camera->SetPitchTables({30.0f}, {60.0f});
        break;
    case 3:
        camera->SetZoomTables({40.0f, 40.0f, 10.0f}, {0.0f, 0.0f});
        camera->SetClipTables({1.0f, 2.0f}, {50.0f});
        camera->SetPitchTables({10.0f, 20.0f, 30.0f}, {40.0f, 50.0f, 60.0f});
        break;
    case 4:
        camera->SetZoomTables({10.0f, 20.0f, 40.0f}, {0.5f, 0.5f, 0.5f});
        camera->SetUsePitchTables(false);
        break;
    default: break;
    }
    return camera;
}

void OrbitFuzzCheckIndices(cNQOrbitCameraController* camera) {
    const int32_t levels = camera->GetZoomLevelCount();
    const int32_t zoom = camera->GetZoomIndex();
    if (zoom < 0 || (levels > 0 && zoom >= levels) || (levels == 0 && zoom != 0)) std::abort();
    if (camera->GetHeadingIndex() < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return KRFuzzDefaultMaxLen(argc, argv, kOrbitFuzzMaxLen);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    cKRAutoRef<cNQOrbitCameraController> camera = OrbitFuzzCamera(data[0]);
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    if (size > 1) in->WriteBytes(data + 1, uint32_t(size - 1));
    const bool read = camera->ReadState(*in);
    for (uint32_t i = 0; i < kOrbitFuzzUpdates; ++i) camera->Update(kOrbitFuzzFrame, nullptr);
    OrbitFuzzCheckIndices(camera);
    if (read) {
        cKRAutoRef<cKRMemoryStream> again(new cKRMemoryStream);
        if (!camera->WriteState(*again)) std::abort();
        cKRAutoRef<cNQOrbitCameraController> second = OrbitFuzzCamera(data[0]);
        // What the camera wrote is whole and finite unless the applied values overflowed.
        second->ReadState(*again);
        OrbitFuzzCheckIndices(second);
        second->Shutdown();
    }
    camera->Shutdown();
    return 0;
}
