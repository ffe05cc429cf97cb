/*
 * Checks that part records become the right items, by turning each item into a field map with
 * DescribePart and comparing it with a stored expectation or with a second read. The PartFixtures
 * tests need no resource manager: they make items directly or through a factory of their own and
 * feed them records. The PartFactory tests register the factory with mManager, so that loads and
 * saves can run through it. Where a test calls ReadResource itself it sets the record's key first,
 * since the type in that key decides whether the read is accepted.
 */
#include "catalogs/parts/NQPartItemFactory.h"
#include "catalogs/tests/CatalogServiceSupport.h"
#include "catalogs/tests/PartItemDescriptions.h"
#include "resdb/persist/KRResKeyListResource.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kKeyListType = 0xac506764;

// Returns the keys by value, so they outlast the list object, which is let go at the end of the
// function. The read is checked with EXPECT_TRUE because gtest's ASSERT macros need a function
// returning void. After a failed read the function still returns, and the caller's check on the
// number of keys stops the test.
cKRResKeyList KeysOf(const std::vector<uint8_t>& body) {
    cKRAutoRef<cIKRResKeyList> list;
    list.Adopt(static_cast<cIKRResKeyList*>(cKRResKeyListResource::Create()));
    list->AddRef();
    auto record = RecordOver(body);
    EXPECT_TRUE(static_cast<cKRResKeyListResource*>(list.Get())->Read(record->GetIStream()));
    return list->GetKeys();
}

cKRAutoRef<cNQPartItemFactory> MakePartFactory() {
    cKRAutoRef<cNQPartItemFactory> factory;
    factory.Adopt(static_cast<cNQPartItemFactory*>(static_cast<cKRPersistResourceFactory*>(cNQPartItemFactory::Create())));
    factory->AddRef();
    return factory;
}

}  // namespace

class PartFixtures : public PropertySetFixture {};

// The application's road: each package's record read into the item of its type with the
// package's key list and segment, then described.
TEST_F(PartFixtures, PackagesOfEveryKindAreDescribed) {
    for (const char* package : kPartPackages) {
        const std::string path = FixturePath(std::string(package) + ".package");
        const auto records = PackageRecords(path);
        ASSERT_EQ(records.size(), 2u) << package;
        // The item and its key list may come in either order, so the type tells them apart: if
        // record 0 is the list, the item is record 1, and the other way round.
        const auto& item = records[0].first.mType == kKeyListType ? records[1] : records[0];
        const auto& list = records[0].first.mType == kKeyListType ? records[0] : records[1];
        cKRResKeyList keys = KeysOf(list.second);
        ASSERT_EQ(keys.size(), 5u);
        cKRAutoRef<cINQPartItem> part(cNQPartItemFactory::MakePartItem(item.first.mType));
        ASSERT_TRUE(part) << package;
        part->Read(*SetFromBody(item.second), &keys, PackageNamed(path, kFixtureMapperGroup));
        const tFields expected = ExpectedFields(std::string("part-") + package, "part_expected.txt");
        ASSERT_FALSE(expected.empty()) << package;
        EXPECT_EQ(DescribePart(part), expected) << package;
    }
}

TEST_F(PartFixtures, TheFactoryMakesOnlyTheNineKinds) {
    auto factory = MakePartFactory();
    int32_t code = 0;
    // The order of this list matters: code is raised before each comparison, so the first type
    // must report part type 1, the second 2, and so on up to 9.
    for (uint32_t type : {0xebcf3e27u, 0x4c158081u, 0x8c1580b5u, 0x2c1fd8a1u, 0x0c1fe246u, 0x6c93b566u, 0x8c93bf6cu,
                          0x8c93e35cu, 0x0c93e3deu}) {
        cKRAutoRef<cINQPartItem> item;
        ASSERT_TRUE(factory->CreateResource(type, cINQPartItem::kIID, item.ReceiveVoid(), 0, 0)) << std::hex << type;
        EXPECT_EQ(item->GetPartType(), ++code);
        EXPECT_EQ(item->GetType(), type);
        EXPECT_EQ(item->GetRefCount(), 1u);
    }
    cKRAutoRef<cIKRPersistResource> none;
    // A refused type must also leave the caller's reference empty, which the check after the loop
    // confirms. The key list type is refused too: this factory makes the items, not their lists.
    for (uint32_t type : {0u, 0xac598eacu, kKeyListType})
        EXPECT_FALSE(factory->CreateResource(type, cIKRPersistResource::kIID, none.ReceiveVoid(), 0, 0));
    EXPECT_FALSE(none);
}

// The factory reads every record into one kept set: each item comes out as it does from a
// set of its own, whatever was read before (each kind after every other, and a record
// with a name alone after full ones and before them).
TEST_F(PartFixtures, RecordsReadOneAfterAnotherComeOutAsReadAlone) {
    std::vector<std::pair<cKRResKey, std::vector<uint8_t>>> items;
    for (const char* package : kPartPackages)
        for (auto& record : PackageRecords(FixturePath(std::string(package) + ".package")))
            if (record.first.mType != kKeyListType) items.push_back(std::move(record));
    ASSERT_EQ(items.size(), std::size(kPartPackages));
    // This tenth item carries just a name, under the second of the nine types. A field left behind
    // in the kept set by a full record would show up in its description.
    items.emplace_back(cKRResKey(0x4c158081, 0x7f00ab02, 0x6099),
                       BytesOf("<cKRPropertySetString><AnyString key=\"name\" type=\"0x0b8bea18\">Bare</AnyString>"
                               "</cKRPropertySetString>"));
    auto factory = MakePartFactory();
    // Forwards, the bare record is read last, right after a full one. Backwards, n = 0 picks index
    // 9, so it is read first and a full record follows it.
    for (bool backwards : {false, true}) {
        for (size_t n = 0; n < items.size(); ++n) {
            const auto& [key, body] = items[backwards ? items.size() - 1 - n : n];
            cKRAutoRef<cINQPartItem> alone, read;
            ASSERT_TRUE(factory->CreateResource(key.mType, cINQPartItem::kIID, alone.ReceiveVoid(), 0, 0));
            ASSERT_TRUE(factory->CreateResource(key.mType, cINQPartItem::kIID, read.ReceiveVoid(), 0, 0));
            // This item gets a set of its own but no key list or segment, because the record made
            // by RecordOver below belongs to no segment either. Both reads then start from the
            // same input.
            alone->Read(*SetFromBody(body), nullptr, nullptr);
            auto record = RecordOver(body);
            record->SetKey(key);
            ASSERT_TRUE(factory->ReadResource(read, record)) << std::hex << key.mType;
            EXPECT_EQ(DescribePart(read), DescribePart(alone)) << std::hex << key.mType << " backwards " << backwards;
        }
    }
}

// The kept set is read into again once given back, never while someone still holds it.
TEST_F(PartFixtures, AKeptSetIsNotReadIntoWhileHeld) {
    auto named = [](const char* name) {
        return BytesOf(std::string("<cKRPropertySetString><AnyString key=\"name\" type=\"0x0b8bea18\">") + name +
                       "</AnyString></cKRPropertySetString>");
    };
    cNQReusedPropertySet reused;
    cKRAutoRef<cIKRPropertySet> first, second;
    ASSERT_TRUE(reused.Read(RecordOver(named("one")), first));
    // The bare pointer takes no reference. It serves to recognise the set later without counting
    // as a holder, which would keep the set from being reused.
    const cIKRPropertySet* kept = first.Get();
    ASSERT_TRUE(reused.Read(RecordOver(named("two")), second));
    EXPECT_NE(second.Get(), kept);
    EXPECT_EQ(Describe(*first), Describe(*SetFromBody(named("one"))));
    first.Reset();
    second.Reset();
    // With both references gone, the third read goes into the set of the first read, not that of
    // the second, and nothing of "one" may remain beside "three".
    ASSERT_TRUE(reused.Read(RecordOver(named("three")), first));
    EXPECT_EQ(first.Get(), kept);
    EXPECT_EQ(Describe(*first), Describe(*SetFromBody(named("three"))));
}

class PartFactory : public CatalogServiceTest {
protected:
    void SetUp() override {
        CatalogServiceTest::SetUp();
        StartManager();
        mFactory = MakePartFactory();
        for (uint32_t type : cNQPartItemFactory::Types())
            ASSERT_TRUE(mManager->RegisterFactory(cNQPartItemFactory::kCLSID, type, mFactory));
    }
    void TearDown() override {
        // TearDown also runs when SetUp has failed, so mManager may be null here. The factory is
        // unregistered and released before the base class takes the rest down.
        if (mManager) mManager->UnregisterFactory(cNQPartItemFactory::kCLSID);
        mFactory.Reset();
        CatalogServiceTest::TearDown();
    }
    cKRAutoRef<cNQPartItemFactory> mFactory;
};

// The resource manager loads a package's item with its key list, and saves it into a
// new package with a key list of its own; the set goes in the binary form, or the text
// form once asked for.
TEST_F(PartFactory, ItemsLoadAndSaveWithTheirKeyLists) {
    AddPackage(CopyFixture("meshoverlay.package", "Downloads/", "Glasses.package"));
    const cKRResKey key(0x0c1fe246, 0x7f00ab02, 0x6001);
    cKRAutoRef<cINQPartItem> loaded;
    ASSERT_TRUE(mManager->GetResource(key, cINQPartItem::kIID, loaded.ReceiveVoid(), 0, 0));
    const tFields expected = ExpectedFields("part-meshoverlay", "part_expected.txt");
    EXPECT_EQ(DescribePart(loaded), expected);

    cKRAutoRef<cIKRResKeyMapper> mapper;
    ASSERT_TRUE(mManager->OpenPackage(cIKRResKeyMapper::kIID, mapper.ReceiveVoid(), 1, cKRString(Folder("Saved/")),
                                      cKRString("MyParts"), 1, true));
    cIKRDBSegment* segment = mapper->GetSegment();
    for (bool text : {false, true}) {
        mFactory->SetTextForm(text);
        // Each form gets an instance of its own, 0x7001 for binary and 0x7002 for text, so the
        // second save does not replace the first. The group is the new package's.
        const cKRResKey saved(key.mType, mapper->GetGroup(), text ? 0x7002 : 0x7001);
        ASSERT_TRUE(mManager->SaveResource(loaded, saved, segment)) << text;
        ASSERT_TRUE(segment->Flush());
        std::vector<uint8_t> body(size_t(segment->GetRecordSize(saved)));
        uint32_t size = uint32_t(body.size());
        ASSERT_GT(segment->ReadRecord(saved, body.data(), size), 0);
        // The text form starts with '<' and the binary form does not, so the first byte tells
        // whether SetTextForm took effect.
        EXPECT_EQ(body.at(0) == '<', text);
        cKRAutoRef<cINQPartItem> again;
        ASSERT_TRUE(mManager->LoadResourceUncached(saved, cINQPartItem::kIID, again.ReceiveVoid(), 0, 0));
        EXPECT_EQ(DescribePart(again), expected) << text;
        // The key list holds the four keys and the overrides' two, the zero key included.
        cKRAutoRef<cIKRResKeyList> list;
        ASSERT_TRUE(mManager->LoadResourceUncached(cKRResKey(kKeyListType, saved.mGroup, saved.mInstance),
                                                   cIKRResKeyList::kIID, list.ReceiveVoid(), 0, 0));
        EXPECT_EQ(list->GetKeys().size(), 6u);
        EXPECT_EQ(list->GetKeys().back(), cKRResKey());
    }
}

// Load and save refuse records of other types and resources that are not part items.
TEST_F(PartFactory, ForeignRecordsAndResourcesAreRefused) {
    const auto records = PackageRecords(FixturePath("skintone.package"));
    const auto& item = records[0].first.mType == kKeyListType ? records[1] : records[0];
    cKRResKey foreign = item.first;
    // Just the type in the key is changed while the body stays a readable one, so the refusal
    // below comes from the type.
    foreign.mType = 0xac598eac;
    auto record = RecordOver(item.second);
    record->SetKey(foreign);
    cKRAutoRef<cINQPartItem> tone;
    ASSERT_TRUE(mFactory->CreateResource(item.first.mType, cINQPartItem::kIID, tone.ReceiveVoid(), 0, 0));
    EXPECT_FALSE(mFactory->ReadResource(tone, record));
    record = RecordOver(item.second);
    record->SetKey(item.first);
    EXPECT_TRUE(mFactory->ReadResource(tone, record));
    EXPECT_STREQ(tone->GetName(), "Olive");
    auto pattern = MakeItem<cNQModelMaterialItem>();
    record = RecordOver(item.second);
    record->SetKey(item.first);
    // The record has the same key and body as the one accepted above; what is refused here is the
    // target, a material item instead of a part.
    EXPECT_FALSE(mFactory->ReadResource(pattern->GetMaterialItem(), record));
    // A record that belongs to no segment cannot take a key list.
    EXPECT_FALSE(mFactory->WriteResource(tone, RecordOver({})));
}
