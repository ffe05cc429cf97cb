/*
 * Checks the animation scene and cinematic scene resources in memory, as saved bytes and through
 * the resource manager. The two fixture functions build scenes with known contents, and
 * SceneRecord has a script encode a record of a chosen version. Comparing the two pins the written
 * format, while reading the older versions shows what a field becomes when its record lacks it.
 * The fixtures, the version tables and the script's contents therefore have to change together.
 */
#include "animation/tests/AnimResourceSupport.h"

namespace animtest {
namespace {

class SceneResourceTest : public AnimRecordFixture {};

// Runs the script for a record named x and turns its hex output into bytes. A non-null bad adds
// one more argument, so count is passed as bad=count.
Bytes SceneRecord(const char* kind, int version, const char* bad = nullptr) {
    std::vector<std::string> arguments{kind, "x", std::to_string(version)};
    if (bad) arguments.push_back(std::string("bad=") + bad);
    return FromHex(RunTestScript("sgrecord.py", arguments));
}

// The entry at tick 50 goes in before the one at 10, so the byte comparison also depends on the
// scene sorting them: a_idle ends up at index 0 and a_wave at index 1. a_idle carries the parent,
// bone and other names, while a_wave passes null for them.
cKRAutoRef<cAnimScene> SceneFixture() {
    cKRAutoRef<cIAnimScene> scene = Make<cIAnimScene>(cAnimScene::Create);
    scene->AddEntry(50.0f, "a_wave", "obj2", nullptr, nullptr, nullptr);
    scene->AddEntry(10.0f, "a_idle", "obj1", "par", "bone", "other");
    scene->SetSceneString("scene");
    return cKRAutoRef<cAnimScene>(static_cast<cAnimScene*>(scene.Get()));
}

// Bob has his optional texts filled and Ann has hers null, so a save covers both forms. The scene
// values 7 and 3 differ from a new scene's 0 and 1, which makes a value that was not read back
// visible.
cKRAutoRef<cCinematicScene> CinematicFixture() {
    cKRAutoRef<cICinematicScene> scene = Make<cICinematicScene>(cCinematicScene::Create);
    scene->SetSceneString("cine");
    scene->AddActor("Bob", "bob_sg", 5, true, true, false, "model", "anims");
    scene->AddActor("Ann", nullptr, 0, false, false, true, nullptr, nullptr);
    scene->SetSceneValueB(7);
    scene->SetSceneValueA(3);
    return cKRAutoRef<cCinematicScene>(static_cast<cCinematicScene*>(scene.Get()));
}

// An entry is inserted by its tick, and one with an equal tick goes behind those already there:
// 50, 10, 50 come out as early, first, second.
TEST(AnimScene, EntriesKeepTickOrderAndTicksBecomeRelative) {
    cKRAutoRef<cIAnimScene> scene = Make<cIAnimScene>(cAnimScene::Create);
    // An empty scene has no first tick to subtract, so this call must leave it alone.
    scene->MakeTicksRelative();
    scene->AddEntry(50.0f, "first", "", "", "", "");
    scene->AddEntry(10.0f, "early", "", "", "", "");
    scene->AddEntry(50.0f, "second", "", "", "", "");
    ASSERT_EQ(scene->GetEntryCount(), 3);
    EXPECT_STREQ(scene->GetAnimName(0), "early");
    EXPECT_STREQ(scene->GetAnimName(1), "first");
    EXPECT_STREQ(scene->GetAnimName(2), "second");
    scene->AddEntry(400.0f, "late", "", "", "", "");
    // Index 0 is early, so first at 50 becomes the base; -1 and 9 lie outside the list and remove
    // nothing. Subtracting 50 from 50, 50 and 400 gives 0, 0 and 350.
    scene->RemoveEntry(0);
    scene->RemoveEntry(-1);
    scene->RemoveEntry(9);
    scene->MakeTicksRelative();
    EXPECT_EQ(scene->GetTicks(0), 0.0f);
    EXPECT_EQ(scene->GetTicks(1), 0.0f);
    EXPECT_EQ(scene->GetTicks(2), 350.0f);
    // Index 3 is one past the last entry. Reading outside the list gives 0 or an empty string.
    EXPECT_EQ(scene->GetTicks(3), 0.0f);
    EXPECT_STREQ(scene->GetBoneName(-1), "");
}

TEST(CinematicScene, ActorsAreAddedRemovedAndEdited) {
    cKRAutoRef<cCinematicScene> scene = CinematicFixture();
    EXPECT_STREQ(scene->GetActorAutoModel(1), "") << "null is stored empty";
    scene->SetActorAutoAnimList(1, "list");
    // The scene has actors 0 and 1, so this write has no target and must be ignored.
    scene->SetActorAutoAnimList(2, "none");
    EXPECT_STREQ(scene->GetActorAutoAnimList(1), "list");
    // Removing Bob moves Ann down to index 0. Index 5 does not exist, so the count stays at 1.
    scene->RemoveActor(0);
    scene->RemoveActor(5);
    ASSERT_EQ(scene->GetActorCount(), 1);
    EXPECT_STREQ(scene->GetActorName(0), "Ann");
    EXPECT_FALSE(scene->IsActorRequired(3));
    cKRAutoRef<cICinematicScene> fresh = Make<cICinematicScene>(cCinematicScene::Create);
    EXPECT_EQ(fresh->GetSceneValueA(), 1);
    EXPECT_EQ(fresh->GetSceneValueB(), 0);
}

// Saving must give the script's version 4 record. Of the fields in the table, the parent name is
// present from version 2, the other object's name from 3 and the scene string from 4; before that
// each reads as an empty string.
TEST_F(SceneResourceTest, AnimScenesWriteTheEncodersBytesAndReadEveryVersion) {
    EXPECT_EQ(SaveResource(SceneFixture(), cAnimScene::kCLSID), SceneRecord("ansc", 4));
    const struct {
        int version;
        const char* parent;
        const char* other;
        const char* scene;
    } cases[] = {{1, "", "", ""}, {2, "par", "", ""}, {3, "par", "other", ""}, {4, "par", "other", "scene"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        cKRAutoRef<cIAnimScene> read = LoadResource<cIAnimScene>(SceneRecord("ansc", c.version), cAnimScene::kCLSID);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->GetEntryCount(), 2);
        EXPECT_EQ(read->GetTicks(1), 50.0f);
        EXPECT_STREQ(read->GetObjectNameAt(1), "obj2");
        EXPECT_STREQ(read->GetParentName(0), c.parent);
        EXPECT_STREQ(read->GetOtherObjectName(0), c.other);
        EXPECT_STREQ(read->GetSceneString(), c.scene);
    }
}

// Value A is present from version 2, and a version 1 record leaves it at the 1 of a new scene. The
// scene-graph name, render groups and the two automatic flags come with version 3, so versions 3
// and 4 look the same in this table.
TEST_F(SceneResourceTest, CinematicScenesWriteTheEncodersBytesAndReadEveryVersion) {
    EXPECT_EQ(SaveResource(CinematicFixture(), cCinematicScene::kCLSID), SceneRecord("cine", 4));
    const struct {
        int version;
        const char* sgName;
        uint32_t groups;
        bool autoCreate;
        int32_t valueA;
    } cases[] = {{1, "", 0, false, 1}, {2, "", 0, false, 3}, {3, "bob_sg", 5, true, 3}, {4, "bob_sg", 5, true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        cKRAutoRef<cICinematicScene> read =
            LoadResource<cICinematicScene>(SceneRecord("cine", c.version), cCinematicScene::kCLSID);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->GetActorCount(), 2);
        EXPECT_STREQ(read->GetSceneString(), "cine");
        EXPECT_TRUE(read->IsActorRequired(0));
        EXPECT_STREQ(read->GetActorSGObjectName(0), c.sgName);
        EXPECT_EQ(read->GetActorCinematicRenderGroups(0), c.groups);
        EXPECT_EQ(read->IsActorAutoCreate(0), c.autoCreate);
        EXPECT_EQ(read->IsActorAutoOrigin(1), c.version >= 3);
        EXPECT_EQ(read->GetSceneValueB(), 7);
        EXPECT_EQ(read->GetSceneValueA(), c.valueA);
    }
}

TEST_F(SceneResourceTest, DamagedScenesFail) {
    for (const char* kind : {"ansc", "cine"}) {
        SCOPED_TRACE(kind);
        const uint32_t type = std::string(kind) == "ansc" ? cAnimScene::kCLSID : cCinematicScene::kCLSID;
        const Bytes hostile = SceneRecord(kind, 4, "count");
        // An empty record fails to load too, so a script that printed nothing would otherwise let
        // the next check pass.
        ASSERT_FALSE(hostile.empty());
        EXPECT_FALSE(LoadResource<cISGResource>(hostile, type));
        const Bytes whole = SceneRecord(kind, 4);
        // Cuts the record at each length from 0 to one byte short, so the reader has to notice the
        // end wherever it falls.
        for (size_t length = 0; length < whole.size(); ++length)
            EXPECT_FALSE(LoadResource<cISGResource>(Bytes(whole.begin(), whole.begin() + length), type)) << length;
    }
}

// A package of one editable animation, one animation scene and one cinematic scene loads
// through the resource manager and writes back byte for byte.
TEST_F(SceneResourceTest, APackageOfTheThreeResourcesLoadsAndWritesBackIdentically) {
    const struct {
        const char* name;
        uint32_t type;
        Bytes record;
    } package[] = {
        {"walk_anim", cAnimResource::kCLSID, Script({"animres", "walk_anim", "28"})},
        {"intro_ansc", cAnimScene::kCLSID, Script({"ansc", "intro_ansc", "4"})},
        {"intro_cine", cCinematicScene::kCLSID, Script({"cine", "intro_cine", "4"})},
    };
    for (const auto& item : package) mSegment->Put(sgtest::ResourceKey(item.name, item.type), item.record);
    std::vector<cKRAutoRef<cISGResource>> loaded;
    for (const auto& item : package) {
        SCOPED_TRACE(item.name);
        ASSERT_FALSE(item.record.empty());
        cKRAutoRef<cISGResource> resource;
        ASSERT_TRUE(mManager->GetResource(sgtest::ResourceKey(item.name, item.type), cISGResource::kIID,
                                          resource.ReceiveVoid(), 0, 0));
        ASSERT_TRUE(resource);
        EXPECT_STREQ(resource->GetName(), item.name);
        // Holding a reference keeps the resource alive for the flush in the second loop.
        loaded.push_back(resource);
    }
    for (size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(package[i].name);
        // With the stored record gone, the bytes compared below have to come from the flush. If it
        // stayed, a resource that wrote nothing would still match its own input.
        mSegment->DeleteRecord(sgtest::ResourceKey(package[i].name, package[i].type));
        loaded[i]->SetModified(true);
        ASSERT_TRUE(loaded[i]->FlushModified());
        EXPECT_EQ(mSegment->Get(sgtest::ResourceKey(package[i].name, package[i].type)), package[i].record);
    }
}

}  // namespace
}  // namespace animtest
