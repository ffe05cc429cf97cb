#include "camera/NQCameraCOMDirector.h"
#include "camera/viewers/NQSceneStatsVisitor.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/ILightRefNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/ObjectGraphNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/resources/AmbientLight.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/tests/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// A geometry whose drawable form has parts of the given primitive counts; everything else
// it is asked does nothing.
class SceneStatsTestGeometry final : public cObjectGraphNodeT<cIGeometryNode>, public cIGeometryParts {
public:
    // Keeps partCount equal to the length of parts, which is what readers of the description rely
    // on to stay in range. An empty list gives a geometry with no parts.
    explicit SceneStatsTestGeometry(const std::vector<uint32_t>& primitives) {
        mDescription.partCount = uint32_t(primitives.size());
        mDescription.parts.resize(primitives.size());
        for (size_t i = 0; i < primitives.size(); ++i) mDescription.parts[i].primitiveCount = primitives[i];
    }
    // Answers the geometry node id here and leaves the rest to the node base. The parts interface
    // has no id here; callers reach it through GetGeometryParts.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIGeometryNode::kIID) return KRAnswerInterface<cIGeometryNode>(this, out);
        return cObjectGraphNodeT<cIGeometryNode>::QueryInterface(iid, out);
    }
    // AddRef and Release both forward to the node base, so one count governs the object whichever
    // of its two interfaces is used.
    uint32_t AddRef() override { return cObjectGraphNodeT<cIGeometryNode>::AddRef(); }
    uint32_t Release() override { return cObjectGraphNodeT<cIGeometryNode>::Release(); }
    bool Clone(uint32_t, uint32_t, void**, cSGCloneContext*) override { return false; }

    // The object is its own parts interface; the pointer is handed out without adding a reference,
    // so it is valid only while the geometry lives.
    cIGeometryParts* GetGeometryParts() override { return this; }
    void SetFlags(uint32_t) override {}
    void AddBuilder(cIGeometryBuilder*) override {}
    void RemoveAllBuilders() override {}
    void Rebuild() override {}
    bool FindBuilder(uint32_t, void**) override { return false; }
    void AddMessageListener(cIKRConnectable*) override {}
    void RemoveMessageListener(cIKRConnectable*) override {}
    int32_t SetGeometryDataContainer(cIGeometryDataContainer*) override { return 0; }
    bool GetGeometryDataContainer(cIGeometryDataContainer**) override { return false; }
    void SetBoneVolumes(uint32_t, cIKRUnknown* const*) override {}
    uint32_t GetFlags() override { return 0; }
    void GetAllPartNames(cGeometryNameRange*) override {}
    uint32_t CountPartsNamed(const char*) override { return 0; }
    void FindPartsNamed(cGeometryPartIndexRange*, const char*) override {}
    const char* GetPartName(uint32_t) override { return ""; }
    const cSGNameHandle& GetPartNameHandle(uint32_t) override { return mNoName; }
    const char* GetMorphTargetGroupName(uint32_t) override { return ""; }
    const char* GetMorphTargetChannelName(uint32_t) override { return ""; }
    const sGeometryBoneBounds* GetBoneBounds() override { return nullptr; }

    bool PrepareForDevice(bool) override { return false; }
    const sGeometryDescription* GetDescription() override { return &mDescription; }
    // The index is not checked; it must be below partCount.
    const sGeometryPart* GetPart(uint32_t index) override { return &mDescription.parts[index]; }
    int32_t ProcessPartVertices(uint32_t, cKRRenderContext*, nKRGraphic4::cIVertexDeclaration*, bool) override {
        return -1;
    }
    int32_t DrawProcessedPart(uint32_t, cKRRenderContext*, int32_t) override { return 0; }
    int32_t DrawPart(uint32_t, cKRRenderContext*, bool, bool) override { return -1; }
    uint32_t GetCreationSerial() override { return 0; }

private:
    // Private, so the object cannot sit on the stack or be deleted from outside; its lifetime runs
    // through the reference count.
    ~SceneStatsTestGeometry() override = default;
    sGeometryDescription mDescription;
    cSGNameHandle mNoName;
};

class SceneStatsVisitor : public nodetest::NodeFixture {
protected:
    void SetUp() override {
        NodeFixture::SetUp();
        LinkDirectors({GetNQCameraCOMDirector()});
        cKRAutoRef<cISGNodeVisitor> made;
        // The object is made as a node visitor and then asked for the statistics interface, so
        // SetUp fails unless it answers both. The first reference ends with this scope and stats
        // keeps the object alive.
        ASSERT_TRUE(KRCreateInstance(cINQSceneStatsVisitor::kCLSID, made.Receive()));
        ASSERT_TRUE(made->QueryInterface(cINQSceneStatsVisitor::kIID, stats.ReceiveVoid()));
    }
    void TearDown() override {
        // The visitor is released before the base fixture takes down what it set up.
        stats.Reset();
        NodeFixture::TearDown();
    }

    // The pointer from Create serves only for the query; the reference returned to the caller is
    // the one QueryInterface put into node.
    static cKRAutoRef<cITransformNode> Group() {
        cKRAutoRef<cITransformNode> node;
        cTransformNode::Create()->QueryInterface(cITransformNode::kIID, node.ReceiveVoid());
        return node;
    }
    // A shape with the geometries as its levels 0, 1, ...
    static cKRAutoRef<cIShape> ShapeOf(const std::vector<std::vector<uint32_t>>& levels) {
        cKRAutoRef<cIShape> shape;
        cShape::Create()->QueryInterface(cIShape::kIID, shape.ReceiveVoid());
        // The temporary reference to each geometry ends with its statement, so afterwards the
        // geometry lives on only through the shape. The position in the outer list is the level
        // number: {{1, 2, 3}, {7}} makes level 0 with three parts and level 1 with one.
        for (size_t level = 0; level < levels.size(); ++level)
            shape->AddGeometry(cKRAutoRef<cIGeometryNode>(new SceneStatsTestGeometry(levels[level])).Get(),
                               int32_t(level));
        return shape;
    }
    static cKRAutoRef<cShapeRefNode> ShapeRef(const std::vector<cIShape*>& shapes) {
        cKRAutoRef<cIRenderableNode> node;
        cShapeRefNode::Create()->QueryInterface(cIRenderableNode::kIID, node.ReceiveVoid());
        // The query is for the renderable interface, but AddShape is called on the concrete class.
        // The downcast holds because the node was made by cShapeRefNode::Create just above, and
        // ref takes its own reference before node lets go.
        cKRAutoRef<cShapeRefNode> ref(static_cast<cShapeRefNode*>(node.Get()));
        for (cIShape* shape : shapes) ref->AddShape(shape);
        return ref;
    }
    static cKRAutoRef<cILightRefNode> LightRef(bool withLight) {
        cKRAutoRef<cILightRefNode> node;
        cLightRefNode::Create()->QueryInterface(cILightRefNode::kIID, node.ReceiveVoid());
        // Without a light the node still counts as a light reference, but not as one with a light
        // attached.
        if (withLight) {
            cKRAutoRef<cILight> light;
            cAmbientLight::Create()->QueryInterface(cILight::kIID, light.ReceiveVoid());
            node->SetLight(light.Get());
        }
        return node;
    }
    // The order here is the order of every expected array below; a counter moved here must be
    // moved in those as well.
    std::array<uint32_t, 7> Figures() {
        return {stats->GetShapeRefCount(),       stats->GetShapeInstanceTotal(), stats->GetEntryFigureTotal(),
                stats->GetDataListLengthTotal(), stats->GetLightRefCount(),      stats->GetAttachedLightCount(),
                stats->GetDataListValueTotal()};
    }

    cKRAutoRef<cINQSceneStatsVisitor> stats;
};

TEST_F(SceneStatsVisitor, CountsShapeAndLightReferencesAndResetsPerRun) {
    // Two levels, the first of three parts (1, 2 and 3 primitives); and a shape without levels.
    cKRAutoRef<cIShape> leveled = ShapeOf({{1, 2, 3}, {7}});
    cKRAutoRef<cIShape> empty = ShapeOf({});
    cKRAutoRef<cITransformNode> root = Group();
    cKRAutoRef<cITransformNode> inner = Group();
    cKRAutoRef<cShapeRefNode> both = ShapeRef({leveled.Get(), empty.Get()});
    cKRAutoRef<cShapeRefNode> again = ShapeRef({leveled.Get()});
    cKRAutoRef<cILightRefNode> lit = LightRef(true);
    cKRAutoRef<cILightRefNode> dark = LightRef(false);
    // The tree is root with both, inner and dark, and inner with again and lit. The leveled shape
    // is thus shown twice, by two different nodes.
    ASSERT_TRUE(root->AddChild(both.Get()));
    ASSERT_TRUE(root->AddChild(inner.Get()));
    ASSERT_TRUE(inner->AddChild(again.Get()));
    ASSERT_TRUE(inner->AddChild(lit.Get()));
    ASSERT_TRUE(root->AddChild(dark.Get()));

    // Shape refs, shapes shown, levels, first-level parts, light refs, lit ones, primitives.
    const std::array<uint32_t, 7> whole{2, 3, 4, 6, 2, 1, 12};
    stats->Run(root.Get());
    EXPECT_EQ(Figures(), whole);
    stats->Run(root.Get());
    EXPECT_EQ(Figures(), whole) << "a second run starts from 0";
    // Starting at inner leaves out both and dark, so one shape reference, one shape and the lit
    // light remain, with 1 + 2 + 3 = 6 primitives.
    stats->Run(inner.Get());
    EXPECT_EQ(Figures(), (std::array<uint32_t, 7>{1, 1, 2, 3, 1, 1, 6}));
    cKRAutoRef<cITransformNode> bare = Group();
    // A group without children must bring all seven figures back to 0, which also gives the direct
    // visit below a known start.
    stats->Run(bare.Get());
    EXPECT_EQ(Figures(), (std::array<uint32_t, 7>{}));

    // It is a node visitor of its own: the walk through the visitor interface counts on.
    cKRAutoRef<cISGNodeVisitor> visitor;
    ASSERT_TRUE(stats->QueryInterface(cISGNodeVisitor::kIID, visitor.ReceiveVoid()));
    // Visit does not reset, so this adds to the zeros left by the last run: one light reference
    // more, and no attached light since dark has none.
    visitor->Visit(dark.Get());
    EXPECT_EQ(stats->GetLightRefCount(), 1u);
    EXPECT_EQ(stats->GetAttachedLightCount(), 0u);
}

}  // namespace
