/*
 * Drives the character builder's random choice, stage export and ageing against a small catalog
 * held in memory. The first fixture fills that catalog with tones and skins, and its helper makes
 * seeded builders whose aspect mask says what is already decided; tests then randomize and compare
 * the resulting part lists. The second fixture builds on it with a keyed, dressed description to
 * be aged into a second builder. Skins and presence records have to be added before the package is
 * opened, because opening writes out the records gathered so far.
 */
#include "catalogs/parts/NQPartItemHairTone.h"
#include "characters/tests/CharacterSelectionSupport.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A named namespace: the check build compiles test files together in batches.
namespace characterrandomtest {

// Categories are single bits, so one skin can belong to several: casual with formal is 0x21. The
// slots on the next line are compared for equality by the test catalog, so a skin has one slot.
constexpr uint32_t kCasual = 0x01, kFormal = 0x20, kNaked = 0x80;
constexpr uint32_t kHair = 0x01, kBody = 0x02, kTop = 0x04, kFull = 0x08, kBottom = 0x10;
// A set bit marks an aspect as decided, and randomizing leaves it alone. Tests clear one bit to
// have just that aspect drawn: 0x80 for the life stage, 0x20 for clothing, 0x04 for hair.
constexpr uint16_t kEveryAspect = 0x1ff;
constexpr char kFallbackSkin[] = "b9a94827-7544-450c-a8f4-6f643ae89a71";
constexpr char kFallbackHair[] = "00000001-0000-0000-0000-000000000000";
constexpr char kPaleSkin[] = "00000002-0000-0000-0000-000000000000";
constexpr char kBrownHair[] = "00000003-0000-0000-0000-000000000000";
constexpr uint32_t kAnyFlags = 0xffffffffu;
constexpr uint32_t kSeed = 0x5eed1234;
// Seeds spread over the generator's range: small seeds all start with a small number.
uint32_t SpreadSeed(uint32_t i) { return i * 0x9e3779b9u; }

using tLists = std::map<uint32_t, std::vector<cKRResKey>>;

std::string ListsText(const tLists& lists) {
    std::string text;
    char line[64];
    for (const auto& [key, keys] : lists) {
        // A list key packs the category in the upper 16 bits and the slot in the lower: 0x00200004
        // prints as category 0x020 slot 0x04. Even with four hex digits in both places the text
        // fits the 64 bytes.
        std::snprintf(line, sizeof line, "category 0x%03x slot 0x%02x:", key >> 16, key & 0xffff);
        text += line;
        for (const cKRResKey& each : keys) {
            std::snprintf(line, sizeof line, " %08x", unsigned(each.mInstance));
            text += line;
        }
        text += "\n";
    }
    return text;
}

// The lists without those of the slots given.
tLists Without(const tLists& lists, std::initializer_list<uint32_t> slots) {
    tLists kept;
    for (const auto& [key, keys] : lists) {
        bool dropped = false;
        // Comparing just the low half drops the slot in every category at once, so {kTop} removes
        // both 0x00010004 and 0x00200004.
        for (uint32_t slot : slots) dropped = dropped || (key & 0xffff) == slot;
        if (!dropped) kept[key] = keys;
    }
    return kept;
}

// A catalog of a few tones, hair styles, bodies and clothes for every life stage.
class CharacterRandom : public CharacterSelectionTest {
protected:
    void SetUp() override {
        // The base set-up has to run first: it creates the catalog and the manager that the calls
        // below add to.
        CharacterSelectionTest::SetUp();
        AddSkinTone(kPaleSkin, 0x01);
        AddHairTone(kBrownHair, 0x01);
        // AddSkin's defaults cover ages 0x7f and both gender bits, so these skins can be found
        // whichever stage and gender a seed draws. This is the one naked body, which makes it the
        // predictable default in later expectations.
        AddSkin(0x10, kBody, kNaked);
        AddSkin(0x11, kHair, kCasual | kFormal, 0x04);
        AddSkin(0x12, kHair, kCasual | kFormal);
        AddSkin(0x13, kTop, kCasual | kFormal);
        AddSkin(0x14, kBottom, kCasual | kFormal);
        AddSkin(0x15, kFull, kCasual | kFormal);
        AddSkin(0x16, kTop, kCasual | kFormal);
    }
    void AddSkinTone(const char* family, uint32_t flags) {
        auto tone = MakeItem<cNQPartItemSkinTone>();
        tone->SetFamily(GUIDFromString(family));
        // The test catalog's tone searches ignore their arguments and return each tone, so a tone
        // is ruled out by its flags in the builder, not in the search.
        tone->SetFlags(flags);
        mCatalog->tones.push_back(cKRAutoRef<cINQPartSkinTone>(tone.Get()));
    }
    void AddHairTone(const char* family, uint32_t flags) {
        auto tone = MakeItem<cNQPartItemHairTone>();
        tone->SetFamily(GUIDFromString(family));
        tone->SetFlags(flags);
        mCatalog->hairTones.push_back(cKRAutoRef<cINQPartHairTone>(tone.Get()));
    }
    // A new description with only the given aspects set and a fixed random sequence.
    cKRAutoRef<cNQCharacterBuilder> Fresh(uint16_t aspects, uint32_t seed) {
        auto builder = MakeItem<cNQCharacterBuilder>();
        builder->SetAge(0x08);
        builder->SetGender(0x01);
        // Set after age and gender so that the mask passed in is the one that stands. With bit
        // 0x80 clear the age of 0x08 is merely a starting value that randomizing may replace.
        builder->SetValidParts(aspects);
        builder->SeedRandom(seed);
        return builder;
    }
};

TEST_F(CharacterRandom, AFixedSeedGivesTheSameCharacterEveryTime) {
    auto first = Fresh(0, kSeed);
    auto second = Fresh(0, kSeed);
    first->Randomize(kAnyFlags, 0);
    second->Randomize(kAnyFlags, 0);
    std::printf("random character: stage 0x%02x gender %u fitness %u\n%s", first->GetAge(), first->GetGender(),
                first->GetFitness(), ListsText(first->GetPartLists()).c_str());
    EXPECT_EQ(first->GetPartLists(), second->GetPartLists());
    EXPECT_EQ(first->GetAge(), second->GetAge());
    EXPECT_EQ(first->GetGender(), second->GetGender());
    EXPECT_EQ(first->GetFitness(), second->GetFitness());
    // The catalog holds one skin tone and one hair tone, so these results hold for whatever seed
    // is used, unlike the stage or the clothing.
    EXPECT_EQ(*first->GetSkinColor(), GUIDFromString(kPaleSkin));
    EXPECT_EQ(*first->GetHairColor(), GUIDFromString(kBrownHair));
    // Every aspect but the face (no face system here) is chosen.
    EXPECT_EQ(first->GetValidParts() & kEveryAspect, kEveryAspect & ~0x18);
    // Each dressed category wears hair and either a full body or a top with a bottom.
    for (uint32_t category : {kCasual, kFormal}) {
        EXPECT_NE(first->FindPartList(kHair, category), nullptr) << category;
        const bool full = first->FindPartList(kFull, category) != nullptr;
        const bool pieces = first->FindPartList(kTop, category) && first->FindPartList(kBottom, category);
        // Requires exactly one of the two: a category with nothing on makes both false, and one
        // with a full body, a top and a bottom makes both true, and either case fails.
        EXPECT_NE(full, pieces) << category;
    }
}

TEST_F(CharacterRandom, ADescriptionWithEveryAspectOnlyGetsItsDefaultParts) {
    mBuilder->SetValidParts(kEveryAspect);
    mBuilder->AddPart(kTop, kCasual, PartKey(0x16));
    const tLists before = mBuilder->GetPartLists();
    mBuilder->Randomize(kAnyFlags, 0);
    tLists expected = before;
    // The naked body, under key 0x00800002, is the single addition allowed. Comparing whole maps
    // also catches a list added in some other category.
    expected[(kNaked << 16) | kBody] = {PartKey(0x10)};
    EXPECT_EQ(mBuilder->GetPartLists(), expected);
    EXPECT_EQ(mBuilder->GetAge(), 0x08);
    EXPECT_EQ(mBuilder->GetValidParts(), kEveryAspect);
    EXPECT_TRUE(mBuilder->GetSkinColor()->IsNull());
}

TEST_F(CharacterRandom, NoWantedFlagsGiveTheFallbackTonesWhileHairAndClothingStillChoose) {
    auto builder = Fresh(0, 7);
    // Wanted flags of 0 share no bit with the tones' 0x01, so both tones are refused although the
    // catalog returns them, and the fixed fallback identifiers are used instead.
    builder->Randomize(0, 0);
    EXPECT_EQ(*builder->GetSkinColor(), GUIDFromString(kFallbackSkin));
    EXPECT_EQ(*builder->GetHairColor(), GUIDFromString(kFallbackHair));
    for (uint32_t category : {kCasual, kFormal}) {
        EXPECT_NE(builder->FindPartList(kHair, category), nullptr) << category;
        EXPECT_TRUE(builder->FindPartList(kFull, category) || builder->FindPartList(kTop, category)) << category;
    }
    // With anything excluded, wanted 0 lets no part in: only the naked defaults remain.
    auto none = Fresh(0x80, 7);
    // The second argument is the excluded flags. Skins 0x12 to 0x16 have flags 0 and so do not
    // carry the excluded 0x01; it is the wanted 0 that keeps them out.
    none->Randomize(0, 0x01);
    for (uint32_t slot : {kHair, kTop, kBottom, kFull}) EXPECT_EQ(none->FindPartList(slot, kCasual), nullptr) << slot;
}

TEST_F(CharacterRandom, ARandomTeenGetsTheTeenStretch) {
    bool sawTeen = false;
    // The stage is drawn, so no single seed is relied on to give a teen. The loop stops at the
    // first one, and the check after it keeps the test from passing when none turned up.
    for (uint32_t seed = 1; seed < 200 && !sawTeen; ++seed) {
        auto builder = Fresh(uint16_t(kEveryAspect & ~0x80), SpreadSeed(seed));
        // Neither expected result is 2.0, so both checks prove that randomizing wrote the stretch
        // rather than left it.
        builder->SetStretch(2.0f);
        builder->Randomize(kAnyFlags, 0);
        if (builder->GetAge() != 0x04) {
            EXPECT_FLOAT_EQ(builder->GetStretch(), 1.0f) << seed;
            continue;
        }
        sawTeen = true;
        EXPECT_FLOAT_EQ(builder->GetStretch(), 0.94f) << seed;
    }
    EXPECT_TRUE(sawTeen);
}

TEST_F(CharacterRandom, ACategoryFlaggedToKeepItsClothingKeepsIt) {
    mCatalog->tableB[kFormal] = 0x02;
    auto builder = Fresh(uint16_t(kEveryAspect & ~0x20), 3);
    // No catalog skin has key 0x99, so finding it afterwards cannot be the result of a new draw.
    // Casual has no table flag and must still be dressed.
    builder->AddPart(kTop, kFormal, PartKey(0x99));
    builder->Randomize(kAnyFlags, 0);
    ASSERT_NE(builder->FindPartList(kTop, kFormal), nullptr);
    EXPECT_EQ(*builder->FindPartList(kTop, kFormal), std::vector<cKRResKey>{PartKey(0x99)});
    EXPECT_EQ(builder->FindPartList(kBottom, kFormal), nullptr);
    EXPECT_EQ(builder->FindPartList(kFull, kFormal), nullptr);
    EXPECT_TRUE(builder->FindPartList(kFull, kCasual) || builder->FindPartList(kTop, kCasual));
}

TEST_F(CharacterRandom, RestrictedHairGivesWayToItsPlainTwinWhereTheCategoryAsks) {
    // Dropping the fixture's hair leaves one candidate per outcome, so the result does not depend
    // on the seed.
    mCatalog->skins.clear();
    cNQPartItemSkin* restricted = AddSkin(0x20, kHair, kCasual | kFormal, 0x02);
    cNQPartItemSkin* plain = AddSkin(0x21, kHair, kFormal, 0);
    const cNQGUID family = GUIDFromString(kBrownHair);
    restricted->SetFamily(family);
    plain->SetFamily(family);
    mCatalog->tableB[kFormal] = 0x01;
    auto builder = Fresh(uint16_t(kEveryAspect & ~0x04), 5);
    // Wanting 0x02 admits the restricted style 0x20 but not 0x21, whose flags are 0. Casual
    // therefore gets 0x20, while formal, with table flag 0x01, swaps it for 0x21, found through
    // the shared family.
    builder->Randomize(0x02, 0);
    ASSERT_NE(builder->FindPartList(kHair, kCasual), nullptr);
    EXPECT_EQ(*builder->FindPartList(kHair, kCasual), std::vector<cKRResKey>{PartKey(0x20)});
    ASSERT_NE(builder->FindPartList(kHair, kFormal), nullptr);
    EXPECT_EQ(*builder->FindPartList(kHair, kFormal), std::vector<cKRResKey>{PartKey(0x21)});
    EXPECT_EQ(builder->FindPartList(kHair, kNaked), nullptr);
}

TEST_F(CharacterRandom, EachStartStageExportsItselfAndTheLaterStages) {
    struct sCase {
        uint8_t stage;
        bool babyHair;
        std::vector<int32_t> codes;
    };
    // Life order is not numeric order: stage 0x40, code 7, comes between 0x04 and 0x08. Code 5
    // appears only when hair for stage 0x20 exists. A value with two bits, such as 0x03, or none
    // gives an empty list.
    const sCase cases[] = {
        {0x20, true, {5, 0, 1, 2, 7, 3, 4}}, {0x20, false, {0, 1, 2, 7, 3, 4}}, {0x01, false, {0, 1, 2, 7, 3, 4}},
        {0x02, false, {1, 2, 7, 3, 4}},      {0x04, false, {2, 7, 3, 4}},       {0x40, false, {7, 3, 4}},
        {0x08, false, {3, 4}},               {0x10, false, {4}},                {0x03, false, {}},
        {0x00, false, {}},
    };
    for (const sCase& c : cases) {
        // Hair added for an earlier row would otherwise still be found and put code 5 into the
        // next row's result.
        mCatalog->skins.clear();
        if (c.babyHair) AddSkin(0x30, kHair, kNaked, 0, 0x20);
        EXPECT_EQ(mBuilder->ExportStageCodes(c.stage), c.codes) << int(c.stage) << " " << c.babyHair;
    }
}

// A description kept in a package beside body skins of some life stages.
class CharacterAgeing : public CharacterRandom {
protected:
    static constexpr uint32_t kCharacterInstance = 0x77;

    void SetUp() override {
        CharacterRandom::SetUp();
        mBuilder->SetKey(cKRResKey{cNQCharacterBuilder::kCLSID, kPartGroup, kCharacterInstance, 0});
        // Makes the description itself a record of the package that OpenPackage writes, under the
        // same key the builder carries.
        mPresent.push_back(cKRResKey{cNQCharacterBuilder::kCLSID, kPartGroup, kCharacterInstance, 0});
        mBuilder->SetValidParts(kEveryAspect);
        mBuilder->SetSkinColor(GUIDFromString(kPaleSkin));
        mBuilder->SetHairColor(GUIDFromString(kBrownHair));
        // Skin 0x40 is named here but not created; a test that needs it to exist adds it with the
        // ages it wants.
        mBuilder->AddPart(kBody, kCasual, PartKey(0x40));
        mBuilder->AddPart(kHair, kCasual, PartKey(0x11));
        mBuilder->AddPart(kTop, kCasual, PartKey(0x13));
    }
};

TEST_F(CharacterAgeing, WithoutSkinsOfTheNewStageOnlyTheNakedBodyRemains) {
    cNQPartItemSkin* own = AddSkin(0x40, kBody, kCasual, 0, 0x08);
    own->SetGender(0x01);
    // AddSkin marks just the mesh as present. Adding the skin's own key as well is what makes it a
    // record of the package.
    mPresent.push_back(PartKey(0x40));
    OpenPackage();
    auto target = Fresh(0, 1);
    ASSERT_TRUE(mBuilder->AgeCharacter(0x10, target.Get(), false));
    EXPECT_EQ(target->GetAge(), 0x10);
    // Walks the eleven category bits from 0x001 to 0x400.
    for (uint32_t category = 1; category <= 0x400; category <<= 1) {
        if (category == kNaked) continue;
        EXPECT_EQ(target->FindPartList(kBody, category), nullptr) << category;
    }
    ASSERT_NE(target->FindPartList(kBody, kNaked), nullptr);
    EXPECT_EQ(*target->FindPartList(kBody, kNaked), std::vector<cKRResKey>{PartKey(0x10)});
    // The hair style goes along; clothing comes off.
    ASSERT_NE(target->FindPartList(kHair, kCasual), nullptr);
    EXPECT_EQ(*target->FindPartList(kHair, kCasual), std::vector<cKRResKey>{PartKey(0x11)});
    EXPECT_EQ(target->FindPartList(kTop, kCasual), nullptr);
}

TEST_F(CharacterAgeing, TheNewStagesSkinsOfThePackageBecomeTheBodyInEveryCategory) {
    cNQPartItemSkin* elder = AddSkin(0x41, kBody, kCasual, 0, 0x10);
    elder->SetGender(0x01);
    cNQPartItemSkin* otherGender = AddSkin(0x42, kBody, kCasual, 0, 0x10);
    // The character's gender is 0x01, so this skin of the right stage must be passed over, leaving
    // 0x41 alone in the lists.
    otherGender->SetGender(0x02);
    mPresent.push_back(PartKey(0x41));
    mPresent.push_back(PartKey(0x42));
    OpenPackage();
    auto target = Fresh(0, 1);
    ASSERT_TRUE(mBuilder->AgeCharacter(0x10, target.Get(), false));
    for (uint32_t category = 1; category <= 0x400; category <<= 1) {
        ASSERT_NE(target->FindPartList(kBody, category), nullptr) << category;
        // Both skins were made for casual only, yet 0x41 is expected in the other categories too.
        // For naked the test asks merely that some body exists.
        if (category != kNaked) {
            EXPECT_EQ(*target->FindPartList(kBody, category), std::vector<cKRResKey>{PartKey(0x41)}) << category;
        }
    }
}

TEST_F(CharacterAgeing, ReDressingChangesOnlyTheClothingLists) {
    OpenPackage();
    auto plain = Fresh(0, 11);
    // The same seed on both targets leaves the last argument of AgeCharacter as the one difference
    // between the runs.
    auto redressed = Fresh(0, 11);
    ASSERT_TRUE(mBuilder->AgeCharacter(0x10, plain.Get(), false));
    ASSERT_TRUE(mBuilder->AgeCharacter(0x10, redressed.Get(), true));
    EXPECT_EQ(Without(plain->GetPartLists(), {kTop, kBottom, kFull}),
              Without(redressed->GetPartLists(), {kTop, kBottom, kFull}));
    EXPECT_NE(plain->GetPartLists(), redressed->GetPartLists());
    EXPECT_TRUE(redressed->FindPartList(kFull, kCasual) || redressed->FindPartList(kTop, kCasual));
}

TEST_F(CharacterAgeing, AStyleFoundNowhereFallsBackToHairOfTheStagesDefaultTone) {
    // The character's style exists only in another category; no usable hair has its tone.
    mCatalog->skins.clear();
    constexpr char kRed[] = "0000000a-0000-0000-0000-000000000000";
    cNQPartItemSkin* style = AddSkin(0x60, kHair, kFormal);
    style->SetFamily(GUIDFromString("0000ff00-0000-0000-0000-000000000001"));
    style->SetHairTone(GUIDFromString(kRed));
    AddSkin(0x61, kHair, kCasual)->SetHairTone(GUIDFromString(kFallbackHair));
    AddSkin(0x62, kHair, kCasual)->SetHairTone(GUIDFromString("00000005-0000-0000-0000-000000000000"));
    // This hair has the character's tone, but its flag 0x01 makes it unusable; were it accepted,
    // it would be chosen ahead of the stage's default tone.
    AddSkin(0x63, kHair, kCasual, 0x01)->SetHairTone(GUIDFromString(kRed));
    mBuilder->SetHairColor(GUIDFromString(kRed));
    // The fixture already put style 0x11 in this list, so it is removed to leave 0x60 as the
    // character's one casual style.
    mBuilder->RemovePartList(kHair, kCasual);
    mBuilder->AddPart(kHair, kCasual, PartKey(0x60));
    OpenPackage();
    const struct {
        uint8_t stage;
        // Stage 0x08 falls back to the tone of hair 0x61 and stage 0x10 to that of 0x62, so the
        // default tone depends on the stage aged to.
        uint32_t hair;
    } cases[] = {{0x08, 0x61}, {0x10, 0x62}};
    for (const auto& c : cases) {
        auto target = Fresh(0, 1);
        ASSERT_TRUE(mBuilder->AgeCharacter(c.stage, target.Get(), false));
        ASSERT_NE(target->FindPartList(kHair, kCasual), nullptr) << int(c.stage);
        EXPECT_EQ(*target->FindPartList(kHair, kCasual), std::vector<cKRResKey>{PartKey(c.hair)}) << int(c.stage);
    }
}

TEST_F(CharacterAgeing, WithoutATargetOrWithoutItsPackageThereIsNoAgeing) {
    EXPECT_FALSE(mBuilder->AgeCharacter(0x10, nullptr, false));
    // The description names a package the manager does not hold.
    auto target = Fresh(0, 1);
    // OpenPackage was not called, so the group in the description's key matches no package and
    // ageing is refused.
    EXPECT_FALSE(mBuilder->AgeCharacter(0x10, target.Get(), false));
    // A description in no package is aged without one.
    mBuilder->SetKey(cKRResKey{cNQCharacterBuilder::kCLSID, 0, kCharacterInstance, 0});
    // A group of 0 means the description belongs to no package, which is accepted. The target
    // refused above is used again and now takes the new stage.
    EXPECT_TRUE(mBuilder->AgeCharacter(0x10, target.Get(), false));
    EXPECT_EQ(target->GetAge(), 0x10);
}

}  // namespace characterrandomtest
