/*
 * Checks how cNQCharacterBuilder reads, writes and answers for a character description. Tests fill
 * a property set by hand or take one from a fixture package, read it into a builder with an
 * optional key list, and compare the getters. Describe flattens a builder to text fields, so two
 * builders, or a builder and a fixture's list, compare in one step. A part list is found by one
 * number, the category in the high 16 bits and the slot in the low 16. Some tests add a service
 * halfway, because the answers differ once the framework has a metadata service or part catalog.
 */
#include "catalogs/parts/NQPartCatalog.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/tests/CatalogItemDescriptions.h"
#include "characters/builder/NQCharacterBuilder.h"
#include "characters/tests/CharacterTestServices.h"
#include "resdb/persist/KRResKeyListResource.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const char* const kCreatorText = "00000abc-0000-0000-0000-000000000001";

// Three eight-digit numbers, two separators and the terminator need 27 characters, so 40 is
// enough. Only type, group and instance are printed; keys that differ in their fourth part give
// the same text.
std::string KeyText(const cKRResKey& key, char separator) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x%c%08x%c%08x", key.mType, separator, key.mGroup, separator, key.mInstance);
    return text;
}

// The description as the fixture writer lists it.
tFields Describe(cNQCharacterBuilder* builder) {
    // List keys print in decimal and part keys in hex. List key 0x00010002 holding one part {3, 3,
    // 3} gives "65538:00000003.00000003.00000003;", and an empty list still shows as its key, a
    // colon and a semicolon.
    std::string lists;
    for (const auto& [listKey, keys] : builder->GetPartLists()) {
        lists += std::to_string(listKey) + ":";
        for (size_t i = 0; i < keys.size(); ++i) lists += (i ? "," : "") + KeyText(keys[i], '.');
        lists += ";";
    }
    // The casts select the uint32_t form of Text whatever width a getter returns. The names and
    // the number formats have to match the fixture lists, since the comparison is on the text.
    return {{"product", Text(uint32_t(builder->GetProduct()))},
            {"age", Text(uint32_t(builder->GetAge()))},
            {"gender", Text(uint32_t(builder->GetGender()))},
            {"species", Text(uint32_t(builder->GetSpecies()))},
            {"stretch", Text(builder->GetStretch())},
            {"fitness", Text(builder->GetFitness())},
            {"validparts", Text(uint32_t(builder->GetValidParts()))},
            {"activecat", Text(uint32_t(builder->GetActiveCategory()))},
            {"skincolor", Text(*builder->GetSkinColor())},
            {"haircolor", Text(*builder->GetHairColor())},
            {"eyecolor", Text(*builder->GetEyeColor())},
            {"skeleton", KeyText(*builder->GetSkeletonKey(), ':')},
            {"creator", Text(*builder->GetCreatorId())},
            {"lists", lists}};
}

// A null key list stands for a record that comes without one, so a set read that way can't use
// indices into it.
cKRAutoRef<cNQCharacterBuilder> ReadBuilder(cIKRPropertySet& set, cKRResKeyList* keys) {
    auto builder = MakeItem<cNQCharacterBuilder>();
    builder->Read(set, keys, nullptr);
    return builder;
}

cKRResKeyList KeysOf(const std::vector<uint8_t>& body) {
    cKRAutoRef<cKRResKeyListResource> list;
    // Create's result is taken as its cIKRResKeyList base first and only then as the class, so
    // that the pointer is adjusted along that base.
    list.Adopt(static_cast<cKRResKeyListResource*>(static_cast<cIKRResKeyList*>(cKRResKeyListResource::Create())));
    list->AddRef();
    EXPECT_TRUE(list->Read(RecordOver(body)->GetIStream()));
    // The keys are returned by value and so outlive the list resource, which goes when this
    // function returns. A failed read above marks the test as failed but still comes here.
    return list->GetKeys();
}

}  // namespace

class CharacterDescription : public PropertySetFixture {
protected:
    // Adds a stand-in service to the framework; the framework releases it at shutdown.
    template <class Service>
    Service* AddService(Service* service) {
        // The local reference keeps a newly made service alive through the call. Once it is gone,
        // the returned pointer is good only for as long as the framework holds the service.
        cKRAutoRef<Service> held(service);
        EXPECT_TRUE(mFrameWork->AddSystemService(service));
        return service;
    }
};

TEST_F(CharacterDescription, ARecordOfOnlyAnAgeKeepsEveryDefault) {
    auto set = NewSet();
    NQWriteUint32(*set, "age", 2);
    auto builder = ReadBuilder(*set, nullptr);
    EXPECT_EQ(builder->GetAge(), 2);
    EXPECT_EQ(builder->GetStretch(), 1.0f);
    EXPECT_EQ(builder->GetValidParts(), 0xffff);
    EXPECT_EQ(builder->GetActiveCategory(), 1);
    EXPECT_TRUE(builder->GetPartLists().empty());
    EXPECT_EQ(builder->GetPackageGroup(), cNQCharacterBuilder::kDefaultPackageGroup);
    // Without a metadata service the product stays unknown.
    EXPECT_EQ(builder->GetProduct(), 0xffff);
    // With one it is derived once, from the package that holds the description.
    auto* metadata = AddService(new cTestPackageMetadata(3));
    // The key changes after the service is there, so the next read of the product is a fresh
    // lookup that gives 3. The read after it has to use the stored answer, which is why the count
    // stays at 1.
    builder->SetInstance(0x55);
    EXPECT_EQ(builder->GetProduct(), 3);
    EXPECT_EQ(builder->GetProduct(), 3);
    EXPECT_EQ(metadata->Lookups(), 1u);
    EXPECT_FALSE(builder->IsPlayerMade());
}

TEST_F(CharacterDescription, OldAspectMasksAndCreatorsAreRead) {
    // Only the exact value 255 widens to 0xffff. Its neighbours 254, 0x7f and 0x1ff come back as
    // stored, so a reader that tested just the low byte would fail on 0x1ff.
    for (auto [stored, read] : {std::pair{255u, 0xffffu}, {254u, 254u}, {0x7fu, 0x7fu}, {0x1ffu, 0x1ffu}}) {
        auto set = NewSet();
        NQWriteUint32(*set, "validparts", stored);
        EXPECT_EQ(ReadBuilder(*set, nullptr)->GetValidParts(), read) << stored;
    }
    // The service would answer 3 and the record says 7, so a product of 0 can come only from the
    // creator, also after SetGroup has changed the key.
    auto* metadata = AddService(new cTestPackageMetadata(3));
    // A creator makes the product 0 whichever order the record holds the two in.
    for (bool creatorFirst : {true, false}) {
        auto set = NewSet();
        if (creatorFirst) NQWriteString(*set, "creatorid", kCreatorText);
        NQWriteUint32(*set, "product", 7);
        if (!creatorFirst) NQWriteString(*set, "creatorid", kCreatorText);
        auto builder = ReadBuilder(*set, nullptr);
        EXPECT_EQ(builder->GetProduct(), 0);
        EXPECT_TRUE(builder->IsPlayerMade());
        builder->SetGroup(0x1234);
        EXPECT_EQ(builder->GetProduct(), 0);
    }
    // Without one the stored product holds until the key's type changes.
    auto set = NewSet();
    NQWriteUint32(*set, "product", 7);
    NQWriteString(*set, "creatorid", "00000000-0000-0000-0000-000000000000");
    auto builder = ReadBuilder(*set, nullptr);
    EXPECT_EQ(builder->GetProduct(), 7);
    // A stored product is returned without asking the service. The type change then drops the 7,
    // and the next read gets the service's 3.
    EXPECT_EQ(metadata->Lookups(), 0u);
    builder->SetType(cNQCharacterBuilder::kCLSID);
    EXPECT_EQ(builder->GetProduct(), 3);
}

TEST_F(CharacterDescription, OlderRecordsNameTheirKeysDirectly) {
    cKRResKeyList keys = {{1, 1, 1}, {2, 2, 2}};
    auto set = NewSet();
    // The type given here wins over the index beside it: index 1 would pick {2, 2, 2}, but the
    // expected skeleton is this type with group and instance 0.
    NQWriteUint32(*set, "skeltype", 0xe519c933);
    NQWriteUint32(*set, "skeletonkeyidx", 1);
    NQWriteUint32(*set, "listcnt", 1);
    NQWriteString(*set, "ls0", "4");
    // 65537 is 0x00010001, category 1 and slot 1, which is the list that FindPartList(1, 1) finds
    // below.
    NQWriteString(*set, "lk0", "65537");
    // The parts are hex. A single part is the instance, two are type and instance with group 0,
    // and three are type, group and instance. The last text shows that a leading space and a 0x
    // prefix are accepted and that reading stops at the first character that is no hex digit:
    // "ffz" gives 0xff.
    const std::pair<const char*, cKRResKey> texts[] = {{"1c4a276c:7f000001:12ab", {0x1c4a276c, 0x7f000001, 0x12ab}},
                                                       {"12ab", {0, 0, 0x12ab}},
                                                       {"1:2", {1, 0, 2}},
                                                       {" 0x10:0X20:ffz", {0x10, 0x20, 0xff}}};
    for (uint32_t j = 0; j < 4; ++j) NQWriteString(*set, ("le0_" + std::to_string(j)).c_str(), texts[j].first);
    auto builder = ReadBuilder(*set, &keys);
    EXPECT_EQ(*builder->GetSkeletonKey(), cKRResKey(0xe519c933, 0, 0));
    const auto* list = builder->FindPartList(1, 1);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ((*list)[j], texts[j].second) << texts[j].first;
    // An index equal to the key list's length leaves the skeleton as it was.
    auto indexed = NewSet();
    // With two keys the indices 0 and 1 are valid and 2 is the first one outside. Reading into the
    // same builder lets the test tell a key left alone from a default one.
    NQWriteUint32(*indexed, "skeletonkeyidx", 2);
    builder->Read(*indexed, &keys, nullptr);
    EXPECT_EQ(*builder->GetSkeletonKey(), cKRResKey(0xe519c933, 0, 0));
}

TEST_F(CharacterDescription, WhatIsWrittenReadsBack) {
    auto builder = MakeItem<cNQCharacterBuilder>();
    builder->SetCreatorId(GUIDFromString(kCreatorText));
    builder->SetAge(0x40);
    builder->SetGender(2);
    builder->SetSpecies(1);
    builder->SetStretch(0.94f);
    builder->SetFitness(2);
    builder->SetValidParts(0x35);
    builder->SetActiveCategory(0x7ff);
    builder->SetSkinColor(GUIDFromString("00000002-0000-0000-0000-000000000000"));
    builder->SetHairColor(GUIDFromString("00000005-0000-0000-0000-000000000000"));
    builder->SetEyeColor(GUIDFromString("00000007-0000-0000-0000-000000000009"));
    builder->SetSkeletonKey({0xe519c933, 0x1c0532fa, 4});
    // The catalog has to be there before the first AddPart, which adds nothing without it.
    AddService(new cTestPartCatalog);
    builder->AddPart(0x10, 0x80, {3, 3, 3});
    builder->AddPart(0x02, 0x01, {2, 2, 2});
    builder->AddPart(0x02, 0x01, {1, 1, 1});
    // The same part a second time is kept as an entry of its own: this list is written with size
    // 3, and the key list below gets 1 + 3 + 1 = 5 entries.
    builder->AddPart(0x02, 0x01, {2, 2, 2});
    builder->AddPartByte(0x04, 0x400, {5, 5, 5});
    cKRResKeyList keys;
    auto set = NewSet();
    builder->Write(*set, &keys);
    // Lists go in ascending list-key order.
    std::string text;
    ASSERT_TRUE(NQReadString(*set, "lk0", text));
    EXPECT_EQ(text, std::to_string(0x00010002));
    ASSERT_TRUE(NQReadString(*set, "ls0", text));
    EXPECT_EQ(text, "3");
    ASSERT_TRUE(NQReadString(*set, "lk2", text));
    EXPECT_EQ(text, std::to_string(0x04000400));
    EXPECT_EQ(keys.size(), 5u);
    auto back = ReadBuilder(*set, &keys);
    EXPECT_EQ(Describe(back), Describe(builder));
    // Describe leaves out the fourth part of a key, so the lists are also compared as values.
    EXPECT_EQ(back->GetPartLists(), builder->GetPartLists());

    // No lists, no list properties.
    auto empty = MakeItem<cNQCharacterBuilder>();
    auto emptySet = NewSet();
    empty->Write(*emptySet, &keys);
    // The 9 shows that the 0 was read from the set and is not just the variable's starting value.
    uint32_t count = 9;
    EXPECT_TRUE(NQReadUint32(*emptySet, "listcnt", count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(emptySet->HasProperty("ls0") || emptySet->HasProperty("lk0") || emptySet->HasProperty("le0_0"));
}

// A combined category adds to, and removes from, each catalog category it holds; without
// the catalog nothing is added.
TEST_F(CharacterDescription, PartsGoIntoTheListsOfEveryCategory) {
    auto builder = MakeItem<cNQCharacterBuilder>();
    builder->AddPart(0x04, 0x81, {1, 1, 1});
    EXPECT_TRUE(builder->GetPartLists().empty());
    AddService(new cTestPartCatalog);
    // 0x81 is 0x80 | 0x01 and makes two lists. 0x1000 on the next line is no category of the
    // catalog and makes none.
    builder->AddPart(0x04, 0x81, {1, 1, 1});
    builder->AddPart(0x04, 0x1000, {2, 2, 2});
    // The Byte form keeps the low byte of the slot and moves it up by eight bits: 0x104 becomes
    // 0x04, then 0x0400. This is the third list.
    builder->AddPartByte(0x104, 0x02, {3, 3, 3});
    ASSERT_TRUE(builder->FindPartList(0x04, 0x01));
    ASSERT_TRUE(builder->FindPartList(0x04, 0x80));
    EXPECT_EQ(*builder->FindPartList(0x04, 0x01), (std::vector<cKRResKey>{{1, 1, 1}}));
    EXPECT_EQ(*builder->FindPartList(0x0400, 0x02), (std::vector<cKRResKey>{{3, 3, 3}}));
    EXPECT_EQ(builder->GetPartLists().size(), 3u);
    builder->RemovePartList(0x04, 0x81);
    builder->RemovePartListByte(0x04, 0x02);
    EXPECT_TRUE(builder->GetPartLists().empty());
}

// Against the real catalog, whose category mask is 0 until its index is built: the first
// part added still goes into every list its combined category names.
TEST_F(CharacterDescription, TheRealCatalogsCategoriesTakeACombinedCategory) {
    cKRAutoRef<cNQPartCatalog> catalog;
    catalog.Adopt(static_cast<cNQPartCatalog*>(static_cast<cIKRSystemService*>(cNQPartCatalog::Create())));
    catalog->AddRef();
    // A fixed source, so each id the catalog asks for is 0x100.
    catalog->SetIdSource([](uint32_t* out) {
        *out = 0x100;
        return true;
    });
    AddService(catalog.Get());
    auto builder = MakeItem<cNQCharacterBuilder>();
    // 0x481 is 0x400 | 0x80 | 0x01, hence the three list keys expected below, all with slot 0x04
    // in the low half.
    builder->AddPart(0x04, 0x481, {1, 1, 1});
    std::vector<uint32_t> listKeys;
    for (const auto& [listKey, keys] : builder->GetPartLists()) listKeys.push_back(listKey);
    EXPECT_EQ(listKeys, (std::vector<uint32_t>{0x00010004, 0x00800004, 0x04000004}));
    // The mask is looked at only after the part was added, so the test itself does not touch it
    // beforehand.
    EXPECT_EQ(catalog->GetAllCategoriesMask(), 0x7ffu);
}

TEST_F(CharacterDescription, SlotsFallBackToTheNakedCategory) {
    auto builder = MakeItem<cNQCharacterBuilder>();
    // Slot 0x01 falls back to category 128 while 0x20 and 0x40 have no fallback. A combined slot
    // wants the default part only if all its slots have one: 0x1f does, 0x21 fails because of
    // 0x20.
    EXPECT_EQ(builder->GetFallbackCategory(0x01), 128u);
    EXPECT_EQ(builder->GetFallbackCategory(0x20), 0u);
    EXPECT_EQ(builder->GetFallbackCategory(0x40), 0u);
    EXPECT_EQ(builder->GetFallbackCategory(0x0c), 128u);
    EXPECT_TRUE(builder->WantsDefaultPart(0x1f));
    EXPECT_FALSE(builder->WantsDefaultPart(0x21));
    // Slot 0 here reaches even slot 0x20, which had no fallback, and -1 selects 128. The combined
    // 0x06 further down sets slots 0x02 and 0x04 together.
    EXPECT_EQ(builder->SetFallbackCategory(0, -1), 128u);
    EXPECT_EQ(builder->GetFallbackCategory(0x20), 128u);
    builder->SetFallbackCategory(0x06, 4);
    EXPECT_EQ(builder->GetFallbackCategory(0x02), 4u);
    EXPECT_EQ(builder->GetFallbackCategory(0x04), 4u);
}

// Damaged lists: counts far beyond the record end at its property count; an index outside
// the key list leaves its entry out and the read goes on.
TEST_F(CharacterDescription, DamagedListsAreBounded) {
    cKRResKeyList keys = {{1, 1, 1}, {2, 2, 2}};
    auto set = NewSet();
    NQWriteUint32(*set, "listcnt", 0xffffffff);
    NQWriteString(*set, "ls0", "4294967295");
    NQWriteString(*set, "lk0", "7");
    // Index 2 lies outside the two keys and is skipped; index 1 after it still gives {2, 2, 2},
    // the only entry of list 7.
    NQWriteUint32(*set, "le0_0", 2);
    NQWriteUint32(*set, "le0_1", 1);
    NQWriteString(*set, "ls1", "1");
    NQWriteUint32(*set, "le1_0", 0);
    // "-1" reads as 0xffffffff, which is category 0xffff and slot 0xffff. There is no ls2, so the
    // list exists but is empty, while ls1 above has no lk1 and makes no list.
    NQWriteString(*set, "lk2", "-1");
    NQWriteUint32(*set, "fitness", 2);
    auto builder = ReadBuilder(*set, &keys);
    EXPECT_EQ(builder->GetPartLists().size(), 2u);
    EXPECT_EQ(*builder->FindPartList(7, 0), (std::vector<cKRResKey>{{2, 2, 2}}));
    // A list without its key is left out; one without its size is empty.
    ASSERT_TRUE(builder->FindPartList(0xffff, 0xffff));
    EXPECT_TRUE(builder->FindPartList(0xffff, 0xffff)->empty());
    EXPECT_EQ(builder->GetFitness(), 2u);
}

// The application holds a description by reference: a query and its release leave it.
TEST_F(CharacterDescription, AQueryAndReleaseOnAHeldDescriptionKeepsIt) {
    auto builder = MakeItem<cNQCharacterBuilder>();
    cKRAutoRef<cINQCharacterBuilder> asked;
    ASSERT_TRUE(builder->QueryInterface(cINQCharacterBuilder::kIID, asked.ReceiveVoid()));
    asked.Reset();
    EXPECT_EQ(builder->GetRefCount(), 1u);
    void* self = nullptr;
    // This query hands out the object itself without adding a reference, as the count of 1 below
    // shows, so the caller must not release the pointer.
    ASSERT_TRUE(builder->QueryInterface(cNQCharacterBuilder::kSelfIID, &self));
    EXPECT_EQ(self, builder.Get());
    EXPECT_EQ(builder->GetRefCount(), 1u);
}

TEST_F(CharacterDescription, FixturePackagesAreDescribed) {
    for (const char* package : {"character", "oldcharacter"}) {
        const auto records = PackageRecords(FixturePath(std::string(package) + ".package"));
        ASSERT_FALSE(records.empty()) << package;
        std::vector<uint8_t> body;
        cKRResKeyList keys;
        // The two records may come in either order, so both are collected before the builder reads
        // them. A package without a key list passes null, which is kept apart from an empty list.
        bool haveKeys = false;
        for (const auto& [key, bytes] : records) {
            if (key.mType == cNQCharacterBuilder::kCLSID) body = bytes;
            if (key.mType == cKRResKeyListResource::kType) {
                keys = KeysOf(bytes);
                haveKeys = true;
            }
        }
        auto builder = ReadBuilder(*SetFromBody(body), haveKeys ? &keys : nullptr);
        const tFields expected = ExpectedFields(package);
        ASSERT_FALSE(expected.empty()) << package;
        EXPECT_EQ(Describe(builder), expected) << package;
    }
}
