#pragma once
// Scenes drawn for real: the scene-graph system started with the materials library, its
// display list drawing with the built-in renderer on the stand-in Direct3D device (64 x 32
// back buffer), and a material manager whose shaders are real scene-graph shaders of flat
// colours, made and validated for each context the display list asks for.
#include "materials/tests/MaterialTestSupport.h"

#include "framework/com/KRCOM.h"
#include "geometry/GeometryClasses.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/resources/KRGraphic4ISurface.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "graphics/tests/BackBufferPixels.h"
#include "materials/displaylist/KRDisplayList.h"
#include "materials/shaders/KRMaterialShaderSet.h"
#include "materials/shaders/KRSceneGraphShader.h"
#include "materials/shaders/ShaderControllerFixedFunctionPass.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/tests/DrawItemFakes.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace drawnscenetest {

constexpr uint32_t kTargetWidth = 64;
constexpr uint32_t kTargetHeight = 32;
// Texture-blend record values: select argument 1; the texture factor as its source.
constexpr uint8_t kDrawnBlendSelectArgument1 = 1;
constexpr uint8_t kDrawnArgumentFactor = 5;
// Alpha-blend factors: source alpha and its complement.
constexpr uint8_t kDrawnSourceAlpha = 4;
constexpr uint8_t kDrawnInverseSourceAlpha = 5;

// A new scene node, held.
inline cKRAutoRef<cSceneNode> NewDrawnScene() {
    cKRAutoRef<cSceneNode> scene;
    scene.Adopt(static_cast<cSceneNode*>(static_cast<cISceneNode*>(cSceneNode::Create())));
    scene->AddRef();
    return scene;
}

// A viewer reference node of one view placed at (at, turn), a child of the scene; empty
// (with a failure) when it cannot be made.
inline cKRAutoRef<cViewerRefNode> AddDrawnViewer(cSceneNode* scene, const Vector3f& at, const Quaternionf& turn) {
    cKRAutoRef<cIViewerRefNodeStandard> made;
    EXPECT_TRUE(KRCreateInstance(cViewerRefNode::kCLSID, made.Receive()));
    cKRAutoRef<cViewerRefNode> viewer(dynamic_cast<cViewerRefNode*>(made.Get()));
    if (!viewer) {
        ADD_FAILURE() << "the viewer cannot be made";
        return viewer;
    }
    viewer->SetViewCount(1);
    viewer->SetLocalTransform(at, turn);
    scene->AddChild(viewer);
    return viewer;
}

// Stage 0 drawing the argument (a texture-blend source) as it is, colour and alpha.
inline nKRGraphic4::cTextureBlendState DrawnSelectBlend(uint8_t argument) {
    nKRGraphic4::cTextureBlendState blend;
    blend.colorOperation = kDrawnBlendSelectArgument1;
    blend.colorArgument1 = argument;
    blend.alphaOperation = kDrawnBlendSelectArgument1;
    blend.alphaArgument1 = argument;
    return blend;
}

// A one-pass fixed-function set drawing the colour (ARGB) unlit, both faces, without the
// depth test; blended sets mix by the colour's alpha and sit in the alpha layer. The pass
// places the geometry with the entry's geometry-to-camera transform.
inline cKRAutoRef<cIKRMaterialShaderSet> FlatShaderSet(uint32_t argb, bool blended) {
    cKRAutoRef<cIKRMaterialShaderSet> set;
    EXPECT_TRUE(cKRMaterialShaderSet::Create()->QueryInterface(cIKRMaterialShaderSet::kIID, set.ReceiveVoid()));
    if (!set) return set;
    set->AddShaderState(nKRGraphic4::cFFLightingState{});
    set->AddShaderState(nKRGraphic4::cCullModeState{});
    set->AddShaderState(nKRGraphic4::cDepthTestState{});
    nKRGraphic4::cTextureFactorState factor;
    factor.color = argb;
    set->AddShaderState(factor);
    set->AddPassState(0, DrawnSelectBlend(kDrawnArgumentFactor));
    if (blended) {
        nKRGraphic4::cAlphaBlendState mix;
        mix.enabled = 1;
        mix.source = kDrawnSourceAlpha;
        mix.destination = kDrawnInverseSourceAlpha;
        set->AddPassState(0, mix);
        set->SetLayer(1);
    }
    cKRAutoRef<cIShaderController> pass;
    EXPECT_TRUE(cShaderControllerFixedFunctionPass::Create()->QueryInterface(cIShaderController::kIID,
                                                                             pass.ReceiveVoid()));
    set->AddPassController(0, pass);
    return set;
}

// Answers, for the material the system's material manager names names[i], a shader of
// sets[i] validated for the context asked.
class FlatMaterialManager final : public drawitemtest::NullMaterialManager {
public:
    cIKRSceneGraphShader* GetShader(int32_t index, const cKRRenderShaderContext& context, bool, uint32_t,
                                    uint32_t) override {
        const char* name = GetSGMaterialManager()->GetMaterialName(index);
        const auto named = name ? std::find(names.begin(), names.end(), name) : names.end();
        if (named == names.end() || !device) return nullptr;
        const size_t set = size_t(named - names.begin());
        const auto key = std::make_pair(index, std::vector<uint32_t>(std::begin(context.words), std::end(context.words)));
        auto found = mShaders.find(key);
        if (found != mShaders.end()) return found->second.Get();
        cKRAutoRef<cIKRSceneGraphShader> shader;
        if (!cKRSceneGraphShader::Create()->QueryInterface(cIKRSceneGraphShader::kIID, shader.ReceiveVoid())) return nullptr;
        texturetest::MessageCapture messages;
        const bool valid = shader->InitDeviceResourcesAndValidate(device, sets[set]->GetDescription(), buffers, context, true);
        EXPECT_TRUE(valid) << "material " << name << ": " << messages.Text();
        if (!valid) return nullptr;
        mShaders[key] = shader;
        return shader.Get();
    }
    void Clear() {
        mShaders.clear();
        sets.clear();
        names.clear();
    }

    std::vector<cKRAutoRef<cIKRMaterialShaderSet>> sets;
    std::vector<std::string> names;  // lower case, as the material manager keeps them
    nKRGraphic4::cIDevice* device = nullptr;
    nKRGraphic4::cIBuffer* buffers[cIKRSceneGraphShader::kValidationBufferCount] = {};

private:
    std::map<std::pair<int32_t, std::vector<uint32_t>>, cKRAutoRef<cIKRSceneGraphShader>> mShaders;
};

class DrawnSceneFixture : public materialtest::MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        if (HasFatalFailure()) return;
        GeometryAddClasses();
        UseStandInDeviceState();
        if (HasFatalFailure()) return;
        // The device's render target 0 is the stand-in's back buffer, as a device's is.
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(standIn.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        backBuffer.Adopt(static_cast<nKRGraphic4::cIRenderTargetSurface*>(nKRGraphic4::cRenderTargetSurface::Create()));
        backBuffer->AddRef();
        cKRAutoRef<nKRGraphic4::cISurfaceOwnerLink> link;
        ASSERT_TRUE(backBuffer->QueryInterface(nKRGraphic4::cIResourceOwnerLink::kSurfaceIID, link.ReceiveVoid()));
        link->AttachAndRegister(device, back);
        back->Release();
        device->renderTarget = backBuffer.Get();
        device->renderTargetSize = {kTargetWidth, kTargetHeight};
        device->caps->displayMode.width = kTargetWidth;
        device->caps->displayMode.height = kTargetHeight;
        device->caps->displayMode.pixelAspectRatio = 1.0f;
        properties = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(properties));
        AddSceneGraphSystem();
        ASSERT_TRUE(mFrameWork->StartServices(1));
        system->SendDeviceEvent(1);
        list = dynamic_cast<cKRDisplayList*>(GetSGDisplayList());
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->AreBuffersReady());
        vertices = new nKRGraphic4::cVertexBuffer;
        ASSERT_TRUE(vertices->Create(device, 64 * 1024, nKRGraphic4::kBufferUsageSoftware));
        indices = new nKRGraphic4::cIndexBuffer;
        ASSERT_TRUE(indices->Create(device, 1024, nKRGraphic4::kBufferUsageSoftware));
        for (uint32_t i = 0; i < cKRSceneGraphShader::kHardwareIndices; ++i) materials.buffers[i] = vertices;
        materials.buffers[cKRSceneGraphShader::kHardwareIndices] = indices;
        materials.buffers[cKRSceneGraphShader::kSoftwareIndices] = indices;
        materials.device = device;
        list->SetMaterialManagerForTest(&materials);
    }
    void TearDown() override {
        if (list) list->SetMaterialManagerForTest(nullptr);
        materials.Clear();
        mFrameWork->StopServices(1);
        vertices.Reset();
        indices.Reset();
        DropDeviceState();
        device->renderTarget = nullptr;
        backBuffer.Reset();
        MaterialFixture::TearDown();
    }

    // Draws the viewer's views twice, the back buffer cleared to the colour before each:
    // the first frame makes and validates the shaders, whose test draws open and close
    // scenes of their own; the device nests them within the frame's, the fake device of
    // these tests does not, so only the second frame (its shaders made) is whole, and the
    // statistics are its own. Nothing may be logged as failed.
    void DrawFrames(cViewerRefNode* viewer, uint32_t clear) {
        for (int frame = 0; frame < 2; ++frame) {
            ClearTarget(clear);
            texturetest::MessageCapture messages;
            list->BeginFrame(0.0f);  // the display list begins and ends the device's scene itself
            viewer->RenderViews();
            if (frame == 1) {
                EXPECT_EQ(messages.Count("failed"), 0u) << messages.Text();
            } else {
                uint32_t statistics[cIDisplayList::kStatisticsCount] = {};
                list->GetStatistics(statistics, true);  // the statistics of the second frame alone
            }
        }
    }
    // Clears the back buffer to the colour before a frame.
    void ClearTarget(uint32_t argb) {
        ASSERT_EQ(standIn.device->Clear(0, nullptr, D3DCLEAR_TARGET, argb, 1.0f, 0), D3D_OK);
    }
    // The back buffer's pixels, 0x00RRGGBB, row by row.
    std::vector<uint32_t> TargetPixels() {
        std::vector<uint32_t> pixels = ReadBackBufferPixels(standIn.device);
        for (uint32_t& p : pixels) p &= 0x00FFFFFF;
        return pixels;
    }

    cKPPropertyService* properties = nullptr;
    cKRDisplayList* list = nullptr;
    FlatMaterialManager materials;
    cKRAutoRef<nKRGraphic4::cVertexBuffer> vertices;
    cKRAutoRef<nKRGraphic4::cIndexBuffer> indices;
    cKRAutoRef<nKRGraphic4::cIRenderTargetSurface> backBuffer;
};

}  // namespace drawnscenetest
