#pragma once
#include "camera/cameras/INQCameraController.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <strings.h>

#include <string>
#include <vector>

// A view that holds cameras as the view controller does: AddCamera keeps a reference and
// hands the camera the view; names are found without regard to case. It never switches,
// updates or saves: the cameras under test are driven by hand. Clear (called by
// the owner before letting go) breaks the camera -> view references.
class FakeView final : public cKRUnknownOf<cINQViewController> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kIID && iid != cIKRUnknown::kIID)) return false;
        return KRAnswerInterface<cINQViewController>(this, out);
    }
    bool Start() override { return true; }
    bool Shutdown() override { return true; }
    void LoadCameraScript(const cKRString&) override {}
    void NextCamera() override {}
    void PreviousCamera() override {}
    bool SelectCameraByName(const char*) override { return false; }
    void SelectCamera(int32_t) override {}
    void RemoveCamera(int32_t) override {}
    void SetViewer(cIKRUnknown*) override {}
    void Update(int32_t) override {}
    void Suspend() override {}
    void Resume() override {}
    bool HandleInput(const cKRMessage&) override { return false; }
    void SetBackgroundColor(uint8_t, uint8_t, uint8_t) override {}
    bool SaveLiveCameraState(cIKROStream&) override { return false; }
    bool LoadCameraState(cIKRIStream&) override { return false; }
    void RegisterCameraType(const char*, uint32_t) override {}
    cINQCameraController* GetCurrentCamera() override { return nullptr; }
    int32_t GetCurrentCameraIndex() override { return -1; }
    cINQCameraController* GetPreviousCamera() override { return nullptr; }
    void AddCamera(cINQCameraController* camera) override {
        cameras.emplace_back(camera);
        camera->SetView(this);
        ++added;
    }
    cIKRUnknown* GetViewer() override { return viewer; }
    int32_t GetCameraCount() override { return static_cast<int32_t>(cameras.size()); }
    int32_t FindCamera(const char* name) override {
        for (size_t i = 0; i < cameras.size(); ++i)
            if (strcasecmp(cameras[i]->GetName(), name) == 0) return static_cast<int32_t>(i);
        return -1;
    }
    cINQCameraController* GetCamera(int32_t index) override {
        if (index < 0 || index >= GetCameraCount()) return nullptr;
        return cameras[size_t(index)].Get();
    }
    bool IsSuspended() override { return false; }

    void Clear() {
        for (auto& camera : cameras) camera->SetView(nullptr);
        cameras.clear();
    }

    std::vector<cKRAutoRef<cINQCameraController>> cameras;
    int added = 0;
    // The viewer the cameras drive (the owner keeps it), or null.
    cIKRUnknown* viewer = nullptr;
};
