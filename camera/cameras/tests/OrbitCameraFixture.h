#pragma once
// A framework for the orbit camera tests: the camera classes, both message servers, the
// application's property set, the scene-graph system, a scene with a viewer node of one view drawn into a target
// of known size, a view that hands the cameras that viewer, and an orbit camera made by
// class id and started.
#include "camera/NQCameraCOMDirector.h"
#include "camera/cameras/NQOrbitCameraController.h"
#include "camera/cameras/tests/FakeView.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <gtest/gtest.h>

#include <vector>

namespace orbittest {

// Counts the messages of message server 2 by type.
class BusListener final : public cKRUnknownOf<cIKRMessageTarget2> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kIID && iid != cIKRUnknown::kIID)) return false;
        return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    }
    bool DoMessage(cIKRMessage2* message) override {
        types.push_back(message->GetType());
        return true;
    }
    std::vector<uint32_t> types;
};

class OrbitFixture : public FrameWorkFixture {
protected:
    static constexpr uint32_t kTargetSize = 400;

    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetNQCameraCOMDirector(), GetKRSceneGraphCOMDirector()});
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
        ASSERT_TRUE(mFrameWork->AddSystemService(static_cast<cIKRSystemService*>(cKRMessageServer::Create())));
        ASSERT_TRUE(mFrameWork->AddSystemService(static_cast<cIKRSystemService*>(cKRMessageServer2::Create())));
        properties = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(properties));
        // The scene-graph system (node names live in its registry).
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        scene.Adopt(static_cast<cSceneNode*>(static_cast<cISceneNode*>(cSceneNode::Create())));
        scene->AddRef();
        viewer.Adopt(static_cast<cViewerRefNode*>(static_cast<cIViewerRefNodeStandard*>(cViewerRefNode::Create())));
        viewer->AddRef();
        scene->AddChild(viewer);
        viewer->SetViewCount(1);
        pixels.assign(size_t(kTargetSize) * kTargetSize * 4, 0);
        surface = new nKRGraphic4::cMemorySurface(pixels.data(), SGImagePixelFormat(kSGImageARGB32), kTargetSize,
                                                  kTargetSize, int32_t(kTargetSize * 4));
        viewer->SetRenderTarget(surface, nullptr, 1.0f);
        view->viewer = static_cast<cIViewerRefNodeStandard*>(viewer.Get());
        camera = NewCamera();
        ASSERT_TRUE(camera);
    }
    void TearDown() override {
        for (auto& made : view->cameras) made->Shutdown();
        view->Clear();
        cameras.clear();
        camera = nullptr;
        scene->RemoveChild(viewer);
        viewer.Reset();
        scene.Reset();
        surface.Reset();
        mFrameWork->StopServices(1);
        FrameWorkFixture::TearDown();
    }

    // A new orbit camera made by class id, started and held by the view.
    cNQOrbitCameraController* NewCamera() {
        cKRAutoRef<cINQCameraController> made;
        if (!KRCreateInstance(cINQOrbitCameraController::kCLSID, made.Receive()) || !made) return nullptr;
        void* self = nullptr;
        if (!made->QueryInterface(cNQOrbitCameraController::kSelfIID, &self)) return nullptr;
        auto* orbit = static_cast<cNQOrbitCameraController*>(self);
        orbit->Release();
        orbit->Init();
        view->AddCamera(made);
        cameras.push_back(made);
        return orbit;
    }
    // The camera's object base (camera messages and bindings are queries on it).
    static cIKRConnectable* ObjectOf(cNQOrbitCameraController* orbit) { return orbit; }
    bool Send(uint32_t message, const cKRTypedValue* value = nullptr) {
        return ObjectOf(camera)->HandleQuery(message, 0, const_cast<cKRTypedValue*>(value));
    }
    cIKRMessageServer2* Bus() { return KRGetMessageServer2(); }
    void UpdateTimes(cNQOrbitCameraController* orbit, int count, uint32_t elapsed) {
        for (int i = 0; i < count; ++i) orbit->Update(elapsed, ViewerUnknown());
    }
    cIKRUnknown* ViewerUnknown() { return static_cast<cIViewerRefNodeStandard*>(viewer.Get()); }
    cKRRigidTransform ViewerPose() {
        cKRRigidTransform pose;
        viewer->GetLocalRigidTransform(&pose);
        return pose;
    }

    cKPPropertyService* properties = nullptr;
    cKRAutoRef<cSceneNode> scene;
    cKRAutoRef<cViewerRefNode> viewer;
    std::vector<uint8_t> pixels;
    cKRAutoRef<nKRGraphic4::cISurface> surface;
    cKRAutoRef<FakeView> view{new FakeView};
    std::vector<cKRAutoRef<cINQCameraController>> cameras;
    cNQOrbitCameraController* camera = nullptr;
};

}  // namespace orbittest
