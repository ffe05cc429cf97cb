#include "FaceTestMesh.h"
#include "CharacterTestServices.h"

#include "catalogs/NQCatalogCOMDirector.h"
#include "catalogs/parts/NQPartCatalog.h"
#include "catalogs/parts/NQPartItemFaceNeutral.h"
#include "catalogs/tests/CatalogServiceSupport.h"
#include "characters/NQCharactersCOMDirector.h"
#include "console/NQCharacterCOMDirector.h"
#include "framework/com/KRServiceRef.h"
#include "geometry/GeometryClasses.h"
#include "geometry/node/GeometryNode.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"
#include "characters/faces/NQFaceSystem.h"
#include "console/NQCheatSystem.h"
#include "framework/files/KRStreamText.h"
#include "console/INQDebugConsole.h"
#include "framework/com/KRCOM.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRPersistResource.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "properties/KPPropertyService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The debug console as the face commands see it: an output stream that keeps the text.
class cFaceTestConsole final : public cKRSystemService, public cINQDebugConsole, public cKRTextOStream {
public:
    cFaceTestConsole() : cKRSystemService(kServiceID, -3000000) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cINQDebugConsole::kIID) return KRAnswerInterface<cINQDebugConsole>(this, out);
        if (iid == cIKROStream::kIID) return KRAnswerInterface<cIKROStream>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    bool Show(bool) override { return true; }
    bool ToggleExpanded() override { return false; }
    bool IsVisible() override { return false; }
    cIKRWin* GetWindow() override { return nullptr; }
    bool ClearOutput() override { return true; }
    uint32_t ListHistory() override { return 0; }
    void SetHistoryMax(uint32_t) override {}
    void SetHistoryStyle(bool) override {}
    void SetHistoryFile(const char*) override {}
    void FlushOutput() override {}
    bool WriteCString(const char* text) override {
        written += text;
        return true;
    }
    bool Flush() override { return true; }
    std::string written;
};

class FaceInfoPackage : public CatalogServiceTest {
protected:
    void TearDown() override {
        if (mFaces) {
            mFaces->Shutdown();
            mFrameWork->RemoveSystemService(mFaces);
        }
        CatalogServiceTest::TearDown();
    }
    // Starts the manager and the face system over the listed face information files.
    void Start(const std::vector<std::string>& paths) {
        mApp->Set(cNQFaceSystem::kFaceInfoDirectory, paths);
        StartManager();
        mFaces = static_cast<cNQFaceSystem*>(static_cast<cIKRSystemService*>(cNQFaceSystem::Create()));
        mFrameWork->AddSystemService(mFaces);
        ASSERT_TRUE(mFaces->Init());
    }
    // Node names live in the scene graph's name registry; shapes and geometry nodes are
    // made by class id.
    void StartSceneGraph() {
        static const bool linked = [] {
            GeometryAddClasses();
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            return true;
        }();
        ASSERT_TRUE(linked);
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
    }
    std::vector<std::string> Pairs() {
        std::vector<cKRString> texts;
        mFaces->ListRegionPairs(texts);
        std::vector<std::string> out;
        for (const cKRString& text : texts) out.emplace_back(text.CStr());
        return out;
    }
    // The services a program start gives the face system's commands: properties with
    // testing cheats on, the cheat system and a console; the face information package in
    // the game's skins folder.
    struct sProgramServices {
        cNQCheatSystem* cheats;
        cFaceTestConsole* console;
    };
    sProgramServices AddProgramServices() {
        auto* properties = new cKPPropertyService;
        mFrameWork->AddSystemService(properties);
        properties->SetProperty("testingCheatsEnabled", AnyBoolean(true));
        auto* cheats = static_cast<cNQCheatSystem*>(static_cast<cIKRSystemService*>(cNQCheatSystem::Create()));
        mFrameWork->AddSystemService(cheats);
        auto* console = new cFaceTestConsole;
        mFrameWork->AddSystemService(console);
        mApp->Set(cNQFaceSystem::kFaceInfoDirectory,
                  {CopyFixture("faceinfo.package", "Game1/Skins/", "FaceInfo.package")});
        return {cheats, console};
    }
    cNQFaceSystem* mFaces = nullptr;
};

TEST_F(FaceInfoPackage, TheFirstPackageWhoseRecordOpensIsReadOnce) {
    const std::string empty = CopyFixture("faceinfo_empty.package", "Game0/Skins/", "FaceInfo.package");
    const std::string first = CopyFixture("faceinfo.package", "Game1/Skins/", "FaceInfo.package");
    const std::string other = CopyFixture("faceinfo_other.package", "Game2/Skins/", "FaceInfo.package");
    const std::vector<uint8_t> before = FileBytes(Host("Game1/Skins/FaceInfo.package"));
    Start({Program("Missing/FaceInfo.package"), empty, first, first, other});
    EXPECT_EQ(Pairs(), (std::vector<std::string>{"nose,chin,noseUp,chinDown", "brow,eyes,brow,eyes"}));
    struct sCase {
        int32_t age, gender;
        const char* a;
        const char* b;
        float minimum, maximum;
    };
    for (const sCase& c : {sCase{3, 1, "nose", "chin", -0.5f, 0.25f}, sCase{0, 0, "Brow", "EYES", -1.0f, 0.5f},
                           sCase{3, 0, "nose", "chin", -9999.0f, 9999.0f}}) {
        float minimum = 0, maximum = 0;
        mFaces->GetBlendLimits(c.age, c.gender, c.a, c.b, &minimum, &maximum);
        EXPECT_EQ(minimum, c.minimum) << c.a;
        EXPECT_EQ(maximum, c.maximum) << c.a;
    }
    mFaces->Shutdown();
    EXPECT_TRUE(Pairs().empty());
    EXPECT_EQ(FileBytes(Host("Game1/Skins/FaceInfo.package")), before);
}

TEST_F(FaceInfoPackage, WithoutAPackageThereAreNoPairs) {
    Start({Program("Missing/FaceInfo.package")});
    EXPECT_TRUE(Pairs().empty());
}

TEST_F(FaceInfoPackage, DumpPrintsTheCountersOnTheConsole) {
    auto* properties = new cKPPropertyService;
    mFrameWork->AddSystemService(properties);
    properties->SetProperty("testingCheatsEnabled", AnyBoolean(true));
    auto* cheats = static_cast<cNQCheatSystem*>(static_cast<cIKRSystemService*>(cNQCheatSystem::Create()));
    mFrameWork->AddSystemService(cheats);
    ASSERT_TRUE(cheats->Init());
    auto* console = new cFaceTestConsole;
    mFrameWork->AddSystemService(console);
    Start({CopyFixture("faceinfo.package", "Game1/Skins/", "FaceInfo.package")});
    ASSERT_TRUE(cheats->ExecuteCommand("dumpFaceSystemMemory"));
    const std::string expected = "Face System: " + std::to_string(mFaces->GetCurrentBytes()) + " current bytes, " +
                                 std::to_string(mFaces->GetPeakBytes()) + " peak bytes\n";
    EXPECT_EQ(console->written, expected);
    EXPECT_NE(mFaces->GetCurrentBytes(), 0u);
}

// A face skeleton "afFace_cres" in the resource manager's cache: a resource node with a
// bone "Jaw" at (1, 2, 3) turned by (0, 0.6, 0, 0.8).
cKRResKey AddFaceSkeleton(cIKRPersistResourceManager* manager) {
    cKRAutoRef<cIResourceNode> root;
    EXPECT_TRUE(KRCreateInstance(cResourceNode::kCLSID, root.Receive()));
    cKRAutoRef<cITransformNode> jaw;
    EXPECT_TRUE(KRCreateInstance(cTransformNode::kCLSID, jaw.Receive()));
    jaw->SetName("Jaw");
    jaw->SetLocalTransform(Vector3f(1, 2, 3), Quaternionf{0, 0.6f, 0, 0.8f});
    EXPECT_TRUE(root->AddChild(jaw));
    cKRResKey key{0, 0, 0, 0};
    SGResourceNameToKey(&key, "afFace_cres", cResourceNode::kCLSID, nullptr);
    cKRAutoRef<cIKRPersistResource> resource;
    EXPECT_TRUE(root->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
    EXPECT_TRUE(manager->AddResourceWithKey(key, resource));
    return key;
}

TEST_F(FaceInfoPackage, FaceBonesComeFromTheSkeletonOfTheAgeAndGender) {
    StartSceneGraph();
    Start({});
    const cKRResKey key = AddFaceSkeleton(mManager);
    struct sCase {
        int32_t age, gender;
        const char* bone;
        bool found;
    };
    for (const sCase& c : {sCase{7, 1, "jaw", true}, sCase{3, 1, "JAW", true}, sCase{5, 1, "Jaw", true},
                           sCase{3, 0, "Jaw", false}, sCase{3, 1, "nose", false}, sCase{3, 1, nullptr, false}}) {
        Vector3f position(9, 9, 9);
        Quaternionf rotation{9, 9, 9, 9};
        EXPECT_EQ(mFaces->GetFaceBoneTransform(c.age, c.gender, c.bone, &position, &rotation), c.found) << c.age;
        if (!c.found) continue;
        EXPECT_EQ(position, Vector3f(1, 2, 3));
        EXPECT_NEAR(rotation.y, 0.6f, 1e-6f);
        EXPECT_NEAR(rotation.w, 0.8f, 1e-6f);
    }
    // The skeleton stays with the face system until it stops.
    mManager->RemoveResource(key);
    Vector3f position;
    Quaternionf rotation;
    EXPECT_TRUE(mFaces->GetFaceBoneTransform(3, 1, "Jaw", &position, &rotation));
    mFaces->Shutdown();
    EXPECT_FALSE(mFaces->GetFaceBoneTransform(3, 1, "Jaw", &position, &rotation));
}

// Puts the resource into the manager's cache under the key.
void Cache(cIKRPersistResourceManager* manager, cIKRUnknown* object, const cKRResKey& key) {
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(object->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
    resource->SetKey(key);
    ASSERT_TRUE(manager->AddResourceWithKey(key, resource));
}

// A neutral face of two levels (the same mesh of two triangles sharing an edge), found
// through the catalog: its geometry holds one vertex per corner with the mesh's positions.
TEST_F(FaceInfoPackage, NeutralFaceGeometryComesThroughTheCatalogsShape) {
    StartSceneGraph();
    auto* catalog = new cTestPartCatalog;
    mFrameWork->AddSystemService(catalog);
    Start({});
    cFaceTestMesh mesh;
    mesh.AddGroup({true, true, {0, 1, 2, 2, 1, 3}});
    const cKRResKey containerKey{cGeometryDataContainer::kCLSID, 0x7f000010, 0x100, 0};
    Cache(mManager, mesh.container, containerKey);
    cKRAutoRef<cIShape> shape;
    ASSERT_TRUE(KRCreateInstance(cShape::kCLSID, shape.Receive()));
    for (int32_t level : {0, 1}) {
        cKRAutoRef<cIGeometryNode> node;
        ASSERT_TRUE(KRCreateInstance(cGeometryNode::kCLSID, node.Receive()));
        node->SetGeometryDataContainer(mesh.container);
        shape->AddGeometry(node, level);
    }
    const cKRResKey shapeKey{cShape::kCLSID, 0x7f000010, 0x200, 0};
    Cache(mManager, shape, shapeKey);
    cKRAutoRef<cNQPartItemFaceNeutral> neutral(new cNQPartItemFaceNeutral);
    neutral->SetShapeKey(shapeKey);
    catalog->faceNeutral = neutral.Get();

    EXPECT_EQ(mFaces->GetNeutralFaceShape(3, 1), shape.Get());
    EXPECT_EQ(mFaces->GetNeutralFaceShape(7, 1), shape.Get());
    EXPECT_EQ(catalog->faceNeutralSearches.size(), 1u);
    cNQFaceGeometry* geometry = mFaces->GetFaceGeometry(3, 1, 0);
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->groups.size(), 1u);
    const std::vector<Vector3f> corners{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0.5f}};
    ASSERT_EQ(geometry->groups[0].size(), corners.size());
    for (size_t i = 0; i < corners.size(); ++i) EXPECT_EQ(geometry->groups[0][i].position, corners[i]) << i;
    EXPECT_EQ(mFaces->GetFaceGeometry(3, 1, 1)->groups[0].size(), 6u);
    // A level the neutral face does not have: no groups.
    EXPECT_TRUE(mFaces->GetFaceGeometry(3, 1, 2)->groups.empty());
    // The face system works on its own copy of the container, made once.
    cIGeometryDataContainer* copy = mFaces->GetContainerCopy(containerKey);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, mesh.container.Get());
    EXPECT_EQ(mFaces->GetContainerCopy(containerKey), copy);
    catalog->faceNeutral = nullptr;
}

// The program's way in: the characters module registers the face system, the character
// director creates it as a service, and the start of the last band starts it.
TEST_F(FaceInfoPackage, TheCharacterDirectorStartsTheFaceSystem) {
    static const bool linked = [] {
        KRGetCOMDirector()->AddDirector(GetNQCharactersCOMDirector());
        return true;
    }();
    ASSERT_TRUE(linked);
    const auto [cheats, console] = AddProgramServices();
    StartManager();
    ASSERT_TRUE(GetNQCharacterCOMDirector()->OnStart(KRGetCOM()));
    ASSERT_TRUE(mFrameWork->StartServices(3));
    {
        cKRServiceRef<cINQFaceSystem> faces(cINQFaceSystem::kServiceID);
        ASSERT_TRUE(faces);
        std::vector<cKRString> pairs;
        faces->ListRegionPairs(pairs);
        ASSERT_EQ(pairs.size(), 2u);
        EXPECT_STREQ(pairs[1].CStr(), "brow,eyes,brow,eyes");
        float minimum = 0, maximum = 0;
        faces->GetBlendLimits(3, 1, "nose", "chin", &minimum, &maximum);
        EXPECT_EQ(minimum, -0.5f);
        EXPECT_EQ(maximum, 0.25f);
        ASSERT_TRUE(cheats->ExecuteCommand("dumpFaceSystemMemory"));
        EXPECT_EQ(console->written.rfind("Face System: ", 0), 0u) << console->written;
    }
    mFrameWork->StopServices(3);
}

// The road on a game folder made by the fixture writers: the face information package and
// a skins package holding a neutral face (its catalog item, shape, two geometry nodes and
// their face container as records). The directors start the catalog and the face system;
// the face system answers the package's pairs and limits, prints its counters and builds
// the neutral face's geometry of both levels from the records, one vertex per triangle
// corner.
TEST_F(FaceInfoPackage, AFixtureGameFolderStartsTheFaceSystem) {
    static const bool linked = [] {
        KRGetCOMDirector()->AddDirector(GetNQCatalogCOMDirector());
        KRGetCOMDirector()->AddDirector(GetNQCharactersCOMDirector());
        return true;
    }();
    ASSERT_TRUE(linked);
    const auto [cheats, console] = AddProgramServices();
    CopyFixture("faceneutral_game.package", "Game1/Skins/", "Skins.package");
    mApp->Set(cNQPartCatalog::kSkinsDirectory, {Program("Game1/Skins/")});
    StartManager();
    StartSceneGraph();
    ASSERT_TRUE(GetNQCharacterCOMDirector()->OnStart(KRGetCOM()));
    ASSERT_TRUE(mFrameWork->StartServices(3));
    {
        cKRServiceRef<cINQFaceSystem> faces(cINQFaceSystem::kServiceID);
        ASSERT_TRUE(faces);
        std::vector<cKRString> pairs;
        faces->ListRegionPairs(pairs);
        ASSERT_EQ(pairs.size(), 2u);
        EXPECT_STREQ(pairs[0].CStr(), "nose,chin,noseUp,chinDown");
        float minimum = 0, maximum = 0;
        faces->GetBlendLimits(3, 1, "nose", "chin", &minimum, &maximum);
        EXPECT_EQ(minimum, -0.5f);
        EXPECT_EQ(maximum, 0.25f);

        // The face geometry is the component's own (the face code inside the module asks it).
        auto* system = static_cast<cNQFaceSystem*>(faces.Get());
        ASSERT_NE(system->GetNeutralFaceShape(3, 1), nullptr) << "the catalog's neutral face and its shape record";
        cNQFaceGeometry* geometry = system->GetFaceGeometry(3, 1, 0);
        ASSERT_NE(geometry, nullptr);
        ASSERT_EQ(geometry->groups.size(), 1u);
        // The fixture's square, its far corner raised, cut along the edge 1-2.
        const Vector3f square[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}};
        const float along[] = {0.0f, 0.25f, 0.5f, 0.75f};
        const uint16_t corners[] = {0, 1, 2, 2, 1, 3};
        ASSERT_EQ(geometry->groups[0].size(), std::size(corners));
        for (size_t i = 0; i < std::size(corners); ++i) {
            EXPECT_EQ(geometry->groups[0][i].position, square[corners[i]]) << i;
            EXPECT_EQ(geometry->groups[0][i].u, along[corners[i]]) << i;
        }
        cNQFaceGeometry* second = system->GetFaceGeometry(3, 1, 1);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(second->groups.size(), 1u);
        EXPECT_EQ(second->groups[0].size(), std::size(corners));

        ASSERT_TRUE(cheats->ExecuteCommand("dumpFaceSystemMemory"));
        const std::string expected = "Face System: " + std::to_string(faces->GetCurrentBytes()) +
                                     " current bytes, " + std::to_string(faces->GetPeakBytes()) + " peak bytes\n";
        EXPECT_EQ(console->written, expected);
        EXPECT_NE(faces->GetCurrentBytes(), 0u);
    }
    mFrameWork->StopServices(3);
}

}  // namespace
