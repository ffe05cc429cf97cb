// The view controller's camera list: adding, removing, finding and switching cameras,
// and handing them the viewer.
#include "camera/cameras/NQCameraMessages.h"
#include "camera/cameras/NQViewController.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRInputState.h"
#include "platform/AsciiCase.h"
#include "scenegraph/nodes/SGQueryAs.h"

// The first match wins when names repeat, and cameras without a name are skipped.
int32_t cNQViewController::FindCamera(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < mCameras.size(); ++i) {
        const char* own = mCameras[i]->GetName();
        if (own && platform::EqualsNoCase(own, name)) return int32_t(i);
    }
    return -1;
}

// An index of -1 gives null, which is how GetCurrentCamera reports that no camera is active.
cINQCameraController* cNQViewController::GetCamera(int32_t index) {
    if (index < 0 || index >= GetCameraCount()) return nullptr;
    return mCameras[size_t(index)].Get();
}

void cNQViewController::NextCamera() {
    if (mCameras.empty()) return;
    // With three cameras, 2 wraps to 0; with none active, -1 + 1 also gives 0.
    SelectCamera(mCurrentIndex >= GetCameraCount() - 1 ? 0 : mCurrentIndex + 1);
}

void cNQViewController::PreviousCamera() {
    if (mCameras.empty()) return;
    // With three cameras, both 0 and -1 lead to 2.
    SelectCamera(mCurrentIndex > 0 ? mCurrentIndex - 1 : GetCameraCount() - 1);
}

bool cNQViewController::SelectCameraByName(const char* name) {
    const int32_t index = FindCamera(name);
    if (index < 0) return false;
    SelectCamera(index);
    return true;
}

void cNQViewController::Deactivate(cINQCameraController* camera) {
    camera->SetActive(false, mViewer);
    if (cKRAutoRef<cIKRConnectable> object = SGQueryAs<cIKRConnectable>(camera))
        object->Disconnect(kNQMsgViewerUpdated, Self(), kNQMsgViewerUpdated);
    // This reference keeps a removed camera alive until another one is deactivated or the
    // controller shuts down.
    mPreviousCamera = camera;
}

void cNQViewController::Activate(cINQCameraController* camera) {
    if (cKRAutoRef<cIKRConnectable> object = SGQueryAs<cIKRConnectable>(camera))
        object->Connect(kNQMsgViewerUpdated, Self(), kNQMsgViewerUpdated);
    camera->SetActive(true, mViewer);
}

// An index of -1 deselects. Selecting the active camera again changes nothing, so its bindings and
// input state survive.
void cNQViewController::SelectCamera(int32_t index) {
    if (index == mCurrentIndex || mCameras.empty()) return;
    if (index < -1 || index >= GetCameraCount()) return;
    if (cINQCameraController* active = GetCurrentCamera()) Deactivate(active);
    // Set between the two calls, so that a notice sent during either one comes from the camera
    // that GetCurrentCamera names and is relayed.
    mCurrentIndex = index;
    cINQCameraController* camera = GetCurrentCamera();
    if (!camera) return;
    Activate(camera);
    // Each activation starts from fresh bindings: nothing the previous camera bound or
    // half-pressed carries over.
    mInputState.Reset();
    if (KRCreateInstance(cKRInputState::kCLSID, mInputState.Receive())) camera->SetupDefaultBindings(mInputState);
}

void cNQViewController::AddCamera(cINQCameraController* camera) {
    if (!camera) return;
    camera->SetView(this);
    mCameras.emplace_back(camera);
}

void cNQViewController::RemoveCamera(int32_t index) {
    if (index < 0 || index >= GetCameraCount()) return;
    const bool wasActive = index == mCurrentIndex;
    // Deselecting first lets the camera be deactivated while it is still listed, and leaves the
    // index at -1, which the adjustment below ignores.
    if (wasActive) SelectCamera(-1);
    // Held to the end, so that the camera outlives its own removal.
    cKRAutoRef<cINQCameraController> camera = mCameras[size_t(index)];
    camera->SetView(nullptr);
    mCameras.erase(mCameras.begin() + index);
    // A camera before the active one moves it down one place: the index keeps naming it.
    if (index < mCurrentIndex) --mCurrentIndex;
    // The first remaining camera takes over only if the active one was removed. Otherwise the
    // selection stands: with camera 2 active, removing 0 leaves the same camera at index 1.
    if (wasActive && !mCameras.empty()) SelectCamera(0);
}

void cNQViewController::SetViewer(cIKRUnknown* viewer) {
    mViewer = viewer;
    // Inactive cameras get the viewer too, not just the active one.
    for (auto& camera : mCameras) camera->FrameNode(viewer);
}
