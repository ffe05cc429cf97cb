// Material attributes reaching a vertex program: a material script declares an attribute
// and binds it with "bindConstants -data @name"; the real material manager describes the
// attribute table when the definition is registered, a shape reference node lays out its
// block from it, and the display list's draw hands the node's values to the device's
// constant registers. A block laid out for an older table is not read past its end.
#include "materials/tests/DrawnSceneSupport.h"

#include "framework/com/KRCOM.h"
#include "framework/text/KRAnyValue.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using namespace drawnscenetest;

constexpr uint32_t kAttrDataClear = 0xff101010;
constexpr uint32_t kAttrDataTintRegister = 4;

// The pass both definitions draw with: the position through geomToClip, the colour from
// the tint attribute.
constexpr char kAttrDataPass[] =
    "  shader\n"
    "   pass\n"
    "    shaderProgram\n"
    "     shaderSource\n"
    "vs_1_1\n"
    "dcl_position0 v0\n"
    "m4x4 oPos, v0, c0\n"
    "mov oD0, c4\n"
    "     endShaderSource\n"
    "     bindConstants 0 -bindingID geomToClip -constantCount 4\n"
    "     bindConstants 4 -data @tint\n"
    "    end\n"
    "   end\n"
    "  end\n";

// Tinted declares one float4 attribute. Tinted2, under the same material name later, puts a
// second float4 before it ("glow" sorts first), so the tint moves to byte 16 of 32.
std::string AttrDataScript() {
    return std::string("define Tinted()\n material\n  attributes\n   attribute tint float4 (1, 0.5, 0.25, 1)\n  end\n") +
           kAttrDataPass +
           " end\nenddef\n"
           "define Tinted2()\n material\n  attributes\n   attribute tint float4 (1, 0.5, 0.25, 1)\n"
           "   attribute glow float4 (0, 0, 0, 1)\n  end\n" +
           kAttrDataPass + " end\nenddef\n";
}

size_t AttrDataCount(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class MaterialAttributeDataTest : public DrawnSceneFixture {
protected:
    void SetUp() override {
        DrawnSceneFixture::SetUp();
        if (HasFatalFailure()) return;
        // The system's own material manager builds the shaders from the script.
        list->SetMaterialManagerForTest(GetSGMaterialManager());
        // A refused shader says why in the draw's log.
        properties->SetProperty("verboseShaderValidation", AnyBoolean(true));
        // Vertex programs 1.1 in software, as the stand-in runs them (the square's data are
        // not in hardware buffers).
        device->caps->limits = nKRGraphic4::testing::kBothProcessingLimits;
        for (int32_t limit : {nKRGraphic4::kLimitSWVertexShaderMajor, nKRGraphic4::kLimitSWVertexShaderMinor})
            device->caps->limits[limit] = 1;
        for (int32_t limit : {nKRGraphic4::kLimitHWStreamStride, nKRGraphic4::kLimitSWStreamStride})
            device->caps->limits[limit] = 255;
        for (int32_t limit : {nKRGraphic4::kLimitHWMaxVertexIndex, nKRGraphic4::kLimitSWMaxVertexIndex})
            device->caps->limits[limit] = 0xffff;
        auto* parser = dynamic_cast<cKRSceneGraphMaterialParser*>(GetSGMaterialParser());
        ASSERT_NE(parser, nullptr);
        std::string script = AttrDataScript();
        parser->ParseBuffer(script.data(), uint32_t(script.size()), "attributes");
        manager = dynamic_cast<cKRSceneGraphMaterialManager*>(GetSGMaterialManager());
        ASSERT_NE(manager, nullptr);
        material = Register("Tinted");

        scene.Adopt(static_cast<cSceneNode*>(static_cast<cISceneNode*>(cSceneNode::Create())));
        scene->AddRef();
        cKRAutoRef<cIViewerRefNodeStandard> made;
        ASSERT_TRUE(KRCreateInstance(cViewerRefNode::kCLSID, made.Receive()));
        viewer = dynamic_cast<cViewerRefNode*>(made.Get());
        ASSERT_NE(viewer, nullptr);
        viewerHeld = made;
        viewer->SetViewCount(1);
        viewer->SetLocalTransform({0, 0, 0}, {0, 0, 0, 1});
        scene->AddChild(viewer);
        // A square facing the viewer, bound to the material, under a shape reference node.
        cKRAutoRef<cIGeometryNode> square;
        square.Adopt(CreateRectGeometryNode(1.0f, 0.0f, 1.0f, 0, 0));
        cKRAutoRef<cICompositionTreeNode> placed;
        ASSERT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, placed.Receive()));
        ASSERT_TRUE(KRCreateInstance(cShape::kCLSID, shape.Receive()));
        ASSERT_TRUE(square && shape);
        SGQueryAs<cITransformNode>(placed.Get())->SetTranslation({0, 4, 0});
        shape->AddGeometry(square.Get(), 0);
        shape->SetMaterialBinding("tinted", "layer");
        SGQueryAs<cIShapeRefNode>(placed.Get())->AddShape(shape.Get());
        node = dynamic_cast<cShapeRefNode*>(placed.Get());
        ASSERT_NE(node, nullptr);
        scene->AddChild(placed);
    }
    void TearDown() override {
        node = nullptr;
        shape.Reset();
        scene.Reset();
        viewerHeld.Reset();
        DrawnSceneFixture::TearDown();
    }
    int32_t Register(const char* type) {
        cKRAutoRef<cMaterialDefinition> definition(new cMaterialDefinition);
        static_cast<cIMaterialDefinition*>(definition.Get())->SetName("tinted");
        definition->SetMaterialType(type);
        return manager->RegisterDefinition(definition.Get(), 0);
    }
    // Two frames (the first builds the shaders; the statistics are the second's); what was
    // logged; the tint register after.
    std::array<float, 4> Draw(std::string* logged) {
        texturetest::MessageCapture messages;
        for (int frame = 0; frame < 2; ++frame) {
            ClearTarget(kAttrDataClear);
            list->BeginFrame(0.0f);
            viewer->RenderViews();
            uint32_t statistics[cIDisplayList::kStatisticsCount] = {};
            if (frame == 0) list->GetStatistics(statistics, true);
        }
        if (logged) *logged = messages.Text();
        std::array<float, 4> tint{};
        EXPECT_EQ(standIn.device->GetVertexShaderConstantF(kAttrDataTintRegister, tint.data(), 1), D3D_OK);
        return tint;
    }

    cKRSceneGraphMaterialManager* manager = nullptr;
    int32_t material = -1;
    cKRAutoRef<cSceneNode> scene;
    cKRAutoRef<cIViewerRefNodeStandard> viewerHeld;
    cViewerRefNode* viewer = nullptr;
    cKRAutoRef<cIShape> shape;
    cShapeRefNode* node = nullptr;
};

using tAttrDataFloats = std::array<float, 4>;

// The manager describes the table as soon as the definition is registered; the node lays
// its block out from it; the draw binds the default, then the value set on the node.
TEST_F(MaterialAttributeDataTest, TheNodesAttributeValueReachesTheProgramsConstant) {
    const sSGMaterialParameters* described = manager->GetMaterialParameters(material);
    ASSERT_NE(described, nullptr);
    EXPECT_FALSE(described->excluded);
    EXPECT_EQ(described->dataSize, 16u);
    ASSERT_EQ(described->parameters.size(), 1u);
    EXPECT_EQ(described->parameters[0].name, "tint");
    EXPECT_EQ(described->parameters[0].floatCount, 4u);
    EXPECT_EQ(described->parameters[0].offset, 0u);
    EXPECT_EQ(described->parameters[0].defaults, (tAttrDataFloats{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(node->GetMaterialDataSize(), 16u);

    std::string logged;
    EXPECT_EQ(Draw(&logged), (tAttrDataFloats{1, 0.5f, 0.25f, 1})) << logged;
    uint32_t statistics[cIDisplayList::kStatisticsCount] = {};
    list->GetStatistics(statistics, true);
    EXPECT_EQ(statistics[cKRDisplayList::kEntriesDrawn], 1u) << logged;
    // The program's colour is the tint: the square shows in it.
    const std::vector<uint32_t> pixels = TargetPixels();
    EXPECT_NE(std::find(pixels.begin(), pixels.end(), 0xff8040u), pixels.end());

    const cKRTypedFloat4 set(0.25f, 1.0f, 0.5f, 1.0f);
    node->SetAttribute(kMaterialFloat4, 0, &set);
    EXPECT_EQ(Draw(&logged), (tAttrDataFloats{0.25f, 1.0f, 0.5f, 1.0f})) << logged;
    const std::vector<uint32_t> after = TargetPixels();
    EXPECT_NE(std::find(after.begin(), after.end(), 0x40ff80u), after.end());
}

// The material redefined with a larger table moves the tint to byte 16; the node's block
// still holds the old 16 bytes, so the binding refuses the read (logged with its offset,
// size and the data's size, once) and binds its immediate values, zeros.
TEST_F(MaterialAttributeDataTest, AnOffsetPastTheNodesDataIsRefused) {
    EXPECT_EQ(Register("Tinted2"), material);
    const sSGMaterialParameters* described = manager->GetMaterialParameters(material);
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->dataSize, 32u);
    EXPECT_EQ(node->GetMaterialDataSize(), 16u);

    std::string logged;
    EXPECT_EQ(Draw(&logged), (tAttrDataFloats{0, 0, 0, 0})) << logged;
    EXPECT_EQ(AttrDataCount(logged, "material attribute offset 16 + 16 bytes exceeds the entry's 16 bytes"), 1u)
        << logged;
}

}  // namespace
