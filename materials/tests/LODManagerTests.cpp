// The level-of-detail manager: "LOD" command files fill the sorted table, the two
// properties set the override level and refresh the shapes of every registered scene.
#include "materials/tests/MaterialTestSupport.h"
#include "materials/tests/ShapeFakes.h"

#include "framework/com/KRServiceRef.h"
#include "framework/text/KRAnyValue.h"
#include "materials/lod/KRLODManager.h"
#include "materials/lod/SGShapeLODRefresh.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/extensions/ISkinExtension.h"
#include "scenegraph/extensions/SkinExtension.h"
#include "scenegraph/nodes/ExplicitBoundNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"

#include <fstream>

using namespace materialtest;

namespace {

// Checks the level-of-detail manager against a framework with a running property service. Most
// tests write small command files to a temporary folder, load them and read the resulting table
// back through GetLODLevel. The fixture creates the manager but does not initialise it, so a test
// that loads files or sets properties calls Init first. The last test leaves the manager aside: it
// builds a scene by hand and counts how often the refresh function reaches each shape.
class LODManagerTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        properties = new cKPPropertyService;
        // The service is added before StartServices, so it is already registered when level 1
        // starts.
        ASSERT_TRUE(mFrameWork->AddSystemService(properties));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        lod = cKRAutoRef<cKRLODManager>(new cKRLODManager);
    }
    void TearDown() override {
        // Runs while the property service is still up, since an initialised manager listens to it.
        // It is also reached after a test has called Shutdown itself or never called Init, so
        // Shutdown has to accept both.
        lod->Shutdown();
        lod.Reset();
        mFrameWork->StopServices(1);
        MaterialFixture::TearDown();
    }
    // Writes the lines as a command file; its path.
    std::string File(const std::string& name, const std::string& text) {
        const std::string path = folder.HostPath(name);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. An existing file of that name is overwritten.
        std::ofstream(path) << text;
        return path;
    }
    void Set(const char* name, const AnyValue& value) { properties->SetProperty(name, value); }

    TempFolder folder;
    // A plain pointer: the fixture hands the service to the framework and never deletes it.
    cKPPropertyService* properties = nullptr;
    cKRAutoRef<cKRLODManager> lod;
};

TEST_F(LODManagerTest, LinesFillTheSortedTableAndLookupsTakeTheLargerMeasure) {
    ASSERT_TRUE(lod->Init());
    EXPECT_EQ(lod->GetLODLevel(5, 5), 0);  // an empty table answers 0
    lod->LoadConfig(File("lod.txt", "LOD 3 32\nLOD 1 8\nLOD 2 16\n").c_str());
    struct sCase {
        float a, b;
        int32_t level;
    };
    // Sorted by measure the table is 8 to 1, 16 to 2, 32 to 3, and the first entry not below the
    // larger argument answers. So 10.9 passes 8 and takes 16, level 2; exactly 16 still gives 2;
    // 40 is past the end and keeps the last level, 3. Negative values and NaN end at the first
    // entry.
    for (const sCase& c : {sCase{10.9f, 3.2f, 2}, {16, 0, 2}, {40, 1, 3}, {-0.5f, -7, 1}, {8, 8, 1},
                           {1e30f, 0, 3}, {-1e30f, -1e30f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0, 1}})
        EXPECT_EQ(lod->GetLODLevel(c.a, c.b), c.level) << c.a << " " << c.b;

    // Levels above 30 are kept at 30, negative ones kept; values round.
    lod->LoadConfig(File("more.txt", "LOD 40 100\nLOD -3 10\nLOD 2.6 7.4\n").c_str());
    EXPECT_EQ(lod->GetLODLevel(100, 0), 30);
    // 9 lies above the entry at 7 and below the one at 10, so the entry at 10 answers with its
    // negative level.
    EXPECT_EQ(lod->GetLODLevel(9, 0), -3);
    // The line "2.6 7.4" is stored as level 3 at measure 7.
    EXPECT_EQ(lod->GetLODLevel(7, 0), 3);

    // Until Shutdown the properties are heard, after it not.
    Set("lodOverride", AnySint32(6));
    EXPECT_EQ(lod->GetOverrideLevel(), 6);
    lod->Shutdown();
    Set("lodOverride", AnySint32(9));
    // Still 6: the 9 set after Shutdown did not reach the manager.
    EXPECT_EQ(lod->GetOverrideLevel(), 6);
}

TEST_F(LODManagerTest, MalformedLinesAreRefusedWithTheirReasonAndTheEarlierLinesStay) {
    ASSERT_TRUE(lod->Init());
    const std::vector<std::pair<std::string, std::string>> cases{
        {"LOD 1\n", "Expecting at least 2 arguments"},
        {"LOD 1 2 3\n", "Expecting at most 2 arguments"},
        {"LOD 1 2 -x\n", "Unhandled switches"},
        {"LOD 1 nothing\n", "nothing"},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(cases[n].first);
        // A fresh manager for each case, so the table holds nothing from the case before.
        cKRAutoRef<cKRLODManager> manager(new cKRLODManager);
        manager->Init();
        texturetest::MessageCapture messages;
        manager->LoadConfig(File("bad" + std::to_string(n) + ".txt", "LOD 7 5\n" + cases[n].first).c_str());
        EXPECT_EQ(messages.Count("Problem parsing file"), 1u) << messages.Text();
        // The reason and the line (file and line number) are named.
        EXPECT_GE(messages.Count(cases[n].second), 1u) << messages.Text();
        EXPECT_GE(messages.Count("bad" + std::to_string(n) + ".txt(2)"), 1u) << messages.Text();
        EXPECT_EQ(manager->GetLODLevel(5, 0), 7);
        // 6 is beyond the entry at 5, so the last entry answers. Had the refused line left an
        // entry above 5, its level 1 would show here.
        EXPECT_EQ(manager->GetLODLevel(6, 0), 7);  // the only entry
        manager->Shutdown();
    }
}

TEST_F(LODManagerTest, LoadingTwiceParsesTheFirstFileAgain) {
    ASSERT_TRUE(lod->Init());
    const std::string path = File("lod.txt", "LOD 1 8\n");
    lod->LoadConfig(path.c_str());
    // Replaces the file's content under the same path, so the first load's text is gone when the
    // second load parses.
    std::ofstream(path) << "LOD 2 8\n";
    lod->LoadConfig(path.c_str());
    // Both queued copies now read the new text: every entry twice.
    EXPECT_EQ(lod->GetLODLevel(8, 0), 2);
    // With nothing queued the call must leave the table as it is, which the repeated lookup
    // confirms.
    lod->ReloadPendingConfig();  // nothing pending
    EXPECT_EQ(lod->GetLODLevel(8, 0), 2);
}

// Shape-reference nodes anywhere below the scene, then the shapes that skins on bounded
// nodes placed; a child listed twice is visited once.
TEST_F(LODManagerTest, RefreshReachesShapesOfShapeReferencesAndSkins) {
    cKRAutoRef<cIKRUnknown> scene(cTransformNode::Create());
    cKRAutoRef<cICompositionTreeNode> root;
    ASSERT_TRUE(scene->QueryInterface(cICompositionTreeNode::kIID, root.ReceiveVoid()));
    cKRAutoRef<cIKRUnknown> middle(cTransformNode::Create());
    cKRAutoRef<cICompositionTreeNode> middleNode;
    ASSERT_TRUE(middle->QueryInterface(cICompositionTreeNode::kIID, middleNode.ReceiveVoid()));
    // Placed two levels below the scene root, so a refresh that looked only at direct children
    // would miss its shapes.
    cKRAutoRef<ShapeRefNode> deep(new ShapeRefNode);
    cKRAutoRef<CountingShape> a(new CountingShape), b(new CountingShape), skinned(new CountingShape);
    deep->shapes.emplace_back(static_cast<cIShape*>(a.Get()));
    deep->shapes.emplace_back(static_cast<cIShape*>(b.Get()));
    ASSERT_TRUE(root->AddChild(middleNode.Get()));
    ASSERT_TRUE(middleNode->AddChild(static_cast<cITransformNode*>(deep.Get())));

    cKRAutoRef<cIKRUnknown> bounded(cExplicitBoundNode::Create());
    cKRAutoRef<cICompositionTreeNode> boundedNode;
    ASSERT_TRUE(bounded->QueryInterface(cICompositionTreeNode::kIID, boundedNode.ReceiveVoid()));
    cKRAutoRef<cISkinExtension> skin;
    ASSERT_TRUE(cSkinExtension::Create()->QueryInterface(cISkinExtension::kIID, skin.ReceiveVoid()));
    cKRAutoRef<cIKRUnknown> holder(cTransformNode::Create());  // outside the tree: no cycle
    skin->AddAttachment(holder.Get(), static_cast<cIShape*>(skinned.Get()));
    // An attachment without a shape; the refresh below has to get past it and still count the real
    // one once.
    skin->AddAttachment(holder.Get(), nullptr);
    cKRAutoRef<cIObjectGraphNode> owner;
    ASSERT_TRUE(bounded->QueryInterface(cIObjectGraphNode::kIID, owner.ReceiveVoid()));
    cKRAutoRef<cIExtension> extension;
    ASSERT_TRUE(skin->QueryInterface(cIExtension::kIID, extension.ReceiveVoid()));
    // The skin is no child node: it hangs on the bounded node as an extension, so the refresh
    // finds its shape only by looking at extensions.
    ASSERT_TRUE(owner->AddExtension(extension.Get()));
    ASSERT_TRUE(root->AddChild(boundedNode.Get()));

    SGRefreshSceneShapeLODs(scene.Get());
    EXPECT_EQ(a->refreshes, 1);
    EXPECT_EQ(b->refreshes, 1);
    EXPECT_EQ(skinned->refreshes, 1);
    // A null scene is accepted and does nothing.
    SGRefreshSceneShapeLODs(nullptr);
    SGRefreshSceneShapeLODs(static_cast<cIShape*>(a.Get()));  // not a tree: nothing
    EXPECT_EQ(a->refreshes, 1);
    // Takes the tree apart by hand, so no parent still lists a child when the local references are
    // released.
    root->RemoveChild(boundedNode.Get());
    root->RemoveChild(middleNode.Get());
    middleNode->RemoveChild(static_cast<cITransformNode*>(deep.Get()));
}

}  // namespace
