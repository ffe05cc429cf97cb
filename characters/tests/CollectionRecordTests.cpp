/*
 * These tests check how collection and bin catalog records turn their fields into property sets
 * and back, how they settle a product number, and how their factory and the resource manager
 * handle them. The first group works on single objects and hands the key list to Read and Write
 * directly. CollectionFactory adds a running manager with the factory registered, so that records
 * travel through package files and a key list record saved beside them. Reading an index needs the
 * same key list that the write filled, which is why the two are always passed or stored together.
 */
#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/records/NQResKeyProperties.h"
#include "catalogs/tests/CatalogServiceSupport.h"
#include "characters/builder/NQCharacterBuilder.h"
#include "characters/collections/NQBinCatalog.h"
#include "characters/collections/NQCharacterResourceFactory.h"
#include "characters/collections/NQCollection.h"
#include "characters/tests/NullPartCatalog.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/persist/KRResKeyListResource.h"

#include <gtest/gtest.h>

namespace {

// A creator id that is not all zeros; a collection that carries it reads back product 0 after
// SetProduct.
const cNQGUID kRecordCreator{{0xabc, 0, 0, 1}};

// A part catalog that finds one item, of product 4, and counts its searches.
class cCountingPartCatalog final : public cNullPartCatalog {
public:
    // The search is counted first and then fails for every key. The out pointer is not written, so
    // a caller has to go by the return value.
    bool FindItem(const cKRResKey*, uint32_t, void**) override {
        ++searches;
        return false;
    }
    uint32_t searches = 0;

private:
    // The private destructor rules out a catalog on the stack or a plain delete by the test, so
    // the test holds it through cKRAutoRef.
    ~cCountingPartCatalog() override = default;
};

// The result of the read is not checked. Callers compare with names that are never empty, so an
// empty result fails the comparison.
std::string TypeText(cIKRPropertySet& set) {
    std::string type;
    NQReadString(set, "type", type);
    return type;
}

}  // namespace

class CollectionRecords : public CatalogServiceTest {};

TEST_F(CollectionRecords, KindNamesAreMatchedExactlyAndWrittenOnlyForOneKind) {
    struct sCase {
        const char* stored;
        uint32_t kind;
        const char* written;
    };
    // "Clothing" differs only in case and "gamezum " only by its trailing space, and both give 0.
    // "toolmodifier" ends in "modifier" but has its own bit, so a match on part of the name would
    // mix the two up.
    const sCase cases[] = {{"clothing", 0x80, "clothing"},
                           {"Clothing", 0, "none"},
                           {"toolmodifier", 0x1000, "toolmodifier"},
                           {"modifier", 0x40, "modifier"},
                           {"communitylotcollection", 0x400, "communitylotcollection"},
                           {"gamenpczum", 0x200, "gamenpczum"},
                           {"gamezum ", 0, "none"},
                           {"", 0, "none"}};
    for (const sCase& c : cases) {
        auto set = NewSet();
        NQWriteString(*set, "type", c.stored);
        auto collection = MakeItem<cNQCollection>();
        // A kind is set beforehand so that Read has to replace it: a name that is not known must
        // give 0 and not leave 0x10 standing.
        collection->SetKind(0x10);
        collection->Read(*set, nullptr, nullptr);
        EXPECT_EQ(collection->GetKind(), c.kind) << c.stored;
        auto written = NewSet();
        cKRResKeyList keys;
        collection->Write(*written, &keys);
        EXPECT_EQ(TypeText(*written), c.written) << c.stored;
    }
    // Combinations and bits outside the table have no name.
    for (uint32_t kind : {0x81u, 0x800u, 0x0u}) {
        auto collection = MakeItem<cNQCollection>();
        // 0x81 contains the bit 0x80 of "clothing" and is still written as "none", because the
        // whole value has to match and not one bit of it.
        collection->SetKind(kind);
        auto written = NewSet();
        cKRResKeyList keys;
        collection->Write(*written, &keys);
        EXPECT_EQ(TypeText(*written), "none") << kind;
    }
}

TEST_F(CollectionRecords, AnIndexBeatsTheTripleAndIndicesPastTheListAreIgnored) {
    // The two keys differ only in their instance, 0x300 against 0x399, so a comparison shows
    // whether the list or the stored triple supplied the key.
    const cKRResKey listed(0xebcf3e27, 0x1c4f0001, 0x300, 0);
    const cKRResKey triple(0xebcf3e27, 0x1c4f0001, 0x399, 0);
    cKRResKeyList keys = {listed};
    auto set = NewSet();
    WriteResKeyProperties(triple, "object", *set);
    WriteResKeyProperties(triple, "bin", *set);
    NQWriteUint32(*set, "objectidx", 0);
    // The list holds one key, so 1 is the first index past its end. The bin key therefore stays
    // the triple, while object index 0 takes the listed key.
    NQWriteUint32(*set, "binidx", 1);
    // The string index keeps 16 bits: 0x12345 reads back as 0x2345.
    NQWriteUint32(*set, "stringindex", 0x12345);
    auto entry = MakeItem<cNQBinCatalog>();
    entry->Read(*set, &keys, nullptr);
    EXPECT_EQ(*entry->GetObjectKey(), listed);
    EXPECT_EQ(*entry->GetBinKey(), triple);
    EXPECT_EQ(entry->GetStringIndex(), 0x2345);
    // Without a list the indices are ignored.
    auto alone = MakeItem<cNQBinCatalog>();
    alone->Read(*set, nullptr, nullptr);
    EXPECT_EQ(*alone->GetObjectKey(), triple);
}

TEST_F(CollectionRecords, EntriesSharingAnIconShareItsIndex) {
    const cKRResKey icon(0x856ddbac, 1, 2, 0);
    cKRResKeyList keys;
    auto first = MakeItem<cNQBinCatalog>();
    auto second = MakeItem<cNQBinCatalog>();
    first->SetIconKey(icon);
    second->SetIconKey(icon);
    // Only the second entry has an object key, so the shared list must take a new key from it
    // while its icon reuses the place the first entry made.
    second->SetObjectKey(cKRResKey(0xebcf3e27, 1, 7, 0));
    auto a = NewSet();
    auto b = NewSet();
    first->Write(*a, &keys);
    second->Write(*b, &keys);
    // The start values differ, so two failed reads could not pass as equal icon indices.
    uint32_t iconA = 99, iconB = 98, objectB = 0;
    EXPECT_TRUE(NQReadUint32(*a, "iconidx", iconA));
    EXPECT_TRUE(NQReadUint32(*b, "iconidx", iconB));
    EXPECT_TRUE(NQReadUint32(*b, "objectidx", objectB));
    EXPECT_EQ(iconA, iconB);
    EXPECT_EQ(keys[objectB], *second->GetObjectKey());
    EXPECT_EQ(std::count(keys.begin(), keys.end(), icon), 1);
    // Keys are stored only as indices.
    uint32_t unused = 0;
    EXPECT_FALSE(NQReadUint32(*b, "objectrestypeid", unused));
}

// The same SetProduct(7) gives 7 without a creator id and 0 with one. The product is read only
// after the second call, so the test does not settle whether SetCreatorId alone clears a stored
// product.
TEST_F(CollectionRecords, APlayersCollectionKeepsNoProduct) {
    auto collection = MakeItem<cNQCollection>();
    collection->SetProduct(7);
    EXPECT_EQ(collection->GetProduct(), 7);
    collection->SetCreatorId(kRecordCreator);
    collection->SetProduct(7);
    EXPECT_EQ(collection->GetProduct(), 0);
}

TEST_F(CollectionRecords, OnlyANewObjectKeyDerivesTheProductAgain) {
    cKRAutoRef<cCountingPartCatalog> catalog(new cCountingPartCatalog);
    // The catalog must be in the framework before the first GetProduct, since the entry's searches
    // are counted there.
    ASSERT_TRUE(mFrameWork->AddSystemService(catalog));
    const cKRResKey part(0xebcf3e27, 1, 7, 0);
    auto entry = MakeItem<cNQBinCatalog>();
    entry->SetObjectKey(part);
    // A failed search gives 0xffff, and that answer is kept as well: the second call returns it
    // while the count stays at 1.
    EXPECT_EQ(entry->GetProduct(), 0xffff);
    EXPECT_EQ(entry->GetProduct(), 0xffff);
    EXPECT_EQ(catalog->searches, 1u);
    entry->SetObjectKey(part);
    entry->GetProduct();
    EXPECT_EQ(catalog->searches, 1u);
    // This key differs from the former one only in its last field, 1 in place of 0, and that is
    // enough to cause a second search.
    entry->SetObjectKey(cKRResKey(0xebcf3e27, 1, 7, 1));
    entry->GetProduct();
    EXPECT_EQ(catalog->searches, 2u);
    // A settled product is not derived.
    entry->SetObjectKey(part);
    // The key has just changed back, which would call for a third search, but the product set here
    // is returned instead and the count stays at 2.
    entry->SetProduct(3);
    EXPECT_EQ(entry->GetProduct(), 3);
    EXPECT_EQ(catalog->searches, 2u);
    mFrameWork->RemoveSystemService(catalog);
}

TEST_F(CollectionRecords, TheFactoryMakesOnlyItsThreeTypes) {
    cKRAutoRef<cKRPersistResourceFactory> factory;
    // The AddRef after Adopt belongs to it: it supplies the reference that the auto ref gives up
    // at the end.
    factory.Adopt(static_cast<cKRPersistResourceFactory*>(cNQCharacterResourceFactory::Create()));
    factory->AddRef();
    const std::pair<uint32_t, uint32_t> made[] = {{0x0c560f39, cINQBinCatalog::kIID},
                                                  {0x6c4f359d, cINQCollection::kIID},
                                                  {0xac598eac, cINQCharacterBuilder::kIID}};
    for (const auto& [type, iid] : made) {
        cKRAutoRef<cIKRPersistResource> object;
        ASSERT_TRUE(factory->DoCreateResource(type, cIKRPersistResource::kIID, object.ReceiveVoid())) << type;
        EXPECT_EQ(object->GetType(), type);
        // The caller holds the only reference.
        EXPECT_EQ(object->GetRefCount(), 1u);
        // This is a raw pointer, so the reference that QueryInterface adds has to be released by
        // hand below.
        void* typed = nullptr;
        EXPECT_TRUE(object->QueryInterface(iid, &typed));
        static_cast<cIKRUnknown*>(typed)->Release();
    }
    // 0xac506764 is the type under which key lists are stored, and 0xebcf3e27 is the type of the
    // object keys above. The factory must refuse both and leave the out pointer null.
    for (uint32_t type : {0u, 0xac506764u, 0xebcf3e27u}) {
        cKRAutoRef<cIKRPersistResource> object;
        EXPECT_FALSE(factory->DoCreateResource(type, cIKRPersistResource::kIID, object.ReceiveVoid())) << type;
        EXPECT_FALSE(object);
    }
}

// Adds a started manager that knows the character factory. The base SetUp and StartManager come
// before the registration because it needs mManager, and TearDown drops the factory reference
// before the base takes its own state down.
class CollectionFactory : public CollectionRecords {
protected:
    void SetUp() override {
        CollectionRecords::SetUp();
        StartManager();
        LinkKeyListClass();
        mFactory.Adopt(static_cast<cKRPersistResourceFactory*>(cNQCharacterResourceFactory::Create()));
        mFactory->AddRef();
        for (uint32_t type : cNQCharacterResourceFactory::Types())
            ASSERT_TRUE(mManager->RegisterFactory(cNQCharacterResourceFactory::kCLSID, type, mFactory));
    }
    void TearDown() override {
        mFactory.Reset();
        CollectionRecords::TearDown();
    }
    // The key-list class is made through the component system when a record has none.
    static void LinkKeyListClass() {
        // SetUp runs for each test, but the static flag links the class once per process. The
        // module is static too, because the global director keeps a pointer to it.
        static cKRCOMDirector module(0x7e5704c1);
        static const bool linked = [] {
            module.AddClass(cKRResKeyListResource::kCLSID, cKRResKeyListResource::Create);
            KRGetCOMDirector()->AddDirector(&module);
            return true;
        }();
        (void)linked;
    }
    // Returns null when the package does not open, so callers assert on it. The mapper reference
    // ends here, so the raw segment pointer relies on the manager keeping the package open.
    cIKRDBSegment* OpenSegment(const std::string& folder, const char* name) {
        cKRAutoRef<cIKRResKeyMapper> mapper;
        EXPECT_TRUE(mManager->OpenPackage(cIKRResKeyMapper::kIID, mapper.ReceiveVoid(), 1, cKRString(Folder(folder)),
                                          cKRString(name), kNQKindPackage, true));
        return mapper ? mapper->GetSegment() : nullptr;
    }
    cKRAutoRef<cKRPersistResourceFactory> mFactory;
};

TEST_F(CollectionFactory, FixtureRecordsLoadWithTheirKeyLists) {
    AddPackage(CopyFixture("bins.package", "Bins/", "bins.package"));
    const uint32_t group = 0x1c4f0001;
    cKRAutoRef<cINQBinCatalog> indexed, triple;
    ASSERT_TRUE(mManager->GetResource(cKRResKey(0x0c560f39, group, 0x200, 0), cINQBinCatalog::kIID,
                                      indexed.ReceiveVoid(), 0, 0));
    ASSERT_TRUE(mManager->GetResource(cKRResKey(0x0c560f39, group, 0x201, 0), cINQBinCatalog::kIID,
                                      triple.ReceiveVoid(), 0, 0));
    // Both records name the same bin, instance 0x100, but different objects, 0x300 and 0x301, so
    // neither can pass with the other's keys.
    EXPECT_EQ(*indexed->GetBinKey(), cKRResKey(0x6c4f359d, group, 0x100, 0));
    EXPECT_EQ(*indexed->GetObjectKey(), cKRResKey(0xebcf3e27, group, 0x300, 0));
    EXPECT_EQ(*indexed->GetIconKey(), cKRResKey(0x856ddbac, group, 0x9001, 0));
    EXPECT_EQ(indexed->GetSortIndex(), 5u);
    EXPECT_EQ(*triple->GetBinKey(), cKRResKey(0x6c4f359d, group, 0x100, 0));
    EXPECT_EQ(*triple->GetObjectKey(), cKRResKey(0xebcf3e27, group, 0x301, 0));
    cKRAutoRef<cINQCollection> clothing, damaged;
    ASSERT_TRUE(mManager->GetResource(cKRResKey(0x6c4f359d, group, 0x101, 0), cINQCollection::kIID,
                                      clothing.ReceiveVoid(), 0, 0));
    EXPECT_EQ(clothing->GetKind(), 0x80u);
    EXPECT_EQ(clothing->GetSortIndex(), 1u);
    EXPECT_EQ(clothing->GetStringIndex(), 1);
    // The record with instance 0x1ff must fail to load as a whole and not come back as a
    // half-filled collection.
    EXPECT_FALSE(mManager->GetResource(cKRResKey(0x6c4f359d, group, 0x1ff, 0), cINQCollection::kIID,
                                       damaged.ReceiveVoid(), 0, 0));
}

TEST_F(CollectionFactory, RepeatedSavesExtendTheKeyList) {
    cIKRDBSegment* segment = OpenSegment("Collections/", "saves");
    ASSERT_TRUE(segment);
    const cKRResKey key(0x0c560f39, 0x1c4f0001, 0x77, 0);
    const cKRResKey firstIcon(0x856ddbac, 1, 1, 0), secondIcon(0x856ddbac, 1, 2, 0);
    auto entry = MakeItem<cNQBinCatalog>();
    entry->SetKey(key);
    entry->SetIconKey(firstIcon);
    ASSERT_TRUE(mManager->SaveResource(entry, key, segment));
    entry->SetIconKey(secondIcon);
    ASSERT_TRUE(mManager->SaveResource(entry, key, segment));
    cKRAutoRef<cIKRResKeyList> list;
    // The key list record shares the entry's group and instance and differs only in its type.
    ASSERT_TRUE(mManager->LoadResource(cKRResKey(0xac506764, key.mGroup, key.mInstance, 0), cIKRResKeyList::kIID,
                                       list.ReceiveVoid(), 0, 0, segment));
    ASSERT_GE(list->GetKeys().size(), 2u);
    // The first icon keeps place 0 after the second save, so an index stored earlier still means
    // the same key. The entry itself now points to the second icon.
    EXPECT_EQ(list->GetKeys()[0], firstIcon);
    cKRAutoRef<cINQBinCatalog> loaded;
    ASSERT_TRUE(mManager->LoadResource(key, cINQBinCatalog::kIID, loaded.ReceiveVoid(), 0, 0, segment));
    EXPECT_EQ(*loaded->GetIconKey(), secondIcon);
}
