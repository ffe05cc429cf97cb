/*
 * Exports characters into a package and checks what lands there. The fixtures set up a face system
 * over a small neutral grid, a cached skeleton, an adult builder and an open package segment; the
 * tests then call the builder's export, save, model building or ageing methods. Results are
 * checked by record key first, with keys made from model names, and then by loading the records
 * through the resource manager. Loading needs the record kinds registered, and a resource still in
 * the cache hides the record just written, so some tests remove it first.
 */
#include "catalogs/parts/NQPartItemFaceNeutral.h"
#include "catalogs/parts/NQPartItemFaceShape.h"
#include "characters/faces/NQFaceCodes.h"
#include "scenegraph/extensions/IDataListExtension.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/walks/SGDataListSearch.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "catalogs/parts/NQPartItemMeshOverlay.h"
#include "characters/faces/INQFaceResource.h"
#include "characters/faces/NQFaceResource.h"
#include "catalogs/parts/NQPartItemFactory.h"
#include "characters/builder/NQCharacterBuilder.h"
#include "characters/tests/FaceSystemFixture.h"
#include "characters/tests/FaceTestGrid.h"
#include "characters/tests/NullPartCatalog.h"
#include "catalogs/parts/NQPartItemSkin.h"
#include "catalogs/parts/NQPartOverride.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/definitions/MaterialDefinition.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/nodes/SGQueryAs.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/persist/KRSceneGraphSystem.h"
#include "scenegraph/persist/SGResourceNames.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// A named namespace: the check build compiles test files together in batches.
namespace characterexporttest {

constexpr uint32_t kExportGroup = 0x7f00e4a1;
constexpr uint32_t kSkinType = 0xebcf3e27;

// A catalog whose only items are neutral faces, found for every life stage and gender.
class cExportPartCatalog final : public cNullPartCatalog {
public:
    // Stage and gender are ignored. The pointers handed out are not counted for the caller; the
    // vectors below own the items, so they stay good only while the catalog keeps them.
    void FindFaceNeutrals(std::vector<cINQPartFaceNeutral*>& out, uint8_t, uint8_t, uint8_t) override {
        out.clear();
        for (auto& neutral : neutrals) out.push_back(neutral.Get());
    }
    // Overlays are matched on their family alone, and a null family finds none.
    void FindMeshOverlays(std::vector<cINQPartMeshOverlay*>& out, uint8_t, uint8_t, uint8_t, const cNQGUID*,
                          const cNQGUID*, const cNQGUID* family, uint16_t) override {
        out.clear();
        for (auto& item : overlays)
            if (family && *item->GetFamily() == *family) out.push_back(item.Get());
    }
    void FindFaceRegions(std::vector<cINQPartFaceRegion*>& out, uint8_t, uint8_t, uint8_t) override {
        out.clear();
        for (auto& region : regions) out.push_back(region.Get());
    }
    // Tests fill and clear these directly. The finders build their result anew on each call, so an
    // item pushed in the middle of a test shows up in the next search.
    std::vector<cKRAutoRef<cINQPartFaceNeutral>> neutrals;
    std::vector<cKRAutoRef<cINQPartMeshOverlay>> overlays;
    std::vector<cKRAutoRef<cINQPartFaceRegion>> regions;
    std::vector<cKRAutoRef<cINQPartFaceArchetype>> archetypes;
    void FindFaceArchetypes(std::vector<cINQPartFaceArchetype*>& out, uint8_t, uint8_t, uint8_t) override {
        out.clear();
        for (auto& archetype : archetypes) out.push_back(archetype.Get());
    }

private:
    // With a private destructor the catalog can't live on the stack or be deleted from outside; it
    // goes when its last reference is released.
    ~cExportPartCatalog() override = default;
};

// A face system over one neutral face, an adult skeleton in the manager's cache, the
// scene graph's and the part items' record writers, and an empty package to export into.
class CharacterExport : public FaceSystemFixture<cExportPartCatalog> {
protected:
    CharacterExport() : FaceSystemFixture(0x7f00e4a0, 0x300) {}
    void SetUp() override {
        CatalogServiceTest::SetUp();
        // The initialiser of a local static runs once, so the materials library is linked for the
        // first test of the process and later tests find it done.
        static const bool linked = [] {
            KRLinkMaterialsLibrary();
            return true;
        }();
        ASSERT_TRUE(linked);
        Folder("Out/");
        // A fatal assertion inside a helper only leaves that helper. The wrapper stops SetUp as
        // well, so that nothing below runs on a half-started face system.
        ASSERT_NO_FATAL_FAILURE(StartFaceSystem());
        ASSERT_NO_FATAL_FAILURE(RegisterRecordKinds());

        sFaceTestGrid grid;
        grid.n = 2;
        cKRAutoRef<cNQPartItemFaceNeutral> neutral(new cNQPartItemFaceNeutral);
        // A grid with n = 2 has 3 x 3 = 9 positions. The shape gets levels 0 and 1, which the
        // export saves under the names age3_0_gmnd and age3_0LOD1_gmnd.
        neutral->SetShapeKey(AddShape(grid.Build(), {0, 1}));
        catalog->neutrals.emplace_back(neutral.Get());

        builder = MakeItem<cNQCharacterBuilder>();
        builder->SetAge(0x08);
        builder->SetGender(0x01);
        builder->SetSpecies(0x01);
        builder->SetSkinColor(GUIDFromString("00000002-0000-0000-0000-000000000000"));
        // The skeleton is chosen after age, gender and species are set. An empty resource node is
        // then cached under the chosen key, so that loading the skeleton needs no package.
        builder->ChooseSkeleton();
        cKRAutoRef<cIKRUnknown> skeleton(cResourceNode::Create());
        Cache(skeleton, *builder->GetSkeletonKey());

        segment = cKRAutoRef<cKRDBSegmentPackedFile>(new cKRDBSegmentPackedFile);
        ASSERT_TRUE(segment->Init() && segment->SetPath(cKRString(Program("Out/export.package"))) &&
                    segment->Open(true, true));
    }
    // SetUp can stop before the segment exists, hence the check. The segment and the builder are
    // let go before the base class takes down the services they were used with.
    void TearDown() override {
        if (segment) {
            segment->Close();
            segment->Shutdown();
        }
        segment.Reset();
        builder.Reset();
        FaceSystemFixture::TearDown();
    }
    // The scene graph's and the part items' record kinds, registered with the manager
    // (which starts after the scene graph here).
    void RegisterRecordKinds() {
        cKRAutoRef<cKRSceneGraphResourceFactory> graphs(cKRSceneGraphResourceFactory::Get());
        // The auto reference holds its own count, so the one that came with Get is given back
        // here.
        graphs->Release();
        for (uint32_t type : cKRSceneGraphSystem::kResourceTypes) graphs->RegisterType(type);
        cKRAutoRef<cIKRUnknown> made(cNQPartItemFactory::Create());
        cKRAutoRef<cIKRPersistResourceFactory> parts;
        ASSERT_TRUE(made->QueryInterface(cIKRPersistResourceFactory::kIID, parts.ReceiveVoid()));
        // One factory object serves all part item types; it is registered once for each of them.
        for (uint32_t type : cNQPartItemFactory::Types())
            ASSERT_TRUE(mManager->GetBase()->RegisterFactory(cNQPartItemFactory::kCLSID, type, parts));
    }
    static cKRResKey KeyOfName(const char* name) {
        cKRString formatted;
        // The group is put into the name first, because the second call gets no group of its own
        // and can only take it from the formatted name.
        SGResourceKeyToName(&formatted, name, kExportGroup, nullptr);
        cKRResKey key;
        SGResourceNameToKey(&key, formatted.CStr(), 0, nullptr);
        return key;
    }
    // A set, so that tests can ask for single keys by count. It shows the segment as it is at the
    // time of the call and has to be fetched again after an export.
    std::set<cKRResKey> SegmentKeys() {
        cKRResKeyList keys;
        segment->GetRecordKeys(&keys, nullptr);
        return std::set<cKRResKey>(keys.begin(), keys.end());
    }

    // What `packtool list` prints for the package ("" when it could not run). The path is
    // the test's own temporary folder, quoted for the shell.
    static std::string PacktoolListing(const std::string& package) {
        const std::string command = std::string("'") + KR_PACKTOOL_PATH + "' list '" + package + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return {};
        std::string out;
        // Output longer than the buffer is gathered over several reads, until a read gives
        // nothing. A non-zero exit status discards the text even if the tool printed some, so
        // callers see an empty string for a failed run.
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        return pclose(pipe) == 0 ? out : std::string();
    }

    cKRAutoRef<cNQCharacterBuilder> builder;
    cKRAutoRef<cKRDBSegmentPackedFile> segment;
};

TEST_F(CharacterExport, AnAdultExportsTheAdultAndElderModelsWithABodySkinEach) {
    // The first flag asks for the temporary archetype, the second for the character's own stage
    // alone. The last argument is the instance for a face record, which the face tests below set
    // to 5.
    ASSERT_TRUE(builder->ExportStageSkins(segment.Get(), kExportGroup, false, false, nullptr, nullptr, 0));
    const std::set<cKRResKey> keys = SegmentKeys();
    // The number after "age" is the bit position of the stage: 0x08 is 1 << 3, so the adult is
    // age3, and 0x10 gives the elder's age4.
    for (const char* name : {"age3_0_cres", "age3_00_shpe", "age3_0_gmnd", "age3_0LOD1_gmnd", "age4_0_cres",
                             "age4_00_shpe", "age4_0_gmnd"})
        EXPECT_TRUE(keys.count(KeyOfName(name))) << name;
    // Skins are numbered from instance 2 in the order they are made: the adult's is 2 and the
    // elder's is 3. There is no instance 4, so each stage made one skin.
    EXPECT_TRUE(keys.count(cKRResKey{kSkinType, kExportGroup, 2, 0}));
    EXPECT_TRUE(keys.count(cKRResKey{kSkinType, kExportGroup, 3, 0}));
    EXPECT_FALSE(keys.count(cKRResKey{kSkinType, kExportGroup, 4, 0}));
    // The description is back at its own stage.
    EXPECT_EQ(builder->GetAge(), 0x08);
    // The segment is closed before another process reads the file. The keys were collected
    // earlier, while it was still open.
    ASSERT_TRUE(segment->Close());
    // The project's packtool reads the export as any package and lists every record.
    const std::string listing = PacktoolListing(Host("Out/export.package"));
    // The space after the number is part of the search, so that a count of 9 is not found in
    // "records: 90".
    EXPECT_NE(listing.find("records: " + std::to_string(keys.size()) + " "), std::string::npos) << listing;
    for (const char* skinRow : {"ebcf3e27 7f00e4a1 00000002 00000000", "ebcf3e27 7f00e4a1 00000003 00000000"})
        EXPECT_NE(listing.find(skinRow), std::string::npos) << skinRow << "\n" << listing;

    // A new resource manager, knowing nothing of the export, loads the package: each skin
    // wears its stage's model.
    StopManager();
    StartManager();
    // The new manager starts without factories. The kinds have to be registered again before it
    // can turn the package's records into skins and models.
    ASSERT_NO_FATAL_FAILURE(RegisterRecordKinds());
    ASSERT_TRUE(mManager->AddPackageFile(cKRString(Program("Out/export.package"))));
    const struct {
        uint32_t instance;
        uint8_t age;
        const char* model;
    } skins[] = {{2, 0x08, "age3_0_cres"}, {3, 0x10, "age4_0_cres"}};
    for (const auto& expected : skins) {
        cKRAutoRef<cINQPartSkin> skin;
        ASSERT_TRUE(mManager->GetResource(cKRResKey{kSkinType, kExportGroup, expected.instance, 0}, cINQPartSkin::kIID,
                                          skin.ReceiveVoid(), 0, 0))
            << expected.instance;
        EXPECT_EQ(skin->GetPartItem()->GetAge(), expected.age);
        EXPECT_EQ(skin->GetOutfit(), 2);
        EXPECT_EQ(skin->GetResourceKey(), KeyOfName(expected.model));
        cKRAutoRef<cIKRUnknown> model;
        EXPECT_TRUE(mManager->GetResource(skin->GetResourceKey(), cIKRUnknown::kIID, model.ReceiveVoid(), 0, 0))
            << expected.model;
    }
}

TEST_F(CharacterExport, TheSingleStageFlagExportsOnlyTheOwnStage) {
    // The second flag keeps the export to stage 3, so the elder's model and the skin with instance
    // 3 must be absent.
    ASSERT_TRUE(builder->ExportStageSkins(segment.Get(), kExportGroup, false, true, nullptr, nullptr, 0));
    const std::set<cKRResKey> keys = SegmentKeys();
    EXPECT_TRUE(keys.count(KeyOfName("age3_0_cres")));
    EXPECT_FALSE(keys.count(KeyOfName("age4_0_cres")));
    EXPECT_TRUE(keys.count(cKRResKey{kSkinType, kExportGroup, 2, 0}));
    EXPECT_FALSE(keys.count(cKRResKey{kSkinType, kExportGroup, 3, 0}));
}

TEST_F(CharacterExport, TheFaceRecordIsWrittenOverTheOldOneAndAFailedSaveKeepsIt) {
    const cKRResKey faceKey{0xcccef852, kExportGroup, 5, 0};
    const uint8_t old[] = {9, 9, 9, 9};
    // An easily recognised old record goes in first. It is flushed so that it survives the closing
    // and reopening below.
    ASSERT_TRUE(segment->WriteRecord(faceKey, old, sizeof old));
    ASSERT_TRUE(segment->Flush());
    auto recordBytes = [&] {
        uint32_t size = 0;
        // The first read passes no buffer and only learns the size, the second fetches the bytes.
        // A missing or empty record, with a total of 0 or less, gives an empty vector.
        const int32_t total = segment->ReadRecord(faceKey, nullptr, size);
        std::vector<uint8_t> bytes(total > 0 ? uint32_t(total) : 0);
        size = uint32_t(bytes.size());
        if (size) segment->ReadRecord(faceKey, bytes.data(), size);
        return bytes;
    };
    // A package opened for reading only takes no record: the export fails, the old face stays.
    ASSERT_TRUE(segment->Close());
    // The second argument of Open is the right to write. Without it the export has to return
    // false, leave no model behind and still put the builder back to its own age.
    ASSERT_TRUE(segment->Open(true, false));
    EXPECT_FALSE(builder->ExportStageSkins(segment.Get(), kExportGroup, false, true, nullptr, nullptr, 5));
    EXPECT_EQ(recordBytes(), std::vector<uint8_t>(std::begin(old), std::end(old)));
    EXPECT_FALSE(SegmentKeys().count(KeyOfName("age3_0_cres")));
    EXPECT_EQ(builder->GetAge(), 0x08);

    ASSERT_TRUE(segment->Close());
    ASSERT_TRUE(segment->Open(true, true));
    ASSERT_TRUE(builder->ExportStageSkins(segment.Get(), kExportGroup, false, true, nullptr, nullptr, 5));
    EXPECT_NE(recordBytes(), std::vector<uint8_t>(std::begin(old), std::end(old)));
    // The face is dropped from the cache before the package is added, so GetResource has to load
    // the record just written and can't return an object left over from the export.
    mManager->GetBase()->RemoveResource(faceKey);
    ASSERT_TRUE(mManager->AddPackageFile(cKRString(Program("Out/export.package"))));
    cKRAutoRef<cINQFaceResource> face;
    ASSERT_TRUE(mManager->GetResource(faceKey, cINQFaceResource::kIID, face.ReceiveVoid(), 0, 0));
    EXPECT_FALSE(face->GetIds().empty());
}

TEST_F(CharacterExport, SavedModelsAreNamedByListIndexShapeIndexAndLevel) {
    // Two models, the second showing two shapes of two levels each.
    std::vector<cKRAutoRef<cICompositionTreeNode>> models;
    // The loop value is the number of shapes. Each model is a resource node with one shape
    // reference node below it, and that node holds all shapes of the model.
    for (uint32_t shapes : {1u, 2u}) {
        cKRAutoRef<cIKRUnknown> made(cResourceNode::Create());
        cKRAutoRef<cICompositionTreeNode> model = SGQueryAs<cICompositionTreeNode>(made.Get());
        cKRAutoRef<cICompositionTreeNode> holder;
        ASSERT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, holder.Receive()));
        ASSERT_TRUE(model->AddChild(holder));
        for (uint32_t i = 0; i < shapes; ++i) {
            sFaceTestGrid grid;
            grid.n = 1;
            cIShape* shape = nullptr;
            // Levels 0 and 2 are used with no level 1, so the names must carry the level's own
            // number and not its place in the list.
            AddShape(grid.Build(), {0, 2}, &shape);
            SGQueryAs<cIShapeRefNode>(holder.Get())->AddShape(shape);
        }
        models.push_back(model);
    }
    ASSERT_TRUE(builder->SaveModels(models, segment.Get(), "age9", kExportGroup));
    const std::set<cKRResKey> keys = SegmentKeys();
    // The first number is the model's place in the list. A shape record adds the shape's index
    // directly, so model 1 has age9_10_shpe and age9_11_shpe. A mesh record leaves out shape 0 and
    // level 0: shape 1 of model 1 at level 2 is age9_1_1LOD2_gmnd, while shape 0 at level 0 is
    // just age9_1_gmnd.
    for (const char* name : {"age9_0_cres", "age9_00_shpe", "age9_0_gmnd", "age9_0LOD2_gmnd", "age9_1_cres",
                             "age9_10_shpe", "age9_11_shpe", "age9_1_gmnd", "age9_1LOD2_gmnd", "age9_1_1_gmnd",
                             "age9_1_1LOD2_gmnd"})
        EXPECT_TRUE(keys.count(KeyOfName(name))) << name;
    // Without a segment or a name nothing is saved.
    EXPECT_FALSE(builder->SaveModels(models, nullptr, "age9", kExportGroup));
    EXPECT_FALSE(builder->SaveModels(models, segment.Get(), nullptr, kExportGroup));
}

// A 3 x 2 patch of vertices lying on the neutral face, each held by its mask.
cKRAutoRef<cIGeometryDataContainer> ExportOverlayMesh(bool mask) {
    std::vector<Vector3f> positions;
    std::vector<uint32_t> colours;
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t i = 0; i < 3; ++i) {
            // Vertices are laid out row by row, so vertex (i, j) has index 3j + i. They span x
            // from 0 to 1 and y from 0 to 0.5.
            positions.push_back(Vector3f{float(i) * 0.5f, float(j) * 0.5f, 0.0f});
            colours.push_back(0xFFFFFFFFu);
        }
    // Four triangles cover the two squares of the patch. The colours are passed only for the mask,
    // one for each position; the visible mesh gets an empty list.
    return FaceTestOverlayMesh(positions, {0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5},
                               mask ? colours : std::vector<uint32_t>());
}

TEST_F(CharacterExport, AFittedMeshOverlayGetsAModelAndASkinOfItsCategory) {
    const cNQGUID family{{0x0be4d000, 0x1, 0x2, 0x3}};
    cKRAutoRef<cNQPartItemMeshOverlay> beard(new cNQPartItemMeshOverlay);
    beard->SetFamily(family);
    beard->SetCategory(0x20);
    // The overlay and its mask are two shapes with the same vertices in the same order. Only the
    // mask's mesh has colours.
    beard->SetShapeKey(AddShape(ExportOverlayMesh(false), {0}));
    beard->SetMaskShapeKey(AddShape(ExportOverlayMesh(true), {0}));
    catalog->overlays.emplace_back(beard.Get());
    cKRString text;
    GUIDToString(family, text);
    // The face system knows an overlay by the text of its family. The catalog above returns the
    // item only for that family, so text and item must come from the same id.
    faces->SetOverlayEntry(text.CStr(), true);
    ASSERT_TRUE(builder->ExportStageSkins(segment.Get(), kExportGroup, false, true, nullptr, nullptr, 0));
    // The face is model 0 and the overlay model 1 of the same stage, hence age3_1_cres and its
    // first shape, age3_10_shpe.
    const std::set<cKRResKey> keys = SegmentKeys();
    EXPECT_TRUE(keys.count(KeyOfName("age3_0_cres")));
    EXPECT_TRUE(keys.count(KeyOfName("age3_1_cres")));
    EXPECT_TRUE(keys.count(KeyOfName("age3_10_shpe")));
    // The open segment is given to the manager so that the skin can be loaded from it. Its
    // instance is 3 because the face's skin took 2; in the two-stage test the same number belongs
    // to the elder.
    ASSERT_TRUE(mManager->GetBase()->AddSegment(segment.Get()));
    cKRAutoRef<cINQPartSkin> skin;
    ASSERT_TRUE(mManager->GetResource(cKRResKey{kSkinType, kExportGroup, 3, 0}, cINQPartSkin::kIID,
                                      skin.ReceiveVoid(), 0, 0));
    EXPECT_EQ(skin->GetCategory(), 0x20);
    EXPECT_EQ(skin->GetResourceKey(), KeyOfName("age3_1_cres"));
}

TEST_F(CharacterExport, TheFaceModelsMouthGripFollowsTheFaceSkeletonsBone) {
    // The whole face is the mouth region; the face skeleton places the mouth grip.
    sFaceTestGrid grid;
    grid.n = 2;
    // Full alpha at each vertex makes the whole grid part of the region, so the lift further down
    // moves all of the mouth.
    grid.alpha = [](uint32_t, uint32_t) { return uint8_t(255); };
    cKRAutoRef<cNQPartItemFaceRegion> mouth(new cNQPartItemFaceRegion);
    mouth->SetName("mouth");
    mouth->SetShapeKey(AddShape(grid.Build(), {0, 1}));
    catalog->regions.emplace_back(mouth.Get());
    // Used for both skeletons, which therefore have a node of the same name; the builder has to
    // match them by it. An assertion that fails in here leaves only the lambda.
    auto grip = [](cICompositionTreeNode* parent, const Vector3f& at, const Quaternionf& turn) {
        cKRAutoRef<cICompositionTreeNode> node;
        ASSERT_TRUE(KRCreateInstance(cTransformNode::kCLSID, node.Receive()));
        node->SetName("mouth_grip");
        cKRAutoRef<cITransformNode> transform = SGQueryAs<cITransformNode>(node.Get());
        transform->SetTranslation(at);
        transform->SetRotation(turn);
        ASSERT_TRUE(parent->AddChild(node));
    };
    const Vector3f bonePosition{1, 2, 3};
    // The order is x, y, z, w. The length is 1, since 0.36 + 0.64 = 1, and the turn differs from
    // the model grip's, so the test can tell which of the two was recorded.
    const Quaternionf boneRotation{0, 0, 0.6f, 0.8f};
    cKRAutoRef<cIKRUnknown> faceSkeleton(cResourceNode::Create());
    grip(SGQueryAs<cICompositionTreeNode>(faceSkeleton.Get()), bonePosition, boneRotation);
    cKRResKey faceSkeletonKey;
    // The face skeleton is found by its name for stage 3 and gender 1. It is cached under the key
    // made from that name before any model is built.
    SGResourceNameToKey(&faceSkeletonKey, NQFaceSkeletonName(3, 1), cResourceNode::kCLSID, nullptr);
    Cache(faceSkeleton, faceSkeletonKey);
    cKRAutoRef<cICompositionTreeNode> skeleton;
    ASSERT_TRUE(mManager->GetResource(*builder->GetSkeletonKey(), cICompositionTreeNode::kIID, skeleton.ReceiveVoid(), 0, 0));
    // The model's grip is turned a quarter about x.
    const float half = std::sqrt(0.5f);
    grip(skeleton, Vector3f{0, 0, 1}, Quaternionf{half, 0, 0, half});

    // Unsculpted, the grip sits where the face skeleton's bone is.
    std::vector<cKRAutoRef<cICompositionTreeNode>> models;
    // The stage is given as its number, 3, and not as the age bit 0x08. The grip must already be
    // on the skeleton, since the model built here is expected to have it.
    builder->BuildStageModels(3, 1, models);
    ASSERT_EQ(models.size(), 1u);
    cIDataListExtension* plain =
        FindDataListExtension(FindNodeByName("mouth_grip", models[0], 14), "bone_adjust", nullptr);
    ASSERT_NE(plain, nullptr);
    // The expected place is the face skeleton's (1, 2, 3) and not the (0, 0, 1) of the model's own
    // grip.
    Vector3f unmoved{};
    ASSERT_TRUE(plain->GetVector3f("bone_adjust_translation", &unmoved));
    EXPECT_NEAR(unmoved.x, 1.0f, 1e-5f);
    EXPECT_NEAR(unmoved.y, 2.0f, 1e-5f);
    EXPECT_NEAR(unmoved.z, 3.0f, 1e-5f);

    // An archetype lifts the whole face by 0.5: the lift, seen from the turned grip, is
    // added to the bone's place.
    sFaceTestGrid lifted;
    lifted.n = 2;
    lifted.height = [](uint32_t, uint32_t) { return 0.5f; };
    cKRAutoRef<cNQPartItemFaceArchetype> archetype(new cNQPartItemFaceArchetype);
    const cNQGUID family{{0x0be4d000, 0x5, 0x6, 0x7}};
    archetype->SetFamily(family);
    archetype->SetShapeKey(AddShape(lifted.Build(), {0, 1}));
    catalog->archetypes.emplace_back(archetype.Get());
    cKRString familyText;
    GUIDToString(family, familyText);
    faces->AddCustomFaceEntry(familyText.CStr(), 1.0f);
    // The new entry was made after the face had been used for the first models, so the face is
    // rebuilt before the models are built again.
    faces->RebuildFace(3, 1, false);
    models.clear();
    builder->BuildStageModels(3, 1, models);
    ASSERT_EQ(models.size(), 1u);
    cITransformNode* node = FindNodeByName("mouth_grip", models[0], 14);
    ASSERT_NE(node, nullptr);
    cIDataListExtension* record = FindDataListExtension(node, "bone_adjust", nullptr);
    ASSERT_NE(record, nullptr);
    cKRString tag;
    ASSERT_TRUE(record->GetString("bone_adjust_bone_tag", &tag));
    EXPECT_STREQ(tag.CStr(), "mouth_grip");
    Vector3f translation{};
    Quaternionf rotation{};
    ASSERT_TRUE(record->GetVector3f("bone_adjust_translation", &translation));
    ASSERT_TRUE(record->GetQuaternionf("bone_adjust_rotation", &rotation));
    // (0, 0, 0.5) turned back a quarter about x is (0, 0.5, 0).
    EXPECT_NEAR(translation.x, 1.0f, 1e-4f);
    // The bone's y of 2 plus the 0.5 of the turned lift gives 2.5; x and z stay 1 and 3. Without
    // turning the lift back, z would be 3.5 instead. The rotation checked below is the face
    // skeleton's own, which the lift does not change.
    EXPECT_NEAR(translation.y, 2.5f, 1e-4f);
    EXPECT_NEAR(translation.z, 3.0f, 1e-4f);
    EXPECT_NEAR(rotation.z, 0.6f, 1e-5f);
    EXPECT_NEAR(rotation.w, 0.8f, 1e-5f);
    // The skeleton itself is left as it was.
    EXPECT_EQ(FindDataListExtension(FindNodeByName("mouth_grip", skeleton, 14), "bone_adjust", nullptr), nullptr);
}

// One export of a face being edited or not, with or without the temporary archetype.
struct sArchetypeExportCase {
    const char* name;
    // Passed as the first flag of ExportStageSkins.
    bool temporaryArchetype;
    // Whether an archetype entry is set on the face system before the export.
    bool edited;
    // The height of every position of the exported face record and of the saved face model.
    float height;
};

// GoogleTest calls this for the parameter, so a failure shows the name of the case and not the
// bytes of the struct.
void PrintTo(const sArchetypeExportCase& c, std::ostream* out) { *out << c.name; }

// The package holds the character's archetype face (the face resource of instance 1): the
// neutral grid lifted by 0.5, as the face system exports it. The face being edited is
// lifted by 0.25.
class CharacterExportArchetype : public CharacterExport,
                                 public ::testing::WithParamInterface<sArchetypeExportCase> {
protected:
    static constexpr uint32_t kFaceType = 0xcccef852;
    static constexpr uint32_t kFaceInstance = 5;

    void SetUp() override {
        CharacterExport::SetUp();
        cKRAutoRef<cIKRUnknown> made(cNQFaceResource::Create());
        cKRAutoRef<cINQFaceResource> archetype = SGQueryAs<cINQFaceResource>(made.Get());
        // The archetype face is made by the face system itself: with a single entry at full
        // weight, the exported face is the neutral grid lifted by 0.5.
        faces->AddCustomFaceEntry(AddArchetype(1, 0.5f).c_str(), 1.0f);
        faces->ExportFace(archetype);
        // The entry and its catalog item are removed once the face is exported. From here on a
        // height of 0.5 can come only from the cached face resource.
        faces->ClearFace();
        catalog->archetypes.clear();
        Cache(archetype, cKRResKey{kFaceType, kExportGroup, 1, 0});
        // Only the item is added here. Its family text is kept for the test, which sets the entry
        // in the cases that edit the face.
        edit = AddArchetype(2, 0.25f);
    }
    // A catalog archetype of the family: the neutral grid lifted by height. Its family text.
    std::string AddArchetype(uint32_t family, float height) {
        sFaceTestGrid lifted;
        lifted.n = 2;
        lifted.height = [height](uint32_t, uint32_t) { return height; };
        cKRAutoRef<cNQPartItemFaceArchetype> item(new cNQPartItemFaceArchetype);
        // The family number becomes the second word of the id, so the archetypes made with 1 and 2
        // are found apart.
        const cNQGUID guid{{0x0be4d000, family, 0, 0}};
        item->SetFamily(guid);
        item->SetShapeKey(AddShape(lifted.Build(), {0, 1}));
        catalog->archetypes.emplace_back(item.Get());
        cKRString text;
        GUIDToString(guid, text);
        return text.CStr();
    }
    // Every position (entry 2k of each id) of the face at the height.
    static void ExpectFaceHeight(cINQFaceResource* face, float height) {
        // A face without ids, or an id without vectors, would pass the loops unchecked, so both
        // are ruled out first. A failed assertion ends this helper, not the test that called it.
        ASSERT_FALSE(face->GetIds().empty());
        for (uint32_t id : face->GetIds()) {
            const cINQFaceResource::tVectors* vectors = face->Find(id);
            ASSERT_NE(vectors, nullptr);
            ASSERT_FALSE(vectors->empty()) << std::hex << id;
            // The entries come in pairs with the position first, so the step of 2 skips what lies
            // between the positions.
            for (size_t k = 0; k < vectors->size(); k += 2)
                EXPECT_NEAR((*vectors)[k].z, height, 1e-5f) << std::hex << id << std::dec << " position " << k / 2;
        }
    }

    std::string edit;
};

TEST_P(CharacterExportArchetype, TheTemporaryArchetypeSculptsTheExportFromAClearedFace) {
    const sArchetypeExportCase& c = GetParam();
    // The edit is made before the export, so the last case can show that the temporary archetype
    // replaces it.
    if (c.edited) faces->AddCustomFaceEntry(edit.c_str(), 1.0f);
    ASSERT_TRUE(builder->ExportStageSkins(segment.Get(), kExportGroup, c.temporaryArchetype, true, nullptr, nullptr,
                                          kFaceInstance));
    // The manager gets the segment only after the export, when the records it is asked for below
    // are there.
    ASSERT_TRUE(mManager->GetBase()->AddSegment(segment.Get()));
    cKRAutoRef<cINQFaceResource> record;
    ASSERT_TRUE(mManager->GetResource(cKRResKey{kFaceType, kExportGroup, kFaceInstance, 0}, cINQFaceResource::kIID,
                                      record.ReceiveVoid(), 0, 0));
    ExpectFaceHeight(record, c.height);
    // The face model saved for the stage shows the same face.
    cKRAutoRef<cIGeometryNode> level;
    ASSERT_TRUE(mManager->GetResource(KeyOfName("age3_0_gmnd"), cIGeometryNode::kIID, level.ReceiveVoid(), 0, 0));
    cKRAutoRef<cIGeometryDataContainer> mesh;
    ASSERT_TRUE(level->GetGeometryDataContainer(mesh.Receive()));
    // The nine values are the 3 x 3 grid of level 0. The count is checked because an empty mesh
    // would pass the height check.
    const std::vector<Vector3f> positions = FaceTestVectorValues(mesh, 0);
    ASSERT_EQ(positions.size(), 9u);
    for (const Vector3f& position : positions) EXPECT_NEAR(position.z, c.height, 1e-5f);
    // The export leaves the face system where it started: the next face is made from the
    // neutral face, and the archetype (lent for the export alone) pulls it nowhere.
    faces->ClearFace();
    // "tempArch" is the name the archetype has during the export. If it were still known, this
    // entry would lift the face to 0.5; the expected height is 0.
    faces->AddCustomFaceEntry("tempArch", 1.0f);
    cKRAutoRef<cIKRUnknown> made(cNQFaceResource::Create());
    cKRAutoRef<cINQFaceResource> after = SGQueryAs<cINQFaceResource>(made.Get());
    faces->ExportFace(after);
    ExpectFaceHeight(after, 0.0f);
}

// With the archetype and an edit together the height is 0.5 and not 0.25 + 0.5 = 0.75, because the
// export starts from a cleared face. The case names become part of the test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CharacterExportArchetype,
                         ::testing::Values(sArchetypeExportCase{"Plain", false, false, 0.0f},
                                           sArchetypeExportCase{"Edited", false, true, 0.25f},
                                           sArchetypeExportCase{"Archetype", true, false, 0.5f},
                                           sArchetypeExportCase{"ArchetypeOverAnEdit", true, true, 0.5f}),
                         [](const ::testing::TestParamInfo<sArchetypeExportCase>& each) { return each.param.name; });

// A description in a package that also holds its body skins of other life stages, their
// models and the teen face material's record.
class CharacterYoungAdult : public CharacterExport {
protected:
    static constexpr uint32_t kMeshType = 0xe519c933;
    static constexpr uint32_t kMaterialType = 0x49596978;

    void SetUp() override {
        CharacterExport::SetUp();
        // The description gets a key in the export group and a record under the same key, so that
        // it belongs to this package as the skins do.
        builder->SetKey(cKRResKey{cNQCharacterBuilder::kCLSID, kExportGroup, 0x77, 0});
        Put(cKRResKey{cNQCharacterBuilder::kCLSID, kExportGroup, 0x77, 0});
        cKRAutoRef<cMaterialDefinition> definition(new cMaterialDefinition);
        auto* material = static_cast<cIMaterialDefinition*>(definition.Get());
        material->SetName("teenface");
        material->SetMaterialType("ZumSkin");
        GetSGMaterialManager()->RegisterDefinition(material, 2);
        // The material is both a resource in the manager and, through Put, a record of the
        // package. The ageing test expects the override to point at this key.
        ASSERT_TRUE(mManager->GetBase()->AddResourceWithKey(faceKey, definition->GetPersistResource()));
        Put(faceKey);
    }
    // The manager learns the package's groups when it is added: after its records.
    void AddPackage() {
        // Tests call this after their last PutSkin.
        ASSERT_TRUE(segment->Flush());
        ASSERT_TRUE(mManager->GetBase()->AddSegment(segment.Get()));
    }
    // A record of the package (its bytes do not matter: loads come from the cache).
    void Put(const cKRResKey& key) {
        const uint8_t bytes[] = {1, 2, 3};
        ASSERT_TRUE(segment->WriteRecord(key, bytes, sizeof bytes));
    }
    // A body skin of the package whose model binds the face material (none: no face).
    cNQPartItemSkin* PutSkin(uint32_t instance, uint8_t age, uint8_t gender, const char* face) {
        const cKRResKey meshKey{kMeshType, kExportGroup, instance, 0};
        cKRAutoRef<cIKRUnknown> model(cResourceNode::Create());
        cKRAutoRef<cICompositionTreeNode> node = SGQueryAs<cICompositionTreeNode>(model.Get());
        cKRAutoRef<cICompositionTreeNode> holder;
        EXPECT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, holder.Receive()));
        EXPECT_TRUE(node->AddChild(holder));
        cKRAutoRef<cIShape> shape;
        EXPECT_TRUE(KRCreateInstance(cShape::kCLSID, shape.Receive()));
        // "face" is the name of the subset that wears the material, and the override is expected
        // on the same subset. With a null name the shape is still added, only without a binding.
        if (face) shape->SetMaterialBinding(face, "face");
        SGQueryAs<cIShapeRefNode>(holder.Get())->AddShape(shape);
        Cache(model, meshKey);
        cKRAutoRef<cNQPartItemSkin> skin(new cNQPartItemSkin);
        skin->SetAge(age);
        skin->SetGender(gender);
        skin->SetOutfit(2);
        skin->SetResourceKey(meshKey);
        const cKRResKey key{kSkinType, kExportGroup, instance, 0};
        // The skin has several interfaces, and the cast says which of them goes into the cache.
        // The record written next makes the package list the key, while the object itself comes
        // from the cache.
        Cache(static_cast<cINQPartItem*>(skin.Get()), key);
        Put(key);
        return skin.Get();
    }

    const cKRResKey faceKey{kMaterialType, kExportGroup, 0x500, 0};
};

TEST_F(CharacterYoungAdult, AgeingToYoungAdultCopiesTheAdultSkinsTheFirstWearingTheTeenFace) {
    PutSkin(0x50, 0x08, 0x01, nullptr);       // an adult body without a face
    PutSkin(0x51, 0x04, 0x01, "teenface");    // the teen's face material
    PutSkin(0x52, 0x08, 0x01, "adultface");   // the face carrier
    PutSkin(0x53, 0x08, 0x02, "adultface");   // the other gender
    AddPackage();
    cKRAutoRef<cNQCharacterBuilder> target = MakeItem<cNQCharacterBuilder>();
    // 0x40 is the age to reach. The target starts as an empty description, so the lists found on
    // it afterwards come from this call.
    ASSERT_TRUE(builder->AgeCharacter(0x40, target.Get(), false));
    // The copies are numbered from 2 like exported skins. The one with the face comes first,
    // although its source 0x52 has a higher instance than the faceless 0x50.
    const cKRResKey carrier{kSkinType, kExportGroup, 2, 0}, other{kSkinType, kExportGroup, 3, 0};
    // The naked category's body is the catalog's default part (none here).
    EXPECT_EQ(target->FindPartList(0x02, 0x80), nullptr);
    for (uint32_t category : {0x01u, 0x20u, 0x400u}) {
        ASSERT_NE(target->FindPartList(0x02, category), nullptr) << category;
        EXPECT_EQ(*target->FindPartList(0x02, category), (std::vector<cKRResKey>{carrier, other})) << category;
    }
    // Four skins went in and only two copies come out: the teen's skin 0x51 and the other gender's
    // 0x53 are not copied.
    EXPECT_FALSE(segment->HasRecord(cKRResKey{kSkinType, kExportGroup, 4, 0}));
    const struct {
        cKRResKey key;
        uint32_t model;
        bool teenFace;
    } made[] = {{carrier, 0x52, true}, {other, 0x50, false}};
    for (const auto& expected : made) {
        // The cached copy is dropped, so the checks below see what was written to the package.
        mManager->GetBase()->RemoveResource(expected.key);
        cKRAutoRef<cINQPartSkin> skin;
        ASSERT_TRUE(mManager->GetResource(expected.key, cINQPartSkin::kIID, skin.ReceiveVoid(), 0, 0));
        EXPECT_EQ(skin->GetPartItem()->GetAge(), 0x40);
        // A copy keeps the model of the adult skin it was made from; only the age changes to 0x40.
        EXPECT_EQ(skin->GetResourceKey(), (cKRResKey{kMeshType, kExportGroup, expected.model, 0}));
        tNQPartOverrides overrides;
        skin->GetOverrides(overrides);
        // The carrier has a single override, which puts the teen's material on the face subset of
        // the adult model. The faceless body gets none.
        ASSERT_EQ(overrides.size(), expected.teenFace ? 1u : 0u);
        if (expected.teenFace) {
            EXPECT_STREQ(overrides[0]->GetSubset(), "face");
            EXPECT_EQ(overrides[0]->GetResourceKey(), faceKey);
        }
    }
}

}  // namespace characterexporttest
