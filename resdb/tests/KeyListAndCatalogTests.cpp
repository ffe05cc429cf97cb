/*
 * Exercises key-list resources and catalog strings against a resource manager that has one
 * in-memory package segment. The fixture registers the factories for both resource types, so
 * saving goes through the manager to the segment of the key's group, and the tests then look at
 * the raw bytes that arrived there. Catalog strings have two stored forms, an old single record
 * and a string set; the tests read both and check that a write replaces the first by the second.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "resdb/persist/KRCatalogStrings.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRResKeyListResource.h"
#include "resdb/persist/KRStringSetRecord.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/persist/KRStringSetResourceFactory.h"
#include "resdb/tests/MemorySegment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Serves both as the segment's id and as the group in the keys, which is how a key leads the
// manager to the package.
constexpr uint32_t kGroup = 0x7f000002;

void Put32(Bytes& out, uint32_t value) {
    // Lowest byte first, whatever the host's byte order: 0xdeadbeef becomes ef be ad de.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

// A manager service with the key-list and string-set factories and one package segment.
class CatalogTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        KRForgetResolvedLanguage();
        mManager = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
        mPackage = new MemorySegment(kGroup);
        ASSERT_TRUE(mManager->AddSegment(mPackage));
        ASSERT_TRUE(mManager->RegisterFactory(
            cKRResKeyListResourceFactory::kCLSID, cKRResKeyListResource::kType,
            static_cast<cKRPersistResourceFactory*>(cKRResKeyListResourceFactory::Create())));
        ASSERT_TRUE(mManager->RegisterFactory(
            cKRStringSetResourceFactory::kCLSID, kKRCatalogStringSetType,
            static_cast<cKRPersistResourceFactory*>(cKRStringSetResourceFactory::Create())));
    }
    void TearDown() override {
        // Gives up the test's own reference before the framework goes down, so the fixture does
        // not keep the segment alive beyond the services.
        mPackage.Reset();
        FrameWorkFixture::TearDown();
    }
    cKRAutoRef<cKRResKeyListResource> LoadList(const cKRResKey& key) {
        cKRAutoRef<cIKRResKeyList> list;
        // The uncached load makes the factory parse the stored bytes again; a cached one could
        // hand back the very object that was just saved. A failed load gives a null reference.
        if (!mManager->LoadResourceUncached(key, cIKRResKeyList::kIID, list.ReceiveVoid(), 0, 0)) return nullptr;
        return static_cast<cKRResKeyListResource*>(list.Get());
    }
    static std::string Text(bool (cIKRCatalogStrings::*get)(cIKRString*), cIKRCatalogStrings* strings) {
        cKRString out;
        return (strings->*get)(&out) ? out.CStr() : "<none>";
    }

    // A plain pointer: SetUp hands the manager to the framework, and the fixture releases nothing
    // itself.
    cKRPersistResourceManager* mManager = nullptr;
    cKRAutoRef<MemorySegment> mPackage;
};

TEST_F(CatalogTest, KeyListsAreStoredVersionedAndReadInBothForms) {
    const cKRResKey listKey(cKRResKeyListResource::kType, kGroup, 1);
    cKRAutoRef<cKRResKeyListResource> list(new cKRResKeyListResource);
    list->SetKey(listKey);
    list->GetKeys() = {cKRResKey(1, 2, 3, 4), cKRResKey(0x53545223, kGroup, 0x81, 0)};
    ASSERT_TRUE(list->SaveAndFlush());
    EXPECT_EQ(mPackage->flushes, 1);
    const Bytes stored = mPackage->Get(listKey);
    // The header is three 32-bit words (marker, version 2, count 2), followed by four words for
    // each key: 12 + 2 * 16 = 44 bytes.
    ASSERT_EQ(stored.size(), 12u + 2 * 16);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 12), (Bytes{0xef, 0xbe, 0xad, 0xde, 2, 0, 0, 0, 2, 0, 0, 0}));
    auto back = LoadList(listKey);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetKeys(), list->GetKeys());

    // The form without a marker starts directly with the count, and its keys have three words, so
    // the fourth field of each key must come back as 0.
    Bytes unversioned;
    for (uint32_t word : {2u, 10u, 11u, 12u, 20u, 21u, 22u}) Put32(unversioned, word);
    mPackage->Put(cKRResKey(cKRResKeyListResource::kType, kGroup, 2), unversioned);
    back = LoadList(cKRResKey(cKRResKeyListResource::kType, kGroup, 2));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetKeys(), (std::vector<cKRResKey>{cKRResKey(10, 11, 12, 0), cKRResKey(20, 21, 22, 0)}));

    // A count the record cannot hold is refused before anything is allocated for it.
    Bytes huge;
    // 0x10000000 keys of 16 bytes are exactly 2^32 bytes, which wraps to 0 in 32 bits. A size
    // check done in 32 bits would let this count through although a single key follows.
    for (uint32_t word : {0xdeadbeefu, 2u, 0x10000000u, 1u, 2u, 3u, 4u}) Put32(huge, word);
    mPackage->Put(cKRResKey(cKRResKeyListResource::kType, kGroup, 3), huge);
    EXPECT_FALSE(LoadList(cKRResKey(cKRResKeyListResource::kType, kGroup, 3)));

    cKRAutoRef<cKRResKeyListResource> homeless(new cKRResKeyListResource);
    homeless->SetKey(cKRResKey(cKRResKeyListResource::kType, 0x7f0000ff, 1));
    EXPECT_FALSE(homeless->SaveAndFlush()) << "no segment for its key";
}

TEST_F(CatalogTest, OldCatalogRecordsGiveDescriptionThenName) {
    cKRAutoRef<cIKRCatalogStrings> strings;
    ASSERT_TRUE(cKRCatalogStrings::Create()->QueryInterface(cIKRCatalogStrings::kIID, strings.ReceiveVoid()));
    // The explicit lengths keep the zero bytes, at which a conversion from a plain literal would
    // stop: "A chair", a zero, "Chair" and a zero are 7 + 1 + 5 + 1 = 14 bytes. A text without its
    // final zero ends with the record.
    const struct {
        std::string bytes, description, name;
    } cases[] = {
        {std::string("A chair\0", 8), "A chair", ""},
        {std::string("A chair\0Chair\0", 14), "A chair", "Chair"},
        {std::string("A chair\0Chair", 13), "A chair", "Chair"},
        {std::string("cut short"), "cut short", ""},
    };
    for (const auto& c : cases) {
        mPackage->Put(cKRResKey(kKRCatalogRecordType, kGroup, 0x41), Bytes(c.bytes.begin(), c.bytes.end()));
        // The same object reads every case, so a read must also clear what the previous one left:
        // the last case expects no name right after one that had "Chair".
        EXPECT_EQ(strings->Read(mPackage, 0x41), 0);
        EXPECT_EQ(Text(&cIKRCatalogStrings::GetDescription, strings), c.description);
        EXPECT_EQ(Text(&cIKRCatalogStrings::GetName, strings), c.name);
    }
    EXPECT_EQ(strings->Read(mPackage, 0x42), -1) << "neither form";
    // The failed read has emptied the texts too; "cut short" from the last case is gone.
    EXPECT_EQ(Text(&cIKRCatalogStrings::GetDescription, strings), "");
    cKRAutoRef<cIKRString> name;
    ASSERT_TRUE(strings->GetNameObject(name.Receive()));
    ASSERT_TRUE(strings->SetName(cKRString("Sofa")));
    EXPECT_STREQ(name->CStr(), "Sofa") << "the object is the text itself";
}

TEST_F(CatalogTest, WritingMovesTheTextsIntoTheStringSetAndOnlyThenDropsTheOldRecord) {
    const cKRResKey oldKey(kKRCatalogRecordType, kGroup, 0x10041);
    mPackage->Put(oldKey, Bytes{'d', 0, 'n', 0});
    cKRAutoRef<cIKRCatalogStrings> strings;
    ASSERT_TRUE(cKRCatalogStrings::Create()->QueryInterface(cIKRCatalogStrings::kIID, strings.ReceiveVoid()));
    ASSERT_EQ(strings->Read(mPackage, 0x10041), 0);
    strings->SetThirdText(cKRString("third"));
    ASSERT_EQ(strings->Write(mPackage, 0x10041), 0);
    EXPECT_FALSE(mPackage->Holds(oldKey));
    // The old record has instance 0x10041, but the string set is stored under its low 16 bits,
    // 0x41.
    const Bytes set = mPackage->Get(cKRResKey(kKRCatalogStringSetType, kGroup, 0x41));
    // A string set begins with a name field of fixed size. The check must come first, because the
    // unsigned subtraction below would wrap for a shorter record.
    ASSERT_GT(set.size(), kKRStringSetNameSize);
    std::vector<cKRString> texts;
    cKRString problem;
    ASSERT_EQ(KRReadStringSetTexts(set.data() + kKRStringSetNameSize, set.size() - kKRStringSetNameSize, 0, false,
                                   texts, problem),
              eKRStringSetRead::Found);
    ASSERT_EQ(texts.size(), 3u);
    // The set holds the name before the description, the reverse of the old record, which stored
    // "d" and then "n".
    EXPECT_STREQ(texts[0].CStr(), "n");
    EXPECT_STREQ(texts[1].CStr(), "d");
    EXPECT_STREQ(texts[2].CStr(), "third");

    cKRAutoRef<cIKRCatalogStrings> again;
    ASSERT_TRUE(cKRCatalogStrings::Create()->QueryInterface(cIKRCatalogStrings::kIID, again.ReceiveVoid()));
    ASSERT_EQ(again->Read(mPackage, 0x41), 0);
    EXPECT_EQ(Text(&cIKRCatalogStrings::GetName, again), "n");
    EXPECT_EQ(Text(&cIKRCatalogStrings::GetThirdText, again), "third");

    // A package the manager cannot save into keeps its old record.
    cKRAutoRef<MemorySegment> elsewhere(new MemorySegment(0x7f0000ee));
    const cKRResKey elsewhereKey(kKRCatalogRecordType, 0x7f0000ee, 5);
    elsewhere->Put(elsewhereKey, Bytes{'x', 0});
    // Reading works directly on the segment it is given, so it succeeds although this one was
    // never added to the manager.
    ASSERT_EQ(again->Read(elsewhere, 5), 0);
    EXPECT_EQ(again->Write(elsewhere, 5), -1);
    EXPECT_TRUE(elsewhere->Holds(elsewhereKey)) << "the texts would have been lost";
}

}  // namespace
