/*
 * Exercises the character builder: how it resolves a slot to part keys, merges another description
 * into itself, picks default parts and preloads resources. Tests that need skins create them with
 * AddSkin before calling OpenPackage, then query the builder. Results are judged by the returned
 * keys and by two recorders, the catalog's list of searches and the loader's list of requests. The
 * loader's list is static, so a test that checks a second call clears it first.
 */
#include "characters/tests/CharacterSelectionSupport.h"
#include "materials/definitions/MaterialDefinition.h"
#include "scenegraph/persist/SGResourceNames.h"

#include <algorithm>

namespace {

// Categories and slots are both bit values, so 0x01 can be either, and the argument order differs
// between calls. AddPart and FindPartList take the slot first, while GetSlotParts, FindDefaultPart
// and PreloadPartTextures take the category first. Swapping them compiles without complaint.
constexpr uint32_t kCasual = 0x01;
constexpr uint32_t kNaked = 0x80;
const char* const kElderHair = "00000005-0000-0000-0000-000000000000";
const char* const kRedHair = "0000000a-0000-0000-0000-000000000000";

// Gives a braced list a type, so that it can stand inside EXPECT_EQ, where a bare list is not an
// expression.
std::vector<cKRResKey> Keys(std::initializer_list<cKRResKey> keys) { return keys; }

}  // namespace

// Each slot is asked for in the casual category. Slot 0x01 has a casual list, 0x04 only a naked
// one, 0x10 a casual list whose single part has no mesh, and 0x20 none.
TEST_F(CharacterSelectionTest, SlotsResolveToTheirListTheFallbackListOrNothing) {
    AddSkin(0x10, 0x04, kCasual);
    AddSkin(0x11, 0x04, kNaked);
    AddSkin(0x12, 0x10, kCasual, 0, 0x7f, false);  // its mesh is missing
    OpenPackage();
    mBuilder->AddPart(0x04, kNaked, PartKey(0x11));
    mBuilder->AddPart(0x01, kCasual, PartKey(0x10));
    mBuilder->AddPart(0x10, kCasual, PartKey(0x12));
    struct sCase {
        uint32_t slot;
        bool found;
        std::vector<cKRResKey> keys;
        bool fromFallback;
    } cases[] = {
        {0x01, true, Keys({PartKey(0x10)}), false},  // its own list
        {0x04, true, Keys({PartKey(0x11)}), true},   // the naked list stands in
        {0x10, false, {}, false},                    // a missing part and no default in the catalog
        {0x20, false, {}, false},                    // no list, no default wanted
    };
    for (const sCase& c : cases) {
        std::vector<cKRResKey> out;
        // Starts as the opposite of the expected value, so a call that never writes the flag
        // fails. For slot 0x04, which expects true, it starts as false.
        bool fromFallback = !c.fromFallback;
        EXPECT_EQ(mBuilder->GetSlotParts(kCasual, c.slot, false, out, &fromFallback), c.found) << c.slot;
        EXPECT_EQ(out, c.keys) << c.slot;
        EXPECT_EQ(fromFallback, c.fromFallback) << c.slot;
    }
}

// The output starts with one key, so finding it empty proves that a failed lookup clears it. The
// null last argument shows that the fallback flag is optional.
TEST_F(CharacterSelectionTest, TheSixthSlotWithoutAListSearchesNothing) {
    OpenPackage();
    std::vector<cKRResKey> out{PartKey(1)};
    EXPECT_FALSE(mBuilder->GetSlotParts(kCasual, 0x20, false, out, nullptr));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(mCatalog->searches.empty());
}

// The only hair part carries another tone than the builder asks for. The first search uses the
// builder's red tone, a second one follows, and the part found there changes the builder's own
// hair colour to the part's tone.
TEST_F(CharacterSelectionTest, AnEldersHairDefaultTakesTheEldersHairTone) {
    cNQPartItemSkin* hair = AddSkin(0x20, 0x01, kCasual, 0x04);
    hair->SetHairTone(GUIDFromString(kElderHair));
    OpenPackage();
    mBuilder->SetAge(0x10);
    mBuilder->SetHairColor(GUIDFromString(kRedHair));
    std::vector<cKRResKey> out;
    ASSERT_TRUE(mBuilder->FindDefaultPart(kCasual, 0x01, out, false));
    EXPECT_EQ(out, Keys({PartKey(0x20)}));
    EXPECT_EQ(*mBuilder->GetHairColor(), GUIDFromString(kElderHair));
    ASSERT_EQ(mCatalog->searches.size(), 2u);
    EXPECT_EQ(mCatalog->searches[0].hairTone, GUIDFromString(kRedHair));
}

// The valid-parts bits of the source decide which optional fields are copied. Bit 0x0002 lets the
// hair colour through, while the source's age 0x20 and its part list stay behind. Active category,
// creator id, fallback category and the default-part wish are copied without a bit of their own
// being set.
TEST_F(CharacterSelectionTest, AHairColourMergeCopiesOnlyTheHairColourAndTheAlwaysCopiedFields) {
    OpenPackage();
    mBuilder->AddPart(0x04, kCasual, PartKey(0x30));
    mBuilder->SetValidParts(0x0100);
    auto other = MakeItem<cNQCharacterBuilder>();
    other->SetValidParts(0x0002);
    other->SetHairColor(GUIDFromString(kRedHair));
    other->SetAge(0x20);
    other->SetActiveCategory(0x04);
    other->SetCreatorId(GUIDFromString("00000abc-0000-0000-0000-000000000001"));
    other->SetFallbackCategory(0x01, 0x08);
    other->SetWantsDefaultPart(0x02, false);
    other->AddPart(0x08, kCasual, PartKey(0x31));
    // A copy, not a reference, so it still holds the old lists after the merge.
    const auto listsBefore = mBuilder->GetPartLists();

    mBuilder->MergeFrom(other.Get());
    EXPECT_EQ(*mBuilder->GetHairColor(), GUIDFromString(kRedHair));
    EXPECT_EQ(mBuilder->GetAge(), 0x08);
    EXPECT_EQ(mBuilder->GetActiveCategory(), 0x04);
    // The bits are joined, not replaced: 0x0100 | 0x0002 = 0x0102.
    EXPECT_EQ(mBuilder->GetValidParts(), 0x0102);
    EXPECT_EQ(*mBuilder->GetCreatorId(), *other->GetCreatorId());
    EXPECT_EQ(mBuilder->GetProduct(), 0);
    EXPECT_EQ(mBuilder->GetFallbackCategory(0x01), 0x08u);
    EXPECT_FALSE(mBuilder->WantsDefaultPart(0x02));
    EXPECT_EQ(mBuilder->GetPartLists(), listsBefore);

    // A description merged with itself stays as it is.
    mBuilder->SetValidParts(0x3ff);
    mBuilder->SetSkinColor(GUIDFromString(kRedHair));
    // Source and target are one object here, so a merge that cleared its target before copying
    // would lose the lists and the skin colour.
    mBuilder->MergeFrom(mBuilder.Get());
    EXPECT_EQ(*mBuilder->GetSkinColor(), GUIDFromString(kRedHair));
    EXPECT_EQ(mBuilder->GetPartLists(), listsBefore);
}

// Bit 0x0020 lets part lists through. A full-body list in slot 0x08 cannot stand beside lists in
// 0x04 and 0x10, so the merge removes those two, but only in the category the incoming list
// belongs to.
TEST_F(CharacterSelectionTest, MergingAFullBodyListDropsTopAndBottom) {
    OpenPackage();
    mBuilder->AddPart(0x04, kCasual, PartKey(0x40));
    mBuilder->AddPart(0x10, kCasual, PartKey(0x41));
    mBuilder->AddPart(0x04, kNaked, PartKey(0x42));
    auto other = MakeItem<cNQCharacterBuilder>();
    other->SetValidParts(0x0020);
    other->AddPart(0x08, kCasual, PartKey(0x43));
    mBuilder->MergeFrom(other.Get());
    EXPECT_EQ(mBuilder->FindPartList(0x04, kCasual), nullptr);
    EXPECT_EQ(mBuilder->FindPartList(0x10, kCasual), nullptr);
    // Must be an ASSERT, since the next line dereferences the list.
    ASSERT_NE(mBuilder->FindPartList(0x08, kCasual), nullptr);
    EXPECT_EQ(*mBuilder->FindPartList(0x08, kCasual), Keys({PartKey(0x43)}));
    // The naked category keeps its lists.
    EXPECT_NE(mBuilder->FindPartList(0x04, kNaked), nullptr);
}

// A builder of age 0x40 searches with the adult flag 0x08 instead of its own. Part 0x50 matches in
// slot, category and age just as 0x51 does, so only the fitness of 2 can make 0x51 the choice.
TEST_F(CharacterSelectionTest, DefaultPartsOfAYoungAdultAreTheAdultsWithTheFitnessPreferred) {
    AddSkin(0x50, 0x02, kNaked, 0, 0x08);
    cNQPartItemSkin* fit = AddSkin(0x51, 0x02, kNaked, 0, 0x08);
    fit->SetFitness(2);
    AddSkin(0x52, 0x02, kNaked, 0, 0x40);  // only the young adult's: never searched
    OpenPackage();
    mBuilder->SetAge(0x40);
    mBuilder->SetFitness(2);
    mBuilder->PickDefaultParts();
    ASSERT_EQ(mCatalog->searches.size(), 5u);
    for (const auto& search : mCatalog->searches) EXPECT_EQ(search.ages, 0x08);
    ASSERT_NE(mBuilder->FindPartList(0x02, kNaked), nullptr);
    EXPECT_EQ(*mBuilder->FindPartList(0x02, kNaked), Keys({PartKey(0x51)}));
}

// The part's override leads to a material, and the material's texture names lead to the requests.
// The reflectivity property names no texture and must not produce a request.
TEST_F(CharacterSelectionTest, PreloadingRequestsPartsMaterialsAndTexturesInBothGroups) {
    constexpr uint32_t kMaterialGroup = 0x7f00abcd;
    const cKRResKey materialKey{0x49596978, kMaterialGroup, 0x77, 0};
    cKRAutoRef<cMaterialDefinition> material(new cMaterialDefinition);
    material->SetProperty("stdMatBaseTextureName", "##0x7f00abcd!skin-base");
    material->SetProperty("stdMatNormalMapTextureName", "skin-bump");
    material->SetProperty("reflectivity", "0.5");
    // The key must equal the one given to the override below, because that is the link from the
    // part to this material.
    material->GetPersistResource()->SetKey(materialKey);
    ASSERT_TRUE(mManager->GetBase()->AddResource(material->GetPersistResource()));
    cNQPartItemSkin* skin = AddSkin(0x60, 0x04, kCasual);
    cKRAutoRef<cNQPartOverride> entry(new cNQPartOverride);
    entry->SetSubset("top");
    entry->SetResourceKey(materialKey);
    skin->AddOverride(entry.Get());
    mPresent.push_back(materialKey);
    mPresent.push_back(PartKey(0x60));
    OpenPackage();
    mBuilder->AddPart(0x04, kCasual, PartKey(0x60));

    ASSERT_TRUE(mBuilder->PreloadPartTextures(kCasual, 0x04));
    std::vector<cKRResKey> expected;
    // Builds the expected order. The first name carries group 0x7f00abcd and gives two keys, that
    // group and then the default one. The second has no group prefix and gives one key, so the
    // total is 2 + 1 = 3.
    for (const char* name : {"##0x7f00abcd!skin-base_txtr", "skin-bump_txtr"}) {
        cKRResKey key;
        SGResourceNameToKey(&key, name, 0x1c4a276c, nullptr);
        expected.push_back(key);
        if (key.mGroup != kSGDefaultGroup) {
            key.mGroup = kSGDefaultGroup;
            expected.push_back(key);
        }
    }
    std::vector<cKRResKey> requested;
    for (const auto& request : cRecordingSpecLoader::Requests()) {
        requested.push_back(request.key);
        EXPECT_EQ(request.hold, 0u);
    }
    EXPECT_EQ(requested, expected);
    EXPECT_EQ(expected.size(), 3u);

    // Preloading the slot asks for the mesh and the material (held) before the textures.
    cRecordingSpecLoader::Requests().clear();
    // With -1 in place of a category the casual list is still reached, as the request for mesh
    // 0x60 shows.
    mBuilder->PreloadParts(-1, 0x04);
    ASSERT_GE(cRecordingSpecLoader::Requests().size(), 2u);
    EXPECT_EQ(cRecordingSpecLoader::Requests()[0].key, MeshKey(0x60));
    EXPECT_EQ(cRecordingSpecLoader::Requests()[0].hold, 1u);
    EXPECT_EQ(cRecordingSpecLoader::Requests()[1].key, materialKey);

    // A list naming a part that is not there fails before asking for anything.
    cRecordingSpecLoader::Requests().clear();
    // Part 0x61 was never created with AddSkin.
    mBuilder->AddPart(0x04, kCasual, PartKey(0x61));
    EXPECT_FALSE(mBuilder->PreloadPartTextures(kCasual, 0x04));
    EXPECT_TRUE(cRecordingSpecLoader::Requests().empty());
}

// Part 0x70 + i belongs to slots[i], so i = 2 pairs part 0x72 with slot 0x04. A mix-up between
// slots would therefore return a wrong key. The lists alone must answer, without a catalog search.
TEST_F(CharacterSelectionTest, ADescriptionOfOnlyNakedListsResolvesEverySlotThroughThem) {
    const uint32_t slots[] = {0x01, 0x02, 0x04, 0x08, 0x10};
    for (uint32_t i = 0; i < 5; ++i) {
        AddSkin(0x70 + i, uint8_t(slots[i]), kNaked);
        mBuilder->AddPart(slots[i], kNaked, PartKey(0x70 + i));
    }
    OpenPackage();
    for (uint32_t i = 0; i < 5; ++i) {
        std::vector<cKRResKey> out;
        bool fromFallback = false;
        EXPECT_TRUE(mBuilder->GetSlotParts(kCasual, slots[i], false, out, &fromFallback)) << slots[i];
        EXPECT_EQ(out, Keys({PartKey(0x70 + i)})) << slots[i];
        EXPECT_TRUE(fromFallback) << slots[i];
    }
    EXPECT_TRUE(mCatalog->searches.empty());
}
