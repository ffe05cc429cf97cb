// The shape resource over real geometry nodes: records of every version from the Python
// encoder, the preferred level loaded by name and the others dropped, bindings with masks
// and values, and the hand-over of a level's parts to a recording display list.
#include "framework/text/KRAnyValue.h"
#include "geometry/tests/NodeTestSupport.h"
#include "scenegraph/tests/RecordingDisplayList.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"

#include <string>

using namespace geomtest;
using namespace nodetest;

namespace {

bool EndsWith(const char* text, const std::string& tail) {
    const std::string whole = text ? text : "";
    return whole.size() >= tail.size() && whole.compare(whole.size() - tail.size(), tail.size(), tail) == 0;
}

class ShapeTest : public GeometryFixture {
protected:
    // A geometry node whose parts are named as given (one triangle each).
    static cKRAutoRef<cGeometryNode> MakeGeometry(const std::vector<const char*>& parts) {
        auto node = NewNode();
        ContainerMaker maker;
        const uint32_t list = maker.AddList(3, {Pos(3)});
        for (const char* part : parts) maker.AddGroup(kGeometryTriangleList, part, list, {0, 1, 2});
        node->SetGeometryDataContainer(maker.container);
        node->Rebuild();
        return node;
    }
    // Stores a geometry node of those parts under the name in the segment.
    cKRAutoRef<cGeometryNode> StoreGeometry(const char* name, const std::vector<const char*>& parts) {
        auto node = MakeGeometry(parts);
        EXPECT_FALSE(sgtest::SaveToSegment(mManager, mSegment, node, name, kNodeType).empty());
        return node;
    }
    static cKRAutoRef<cShape> NewShape() {
        cKRAutoRef<cIShape> shape;
        cShape::Create()->QueryInterface(cIShape::kIID, shape.ReceiveVoid());
        return cKRAutoRef<cShape>(static_cast<cShape*>(shape.Get()));
    }
    cKRAutoRef<cShape> LoadShape(const Bytes& record) {
        return sgtest::LoadFromSegment<cShape, cIShape>(mManager, mSegment, "body_shpe", cShape::kCLSID, record);
    }
    static Bytes ShapeRecord(uint32_t version, std::vector<std::string> options) {
        std::vector<std::string> arguments{"shpe", "body_shpe", std::to_string(version)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return FromHex(RunTestScript("sgrecord.py", arguments));
    }
    // The encoder's option naming a level by reference to the node stored under the name.
    static std::string ReferenceTo(int32_t level, const char* name) {
        const cKRResKey key = sgtest::ResourceKey(name, kNodeType);
        return "ref=" + std::to_string(level) + ":" + std::to_string(key.mGroup) + "," +
               std::to_string(key.mInstance) + "," + std::to_string(key.mHighInstance);
    }
    void PreferLevel(int32_t level) {
        mProperties->SetProperty(cShape::kPreferredLevelProperty, AnyUint32(uint32_t(level)));
    }
    static std::vector<int32_t> Levels(cShape* shape) {
        std::vector<int32_t> levels;
        shape->GetLevels(&levels);
        return levels;
    }
};

// A version-8 record naming its base level: the level-15 name is derived from it, and
// the preferred level is loaded (falling back downwards when it cannot be).
TEST_F(ShapeTest, AByNameRecordLoadsThePreferredLevel) {
    // "limb" has no level-15 geometry stored.
    StoreGeometry("body_gmnd", {"body"});
    StoreGeometry("bodyLOD15_gmnd", {"bodylod"});
    StoreGeometry("limb_gmnd", {"body"});
    struct sCase {
        int32_t preferred;
        const char* base;
        int32_t kept;
        const char* part;
    };
    const sCase cases[] = {{2, "body", 0, "body"}, {20, "body", 15, "bodylod"}, {20, "limb", 0, "body"}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.preferred);
        PreferLevel(c.preferred);
        const std::string base = c.base;
        auto shape = LoadShape(ShapeRecord(8, {"name=0:" + base + "_gmnd"}));
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->GetLevelList(), std::vector<int32_t>{15});
        EXPECT_EQ(shape->GetPendingNameCount(), 2u);
        EXPECT_TRUE(EndsWith(shape->GetPendingName(0).GetString(), base + "_gmnd"));
        EXPECT_TRUE(EndsWith(shape->GetPendingName(15).GetString(), base + "LOD15_gmnd"));
        EXPECT_EQ(Levels(shape), std::vector<int32_t>{c.kept});
        ASSERT_TRUE(shape->GetFirstGeometry());
        EXPECT_STREQ(shape->GetFirstGeometry()->GetPartName(0), c.part);
        EXPECT_EQ(shape->GetCurrentLevel(), c.kept);
    }
}

// Records before the level list get {15}; before level numbers every level is 0.
TEST_F(ShapeTest, OlderVersionsDefaultTheirLevels) {
    StoreGeometry("body_gmnd", {"body"});
    StoreGeometry("head_gmnd", {"head"});
    PreferLevel(0);
    auto six = LoadShape(ShapeRecord(6, {ReferenceTo(3, "body_gmnd")}));
    ASSERT_TRUE(six);
    EXPECT_EQ(six->GetLevelList(), std::vector<int32_t>{15});
    EXPECT_EQ(Levels(six), std::vector<int32_t>{3});

    auto five = LoadShape(ShapeRecord(5, {ReferenceTo(3, "body_gmnd"), ReferenceTo(7, "head_gmnd")}));
    ASSERT_TRUE(five);
    EXPECT_EQ(Levels(five), std::vector<int32_t>{0});
    EXPECT_STREQ(five->GetFirstGeometry()->GetPartName(0), "head");

    auto four = LoadShape(ShapeRecord(4, {"null=0", ReferenceTo(0, "body_gmnd")}));
    ASSERT_TRUE(four);
    EXPECT_EQ(Levels(four), std::vector<int32_t>{0});
}

// A level list of 0, 31 and values above 30 derives no names; 2 and -1 do.
TEST_F(ShapeTest, OnlyLevelsUpTo30DeriveNames) {
    PreferLevel(0);
    auto shape = LoadShape(ShapeRecord(8, {"list=0,31,99,2,-1", "name=0:arm_gmnd"}));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetPendingNameCount(), 3u);
    EXPECT_TRUE(EndsWith(shape->GetPendingName(2).GetString(), "armLOD2_gmnd"));
    EXPECT_TRUE(EndsWith(shape->GetPendingName(-1).GetString(), "armLOD-1_gmnd"));
    EXPECT_TRUE(shape->GetPendingName(31).IsEmpty());
    EXPECT_TRUE(Levels(shape).empty());
}

// Counts that the record's bytes cannot hold fail the read before any loop or allocation.
TEST_F(ShapeTest, HostileCountsFailTheRead) {
    for (const char* count : {"list", "levels", "bindings", "names"}) {
        SCOPED_TRACE(count);
        EXPECT_FALSE(LoadShape(ShapeRecord(8, {"list=15", "name=0:a_gmnd", "bind=body:mat:x:0",
                                               std::string("hostile=") + count})));
    }
}

// Bindings survive a write: material name, every-name mask and value; unknown parts of
// "LOD" names bind their own material.
TEST_F(ShapeTest, BindingsRoundTrip) {
    auto shape = NewShape();
    shape->AddGeometry(StoreGeometry("body_gmnd", {"body", "hairLOD"}), 0);
    shape->SetMaterialBinding("skin", "body");
    shape->AddMaskBits(cIShape::kAllNames, "body");
    shape->SetBindingValue(7, "body");
    std::vector<sShapeBinding> bindings;
    shape->EnumerateBindings(&bindings, nullptr);
    ASSERT_EQ(bindings.size(), 2u);  // "hairlod" bound itself on the rebuild
    shape->EnumerateBindings(&bindings, "hairlod");
    ASSERT_EQ(bindings.size(), 1u);

    PreferLevel(0);
    const Bytes record = sgtest::SaveToSegment(mManager, mSegment, shape, "body_shpe", cShape::kCLSID);
    auto loaded = LoadShape(record);
    ASSERT_TRUE(loaded);
    loaded->EnumerateBindings(&bindings, "body");
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].mask, cIShape::kAllNames);
    EXPECT_EQ(bindings[0].value, 7u);
    // The level was written by its resource name and loaded by it.
    EXPECT_EQ(Levels(loaded), std::vector<int32_t>{0});
    EXPECT_TRUE(EndsWith(loaded->GetPendingName(0).GetString(), "body_gmnd"));
}

// A clone shares its geometry nodes and bindings, not the level list.
TEST_F(ShapeTest, ClonesShareGeometry) {
    auto shape = NewShape();
    auto geometry = MakeGeometry({"body"});
    shape->AddGeometry(geometry, 4);
    shape->SetLevelList(1, std::vector<int32_t>{4}.data());
    shape->SetBindingValue(3, "body");
    cKRAutoRef<cIShape> copy;
    ASSERT_TRUE(shape->Clone(0, cIShape::kIID, copy.ReceiveVoid(), nullptr));
    EXPECT_EQ(copy->GetGeometry(4), static_cast<cIGeometryNode*>(geometry.Get()));
    EXPECT_TRUE(copy->GetLevelList().empty());
    std::vector<sShapeBinding> bindings;
    copy->EnumerateBindings(&bindings, "body");
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].value, 3u);
}

// Submit hands the level's parts and the caller's slices to the display list, then
// advances the slices past the shape's parts.
TEST_F(ShapeTest, SubmitHandsThePartsToTheDisplayList) {
    auto shape = NewShape();
    auto geometry = MakeGeometry({"body", "hair"});
    shape->AddGeometry(geometry, 0);
    shape->AddMaskBits(0x5, "hair");
    cKRAutoRef<spatialtest::RecordingDisplayList> list(new spatialtest::RecordingDisplayList);
    cKRRenderContext context;
    context.owner = list.Get();
    const uint8_t data[2] = {1, 2};
    const sSGPartData pointers[3] = {{&data[0], 1}, {&data[1], 1}, {}};
    const sSGPartData* partData = pointers;
    const float weights[1] = {0.5f};
    const float* weight = weights;
    const cKRRigidTransform bones[1] = {};
    shape->Submit(0x30, &partData, &weight, bones, &context, 9);
    ASSERT_EQ(list->geometries.size(), 1u);
    const sSGGeometrySubmission& sent = list->geometries[0].submission;
    EXPECT_EQ(list->geometries[0].geometry, geometry->GetGeometryParts());
    EXPECT_EQ(sent.flags, 0x30u);
    EXPECT_EQ(sent.partCount, 2u);
    EXPECT_EQ(sent.partData, pointers);
    EXPECT_EQ(sent.weights, weights);
    EXPECT_EQ(sent.bones, bones);
    EXPECT_EQ(sent.handle, 9);
    ASSERT_NE(sent.partFlags, nullptr);
    EXPECT_EQ(sent.partFlags[0], (sShapePartFlags{0, 0}));
    EXPECT_EQ(sent.partFlags[1], (sShapePartFlags{0x5, 0}));
    EXPECT_EQ(partData, pointers + 2);
    EXPECT_EQ(weight, weights);  // the geometry has no morph targets
}

}  // namespace
