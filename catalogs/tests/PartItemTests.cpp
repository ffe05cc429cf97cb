/*
 * Checks the fields that parts share and the reading of their resource keys, on property sets
 * built in memory instead of fixture packages. Three tests write properties into a set, read a
 * cTestPart from it and look at the getters; two of these also write a part into another set and
 * read it back. One test follows the reference count through a query. The last two call the key
 * readers directly, and where the key is filled beforehand, the words that a read leaves alone can
 * be seen.
 */
#include "catalogs/parts/NQPartItem.h"
#include "catalogs/parts/NQPartResourceKey.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/tests/PartItemDescriptions.h"

#include <gtest/gtest.h>

namespace {

// A part of no kind, to see the common part alone.
class cITestPartKind : public cINQPartKind {
public:
    static constexpr uint32_t kIID = 0x7e570106;
};
class cTestPart final : public cNQPartItemOfKind<cITestPartKind, kNQPartKindNone> {};

// As text this is 00001234-0000-0000-0000-000000000005: the first word gives the first eight
// digits, the last word the final eight.
constexpr cNQGUID kCreator{{0x1234, 0, 0, 5}};

cKRAutoRef<cTestPart> ReadPart(cIKRPropertySet& set) {
    auto part = MakeItem<cTestPart>();
    part->Read(set, nullptr, nullptr);
    return part;
}

// The "<absent>" result keeps a missing property apart from one that holds an empty text.
std::string TextOf(cIKRPropertySet& set, const char* key) {
    std::string text;
    return NQReadString(set, key, text) ? text : "<absent>";
}

uint32_t Uint32Of(cIKRPropertySet& set, const char* key) {
    // The value is left alone when there is no such property, so a missing one shows up as
    // 0xdeadbeef and not as a plausible 0.
    uint32_t value = 0xdeadbeef;
    NQReadUint32(set, key, value);
    return value;
}

// 0x7F000000 | CRC-24 of "myskins" (crcmod, CRC-24 0x1864CFB, initial 0xB704CE).
constexpr uint32_t kMySkinsLocalGroup = 0x7fbe696f;
constexpr uint32_t kMapperGroup = 0x12345678;

}  // namespace

class PartItems : public PropertySetFixture {};

// A record without "version" is version 1, whose life stages are remapped; version 2
// keeps them.
TEST_F(PartItems, LifeStagesOfVersionOneRecordsAreRemapped) {
    struct Case {
        bool versioned;
        uint32_t stored, read;
    };
    // In version 1 records bit 0x40 ends up the same as bit 0x04: 0x0c has 0x04 set and gains
    // 0x40, giving 0x4c, while 0x48 lacks it and loses 0x40, giving 0x08. Bit 0x80 is dropped in
    // both versions, so 0xff reads as 0x7f.
    const Case cases[] = {{false, 0x0c, 0x4c}, {false, 0x48, 0x08}, {false, 0xff, 0x7f}, {false, 0x08, 0x08},
                          {true, 0x0c, 0x0c},  {true, 0x48, 0x48},  {true, 0xff, 0x7f}};
    for (const Case& c : cases) {
        auto set = NewSet();
        if (c.versioned) NQWriteUint32(*set, "version", 2);
        NQWriteUint32(*set, "age", c.stored);
        auto part = ReadPart(*set);
        EXPECT_EQ(part->GetAge(), c.read) << std::hex << c.stored << " versioned " << c.versioned;
        EXPECT_EQ(part->GetVersion(), c.versioned ? 2 : 1);
    }
}

TEST_F(PartItems, AProductHoldsOnlyWithoutACreator) {
    auto set = NewSet();
    NQWriteUint32(*set, "product", 7);
    EXPECT_EQ(ReadPart(*set)->GetProduct(), 7);
    // The creator is read after the product and resets it.
    NQWriteString(*set, "creator", "00001234-0000-0000-0000-000000000005");
    auto made = ReadPart(*set);
    EXPECT_EQ(made->GetProduct(), 0);
    EXPECT_TRUE(made->IsProductZero());
    EXPECT_EQ(*made->GetCreator(), kCreator);
    // Setting a product afterwards does not override the creator: GetProduct goes on giving 0.
    made->SetProduct(9);
    EXPECT_EQ(made->GetProduct(), 0);

    // An unknown product is written as its 16 bits and reads back as -1.
    auto fresh = MakeItem<cTestPart>();
    EXPECT_EQ(fresh->GetProduct(), -1);
    auto written = NewSet();
    fresh->Write(*written, nullptr);
    EXPECT_EQ(Uint32Of(*written, "product"), 65535u);
    EXPECT_EQ(ReadPart(*written)->GetProduct(), -1);
}

TEST_F(PartItems, WritingMakesVersionTwoAndWritesEveryCommonField) {
    auto set = NewSet();
    NQWriteUint32(*set, "age", 0x0c);
    auto part = ReadPart(*set);
    ASSERT_EQ(part->GetVersion(), 1);
    part->SetName("Casual top");
    part->SetGender(2);
    part->SetSpecies(1);
    part->SetFlags(0x30);
    part->SetGenetic(0.25f);
    part->SetCreator(kCreator);
    auto written = NewSet();
    part->Write(*written, nullptr);
    EXPECT_EQ(part->GetVersion(), 2);
    EXPECT_EQ(TextOf(*written, "type"), "none");
    EXPECT_EQ(Uint32Of(*written, "version"), 2u);
    // A part whose product is unknown would write 65535; this one writes 0 because a creator is
    // set.
    EXPECT_EQ(Uint32Of(*written, "product"), 0u);
    EXPECT_EQ(Uint32Of(*written, "age"), 0x4cu);
    EXPECT_EQ(TextOf(*written, "creator"), "00001234-0000-0000-0000-000000000005");
    auto back = ReadPart(*written);
    EXPECT_STREQ(back->GetName(), "Casual top");
    EXPECT_EQ(back->GetAge(), 0x4c);
    EXPECT_EQ(back->GetGender(), 2);
    EXPECT_EQ(back->GetSpecies(), 1);
    EXPECT_EQ(back->GetFlags(), 0x30u);
    EXPECT_FLOAT_EQ(back->GetGenetic(), 0.25f);
    EXPECT_EQ(*back->GetCreator(), kCreator);
    // Absent or mistyped properties leave the fields; "type" is never read.
    auto other = NewSet();
    NQWriteString(*other, "age", "12");
    NQWriteString(*other, "type", "skin");
    // This read goes into an item that already has values, which is what shows that missing
    // properties do not fall back to defaults.
    back->Read(*other, nullptr, nullptr);
    EXPECT_EQ(back->GetAge(), 0x4c);
    EXPECT_EQ(back->GetPartType(), kNQPartKindNone);
    EXPECT_STREQ(back->GetName(), "Casual top");
}

// An item the application holds with one reference survives a query and its release.
TEST_F(PartItems, AQueryAndReleaseOnAHeldItemKeepsIt) {
    auto part = MakeItem<cTestPart>();
    cKRAutoRef<cINQPartItem> item;
    ASSERT_TRUE(KRQueryInterface(static_cast<cINQPartItem*>(part.Get()), item.Receive()));
    EXPECT_EQ(part->GetRefCount(), 2u);
    item.Reset();
    EXPECT_EQ(part->GetRefCount(), 1u);
    // The kind interface leads back to the item it belongs to, and both sides are cast to
    // interfaces of the same object.
    EXPECT_EQ(static_cast<cITestPartKind*>(part.Get())->GetPartItem(), static_cast<cINQPartItem*>(part.Get()));
}

// A group whose top byte is 0x7F names the package by the CRC-24 of its lower-cased base
// name; only that package's own group replaces it.
TEST_F(PartItems, LocalGroupsResolveToTheirOwnPackage) {
    auto set = NewSet();
    NQWriteUint32(*set, "shaperestypeid", 0xfc6eb1f7);
    NQWriteUint32(*set, "shapegroupid", kMySkinsLocalGroup);
    NQWriteUint32(*set, "shapeid", 0x99);
    struct Case {
        const char* path;
        bool withSegment;
        uint32_t group;
    };
    // Directory, extension and case do not count, so the first two paths match 0x7fbe696f and get
    // the mapper's group. Another base name, or no segment to ask, leaves the stored group as it
    // is.
    const Case cases[] = {{"/data/Downloads/MySkins.package", true, kMapperGroup},
                          {"/data/Downloads/myskins.package", true, kMapperGroup},
                          {"/data/Downloads/OtherSkins.package", true, kMySkinsLocalGroup},
                          {"/data/Downloads/MySkins.package", false, kMySkinsLocalGroup}};
    for (const Case& c : cases) {
        auto segment = PackageNamed(c.path, kMapperGroup);
        cKRResKey key;
        EXPECT_TRUE(ReadPartResourceKey(key, "shape", *set, c.withSegment ? segment.Get() : nullptr));
        EXPECT_EQ(key, cKRResKey(0xfc6eb1f7, c.group, 0x99)) << c.path << " " << c.withSegment;
    }
    // Present words only; the high word is never set.
    auto partial = NewSet();
    NQWriteUint32(*partial, "shapeid", 0x42);
    cKRResKey key(1, 2, 3, 4);
    ReadPartResourceKey(key, "shape", *partial, nullptr);
    EXPECT_EQ(key, cKRResKey(1, 2, 0x42, 4));
}

TEST_F(PartItems, IndicesCountOnlyInsideTheKeyList) {
    // With two keys, 0 and 1 are good, 2 is just past the end, and 0xffffffff would pass as -1 in
    // a signed comparison.
    const cKRResKeyList keys = {{1, 2, 3}, {4, 5, 6}};
    for (uint32_t index : {0u, 1u, 2u, 0xffffffffu}) {
        auto set = NewSet();
        NQWriteUint32(*set, "shapekeyidx", index);
        cKRResKey key(9, 9, 9);
        EXPECT_EQ(ReadPartKeyIndex(key, "shapekeyidx", *set, &keys), index < keys.size()) << index;
        EXPECT_EQ(key, index < keys.size() ? keys[index] : cKRResKey(9, 9, 9)) << index;
        // Without a key list even 0 and 1 are refused.
        EXPECT_FALSE(ReadPartKeyIndex(key, "shapekeyidx", *set, nullptr));
    }
}
