// The display list drawing a scene for real: a lit opaque mesh and two overlapping alpha
// quads, walked from a viewer, sorted and drawn by real shaders on the stand-in device,
// give the back buffer the same triangles drawn directly in the expected order give.
#include "materials/tests/DrawnSceneSupport.h"

#include "framework/com/KRCOM.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "math/KRRigidTransform.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace drawnscenetest;

constexpr uint32_t kDLPictureClear = 0xff101010;
constexpr uint32_t kDLPictureMesh = 0xff2050e0;
// The top byte is alpha. 0x80 is 128/255, about one half, so each quad lets what lies beneath it
// show through, and where the two overlap the pixel depends on which was blended last.
constexpr uint32_t kDLPictureFar = 0x8000ff00;
constexpr uint32_t kDLPictureNear = 0x80ff2000;

// What a range walks, first to end.
template <class tValue>
std::vector<tValue> DLPictureWalk(cGeometryValueRange<tValue>& range) {
    // Walking moves the range's own first iterator, so a range is spent afterwards and a second
    // walk gives nothing. The guard ends the loop after 100000 values if the end is never met.
    std::vector<tValue> values;
    for (size_t guard = 0; !range.first->Equals(range.end.Get()) && guard < 100000; ++guard, range.first->Next())
        values.push_back(range.first->Get());
    return values;
}

// One drawn thing: its shape reference node, its geometry and its material's colour.
struct sDLPictureItem {
    cKRAutoRef<cICompositionTreeNode> node;
    cKRAutoRef<cIGeometryNode> geometry;
    uint32_t colour = 0;
    bool blended = false;
};

// Item builds a scene node and the material the display list will draw it with; DrawDirect and
// DirectFrame draw the same item without the list. Both sides take colour and blending from the
// same sDLPictureItem, so a difference in pixels comes from the drawing and not from the data.
class DisplayListPictureTest : public DrawnSceneFixture {
protected:
    // The geometry in a shape bound (its subset) to a material of the colour, under a shape
    // reference node at the place.
    sDLPictureItem Item(cIGeometryNode* made, const char* subset, const char* material, uint32_t colour, bool blended,
                        const Vector3f& at) {
        sDLPictureItem item;
        item.geometry.Adopt(made);
        item.colour = colour;
        item.blended = blended;
        // Shader set and name are pushed as a pair, so both lists keep the same length and an
        // item's entries share one index.
        materials.sets.push_back(FlatShaderSet(colour, blended));
        materials.names.push_back(material);
        cKRAutoRef<cIShape> shape;
        EXPECT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, item.node.Receive()));
        EXPECT_TRUE(KRCreateInstance(cShape::kCLSID, shape.Receive()));
        // The node is a single object asked for two interfaces: one places it, the other holds its
        // shape.
        cKRAutoRef<cITransformNode> transform = SGQueryAs<cITransformNode>(item.node.Get());
        cKRAutoRef<cIShapeRefNode> holder = SGQueryAs<cIShapeRefNode>(item.node.Get());
        if (!item.geometry || !shape || !transform || !holder) {
            // A function that returns a value cannot use ASSERT, so a failure is recorded and an
            // empty item returned. The test has to check HasFailure before it uses the node.
            ADD_FAILURE() << "the node of " << material << " cannot be made";
            return {};
        }
        transform->SetTranslation(at);
        shape->AddGeometry(item.geometry.Get(), 0);
        shape->SetMaterialBinding(material, subset);
        holder->AddShape(shape.Get());
        return item;
    }

    // Draws the item's triangle groups straight on the stand-in: positions moved into the
    // camera's space here, the viewer's projection, the material's states.
    void DrawDirect(const sDLPictureItem& item, const cKRRigidTransform& toCamera) {
        IDirect3DDevice9* d3d = standIn.device;
        // Blending gives source times alpha plus target times one minus alpha. The far quad's
        // green 255 over the clear's 16 gives 255 * 0.502 + 16 * 0.498, about 136.
        d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, item.blended ? 1 : 0);
        d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d3d->SetRenderState(D3DRS_TEXTUREFACTOR, item.colour);
        cKRAutoRef<cIGeometryDataContainer> container;
        // A failed ASSERT leaves DrawDirect alone; DirectFrame goes on with the next item and the
        // failure stays recorded.
        ASSERT_TRUE(item.geometry->GetGeometryDataContainer(container.Receive()));
        for (uint32_t g = 0; g < container->GetGroupCount(); ++g) {
            sGeometryGroupInfo group;
            container->GetGroup(&group, g);
            // The draw below counts three indices to a triangle, which holds for triangle lists
            // and not for other group types.
            if (group.primitiveType != kGeometryTriangleList) continue;
            const int32_t pos =
                FindVertexElementIndex(container, group.elementList, nKRGraphic4::kComponentPos, 0, kGeometryFloat3);
            // A negative index means no float3 position was found; cast to unsigned below it would
            // become a huge element number.
            ASSERT_GE(pos, 0);
            cGeometryVector3Range positions;
            GetElementVector3Range(&positions, container, group.elementList, uint32_t(pos));
            std::vector<Vector3f> points = DLPictureWalk(positions);
            // Points go from the node's space to the camera's here on the CPU, which is why
            // DirectFrame leaves the world and view matrices at identity.
            for (Vector3f& p : points) toCamera.TransformPoint(p);
            cGeometryIndexRange indexRange;
            container->GetGroupVertexIndices(&indexRange, g);
            const std::vector<uint16_t> triangleIndices = DLPictureWalk(indexRange);
            // Six indices make two triangles. The UP call reads vertices and indices from memory
            // during the call, so the local vectors may end with the loop body.
            ASSERT_EQ(d3d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(points.size()),
                                                  uint32_t(triangleIndices.size() / 3), triangleIndices.data(), D3DFMT_INDEX16,
                                                  points.data(), sizeof(Vector3f)),
                      D3D_OK);
        }
    }
    // The direct frame: the states every material shares, then the items in order.
    std::vector<uint32_t> DirectFrame(const std::vector<const sDLPictureItem*>& order, const Matrix4f& projection,
                                      const cKRRigidTransform& camera) {
        IDirect3DDevice9* d3d = standIn.device;
        // Null shaders select the fixed pipeline, which the transforms and texture stage states
        // below control. Shaders left bound by the display list would ignore those states.
        d3d->SetVertexShader(nullptr);
        d3d->SetPixelShader(nullptr);
        // Positions alone, through a declaration of the layer's registry.
        nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
        // One float3 position in stream 0 matches the stride sizeof(Vector3f) that DrawDirect
        // passes. The format has to be committed before a declaration can be made from it.
        registry->BeginFormat();
        registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentPos, 0);
        cKRAutoRef<nKRGraphic4::cIVertexFormat> format;
        registry->CommitFormat(format.Receive());
        cKRAutoRef<nKRGraphic4::cIVertexDeclaration> declaration;
        EXPECT_TRUE(nKRGraphic4::GetVertexDeclarationTable()->CreateDeclaration(device, format, declaration.Receive()));
        if (declaration) d3d->SetVertexDeclaration(declaration->GetD3DDeclaration());
        D3DMATRIX identity{};
        for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
        D3DMATRIX d3dProjection;
        // Row and column are swapped on the way: m[2][3] takes At(3, 2). Direct3D's fixed pipeline
        // multiplies row vectors.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) d3dProjection.m[r][c] = projection.At(c, r);
        d3d->SetTransform(D3DTS_WORLD, &identity);
        d3d->SetTransform(D3DTS_VIEW, &identity);
        d3d->SetTransform(D3DTS_PROJECTION, &d3dProjection);
        const D3DVIEWPORT9 viewport{0, 0, kTargetWidth, kTargetHeight, 0.0f, 1.0f};
        d3d->SetViewport(&viewport);
        d3d->SetRenderState(D3DRS_LIGHTING, 0);
        // With culling and depth testing off, the order of the draws alone decides what shows. The
        // mesh has one flat opaque colour, so the order of its own faces makes no difference.
        d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d3d->SetRenderState(D3DRS_ZENABLE, 0);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        // Stage 0 passes the texture factor through as both colour and alpha, so the colour
        // DrawDirect sets is what reaches the blend. Disabling stage 1 ends the chain.
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        ClearTarget(kDLPictureClear);
        EXPECT_EQ(d3d->BeginScene(), D3D_OK);
        // The camera's transform leads from camera to world; inverted, it leads from world to
        // camera and can follow each node's world transform.
        cKRRigidTransform toEye = camera;
        toEye.Invert();
        for (const sDLPictureItem* item : order) {
            cKRRigidTransform world, toCamera;
            item->node->GetWorldRigidTransform(&world);
            cKRRigidTransform::ComposeInto(toCamera, world, toEye);
            DrawDirect(*item, toCamera);
        }
        EXPECT_EQ(d3d->EndScene(), D3D_OK);
        return TargetPixels();
    }
};

TEST_F(DisplayListPictureTest, ALitMeshAndTwoAlphaQuadsDrawAsTheSameTrianglesDrawnDirectlyInOrder) {
    cKRAutoRef<cSceneNode> scene = NewDrawnScene();
    const cKRAutoRef<cViewerRefNode> viewer = AddDrawnViewer(scene, {0, 0, 0.25f}, {0, 0, 0, 1});
    ASSERT_TRUE(viewer);
    // The quads lie in planes facing the viewer (y constant); listed near first, so that
    // only the back-to-front sort puts the far one first.
    const sDLPictureItem nearQuad = Item(CreateRectGeometryNode(1.0f, 0.0f, 1.0f, 0, 0), "layer", "nearquad",
                                         kDLPictureNear, true, {0.6f, 4, 0.3f});
    // The box spans 7 to 9 along y, behind the quads at 4 and 6, so drawing it first is right even
    // without a depth test.
    const sDLPictureItem mesh = Item(CreateBoxGeometryNode({-1, -1, -1}, {1, 1, 1}), "subset0", "mesh",
                                     kDLPictureMesh, false, {-0.2f, 8, 0});
    const sDLPictureItem farQuad = Item(CreateRectGeometryNode(1.5f, 0.0f, 1.0f, 0, 0), "layer", "farquad",
                                        kDLPictureFar, true, {-0.4f, 6, 0.1f});
    // Item returns an empty node on failure, so the test stops here before such a node is added to
    // the scene.
    ASSERT_FALSE(HasFailure());
    for (const sDLPictureItem* item : {&nearQuad, &mesh, &farQuad}) scene->AddChild(item->node);
    cKRAutoRef<cILightRefNode> lamp;
    ASSERT_TRUE(KRCreateInstance(cLightRefNode::kCLSID, lamp.Receive()));
    cKRAutoRef<cILight> light;
    ASSERT_TRUE(KRCreateInstance(cPointLight::kCLSID, light.Receive()));
    auto* point = dynamic_cast<cPointLight*>(light.Get());
    ASSERT_NE(point, nullptr);
    point->SetColor({1, 1, 1});
    point->SetDiffuseScale(1);
    // The lamp at (0, 6, 3) is about 3.6 from the mesh's centre, well within range. It shows in
    // the kViewLights statistic; the direct frame has no lighting, so the pixels match only while
    // the flat materials ignore the lamp.
    point->SetRange(20);
    lamp->SetLight(light);
    SGQueryAs<cITransformNode>(lamp.Get())->SetTranslation({0, 6, 3});
    scene->AddChild(lamp);

    DrawFrames(viewer, kDLPictureClear);
    // The pixels are copied before DirectFrame runs, because it clears and draws over the same
    // target.
    const std::vector<uint32_t> drawn = TargetPixels();
    uint32_t statistics[cIDisplayList::kStatisticsCount] = {};
    list->GetStatistics(statistics, true);
    EXPECT_EQ(statistics[cKRDisplayList::kEntriesDrawn], 3u);
    EXPECT_EQ(statistics[cKRDisplayList::kViewLights], 1u);

    cKRRigidTransform camera;
    viewer->GetWorldRigidTransform(&camera);
    // The direct frame borrows the projection and camera transform of the viewer just drawn, so
    // both pictures use the same numbers.
    const Matrix4f projection = viewer->GetViewerRecord(0)->projection;
    const std::vector<uint32_t> direct = DirectFrame({&mesh, &farQuad, &nearQuad}, projection, camera);
    // Every colour shows: the clear, the mesh, each quad alone and their overlaps.
    EXPECT_GE(std::set<uint32_t>(direct.begin(), direct.end()).size(), 5u);
    EXPECT_EQ(drawn, direct);
    // The order matters: the quads the other way round blend to other colours.
    EXPECT_NE(DirectFrame({&mesh, &nearQuad, &farQuad}, projection, camera), direct);
}

}  // namespace
