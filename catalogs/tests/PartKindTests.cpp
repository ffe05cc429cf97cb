/*
 * Checks how the catalog's part kinds read, write and copy property records. SetOf turns short
 * property lists into sets, kKinds holds a maker for each of nine kinds, and Read fills a fresh
 * item from a set and an optional key list. The tests then compare the field texts from
 * DescribePart, or ask KindOf for the kind's own interface and check single values. A resource key
 * can stand in a record as a type, group and instance triple or as an index into the key list, and
 * much of the code settles which form wins. Tests pick kinds by their position in kKinds.
 */
#include "catalogs/parts/NQPartItemFaceModifier.h"
#include "catalogs/parts/NQPartItemFaceNeutral.h"
#include "catalogs/parts/NQPartItemFaceShape.h"
#include "catalogs/parts/NQPartItemHairTone.h"
#include "catalogs/parts/NQPartItemMeshOverlay.h"
#include "catalogs/parts/NQPartItemSkin.h"
#include "catalogs/parts/NQPartItemSkinTone.h"
#include "catalogs/parts/NQPartItemTextureOverlay.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/records/NQResKeyProperties.h"
#include "catalogs/tests/PartItemDescriptions.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Serves as the proxy in FullRecord and as the creator in the version-one cases, where its
// presence alone separates two skins of equal age and outfit.
const char* const kCreatorText = "00000001-0000-0000-0000-000000000000";
// Tests compare this string with the text printed from the id that was read, so it has to keep the
// printer's form: lower-case hex digits in these five groups.
const char* const kFamilyText = "0a0b0c0d-0000-0001-0000-000200000003";

// A property value of a record: an unsigned number, a float or a text.
struct sProperty {
    // Key and text are borrowed pointers; the callers here pass literals or the constants above,
    // which outlive the set's making.
    const char* key;
    // Selects which one of the three value members SetOf writes; the other two keep their defaults
    // and are ignored.
    enum { kUint, kFloat, kText } kind;
    uint32_t number = 0;
    float real = 0;
    const char* text = "";
};
sProperty U(const char* key, uint32_t value) { return {key, sProperty::kUint, value}; }
sProperty F(const char* key, float value) { return {key, sProperty::kFloat, 0, value}; }
// Aggregate initialisation follows the member order, so number and real need filler zeros before
// text can be given. Reordering the members of sProperty breaks these three helpers.
sProperty T(const char* key, const char* value) { return {key, sProperty::kText, 0, 0, value}; }

cKRAutoRef<cIKRPropertySet> SetOf(std::initializer_list<sProperty> properties) {
    auto set = NewSet();
    for (const sProperty& p : properties) {
        if (p.kind == sProperty::kUint) NQWriteUint32(*set, p.key, p.number);
        if (p.kind == sProperty::kFloat) NQWriteFloat32(*set, p.key, p.real);
        if (p.kind == sProperty::kText) NQWriteString(*set, p.key, p.text);
    }
    return set;
}

// Every kind, made as the application makes it: on the heap, held once.
struct sKind {
    const char* name;
    // Each call makes a new item, so that nothing read by one check is left over in the next. Some
    // fields pile up on a second read, as the override test shows.
    std::function<cKRAutoRef<cINQPartItem>()> make;
};
template <class T>
cKRAutoRef<cINQPartItem> Made() {
    // The upcast gives every instantiation the same return type, which lets them all fit the one
    // function signature in sKind.
    return cKRAutoRef<cINQPartItem>(static_cast<cINQPartItem*>(new T));
}
// The positions are test data: 0 is the skin, 1 the skin tone, 2 the hair tone, 3 the texture
// overlay, 4 the mesh overlay, 5 the neutral face, 6 the face region and 8 the face modifier. Add
// new kinds at the end, or those numbers point at other kinds. The names must equal the words that
// Write stores under "type".
const sKind kKinds[] = {{"skin", Made<cNQPartItemSkin>},
                        {"skintone", Made<cNQPartItemSkinTone>},
                        {"hairtone", Made<cNQPartItemHairTone>},
                        {"textureoverlay", Made<cNQPartItemTextureOverlay>},
                        {"meshoverlay", Made<cNQPartItemMeshOverlay>},
                        {"faceneutral", Made<cNQPartItemFaceNeutral>},
                        {"faceregion", Made<cNQPartItemFaceRegion>},
                        {"facearchetype", Made<cNQPartItemFaceArchetype>},
                        {"facemodifier", Made<cNQPartItemFaceModifier>}};

// Without a key list, indices in the set resolve to nothing and only triples give keys.
cKRAutoRef<cINQPartItem> Read(const sKind& kind, cIKRPropertySet& set, cKRResKeyList* keys = nullptr) {
    auto item = kind.make();
    item->Read(set, keys, nullptr);
    return item;
}

// A record of every kind's properties, its keys in triple form.
cKRAutoRef<cIKRPropertySet> FullRecord() {
    // One record serves all kinds, since each takes only the properties it knows. Version 2 keeps
    // the version-one teen rule off: age 0x1c contains 0x08, so an overlay would otherwise read it
    // as 0x5c.
    auto set = SetOf({U("version", 2), U("product", 3), U("age", 0x1c), U("gender", 2), U("species", 1),
                      U("flags", 0x11), F("genetic", 0.5f), T("name", "everything"), T("family", kFamilyText),
                      T("skintone", "00000002-0000-0000-0000-000000000000"),
                      T("hairtone", "00000003-0000-0000-0000-000000000000"), T("proxy", kCreatorText),
                      T("preview", "preview_txtr"), U("outfit", 0x05), U("category", 0x81), U("shoe", 4),
                      U("fitness", 2), U("subtype", 6), U("layer", 7), U("bin", 8), U("numoverrides", 2),
                      U("override0shape", 3), T("override0subset", "top"), U("override1shape", 4),
                      T("override1subset", "bottom"), U("numimages", 2), U("image0id", 11), U("image1id", 12),
                      U("groupindex", 5), U("compareage", 0x20), U("comparegender", 1), F("positivescale", 2),
                      F("negativescale", 3), F("positivelimit", 4), F("negativelimit", -4)});
    // Counts up once per prefix and goes into both type and instance, so a key read under the
    // wrong prefix shows in the text. "resource" gets 0x100, "maskshape" 0x103, "material" 0x104
    // and "override1resource" 0x106; the next-but-one test expects these numbers, so the prefix
    // order matters.
    uint32_t instance = 0x100;
    for (const char* prefix :
         {"resource", "shape", "maskresource", "maskshape", "material", "override0resource", "override1resource"}) {
        WriteResKeyProperties(cKRResKey(0xaa000000 + instance, 0x1c0532fa, instance), prefix, *set);
        ++instance;
    }
    return set;
}

}  // namespace

class PartKinds : public PropertySetFixture {};

// What a kind writes reads back the same through the key list, for every kind.
TEST_F(PartKinds, EveryKindWritesWhatItReads) {
    auto record = FullRecord();
    for (const sKind& kind : kKinds) {
        auto item = Read(kind, *record);
        auto written = NewSet();
        cKRResKeyList keys;
        item->Write(*written, &keys);
        // FullRecord holds no "type", so the word found here can come only from the item's own
        // Write.
        std::string type;
        EXPECT_TRUE(NQReadString(*written, "type", type));
        EXPECT_EQ(type, kind.name);
        // The second read needs the list that Write filled, because the set may hold just indices
        // into it. A new field is covered here once DescribePart lists it.
        EXPECT_EQ(DescribePart(Read(kind, *written, &keys)), DescribePart(item)) << kind.name;
        // A copy carries every field too.
        auto copy = kind.make();
        copy->CopyFrom(item);
        EXPECT_EQ(DescribePart(copy), DescribePart(item)) << kind.name;
    }
}

TEST_F(PartKinds, AFullRecordGivesEachKindItsFields) {
    auto record = FullRecord();
    auto skin = Read(kKinds[0], *record);
    // Looking fields up with at() makes a missing name throw and so fail the test. Plain numbers
    // are described in decimal: category 0x81 is expected as 129.
    const tFields fields = DescribePart(skin);
    EXPECT_EQ(fields.at("outfit"), "5");
    EXPECT_EQ(fields.at("category"), "129");
    EXPECT_EQ(fields.at("resource"), "aa000100:1c0532fa:00000100");
    EXPECT_EQ(fields.at("shape"), "aa000101:1c0532fa:00000101");
    // Each entry is shape, subset and key. Entry 0 has the sixth key of FullRecord, 0x100 + 5 =
    // 0x105, and entry 1 the seventh.
    EXPECT_EQ(fields.at("overrides"), "3/top/aa000105:1c0532fa:00000105;4/bottom/aa000106:1c0532fa:00000106;");
    EXPECT_EQ(fields.at("family"), kFamilyText);
    const tFields modifier = DescribePart(Read(kKinds[8], *record));
    EXPECT_EQ(modifier.at("images"), "11;12;");
    EXPECT_EQ(modifier.at("negativelimit"), "-4");
    EXPECT_EQ(DescribePart(Read(kKinds[4], *record)).at("maskshape"), "aa000103:1c0532fa:00000103");
    EXPECT_EQ(DescribePart(Read(kKinds[3], *record)).at("material"), "aa000104:1c0532fa:00000104");
}

// Version-1 records: skins get young adults only for the first outfit of a player's teen
// skin (rule S); overlays and modifiers for every teen record (rule T).
TEST_F(PartKinds, VersionOneTeenRecordsAlsoFitYoungAdults) {
    struct Case {
        size_t kind;
        bool creator;
        // The expected age is for the record without a version. Where the rule applies, 0x40 is
        // added: 0x08 becomes 0x48 and 0x18 becomes 0x58. A skin with outfit 0x03 or with age 0x10
        // stays as it is, and so do the skin tone and the neutral face.
        uint32_t outfit, age, expected;
    };
    const Case cases[] = {
        {0, true, 0x01, 0x08, 0x48},  {0, false, 0x01, 0x08, 0x08}, {0, true, 0x03, 0x08, 0x08},
        {0, true, 0x01, 0x10, 0x10},  {3, false, 0, 0x08, 0x48},    {3, true, 0, 0x08, 0x48},
        {4, false, 0, 0x18, 0x58},    {8, false, 0, 0x08, 0x48},    {1, true, 0, 0x08, 0x08},
        {5, false, 0, 0x08, 0x08},
    };
    for (const Case& c : cases) {
        auto set = SetOf({U("age", c.age), U("outfit", c.outfit)});
        if (c.creator) NQWriteString(*set, "creator", kCreatorText);
        EXPECT_EQ(Read(kKinds[c.kind], *set)->GetAge(), c.expected) << kKinds[c.kind].name << " " << c.creator;
        // The same record marked as version 2 must give back the stored age, which shows that the
        // version alone switches the rule off.
        NQWriteUint32(*set, "version", 2);
        EXPECT_EQ(Read(kKinds[c.kind], *set)->GetAge(), c.age) << kKinds[c.kind].name;
    }
}

TEST_F(PartKinds, TheTwoKeyFormsChooseAsEachKindSays) {
    const cKRResKeyList keys = {{0x10, 1, 1}, {0x20, 2, 2}, {0x30, 3, 3}, {0x40, 4, 4}};
    // Read takes a list it may change, so it gets a copy and keys stays fixed as the expectation.
    cKRResKeyList list = keys;
    // No entry of the list has type 0xf0 or group 0xf1, so the key that comes back tells which of
    // the two forms was used.
    auto triple = [](const char* prefix, uint32_t id, cIKRPropertySet& set) {
        WriteResKeyProperties(cKRResKey(0xf0, 0xf1, id), prefix, set);
    };
    // A texture overlay's index beats its triple; an index out of range keeps the triple.
    for (uint32_t index : {1u, 4u}) {
        auto set = SetOf({U("materialkeyidx", index)});
        triple("material", 9, *set);
        auto overlay = KindOf<cINQPartTextureOverlay>(Read(kKinds[3], *set, &list));
        // Index 1 gives the second entry. Index 4 equals the list's size, the first value out of
        // range, so the triple with instance 9 stays.
        EXPECT_EQ(overlay->GetMaterialKey(), index < keys.size() ? keys[index] : cKRResKey(0xf0, 0xf1, 9)) << index;
    }
    // "resourcerestypeid" makes all four mesh-overlay keys triples, valid indices or not.
    auto mesh = SetOf({U("resourcekeyidx", 0), U("shapekeyidx", 1), U("maskresourcekeyidx", 2),
                       U("maskshapekeyidx", 3), U("maskshapeid", 7)});
    triple("resource", 5, *mesh);
    auto overlay = KindOf<cINQPartMeshOverlay>(Read(kKinds[4], *mesh, &list));
    EXPECT_EQ(overlay->GetResourceKey(), cKRResKey(0xf0, 0xf1, 5));
    // Index 1 would be valid, but the shape has no triple properties, and in triple form that
    // means the zero key.
    EXPECT_EQ(overlay->GetShapeKey(), cKRResKey());
    EXPECT_EQ(overlay->GetMaskResourceKey(), cKRResKey());
    // Only the instance part was set; the absent type and group count as 0.
    EXPECT_EQ(overlay->GetMaskShapeKey(), cKRResKey(0, 0, 7));
    // Without it the indices count; the one equal to the key count is ignored.
    auto indexed = SetOf({U("resourcekeyidx", 3), U("shapekeyidx", 4), U("maskresourcekeyidx", 0)});
    overlay = KindOf<cINQPartMeshOverlay>(Read(kKinds[4], *indexed, &list));
    EXPECT_EQ(overlay->GetResourceKey(), keys[3]);
    EXPECT_EQ(overlay->GetShapeKey(), cKRResKey());
    EXPECT_EQ(overlay->GetMaskResourceKey(), keys[0]);
    overlay = KindOf<cINQPartMeshOverlay>(Read(kKinds[4], *indexed, nullptr));
    EXPECT_EQ(overlay->GetResourceKey(), cKRResKey());
    // A face's shape: the triple, when there is one, without looking at the index.
    auto face = SetOf({U("shapekeyidx", 2), U("shaperestypeid", 0xab)});
    // A single part of the triple is enough to choose that form: the type 0xab wins over the valid
    // index 2, and group and instance are 0.
    EXPECT_EQ(KindOf<cINQPartFaceNeutral>(Read(kKinds[5], *face, &list))->GetShapeKey(), cKRResKey(0xab, 0, 0));
    auto faceIndex = SetOf({U("shapekeyidx", 2)});
    EXPECT_EQ(KindOf<cINQPartFaceRegion>(Read(kKinds[6], *faceIndex, &list))->GetShapeKey(), keys[2]);
}

TEST_F(PartKinds, WrittenKeysFillAnEmptyListInOrder) {
    auto overlay = MakeItem<cNQPartItemMeshOverlay>();
    overlay->SetResourceKey({1, 1, 1});
    overlay->SetShapeKey({2, 2, 2});
    overlay->SetMaskResourceKey({3, 3, 3});
    overlay->SetMaskShapeKey({4, 4, 4});
    auto set = NewSet();
    cKRResKeyList keys;
    static_cast<cINQPartItem*>(overlay.Get())->Write(*set, &keys);
    uint32_t index = 99;
    for (uint32_t i = 0; i < 4; ++i) {
        // Listed in the order in which Write hands out indices, so the position doubles as the
        // expected index.
        const char* names[] = {"resourcekeyidx", "shapekeyidx", "maskresourcekeyidx", "maskshapekeyidx"};
        ASSERT_TRUE(NQReadUint32(*set, names[i], index));
        EXPECT_EQ(index, i);
    }
    EXPECT_EQ(keys, (cKRResKeyList{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}));
    // Equal keys share an entry.
    overlay->SetMaskShapeKey({2, 2, 2});
    // Writes into the set and list of the first call. The mask shape now finds the shape's entry
    // 1, and {4, 4, 4} stays in the list although no property points to it any more, hence still
    // four entries.
    static_cast<cINQPartItem*>(overlay.Get())->Write(*set, &keys);
    ASSERT_TRUE(NQReadUint32(*set, "maskshapekeyidx", index));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(keys.size(), 4u);
}

TEST_F(PartKinds, ImagesAndModifierDefaults) {
    struct Case {
        // An initializer_list only refers to its elements. They live as long as the cases array
        // because they are initialised in place there; a list copied out of it would not extend
        // that.
        std::initializer_list<sProperty> properties;
        const char* images;
    };
    // A record's count is capped by its property count; real records carry the common
    // properties besides their images.
    const Case cases[] = {{{U("version", 2), U("age", 1), U("numimages", 3), U("image2id", 9)}, "0;0;9;"},
                          {{U("numimages", 3), U("image2id", 9)}, ""},
                          {{U("numimages", 3), U("image0id", 5)}, "5;"},
                          {{U("image0id", 5)}, ""},
                          {{U("numimages", 0xffffffff), U("image1id", 4)}, "0;4;"}};
    for (const Case& c : cases) {
        auto set = SetOf(c.properties);
        auto modifier = KindOf<cINQPartFaceModifier>(Read(kKinds[8], *set));
        // In the second case two properties cap the count 3 at 2, so image2id is not reached and
        // nothing is listed. In the last, 0xffffffff is capped at 2 as well: image 1 is 4, and the
        // absent image 0 before it shows as 0.
        EXPECT_EQ(ImagesText(modifier), c.images);
        // An image index past the end gives 0.
        EXPECT_EQ(modifier->GetImage(7), 0u);
        EXPECT_EQ(modifier->GetPositiveScale(), 1.0f);
        EXPECT_EQ(modifier->GetNegativeScale(), 1.0f);
        EXPECT_EQ(modifier->GetPositiveLimit(), 1.5f);
        EXPECT_EQ(modifier->GetNegativeLimit(), -1.5f);
    }
}

TEST_F(PartKinds, AHairToneWithoutProxyTakesItsFamily) {
    auto tone = KindOf<cINQPartHairTone>(Read(kKinds[2], *SetOf({T("family", kFamilyText)})));
    EXPECT_EQ(Text(tone->GetProxy()), kFamilyText);
    // A proxy that is present but malformed does not fall back to the family; it becomes the null
    // id.
    tone = KindOf<cINQPartHairTone>(Read(kKinds[2], *SetOf({T("family", kFamilyText), T("proxy", "0000000z")})));
    EXPECT_EQ(Text(tone->GetProxy()), "00000000-0000-0000-0000-000000000000");
}

// Override entries: one whose index is out of range and has no triple gets the zero key
// and still counts; a count far beyond the record ends at the record's property count.
TEST_F(PartKinds, OverrideCountsAreBoundByTheRecord) {
    const cKRResKeyList keys = {{7, 7, 7}};
    auto set = SetOf({U("numoverrides", 2), U("override0resourcekeyidx", 0), U("override1resourcekeyidx", 1),
                      T("override1subset", "hat")});
    cKRResKeyList list = keys;
    auto skin = KindOf<cINQPartSkin>(Read(kKinds[0], *set, &list));
    // Reused for all three queries. GetOverrides replaces the contents, as the last query shows by
    // finding at most 2 entries where 4 were held.
    tNQPartOverrides entries;
    skin->GetOverrides(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->GetResourceKey(), keys[0]);
    EXPECT_EQ(entries[1]->GetResourceKey(), cKRResKey());
    EXPECT_STREQ(entries[1]->GetSubset(), "hat");
    // Reading again appends.
    skin->GetPartItem()->Read(*set, &list, nullptr);
    skin->GetOverrides(entries);
    EXPECT_EQ(entries.size(), 4u);

    // Two properties bound the count at 2; without the bound the reader would go through more than
    // four billion entries.
    auto huge = SetOf({U("numoverrides", 0xffffffff), U("override0shape", 1)});
    auto mesh = KindOf<cINQPartMeshOverlay>(Read(kKinds[4], *huge));
    mesh->GetOverrides(entries);
    EXPECT_LE(entries.size(), 2u);
    EXPECT_EQ(entries.at(0)->GetShape(), 1u);
}
