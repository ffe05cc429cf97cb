/*
 * Tests a model material item by itself, with no catalog or package behind it. Property sets carry
 * the fields from one item to another, and DescribeMaterial turns an item into a map of texts, so
 * that whole items can be compared at once. The cases cover defaults, keys absent from a set,
 * copying, and the rule for calling two items the same material.
 */
#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/tests/CatalogItemDescriptions.h"

#include <gtest/gtest.h>

TEST(ModelMaterialItem, DefaultsAndAbsentKeys) {
    auto item = MakeItem<cNQModelMaterialItem>();
    const tFields fresh = DescribeMaterial(item);
    EXPECT_EQ(fresh.at("kind"), "1");
    EXPECT_EQ(fresh.at("objectstateindex"), "-1");
    EXPECT_EQ(fresh.at("defaultmaterial"), "0");
    EXPECT_EQ(fresh.at("creator"), "00000000-0000-0000-0000-000000000000");

    auto set = NewSet();
    // The first group of the text becomes the first word of the id, giving {1, 0, 0, 0}.
    NQWriteString(*set, "creator", "00000001-0000-0000-0000-000000000000");
    NQWriteBoolean(*set, "defaultMaterial", true);
    NQWriteString(*set, "modelName", "chair_cres");
    item->Read(*set);
    EXPECT_EQ(item->GetCreator(), (cNQGUID{{1, 0, 0, 0}}));
    EXPECT_TRUE(item->IsDefaultMaterial());
    // Without "defaultMaterial" the item is not the default; other fields stay.
    auto lacking = NewSet();
    NQWriteUint32(*lacking, "flags", 3);
    item->Read(*lacking);
    EXPECT_FALSE(item->IsDefaultMaterial());
    EXPECT_EQ(item->GetModelName(), "chair_cres");
    EXPECT_EQ(item->GetCreator(), (cNQGUID{{1, 0, 0, 0}}));
    EXPECT_EQ(item->GetFlags(), 3u);
}

TEST(ModelMaterialItem, WritesItsTypeWordAndReadsBack) {
    auto item = MakeItem<cNQModelMaterialItem>();
    item->SetName("oak");
    item->SetFlags(4);
    item->SetCreator({{1, 2, 3, 4}});
    item->SetObjectGuid(0x2c5a7710);
    item->SetModelName("Chair_cres");
    item->SetSubsetName("seat");
    // The values differ from the defaults (true for false here, -7 for -1 below), so a field lost
    // in writing or reading would show in the comparison.
    item->SetDefaultMaterial(true);
    item->SetMaterialStateFlags(0x10);
    item->SetObjectStateIndex(-7);
    item->SetFamily({{0xa, 0xb, 0xc, 0xd}});
    auto set = NewSet();
    static_cast<cINQModelMaterialItem*>(item.Get())->Write(*set);
    std::string type;
    EXPECT_TRUE(NQReadString(*set, "type", type));
    EXPECT_EQ(type, "modelMaterial");
    auto read = MakeItem<cNQModelMaterialItem>();
    static_cast<cINQModelMaterialItem*>(read.Get())->Read(*set);
    EXPECT_EQ(DescribeMaterial(read), DescribeMaterial(item));

    auto copy = MakeItem<cNQModelMaterialItem>();
    // Set only after the round trip through the property set: the key is checked as something
    // CopyFrom carries over along with the fields.
    item->SetKey(cKRResKey(0x4c697e5a, 1, 2, 3));
    copy->CopyFrom(item.Get());
    EXPECT_EQ(DescribeMaterial(copy), DescribeMaterial(item));
    cKRResKey key;
    EXPECT_EQ(*copy->GetKey(&key), cKRResKey(0x4c697e5a, 1, 2, 3));
}

TEST(ModelMaterialItem, SameMaterialByNameIgnoringCaseElseByFamily) {
    // Equal names are enough even when the families differ. With different names the whole family
    // id must agree: {1, 0, 0, 0} and {1, 0, 0, 1} do not match, while two null families do.
    struct sCase {
        const char* a;
        cNQGUID familyA;
        const char* b;
        cNQGUID familyB;
        bool same;
    } cases[] = {
        {"Oak", {{1, 0, 0, 0}}, "oAK", {{2, 0, 0, 0}}, true},
        {"oak", {{1, 0, 0, 0}}, "pine", {{1, 0, 0, 0}}, true},
        {"oak", {{1, 0, 0, 0}}, "pine", {{1, 0, 0, 1}}, false},
        {"oak", {}, "pine", {}, true},
    };
    for (const sCase& c : cases) {
        auto a = MakeItem<cNQModelMaterialItem>();
        auto b = MakeItem<cNQModelMaterialItem>();
        a->SetName(c.a);
        a->SetFamily(c.familyA);
        b->SetName(c.b);
        b->SetFamily(c.familyB);
        EXPECT_EQ(a->IsSameMaterial(b.Get()), c.same) << c.a << " " << c.b;
    }
    // Comparing with no item is allowed and answers false.
    EXPECT_FALSE(MakeItem<cNQModelMaterialItem>()->IsSameMaterial(nullptr));
}
