#pragma once
#include "catalogs/parts/INQPartCatalog.h"
#include "catalogs/parts/NQPartItemSkin.h"
#include "catalogs/parts/NQPartItemSkinTone.h"
#include "catalogs/tests/CatalogTestSupport.h"
#include "characters/builder/NQCharacterBuilder.h"
#include "characters/tests/NullPartCatalog.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRSystemService.h"
#include "resdb/packagesets/INQPersistSpecLoader.h"
#include "resdb/tests/GameManagerSupport.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// A part catalog over skins the test makes: a skin is found when its ages and genders
// share a bit with the search's, its outfit is the searched one, its categories share a
// bit with the searched ones and its hair tone (when both have one) is the searched one.
// Every skin search is recorded.
class cSelectionPartCatalog final : public cNullPartCatalog {
public:
    struct sSearch {
        uint8_t ages;
        uint8_t outfit;
        uint16_t category;
        cNQGUID hairTone;
    };

    void FindSkins(std::vector<cINQPartSkin*>& out, uint8_t ages, uint8_t genders, const cNQGUID*,
                   const cNQGUID* hairTone, uint8_t, uint8_t outfit, uint16_t category, const cNQGUID*) override {
        out.clear();
        searches.push_back({ages, outfit, category, hairTone ? *hairTone : cNQGUID()});
        for (auto& skin : skins) {
            cINQPartItem* item = skin->GetPartItem();
            const bool toneMatches = !hairTone || hairTone->IsNull() || skin->GetHairTone()->IsNull() ||
                                     *skin->GetHairTone() == *hairTone;
            if ((item->GetAge() & ages) && (item->GetGender() & genders) && skin->GetOutfit() == outfit &&
                (skin->GetCategory() & category) && toneMatches)
                out.push_back(skin.Get());
        }
    }
    void FindSkinTones(std::vector<cINQPartSkinTone*>& out, uint8_t, uint8_t, uint8_t, uint32_t,
                       const cNQGUID*) override {
        out.clear();
        for (auto& tone : tones) out.push_back(tone.Get());
    }

    void FindHairTones(std::vector<cINQPartHairTone*>& out, uint8_t, uint8_t, uint8_t, uint32_t,
                       const cNQGUID*) override {
        out.clear();
        for (auto& tone : hairTones) out.push_back(tone.Get());
    }
    uint32_t LookupCategoryTableB(uint32_t bit) override {
        auto found = tableB.find(bit);
        return found == tableB.end() ? 0 : found->second;
    }

    std::vector<cKRAutoRef<cINQPartSkin>> skins;
    std::vector<cKRAutoRef<cINQPartSkinTone>> tones;
    std::vector<cKRAutoRef<cINQPartHairTone>> hairTones;
    // Category flags by category bit (0 for the others).
    std::map<uint32_t, uint32_t> tableB;
    std::vector<sSearch> searches;

private:
    ~cSelectionPartCatalog() override = default;
};

// The resource manager's background loader as a list of the keys asked for.
class cRecordingSpecLoader final : public cKRUnknownOf<cINQPersistSpecLoader> {
public:
    struct sRequest {
        cKRResKey key;
        uint32_t hold;
    };
    static std::vector<sRequest>& Requests() {
        static std::vector<sRequest> requests;
        return requests;
    }
    static cIKRUnknown* Create() { return static_cast<cINQPersistSpecLoader*>(new cRecordingSpecLoader); }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cINQPersistSpecLoader::kIID)
            return KRAnswerInterface<cINQPersistSpecLoader>(this, out);
        return false;
    }

    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool Request(const cKRResKey& key, bool, bool, uint32_t, uint32_t, uint32_t hold) override {
        Requests().push_back({key, hold});
        return true;
    }
    bool Cancel(const cKRResKey&) override { return false; }
    bool IsAvailable(const cKRResKey&) override { return false; }
    bool IsQueued(const cKRResKey&) override { return false; }
    bool Get(const cKRResKey&, uint32_t, void**, uint32_t, uint32_t, bool*) override { return false; }
    bool OnTick() override { return true; }
    void Clear() override {}
    void GetStatistics(uint32_t*, uint32_t*, uint32_t*, uint32_t*) override {}
};

// The recording loader is linked before any test runs, so that its director comes before
// any director a test links later that also makes the manager's loader class.
inline cKRCOMDirector gRecordingSpecLoaderDirector(0x7e5704c1);
inline const bool gRecordingSpecLoaderLinked = [] {
    gRecordingSpecLoaderDirector.AddClass(0x8ccf489d, cRecordingSpecLoader::Create);
    KRGetCOMDirector()->AddDirector(&gRecordingSpecLoaderDirector);
    return true;
}();

// A framework with the game resource manager (its background loader the recording one)
// and the selection catalog; skins are put into the manager's cache, and the resources
// they name are records of a package when the test makes them present.
class CharacterSelectionTest : public GameManagerTest {
protected:
    static constexpr uint32_t kPartGroup = 0x7f001234;
    static constexpr uint32_t kMeshType = 0xe519c933;

    void SetUp() override {
        GameManagerTest::SetUp();
        ASSERT_TRUE(gRecordingSpecLoaderLinked);
        cRecordingSpecLoader::Requests().clear();
        // Material definitions intern their names.
        cKRSceneGraphNameRegistry::Get()->Init();
        Folder("Game/");
        StartManager();
        mCatalog = new cSelectionPartCatalog;
        cKRAutoRef<cSelectionPartCatalog> held(mCatalog);
        ASSERT_TRUE(mFrameWork->AddSystemService(mCatalog));
        mBuilder = MakeItem<cNQCharacterBuilder>();
        mBuilder->SetAge(0x08);
        mBuilder->SetGender(0x01);
    }
    void TearDown() override {
        mBuilder.Reset();
        if (mCatalog) mFrameWork->RemoveSystemService(mCatalog);
        GameManagerTest::TearDown();
        cKRSceneGraphNameRegistry::Get()->Shutdown();
    }
    static cKRResKey PartKey(uint32_t instance) { return {kNQPartSkinType, kPartGroup, instance, 0}; }
    static cKRResKey MeshKey(uint32_t instance) { return {kMeshType, kPartGroup, instance, 0}; }
    // A skin in the manager's cache and the catalog; its mesh is present when asked.
    cNQPartItemSkin* AddSkin(uint32_t instance, uint8_t outfit, uint16_t category, uint32_t flags = 0,
                             uint8_t ages = 0x7f, bool present = true) {
        auto skin = MakeItem<cNQPartItemSkin>();
        skin->SetKey(PartKey(instance));
        skin->SetAge(ages);
        skin->SetGender(0x03);
        skin->SetOutfit(outfit);
        skin->SetCategory(category);
        skin->SetFlags(flags);
        skin->SetResourceKey(MeshKey(instance));
        EXPECT_TRUE(mManager->GetBase()->AddResource(skin.Get()));
        mCatalog->skins.push_back(cKRAutoRef<cINQPartSkin>(skin.Get()));
        if (present) mPresent.push_back(MeshKey(instance));
        return skin.Get();
    }
    // Writes the present resources into a package the manager reads.
    void OpenPackage() {
        std::vector<sTestRecord> records;
        for (const cKRResKey& key : mPresent) records.push_back({key, {1, 2, 3}});
        ASSERT_TRUE(WritePackage(Program("Game/parts.package"), records));
        ASSERT_TRUE(mManager->AddPackageFile(cKRString(Program("Game/parts.package"))));
    }

    cSelectionPartCatalog* mCatalog = nullptr;
    cKRAutoRef<cNQCharacterBuilder> mBuilder;
    std::vector<cKRResKey> mPresent;
};
