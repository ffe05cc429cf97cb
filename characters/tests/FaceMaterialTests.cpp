#include "framework/log/tests/MessageCapture.h"
#include "catalogs/parts/NQPartItemHairTone.h"
#include "catalogs/parts/NQPartItemSkin.h"
#include "catalogs/parts/NQPartItemTextureOverlay.h"
#include "catalogs/parts/NQPartOverride.h"
#include "catalogs/tests/CatalogServiceSupport.h"
#include "characters/faces/NQFaceSystem.h"
#include "characters/tests/NullPartCatalog.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/definitions/MaterialDefinition.h"
#include "platform/Environment.h"
#include "platform/tests/TempFolder.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Layer materials live in the game's group (their textures' names are then plain); custom
// materials are saved under another.
constexpr uint32_t kFaceMaterialGameGroup = 0x1c0532fa;
constexpr uint32_t kFaceMaterialGroup = 0x7f000321;
constexpr uint16_t kFaceMaterialNaked = 0x80;

cNQGUID FaceMaterialGuid(uint32_t last) { return cNQGUID{{0x11111111, 0x22223333, 0x44445555, last}}; }
std::string FaceMaterialGuidText(uint32_t last) {
    cKRString text;
    GUIDToString(FaceMaterialGuid(last), text);
    return text.CStr();
}


// Tones asked for match an item without a tone or with that tone; a search without a tone
// matches every item.
bool FaceMaterialToneMatches(const cNQGUID* asked, const cNQGUID* item) {
    return !asked || !item || item->IsNull() || *asked == *item;
}

// A part catalog of skins, texture overlays (an overlay is found for the ages it has) and
// hair tones; every skin and overlay search is recorded.
class cFaceMaterialCatalog final : public cNullPartCatalog {
public:
    struct sSkinSearch {
        uint8_t ages;
        uint8_t genders;
        cNQGUID skinTone;
        bool hairTone;
        uint8_t outfit;
        uint16_t category;
    };
    void FindSkins(std::vector<cINQPartSkin*>& out, uint8_t ages, uint8_t genders, const cNQGUID* skinTone,
                   const cNQGUID* hairTone, uint8_t, uint8_t outfit, uint16_t category, const cNQGUID*) override {
        out.clear();
        skinSearches.push_back({ages, genders, skinTone ? *skinTone : cNQGUID{}, hairTone != nullptr, outfit, category});
        for (const auto& skin : skins)
            if (skinTone && *skin->GetSkinTone() == *skinTone) out.push_back(skin.Get());
    }
    void FindHairTones(std::vector<cINQPartHairTone*>& out, uint8_t, uint8_t, uint8_t, uint32_t,
                       const cNQGUID*) override {
        out.clear();
        for (const auto& tone : hairTones) out.push_back(tone.Get());
    }
    void FindTextureOverlays(std::vector<cINQPartTextureOverlay*>& out, uint8_t ages, uint8_t, uint8_t,
                             const cNQGUID*, const cNQGUID* hairTone, const cNQGUID* family, uint8_t,
                             uint16_t) override {
        out.clear();
        overlayHairTones.push_back(hairTone ? *hairTone : cNQGUID{});
        for (const auto& item : overlays)
            if (family && *item->GetFamily() == *family && (item->GetPartItem()->GetAge() & ages) &&
                FaceMaterialToneMatches(hairTone, item->GetHairTone()))
                out.push_back(item.Get());
    }
    void FindOverlays(std::vector<cINQPartItem*>& out, uint8_t ages, uint8_t, uint8_t, const cNQGUID*,
                      const cNQGUID* hairTone, const cNQGUID* family, uint16_t) override {
        out.clear();
        for (const auto& item : overlays)
            if (family && *item->GetFamily() == *family && (item->GetPartItem()->GetAge() & ages) &&
                FaceMaterialToneMatches(hairTone, item->GetHairTone()))
                out.push_back(item->GetPartItem());
    }

    std::vector<cKRAutoRef<cNQPartItemSkin>> skins;
    std::vector<cKRAutoRef<cNQPartItemTextureOverlay>> overlays;
    std::vector<cKRAutoRef<cNQPartItemHairTone>> hairTones;
    std::vector<sSkinSearch> skinSearches;
    std::vector<cNQGUID> overlayHairTones;

private:
    ~cFaceMaterialCatalog() override = default;
};

// The materials library and the resource manager, a catalog of skins and overlays, and the
// face system; layer materials are cached under their keys with a 4 x 4 base texture.
class FaceMaterials : public CatalogServiceTest {
protected:
    void SetUp() override {
        CatalogServiceTest::SetUp();
        static const bool linked = [] {
            KRLinkMaterialsLibrary();
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            return true;
        }();
        ASSERT_TRUE(linked);
        cKRSceneGraphNameRegistry::Get()->Init();
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        catalog = new cFaceMaterialCatalog;
        mFrameWork->AddSystemService(catalog);
        StartManager();
        faces = static_cast<cNQFaceSystem*>(static_cast<cIKRSystemService*>(cNQFaceSystem::Create()));
        mFrameWork->AddSystemService(faces);
        ASSERT_TRUE(faces->Init());
        faces->SetSkinToneGuid(FaceMaterialGuid(0x51));
        faces->SetHairToneGuid(FaceMaterialGuid(0x71));
    }
    void TearDown() override {
        if (faces) {
            faces->Shutdown();
            mFrameWork->RemoveSystemService(faces);
        }
        if (catalog) mFrameWork->RemoveSystemService(catalog);
        mFrameWork->StopServices(1);
        CatalogServiceTest::TearDown();
        cKRSceneGraphNameRegistry::Get()->Shutdown();
    }
    // A layer material "<name>" with the base texture "<name>-base", cached under its key
    // (resource name "<name>_txmt") and known to the material manager.
    cKRResKey PutMaterial(const std::string& name, uint32_t group = kFaceMaterialGameGroup) {
        PutImage(name + "-base");
        cKRAutoRef<cMaterialDefinition> definition(new cMaterialDefinition);
        cIMaterialDefinition* material = definition.Get();
        material->SetName(name.c_str());
        material->SetMaterialType("StandardMaterial");
        material->SetProperty("stdMatBaseTextureName", (name + "-base").c_str());
        static_cast<cSGResource*>(definition.Get())->SetName((name + "_txmt").c_str(), nullptr);
        const cKRResKey key{cMaterialDefinition::kCLSID, group, ++mInstance, 0};
        cKRAutoRef<cIKRPersistResource> resource;
        EXPECT_TRUE(material->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
        resource->SetKey(key);
        EXPECT_TRUE(mManager->AddResourceWithKey(key, resource));
        GetSGMaterialManager()->RegisterDefinition(material, 2);
        return key;
    }
    void PutImage(const std::string& name) {
        cKRAutoRef<cIImageData> image;
        ASSERT_TRUE(cImageData::Create()->QueryInterface(cIImageData::kIID, image.ReceiveVoid()));
        ASSERT_TRUE(image->Init(4, 4, 1, kSGImageARGB32, 1.0f, 1));
        for (uint32_t i = 0; i < image->GetLevelByteSize(0); ++i) image->GetLevelPixels(0)[i] = uint8_t(i * 7);
        cKRResKey key;
        SGResourceNameToKey(&key, (name + "_txtr").c_str(), 0x1c4a276c, nullptr);
        ASSERT_TRUE(mManager->AddResourceWithKey(key, image->GetSGResource()->GetPersistResource()));
    }
    // A naked adult skin of the tone whose overrides name the materials by subset.
    cNQPartItemSkin* AddSkin(const cNQGUID& tone, const std::vector<std::pair<const char*, cKRResKey>>& overrides,
                             uint16_t category = kFaceMaterialNaked, uint32_t flags = 0) {
        cKRAutoRef<cNQPartItemSkin> skin(new cNQPartItemSkin);
        skin->SetSkinTone(tone);
        skin->SetCategory(category);
        skin->SetFlags(flags);
        for (const auto& [subset, key] : overrides) {
            cKRAutoRef<cNQPartOverride> entry(new cNQPartOverride);
            entry->SetSubset(subset);
            entry->SetResourceKey(key);
            skin->AddOverride(entry.Get());
        }
        catalog->skins.push_back(skin);
        return skin.Get();
    }
    cNQPartItemTextureOverlay* AddOverlay(uint32_t family, uint32_t bin, uint32_t layer, const cKRResKey& material,
                                          uint8_t ages = 0x7f) {
        cKRAutoRef<cNQPartItemTextureOverlay> item(new cNQPartItemTextureOverlay);
        item->SetFamily(FaceMaterialGuid(family));
        item->SetBin(bin);
        item->SetLayer(layer);
        item->SetAge(ages);
        item->SetMaterialKey(material);
        catalog->overlays.push_back(item);
        return item.Get();
    }
    static cIMaterialDefinition* Material(const std::string& name) {
        cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
        return materials->DefinitionExists(name.c_str()) ? materials->GetDefinition(materials->AcquireMaterial(name.c_str()))
                                                        : nullptr;
    }
    static std::string Property(const std::string& material, const char* name) {
        cIMaterialDefinition* definition = Material(material);
        const char* value = definition ? definition->GetPropertyValue(name) : nullptr;
        return value ? value : "(none)";
    }

    cFaceMaterialCatalog* catalog = nullptr;
    cNQFaceSystem* faces = nullptr;
    uint32_t mInstance = 0x400;
};

// The skin's face material with two overlays composes one skin material that records the
// age, gender, overlays and tones it was made from.
TEST_F(FaceMaterials, AFaceMaterialComposesTheSkinAndItsOverlays) {
    AddSkin(FaceMaterialGuid(0x51), {{"body", PutMaterial("skinbody")}, {"Face", PutMaterial("skinface")}});
    AddOverlay(1, 3, 5, PutMaterial("mascara"));
    AddOverlay(2, 4, 2, PutMaterial("brows"));
    faces->SetOverlayEntry(FaceMaterialGuidText(1).c_str(), true);
    faces->SetOverlayEntry(FaceMaterialGuidText(2).c_str(), true);
    const int32_t handle = faces->BuildFaceMaterial(3, 1, 0);
    const std::string name = "_skinface_brows_mascara";
    ASSERT_NE(Material(name), nullptr);
    EXPECT_EQ(handle, GetSGMaterialManager()->AcquireMaterial(name.c_str()));
    EXPECT_STREQ(Material(name)->GetMaterialType(), "ZumSkin");
    const std::vector<std::pair<const char*, std::string>> expected{
        {"paramAge", "3"},
        {"paramGender", "1"},
        {"cafNumOverlays", "2"},
        {"cafOverlay0", FaceMaterialGuidText(1) + ","},
        {"cafOverlay1", FaceMaterialGuidText(2) + ","},
        {"cafOverlay2", "(none)"},
        {"cafHairTone", FaceMaterialGuidText(0x71)},
        {"cafSkinTone", FaceMaterialGuidText(0x51)},
        {"numTexturesToComposite", "3"},
        {"baseTexture0", "skinface-base"},
        {"baseTexture1", "brows-base"},
        {"baseTexture2", "mascara-base"},
    };
    for (const auto& [property, value] : expected) EXPECT_EQ(Property(name, property), value) << property;
    EXPECT_TRUE(GetSGTextureManager()->HasTexture((name + "-diffuse").c_str()));
    // The skin search: the adult's flag, gender 1's flag, the current tones, outfit 2 and
    // the naked category.
    ASSERT_FALSE(catalog->skinSearches.empty());
    const auto& search = catalog->skinSearches.front();
    EXPECT_EQ(search.ages, 0x08);
    EXPECT_EQ(search.genders, 1);
    EXPECT_EQ(search.skinTone, FaceMaterialGuid(0x51));
    EXPECT_TRUE(search.hairTone);
    EXPECT_EQ(search.outfit, 2);
    EXPECT_EQ(search.category, kFaceMaterialNaked);
}

// Per bin the item of the entry that named it last, in the bin's first place; then by
// layer, equal layers keeping that order. (The overlays' child items sit in other bins,
// so that the entries themselves stay apart.)
TEST_F(FaceMaterials, OverlayLayersTakeOneItemPerBinInLayerOrder) {
    AddSkin(FaceMaterialGuid(0x51), {{"face", PutMaterial("skin")}});
    struct sOverlay {
        uint32_t family, bin, layer;
        const char* material;
    };
    struct sCase {
        const char* what;
        std::vector<sOverlay> overlays;
        std::vector<std::string> expected;
    };
    const std::vector<sCase> cases{
        {"a later entry of a bin takes its first place",
         {{1, 3, 1, "a"}, {2, 4, 1, "b"}, {3, 3, 1, "c"}},
         {"skin", "c", "b"}},
        {"layers 5, 2, 2 compose as 2, 2, 5", {{1, 3, 5, "five"}, {2, 4, 2, "twoA"}, {3, 5, 2, "twoB"}},
         {"skin", "twoA", "twoB", "five"}},
        {"an overlay without a material adds nothing", {{1, 3, 1, nullptr}, {2, 4, 2, "d"}}, {"skin", "d"}},
    };
    for (const sCase& c : cases) {
        catalog->overlays.clear();
        faces->ClearFace();
        for (const sOverlay& overlay : c.overlays) {
            const cKRResKey material = overlay.material ? PutMaterial(overlay.material)
                                                        : cKRResKey{cMaterialDefinition::kCLSID, 5, 5, 0};
            AddOverlay(overlay.family, overlay.bin, overlay.layer, material, 0x08);
            AddOverlay(overlay.family, 100 + overlay.family, overlay.layer, material, 0x01);
        }
        // Children first in the catalog's order: the entries see the child's bin.
        std::stable_partition(catalog->overlays.begin(), catalog->overlays.end(),
                              [](const auto& item) { return item->GetPartItem()->GetAge() == 0x01; });
        for (const sOverlay& overlay : c.overlays)
            faces->SetOverlayEntry(FaceMaterialGuidText(overlay.family).c_str(), true);
        ASSERT_EQ(faces->GetEntryCount(), c.overlays.size()) << c.what;
        EXPECT_EQ(faces->MakeFaceLayers(3, 0, true), c.expected) << c.what;
    }
}

// The face layer: skins outside the naked category or flagged 0x08 are passed over; none
// left searches the default tone; the first skin with overrides gives its first "face"
// override whose material is there (in its own group or the game's); age code 7 searches
// as age code 2.
TEST_F(FaceMaterials, TheFaceLayerComesFromTheFirstFittingSkin) {
    const cNQGUID kFaceMaterialDefaultTone = GUIDFromString("00000002-0000-0000-0000-000000000000");
    const cKRResKey inGame = PutMaterial("gameface");
    const cKRResKey elsewhere{inGame.mType, 0x7f00abcd, inGame.mInstance, 0};
    AddSkin(FaceMaterialGuid(0x51), {{"face", PutMaterial("clothed")}}, 0x01);
    AddSkin(FaceMaterialGuid(0x51), {{"face", PutMaterial("flagged")}}, kFaceMaterialNaked, 0x08);
    AddSkin(kFaceMaterialDefaultTone, {});
    AddSkin(kFaceMaterialDefaultTone, {{"face", cKRResKey{cMaterialDefinition::kCLSID, 9, 9, 0}}, {"FACE", elsewhere}});
    AddSkin(kFaceMaterialDefaultTone, {{"face", PutMaterial("later")}});
    EXPECT_EQ(faces->MakeFaceLayers(7, 0, true), std::vector<std::string>{"gameface"});
    ASSERT_EQ(catalog->skinSearches.size(), 2u);
    EXPECT_EQ(catalog->skinSearches[0].ages, 0x04);
    EXPECT_EQ(catalog->skinSearches[0].genders, 2);
    EXPECT_EQ(catalog->skinSearches[1].skinTone, kFaceMaterialDefaultTone);
    EXPECT_FALSE(catalog->skinSearches[1].hairTone);
    // Without any skin the face layer is empty, and so is the face material.
    catalog->skins.clear();
    EXPECT_EQ(faces->MakeFaceLayers(3, 0, true), std::vector<std::string>{""});
    EXPECT_EQ(faces->BuildFaceMaterial(3, 0, 0), -1);
}

// An overlay the catalog does not find with the current hair tone is searched again with
// the hair tone's proxy, then with the default tone of the age (5 for elders, else 1);
// the custom material's layers do not search again.
TEST_F(FaceMaterials, OverlaySearchesRetryWithOtherHairTones) {
    AddSkin(FaceMaterialGuid(0x51), {{"face", PutMaterial("skin")}});
    cKRAutoRef<cNQPartItemHairTone> tone(new cNQPartItemHairTone);
    tone->SetFamily(FaceMaterialGuid(0x71));
    tone->SetProxy(FaceMaterialGuid(0x72));
    catalog->hairTones.push_back(tone);
    AddOverlay(1, 3, 1, PutMaterial("byproxy"))->SetHairTone(FaceMaterialGuid(0x72));
    AddOverlay(2, 4, 2, PutMaterial("elder"))->SetHairTone(cNQGUID{{5, 0, 0, 0}});
    AddOverlay(3, 5, 3, PutMaterial("other"))->SetHairTone(cNQGUID{{1, 0, 0, 0}});
    for (uint32_t family : {1, 2, 3}) faces->SetOverlayEntry(FaceMaterialGuidText(family).c_str(), true);
    EXPECT_EQ(faces->MakeFaceLayers(4, 0, true), (std::vector<std::string>{"skin", "byproxy", "elder"}));
    EXPECT_EQ(faces->MakeFaceLayers(3, 0, true), (std::vector<std::string>{"skin", "byproxy", "other"}));
    catalog->overlayHairTones.clear();
    EXPECT_EQ(faces->MakeFaceLayers(3, 0, false), std::vector<std::string>{"skin"});
    EXPECT_EQ(catalog->overlayHairTones.size(), 3u);
}

// An overlay entry is on when its name's last overlay entry is above one half.
TEST(FaceOverlaySelection, TheLastEntryOfANameDecides) {
    struct sEntry {
        const char* name;
        int32_t kind;
        float amount;
    };
    struct sCase {
        std::vector<sEntry> entries;
        std::vector<size_t> selected;  // entry numbers
    };
    const int32_t overlay = cNQFaceEntry::kOverlay;
    const std::vector<sCase> cases{
        {{{"a", overlay, 0.5f}}, {}},
        {{{"a", overlay, 0.51f}, {"b", overlay, 1.0f}}, {0, 1}},
        {{{"a", overlay, 1.0f}, {"A", overlay, 0.0f}}, {}},
        {{{"a", overlay, 0.0f}, {"b", cNQFaceEntry::kMorph, 1.0f}, {"A", overlay, 1.0f}}, {0, 2}},
        {{{"a", cNQFaceEntry::kCustomFace, 1.0f}}, {}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        tNQFaceVector<cNQFaceEntry> entries;
        for (const sEntry& made : cases[n].entries) {
            cNQFaceEntry entry;
            entry.name = made.name;
            entry.kind = made.kind;
            entry.amount = made.amount;
            entries.push_back(entry);
        }
        std::vector<size_t> selected;
        for (const cNQFaceEntry* entry : NQSelectOverlayEntries(entries)) selected.push_back(size_t(entry - entries.data()));
        EXPECT_EQ(selected, cases[n].selected) << "case " << n;
    }
}

// A custom face material is a copy of the face material composed again for its age and
// gender, under the next free "zs_customFace_..." name (or the given one), with the
// source's overlays.
TEST_F(FaceMaterials, CustomFaceMaterialsAreSavedCopiesUnderFreshNames) {
    AddSkin(FaceMaterialGuid(0x51), {{"face", PutMaterial("skinface")}});
    AddOverlay(1, 3, 5, PutMaterial("mascara"));
    faces->SetOverlayEntry(FaceMaterialGuidText(1).c_str(), true);
    faces->BuildFaceMaterial(4, 1, 0);
    const std::string source = "_skinface_mascara";
    ASSERT_EQ(Property(source, "paramAge"), "4");
    PutMaterial("zs_customFace_0x1_4_1_cmpm");
    PutMaterial("zs_customFace_0x2_4_1_cmpm");

    cKRAutoRef<cKRDBSegmentPackedFile> segment(new cKRDBSegmentPackedFile);
    ASSERT_TRUE(segment->Init());
    ASSERT_TRUE(segment->SetPath(cKRString(Program("custom.package"))));
    ASSERT_TRUE(segment->Open(true, true));
    const int32_t handle = faces->CreateCustomFaceMaterial(source.c_str(), segment.Get(), nullptr, kFaceMaterialGroup, 0);
    const std::string made = "zs_customFace_0x3_4_1_cmpm";
    ASSERT_NE(Material(made), nullptr);
    EXPECT_EQ(handle, GetSGMaterialManager()->AcquireMaterial(made.c_str()));
    EXPECT_EQ(Property(made, "eyeGizmoEnable"), "true");
    EXPECT_EQ(Property(made, "cafNumOverlays"), "1");
    EXPECT_EQ(Property(made, "cafOverlay0"), FaceMaterialGuidText(1) + ",");
    EXPECT_EQ(Property(made, "baseTexture1"), "mascara-base");
    // The composed material keeps its own name.
    EXPECT_STREQ(Material(source)->GetName(), source.c_str());
    // The counter goes on from where the last name was found.
    faces->CreateCustomFaceMaterial(source.c_str(), segment.Get(), nullptr, kFaceMaterialGroup, 0);
    EXPECT_NE(Material("zs_customFace_0x4_4_1_cmpm"), nullptr);
    EXPECT_NE(faces->CreateCustomFaceMaterial(source.c_str(), segment.Get(), "mine", kFaceMaterialGroup, 0), 0);
    EXPECT_EQ(Property("mine", "eyeGizmoEnable"), "true");
    EXPECT_TRUE(segment->Close());

    // Sources that are not face materials, or whose codes are not an age and a gender.
    struct sSource {
        const char* type;
        const char* age;
        const char* gender;
        bool made;
    };
    const std::vector<sSource> sources{
        {"ZumSkin", "3", "0", true},          {"zumskin", "7", "1", true},
        {"StandardMaterial", "3", "0", false}, {nullptr, "3", "0", false},
        {"ZumSkin", "6", "0", false},          {"ZumSkin", "8", "0", false},
        {"ZumSkin", "-1", "0", false},         {"ZumSkin", "4294967299", "0", false},
        {"ZumSkin", nullptr, "0", false},      {"ZumSkin", "3", "2", false},
        {"ZumSkin", "3", nullptr, false},
    };
    for (const sSource& s : sources) {
        cKRAutoRef<cMaterialDefinition> definition(new cMaterialDefinition);
        cIMaterialDefinition* material = definition.Get();
        material->SetName("plain");
        if (s.type) material->SetMaterialType(s.type);
        if (s.age) material->SetProperty("paramAge", s.age);
        if (s.gender) material->SetProperty("paramGender", s.gender);
        GetSGMaterialManager()->RegisterDefinition(material, 2);
        const std::string name = std::string("given") + (s.age ? s.age : "-") + (s.type ? s.type : "-");
        const int32_t custom = faces->CreateCustomFaceMaterial("plain", nullptr, name.c_str(), kFaceMaterialGroup, 0);
        EXPECT_EQ(custom != 0, s.made) << name;
        // Without overlays in the source the copy has none.
        if (s.made) {
            EXPECT_EQ(Property(name, "cafNumOverlays"), "0") << name;
        }
    }
    EXPECT_EQ(faces->CreateCustomFaceMaterial("absent", nullptr, nullptr, kFaceMaterialGroup, 0), 0);
}

// A custom face material is written to the segment it is made for: a second load of the
// package reads it back under its group and name with the copied parameters. Material
// definitions are written by the scene-graph factory, which the program's scene-graph
// system registers for their type; without it, or without a segment, the copy is still
// made and the save that did not happen is logged with its reason.
TEST_F(FaceMaterials, ACustomFaceMaterialIsSavedInItsSegment) {
    AddSkin(FaceMaterialGuid(0x51), {{"face", PutMaterial("skinface")}});
    AddOverlay(1, 3, 5, PutMaterial("mascara"));
    faces->SetOverlayEntry(FaceMaterialGuidText(1).c_str(), true);
    faces->BuildFaceMaterial(2, 0, 0);
    const std::string source = "_skinface_mascara";
    const std::string package = Program("saved.package");
    cKRAutoRef<cKRDBSegmentPackedFile> segment(new cKRDBSegmentPackedFile);
    ASSERT_TRUE(segment->Init());
    ASSERT_TRUE(segment->SetPath(cKRString(package)));
    ASSERT_TRUE(segment->Open(true, true));
    const auto keyOf = [](const std::string& made) {
        cKRString resourceName;
        SGResourceKeyToName(&resourceName, (made + "_txmt").c_str(), kFaceMaterialGroup, nullptr);
        cKRResKey key{};
        SGResourceNameToKey(&key, resourceName.CStr(), cMaterialDefinition::kCLSID, nullptr);
        return key;
    };
    {
        MessageCapture messages;
        ASSERT_NE(faces->CreateCustomFaceMaterial(source.c_str(), segment.Get(), nullptr, kFaceMaterialGroup, 0), 0);
        ASSERT_NE(faces->CreateCustomFaceMaterial(source.c_str(), nullptr, nullptr, kFaceMaterialGroup, 0), 0);
        const std::string logged = messages.Text();
        EXPECT_NE(logged.find("zs_customFace_0x1_2_0_cmpm_txmt not saved: record 49596978:7f000321:"), std::string::npos)
            << logged;
        EXPECT_NE(logged.find("zs_customFace_0x2_2_0_cmpm_txmt not saved: no segment given"), std::string::npos) << logged;
        EXPECT_FALSE(segment->HasRecord(keyOf("zs_customFace_0x1_2_0_cmpm")));
    }

    ASSERT_TRUE(mManager->RegisterFactory(cKRSceneGraphResourceFactory::kCLSID, cMaterialDefinition::kCLSID, nullptr));
    ASSERT_NE(faces->CreateCustomFaceMaterial(source.c_str(), segment.Get(), nullptr, kFaceMaterialGroup, 0), 0);
    const std::string made = "zs_customFace_0x3_2_0_cmpm";
    const cKRResKey key = keyOf(made);
    EXPECT_EQ(key.mGroup, kFaceMaterialGroup);
    EXPECT_TRUE(segment->HasRecord(key));
    ASSERT_TRUE(segment->Close());
    segment->Shutdown();

    cKRAutoRef<cKRDBSegmentPackedFile> again(new cKRDBSegmentPackedFile);
    ASSERT_TRUE(again->Init());
    ASSERT_TRUE(again->SetPath(cKRString(package)));
    ASSERT_TRUE(again->Open(true, false));
    cKRAutoRef<cIMaterialDefinition> loaded;
    ASSERT_TRUE(mManager->GetResourceFromSegment(key, cIMaterialDefinition::kIID, loaded.ReceiveVoid(), 0, 0, again.Get()));
    // Material names are kept without case.
    EXPECT_STREQ(loaded->GetName(), Material(made)->GetName());
    EXPECT_STREQ(loaded->GetMaterialType(), "ZumSkin");
    for (const auto& [property, value] : std::vector<std::pair<const char*, std::string>>{
             {"eyeGizmoEnable", "true"},
             {"paramAge", "2"},
             {"paramGender", "0"},
             {"cafNumOverlays", "1"},
             {"cafOverlay0", FaceMaterialGuidText(1) + ","},
             {"baseTexture1", "mascara-base"}}) {
        const char* read = loaded->GetPropertyValue(property);
        EXPECT_EQ(read ? std::string(read) : "(none)", value) << property;
    }
    EXPECT_TRUE(again->Close());
    again->Shutdown();
}

// Whether an overlay's bin is taken by a selected entry of the same family; an overlay
// found only with the hair tone's proxy is found so.
TEST_F(FaceMaterials, OverlaySelectionAnswersByBinAndFamily) {
    const cKRResKey material = PutMaterial("any");
    AddOverlay(1, 3, 1, material);
    AddOverlay(2, 3, 1, material);
    AddOverlay(3, 4, 1, material);
    AddOverlay(5, 6, 1, material)->SetHairTone(FaceMaterialGuid(0x72));
    cKRAutoRef<cNQPartItemHairTone> tone(new cNQPartItemHairTone);
    tone->SetFamily(FaceMaterialGuid(0x71));
    tone->SetProxy(FaceMaterialGuid(0x72));
    catalog->hairTones.push_back(tone);
    const auto selected = [&](uint32_t family) {
        return faces->IsOverlaySelected(3, 0, FaceMaterialGuidText(family).c_str());
    };
    EXPECT_FALSE(selected(1));
    faces->SetOverlayEntry(FaceMaterialGuidText(1).c_str(), true);
    faces->SetOverlayEntry(FaceMaterialGuidText(5).c_str(), true);
    EXPECT_TRUE(selected(1));
    EXPECT_FALSE(selected(2));  // its bin is taken by another family
    EXPECT_FALSE(selected(3));
    EXPECT_FALSE(selected(9));
    EXPECT_TRUE(selected(5));
    EXPECT_FALSE(faces->IsOverlaySelected(3, 0, nullptr));
    faces->SetOverlayEntry(FaceMaterialGuidText(1).c_str(), false);
    EXPECT_FALSE(selected(1));
}

}  // namespace
