// The material table: names to indices, loading from "_txmt" resources with the
// group-free retry and the logged stand-in, references and the removal countdown.
#include "materials/tests/MaterialTestSupport.h"

#include "materials/manager/KRSceneGraphMaterialManager.h"

using namespace materialtest;

namespace {

class MaterialManagerTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        manager = GetKRSceneGraphMaterialManager();
        manager->Init();
    }
    void TearDown() override {
        manager->Shutdown();
        MaterialFixture::TearDown();
    }
    cKRAutoRef<cIMaterialDefinition> Definition(const char* name, const char* type = nullptr) {
        // Held through the interface, so SetName below is the definition's own and not the one of
        // cSGResource.
        cKRAutoRef<cIMaterialDefinition> d(static_cast<cIMaterialDefinition*>(new cMaterialDefinition));
        d->SetName(name);
        d->SetMaterialType(type);
        return d;
    }
    // Puts a definition in the resource manager's cache as "<resource>_txmt".
    void PutDefinition(const char* resource, const char* materialName) {
        cKRAutoRef<cMaterialDefinition> d(new cMaterialDefinition);
        static_cast<cIMaterialDefinition*>(d.Get())->SetName(materialName);
        d->SetMaterialType("Loaded");
        cKRResKey key{};
        // The key is built from the suffixed name and the class id, so the manager finds the entry
        // only when it asks for the same "_txmt" name.
        SGResourceNameToKey(&key, (std::string(resource) + "_txmt").c_str(), cMaterialDefinition::kCLSID, nullptr);
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on without the resource.
        ASSERT_TRUE(resources->AddResourceWithKey(key, d->GetPersistResource()));
    }
    void Updates(int n) {
        // The countdown is measured in Update calls, not in time, which makes the removals below
        // exact.
        for (int i = 0; i < n; ++i) manager->Update();
    }

    cKRSceneGraphMaterialManager* manager = nullptr;
};

TEST_F(MaterialManagerTest, NamesOfAnyCaseAreOneIndexAndUnknownOnesGetALoggedStandIn) {
    texturetest::MessageCapture messages;
    const int32_t wood = manager->AcquireMaterial("Wood");
    EXPECT_EQ(manager->AcquireMaterial("wood"), wood);
    EXPECT_EQ(manager->AcquireMaterial("WOOD"), wood);
    EXPECT_EQ(messages.Count("Unknown material definition 'wood', handle 0 -- substituting dummy material definition"),
              1u);
    EXPECT_EQ(manager->GetFlags(wood), 7);
    EXPECT_FALSE(manager->IsDefinitionCurrent("Wood"));
    EXPECT_STREQ(manager->GetDefinition(wood)->GetName(), "wood");
    EXPECT_EQ(manager->GetDefinition(wood)->GetMaterialType(), nullptr);
    // A second stand-in for a known name says so.
    cKRAutoRef<cIMaterialDefinition> dummy = Definition("wood");
    // Registering under a known name returns the index already in use, here with the other message
    // because the entry existed.
    EXPECT_EQ(manager->RegisterDefinition(dummy.Get(), 7), wood);
    EXPECT_EQ(messages.Count("Substituting dummy material definition for 'wood', handle 0"), 1u);
}

TEST_F(MaterialManagerTest, DefinitionsLoadFromTheirResourcesAndGroupNamesFallBackToTheBareName) {
    UseDevice(true);
    PutDefinition("oak", "oak");
    const int32_t oak = manager->AcquireMaterial("Oak");
    EXPECT_EQ(manager->GetFlags(oak), 3);
    EXPECT_STREQ(manager->GetDefinition(oak)->GetMaterialType(), "Loaded");
    EXPECT_TRUE(manager->IsDefinitionCurrent("OAK"));
    EXPECT_TRUE(manager->DefinitionExists("oak"));
    EXPECT_FALSE(manager->DefinitionExists("pine"));
    // A name of a group without its own definition is the bare name's material.
    EXPECT_EQ(manager->AcquireMaterial("#0x12345678!oak"), oak);
    // Without a device nothing is loaded: a stand-in.
    UseDevice(false);
    PutDefinition("elm", "elm");
    EXPECT_EQ(manager->GetFlags(manager->AcquireMaterial("elm")), 7);
}

TEST_F(MaterialManagerTest, UnreferencedMaterialsGoAtTheTenthUpdateUnlessReferencedAgain) {
    const int32_t a = manager->AcquireMaterial("a");
    manager->AddRefMaterial(a);
    manager->ReleaseMaterial(a);
    // The release to zero starts the countdown; nine updates leave the entry in place and the
    // tenth removes it.
    Updates(9);
    EXPECT_NE(manager->GetDefinition(a), nullptr);
    Updates(1);
    EXPECT_EQ(manager->GetDefinition(a), nullptr);
    EXPECT_TRUE(manager->EnumerateMaterials().empty());

    const int32_t b = manager->AcquireMaterial("b");
    EXPECT_EQ(b, a);  // the freed index is taken again
    manager->AddRefMaterial(b);
    manager->ReleaseMaterial(b);
    Updates(5);
    manager->AddRefMaterial(b);  // stops the countdown
    // Twenty updates are twice the countdown, so an entry that was still pending would be gone by
    // now.
    Updates(20);
    EXPECT_EQ(manager->GetReferenceCount(b), 1);
    manager->ReleaseMaterial(b);
    Updates(10);
    EXPECT_EQ(manager->GetDefinition(b), nullptr);

    // A material nobody referenced is never pending; one not releasable stays.
    const int32_t never = manager->AcquireMaterial("never");
    cKRAutoRef<cIMaterialDefinition> kept = Definition("kept");
    // Flags of 1 keep the entry even though its references go from one to zero below.
    const int32_t fixed = manager->RegisterDefinition(kept.Get(), 1);
    manager->AddRefMaterial(fixed);
    manager->ReleaseMaterial(fixed);
    Updates(20);
    EXPECT_NE(manager->GetDefinition(never), nullptr);
    EXPECT_NE(manager->GetDefinition(fixed), nullptr);
}

TEST_F(MaterialManagerTest, IndicesAreReusedLastFreedFirst) {
    std::vector<int32_t> indices;
    for (const char* name : {"m0", "m1", "m2"}) indices.push_back(manager->AcquireMaterial(name));
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2}));
    // Index 0 is released before 2, so 2 is the last one freed.
    for (int32_t index : {0, 2}) {
        manager->AddRefMaterial(index);
        manager->ReleaseMaterial(index);
    }
    // Removes the pending entries at once, without waiting for ten updates; m1 was never
    // referenced, so it is not pending and stays.
    manager->ReleasePendingMaterials();
    EXPECT_EQ(manager->EnumerateMaterials(), std::vector<int32_t>{1});
    // Freed indices come back as a stack, 2 and then 0; only when none is left does the table grow
    // to 3.
    EXPECT_EQ(manager->AcquireMaterial("n0"), 2);
    EXPECT_EQ(manager->AcquireMaterial("n1"), 0);
    EXPECT_EQ(manager->AcquireMaterial("n2"), 3);
}

TEST_F(MaterialManagerTest, UnloadingRemovesOnlyAReleasableMaterialNobodyHolds) {
    cKRAutoRef<cIKRMaterialUnloader> unloader;
    ASSERT_TRUE(manager->QueryInterface(cIKRMaterialUnloader::kIID, unloader.ReceiveVoid()));
    const int32_t held = manager->AcquireMaterial("held");
    const int32_t pending = manager->AcquireMaterial("pending");
    cKRAutoRef<cIMaterialDefinition> kept = Definition("kept");
    const int32_t fixed = manager->RegisterDefinition(kept.Get(), 1);
    manager->AddRefMaterial(held);
    manager->AddRefMaterial(pending);
    manager->ReleaseMaterial(pending);
    struct sCase {
        const char* name;
        bool unloaded;
    } const cases[] = {{"held", false}, {"pending", true}, {"kept", false}, {"unknown", false}, {"pending", false}};
    // The order of the cases matters: "pending" is unloaded the first time and is unknown the
    // second. "held" has a reference, and "kept" has none but is not releasable.
    for (const sCase& c : cases) EXPECT_EQ(unloader->UnloadMaterial(c.name, 0), c.unloaded) << c.name;
    EXPECT_EQ(manager->EnumerateMaterials(), (std::vector<int32_t>{held, fixed}));
    // Nothing is left counting down for the unloaded one: later updates remove nothing else.
    Updates(20);
    EXPECT_NE(manager->GetDefinition(held), nullptr);
    (void)pending;
    // Drops the last reference so that the shutdown in TearDown does not report the material as
    // still held.
    manager->ReleaseMaterial(held);
}

TEST_F(MaterialManagerTest, ReRegistrationKeepsTheEntryAndStopsItsCountdown) {
    cKRAutoRef<cIMaterialDefinition> first = Definition("wood", "Std");
    const int32_t index = manager->RegisterDefinition(first.Get(), 3);
    manager->AddRefMaterial(index);
    manager->ReleaseMaterial(index);
    Updates(5);
    // The clone has equal contents but is another object, so the pointer comparison below shows
    // that the entry took the new definition.
    cKRAutoRef<cIMaterialDefinition> same(first->Clone());
    EXPECT_EQ(manager->RegisterDefinition(same.Get(), 3), index);
    EXPECT_EQ(manager->GetDefinition(index), same.Get());
    // Five updates had already passed; without the stop, the entry would go at the fifth of these.
    Updates(20);
    EXPECT_EQ(manager->GetDefinition(index), same.Get());
}

// Indices outside the table, removed ones and -1 are ignored; more releases than
// references change nothing.
TEST_F(MaterialManagerTest, ForeignIndicesAreIgnored) {
    const int32_t a = manager->AcquireMaterial("a");
    // The table holds one entry, at index 0, so 1 is the first index past its end; 0x7fffffff is
    // the largest int32_t, where adding one would overflow.
    for (int32_t index : {-1, -7, 1, 1000, 0x7fffffff}) {
        manager->AddRefMaterial(index);
        manager->ReleaseMaterial(index);
        EXPECT_EQ(manager->GetDefinition(index), nullptr);
    }
    // There is no reference to release: the count stays 0 instead of going to -1, and no countdown
    // starts, so the entry outlives the updates.
    manager->ReleaseMaterial(a);
    EXPECT_EQ(manager->GetReferenceCount(a), 0);
    Updates(20);
    EXPECT_NE(manager->GetDefinition(a), nullptr);
}

TEST_F(MaterialManagerTest, HandlesHoldReferencesAndShutdownNamesWhatIsStillHeld) {
    texturetest::MessageCapture messages;
    const int32_t a = manager->AcquireMaterial("a");
    manager->AddRefMaterial(a);
    // Shutdown does not wait for holders: it names the material still referenced, then empties the
    // table anyway.
    manager->Shutdown();
    EXPECT_EQ(messages.Count("Material 'a' was not released before material manager shutdown"), 1u);
    EXPECT_TRUE(manager->EnumerateMaterials().empty());
    EXPECT_FALSE(manager->IsInitialized());
    // Started again so that the Shutdown in TearDown finds an initialized manager.
    manager->Init();
}

TEST_F(MaterialManagerTest, InvalidatedDefinitionsReloadFromTheirResources) {
    UseDevice(true);
    const int32_t pine = manager->AcquireMaterial("pine");
    EXPECT_EQ(manager->GetFlags(pine), 7);
    PutDefinition("pine", "pine");
    // The entry is reloaded in place: the index pine stays valid while its flags go from 7 to 3.
    manager->ReloadInvalidDefinitions();
    EXPECT_EQ(manager->GetFlags(pine), 3);
    EXPECT_STREQ(manager->GetDefinition(pine)->GetMaterialType(), "Loaded");
    manager->InvalidateDefinitions();
    EXPECT_FALSE(manager->IsDefinitionCurrent("pine"));
    EXPECT_EQ(manager->GetFlags(pine), 7);
}

}  // namespace
